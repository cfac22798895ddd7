/*
 * Exercises the folder-backed store `Almacen` against a real temporary directory, from the choice
 * of the folder to reading, writing, listing and locking. Most tests use a fixture whose store
 * points at a subfolder that does not exist at first, together with a small signed community that
 * supplies valid records. Tables of cases pair a path with lambdas that read or write it, so that
 * one loop can put each file through the same damage: absent, cut short, garbage, a folder, a
 * device or a dangling link. The last tests fork processes and start threads, to check that a
 * killed writer leaves a whole book and that presences added under the lock are not lost. Expected
 * messages are compared word for word, so a change of wording in the store shows up here.
 */
#include <archivo/archivo.h>
#include <ayllu_prueba/carpeta.h>
#include <ayllu_prueba/hostil.h>
#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <base/try.h>
#include <gtest/gtest.h>
#include <ormelan_store/almacen.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace ormelan_store {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;
using ayllu_prueba::par;

namespace fs = std::filesystem;
using ayllu_prueba::Carpeta;

// Three members, threshold 2, all of whom signed the constitution.
struct Comunidad {
  // Keys come from small numbers, so a test can rebuild any member's key later: `par(n)` is the
  // key pair of the seed `lleno(n)`, as the alias tests rely on.
  std::vector<kelmo_core::Keypair> pares = {
      par<kelmo_core::Keypair>(1), par<kelmo_core::Keypair>(2), par<kelmo_core::Keypair>(3)};
  kelmo_ayllu::ActaConstitucional acta;
  // Same order as `pares`, so `padron[2]` describes the holder of `pares[2]`.
  std::vector<kelmo_core::Identity> padron;

  Comunidad() {
    kelmo_ayllu::Constitucion c;
    // The community has a key of its own, 9, outside the members' 1 to 3, so its identity cannot
    // be mistaken for a member's.
    c.comunidad = par<kelmo_core::Keypair>(9).identity_id();
    // One pass fills both the constitution's member list and the roll, which keeps the two in
    // agreement; the roll test later breaks that agreement on purpose.
    for (const auto& par : pares) {
      c.miembros.push_back(par.identity_id());
      padron.push_back({kelmo_core::IdentityKind::Persona, par.public_key(), "m"});
    }
    c.umbral = 2;
    c.umbral_enmienda = 2;
    // The result is dereferenced without a check, so the constitution built above has to be one
    // that `sellar` accepts with these three keys.
    acta = *kelmo_ayllu::ActaConstitucional::sellar(c, pares);
  }

  // Builds a new assembly with nobody present, called and sealed by the first member. Its quorum
  // of 2 means that a test has to add two attendees before `cerrar` gives a body. Adding attendees
  // leaves the id as it was, and the tests use that when they take the id first and save later.
  ormelan_core::Asamblea asamblea() const {
    ormelan_core::Convocatoria c{
        .ayllu = acta.constitucion.comunidad,
        .constitucion = acta.constitucion.sello(),
        .convocante = pares[0].identity_id(),
        .lugar = "Casa comunal",
        .convocada = 1'700'000'000,
        .inicia = 1'700'000'000,
        .orden = {{"1", "Faena", std::nullopt, true}},
        .quorum = 2,
    };
    return {.convocatoria = ormelan_core::ActaConvocatoria::sellar(c, pares[0])};
  }
};

// Makes a chain whose key comes from `semilla`, with entries of three equal bytes: for 2 entries,
// {0,0,0} and {1,1,1}. Saving it next to the same seed gives a readable book; saving it next to
// another seed gives the mismatch that some tests want.
marlit_core::Registro registro_de(const kelmo_core::Seed& semilla, int entradas) {
  auto par = *marlit_core::par_desde_semilla_estandar(semilla);
  auto registro =
      *marlit_core::Registro::desde_entradas_con_par("asamblea", par.public_key(), par, {});
  for (int i = 0; i < entradas; ++i) registro.anexar_bytes(base::Bytes(3, static_cast<uint8_t>(i)));
  return registro;
}

// Gives the permission bits alone, without the file type. A failed `stat` gives 0, which differs
// from the 0600 the tests expect, so a missing file fails the comparison instead of passing it.
mode_t modo_de(const fs::path& path) {
  struct stat estado {};
  if (::stat(path.c_str(), &estado) != 0) return 0;
  return estado.st_mode & 0777;
}

// Sets an environment variable for one scope and puts the old value back.
class Entorno {
 public:
  // A null `valor` removes the variable, while "" leaves it set but empty; `dir_por_defecto`
  // treats the two differently. The name is kept as a pointer, so it has to outlive the object, as
  // a string literal does.
  Entorno(const char* nombre, const char* valor) : nombre_(nombre) {
    // The old value is copied before the change, because `setenv` and `unsetenv` may invalidate
    // the pointer that `getenv` returned.
    if (const char* viejo = std::getenv(nombre)) viejo_ = viejo;
    if (valor)
      ::setenv(nombre, valor, 1);
    else
      ::unsetenv(nombre);
  }
  // Runs on leaving the block, also when an assertion returns early, so one block's variables do
  // not leak into the next.
  ~Entorno() {
    if (viejo_)
      ::setenv(nombre_, viejo_->c_str(), 1);
    else
      ::unsetenv(nombre_);
  }

 private:
  const char* nombre_;
  // Empty when the variable was not set at all, which the destructor has to tell apart from a
  // variable set to "".
  std::optional<std::string> viejo_;
};

// Each block sets both variables, so the result does not depend on the environment the tests are
// run from.
TEST(DirPorDefecto, FollowsOrmelanHomeThenHome) {
  {
    Entorno a("ORMELAN_HOME", "/srv/a"), h("HOME", "/home/tiko");
    EXPECT_EQ(dir_por_defecto(), fs::path("/srv/a"));
  }
  {
    // Set but empty still counts as set: the store gets the empty path rather than HOME's folder,
    // and its messages then name the file with no folder before it.
    Entorno a("ORMELAN_HOME", ""), h("HOME", "/home/tiko");
    EXPECT_EQ(dir_por_defecto(), fs::path(""));
    EXPECT_EQ(Almacen(dir_por_defecto()).constitucion(),
              std::unexpected(std::string("no hay constitucion en constitucion.acta")));
  }
  {
    // A name that is not UTF-8 is taken as it stands, never exchanged for HOME's folder.
    Entorno a("ORMELAN_HOME", "/srv/\xff-ayllu"), h("HOME", "/home/tiko");
    EXPECT_EQ(dir_por_defecto(), fs::path("/srv/\xff-ayllu"));
  }
  {
    // An empty HOME joined with ".ormelan" gives the bare name, while a missing HOME is replaced
    // by ".", which gives "./.ormelan". Paths are compared element by element, so the two
    // expectations are different values.
    Entorno a("ORMELAN_HOME", nullptr), h("HOME", "");
    EXPECT_EQ(dir_por_defecto(), fs::path(".ormelan"));
  }
  {
    Entorno a("ORMELAN_HOME", nullptr), h("HOME", nullptr);
    EXPECT_EQ(dir_por_defecto(), fs::path("./.ormelan"));
  }
}

// `hex` writes lower case without separators. `deshex` is more lenient: it takes upper case and
// ignores white space around the digits, but wants exactly 64 hex digits for the 32 bytes.
TEST(IdTexts, HexAndDeshex) {
  Id id{};
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(i);
  const std::string texto = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  EXPECT_EQ(hex(id), texto);
  std::string mayusculas = texto;
  for (char& c : mayusculas) c = static_cast<char>(std::toupper(c));
  for (const std::string& bueno : {texto, " " + texto + "\n", mayusculas, "\u3000" + texto})
    EXPECT_EQ(deshex(bueno), id) << bueno;
  // 62 digits and one two-byte character make 64 bytes, so a check of the length alone would let
  // this text through; the digits themselves have to be looked at.
  std::string no_ascii = texto.substr(0, 62) + "\u00f1";
  ASSERT_EQ(no_ascii.size(), 64u);
  // In turn: 63 digits, 65 digits, a letter beyond f at the right length, the non-ASCII text, and
  // nothing at all.
  for (const std::string& malo :
       {texto.substr(1), texto + "0", "g" + texto.substr(1), no_ascii, std::string()})
    EXPECT_EQ(deshex(malo), std::nullopt) << malo;
}

// Members are initialized in the order they are declared, and `raiz` needs `carpeta` while
// `almacen` needs `raiz`, so the order must stay. The store's folder is not created here: a test
// that needs it calls `init` or a writer that makes it.
class AlmacenTest : public ::testing::Test {
 protected:
  Carpeta carpeta;
  // A level below the temporary folder, so that tests can see whether something escapes to the
  // parent, or put a plain file where the store's folder should be.
  fs::path raiz = carpeta.ruta() / "ayllu";
  Almacen almacen{raiz};
  Comunidad comunidad;

  fs::path en(std::string_view nombre) const { return raiz / nombre; }
};

TEST_F(AlmacenTest, RecordsReadBackWhatWasWritten) {
  ASSERT_TRUE(almacen.guardar_constitucion(comunidad.acta));
  ASSERT_TRUE(almacen.guardar_padron(comunidad.padron));
  EXPECT_EQ(almacen.constitucion(), comunidad.acta);
  EXPECT_EQ(almacen.padron(), comunidad.padron);

  ormelan_core::Asamblea asamblea = comunidad.asamblea();
  // One presence is added before saving, so the round trip also covers a signature and not just
  // the call.
  asamblea.asiste(comunidad.pares[1]);
  const auto id = almacen.guardar_asamblea(asamblea);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, asamblea.id());
  EXPECT_TRUE(fs::is_regular_file(en("asambleas") / hex(*id)));
  EXPECT_EQ(almacen.asamblea(*id), asamblea);

  // The quorum is 2 and one member is present, so closing has to fail.
  const auto cuerpo = asamblea.cerrar(comunidad.acta.constitucion, comunidad.padron, {}, 5);
  ASSERT_FALSE(cuerpo);  // one attendee of a quorum of two
  // The second presence goes into a copy; `asamblea` stays equal to what was saved, and it is
  // compared with the file again at the end.
  ormelan_core::Asamblea con_quorum = asamblea;
  con_quorum.asiste(comunidad.pares[2]);
  // With two present the body exists and can be dereferenced. The minutes are kept under the
  // assembly's own id, which is why `*id` finds them below.
  const auto acta = ormelan_core::ActaAsamblea::sellar(
      *con_quorum.cerrar(comunidad.acta.constitucion, comunidad.padron, {}, 5), comunidad.pares);
  ASSERT_TRUE(almacen.guardar_acta(acta));
  EXPECT_EQ(almacen.acta(*id), acta);
  EXPECT_EQ(almacen.actas(), std::vector<Id>{*id});

  // Bytes after a record are ignored.
  for (const char* nombre : {"asambleas", "actas"}) {
    // The file is read back, lengthened by one byte and rewritten, so the record itself is intact
    // and just the tail is new.
    base::Bytes bytes = ayllu_prueba::leer_bytes(en(nombre) / hex(*id));
    bytes.push_back(0x01);
    ayllu_prueba::escribir(en(nombre) / hex(*id), bytes);
  }
  EXPECT_EQ(almacen.asamblea(*id), asamblea);
  EXPECT_EQ(almacen.acta(*id), acta);
}

// First each file is missing, then each holds bytes that do not decode. Two methods read the
// book's file, `libro` and `semilla_libro`, and both must give the same message.
TEST_F(AlmacenTest, DamagedFilesGiveTheirMessages) {
  const Id id = comunidad.asamblea().id();
  const std::string dir = raiz.string();
  const std::string falta = "no hay asamblea en curso (convoca una)";
  EXPECT_EQ(almacen.constitucion().error(), "no hay constitucion en " + dir + "/constitucion.acta");
  EXPECT_EQ(almacen.padron().error(), "no hay padron en " + dir + "/padron.pad");
  EXPECT_EQ(almacen.asamblea(id).error(), "no hay asamblea en " + dir + "/asambleas/" + hex(id));
  EXPECT_EQ(almacen.acta(id).error(), "no hay acta en " + dir + "/actas/" + hex(id));
  EXPECT_EQ(almacen.libro().error(), "no hay libro en " + dir + "/libro.estado");
  EXPECT_EQ(almacen.semilla_libro().error(), "no hay libro en " + dir + "/libro.estado");
  // The pointer's absence is an ordinary state, no assembly in course, so its message tells the
  // person what to do and names no path.
  EXPECT_EQ(almacen.actual().error(), falta);

  // Two bytes are too few for any of these records, so every decoder has to stop with its own
  // "corrupto" text.
  const base::Bytes basura = {0x05, 0xff};
  ayllu_prueba::escribir(en("constitucion.acta"), basura);
  ayllu_prueba::escribir(en("padron.pad"), basura);
  ayllu_prueba::escribir(en("asambleas") / hex(id), basura);
  ayllu_prueba::escribir(en("actas") / hex(id), basura);
  ayllu_prueba::escribir(en("libro.estado"), basura);
  EXPECT_EQ(almacen.constitucion().error(), "constitucion corrupto");
  EXPECT_EQ(almacen.padron().error(), "padron corrupto");
  EXPECT_EQ(almacen.asamblea(id).error(), "asamblea corrupto");
  EXPECT_EQ(almacen.acta(id).error(), "acta corrupto");
  EXPECT_EQ(almacen.libro().error(), "libro corrupto");
  EXPECT_EQ(almacen.semilla_libro().error(), "libro corrupto");

  // A folder where a record file should be is no missing file.
  fs::remove(en("padron.pad"));
  // The path now exists but cannot be read as a file. The message therefore gives the path and the
  // reason instead of "no hay" or "corrupto".
  fs::create_directory(en("padron.pad"));
  EXPECT_EQ(almacen.padron().error(), dir + "/padron.pad: no es un archivo regular");

  // An empty file is a pointer that exists without an id, and must not be taken for a missing one.
  ayllu_prueba::escribir(en("actual"), "");
  EXPECT_EQ(almacen.actual().error(), "el puntero \u00abactual\u00bb esta corrupto");
  // A pointer that is there but holds no id is corrupt, never "no assembly in course".
  ayllu_prueba::escribir(en("actual"), base::Bytes{0xff});
  EXPECT_EQ(almacen.actual().error(), "el puntero \u00abactual\u00bb esta corrupto");
  // The line end that an editor or `echo` adds is accepted, although `fijar_actual` writes none.
  ayllu_prueba::escribir(en("actual"), hex(id) + "\n");
  EXPECT_EQ(almacen.actual(), id);
}

// Every file the store reads, with what a pipe, a device or a huge file in its place gives:
// an error at once, never a hang or an exhausted memory.
TEST_F(AlmacenTest, HostileFilesGiveErrorsNamingThem) {
  const Id id = comunidad.asamblea().id();
  const std::string dir = raiz.string();
  // Stored for real, so that the hash is one the store computes; the loop then replaces that file
  // with hostile ones.
  const auto hash = *almacen.cas_guardar(base::as_bytes("cuerpo"));
  struct Caso {
    fs::path ruta;
    std::function<std::optional<std::string>()> leer;
    std::string enorme;  // what a huge file gives; a pipe or a device is no regular file
  };
  // Takes any of the store's results, whatever the type of its value, and reduces it to its error
  // text. An unexpected success becomes an empty optional, which fails the comparison with the
  // message.
  auto error_de = [](auto resultado) -> std::optional<std::string> {
    if (resultado) return std::nullopt;
    return resultado.error();
  };
  const auto excede = [](const fs::path& ruta) {
    return ruta.string() + ": excede el tamaño permitido";
  };
  // The lambdas capture by reference and run later inside the loop, once per hostile file, so each
  // call reads what stands at the path at that moment.
  const std::vector<Caso> casos = {
      {en("constitucion.acta"), [&] { return error_de(almacen.constitucion()); },
       excede(en("constitucion.acta"))},
      {en("padron.pad"), [&] { return error_de(almacen.padron()); }, excede(en("padron.pad"))},
      {en("asambleas") / hex(id), [&] { return error_de(almacen.asamblea(id)); },
       excede(en("asambleas") / hex(id))},
      {en("actas") / hex(id), [&] { return error_de(almacen.acta(id)); },
       excede(en("actas") / hex(id))},
      {en("libro.estado"), [&] { return error_de(almacen.libro()); }, excede(en("libro.estado"))},
      {en("actual"), [&] { return error_de(almacen.actual()); }, excede(en("actual"))},
      // A seed needs no more than 33 bytes read to be told too long.
      {en("claves") / "tiko.seed", [&] { return error_de(almacen.semilla("tiko")); },
       "la semilla de \u00abtiko\u00bb (claves/tiko.seed) no mide 32 bytes"},
      {en("cas") / hex(hash), [&] { return error_de(almacen.cas_leer(hash)); },
       excede(en("cas") / hex(hash))},
  };
  for (const Caso& caso : casos) {
    for (ayllu_prueba::Hostil hostil : ayllu_prueba::kHostiles) {
      // The next kind is planted over the previous one with no removal between them; the path is
      // cleared once, after the inner loop.
      ayllu_prueba::plantar(caso.ruta, hostil);
      // A pipe or a device is refused for what it is, before its size matters. A huge file is a
      // regular file and is refused for its length.
      const bool enorme = hostil == ayllu_prueba::Hostil::Enorme;
      EXPECT_EQ(caso.leer(),
                enorme ? caso.enorme : caso.ruta.string() + ": no es un archivo regular")
          << caso.ruta << " " << ayllu_prueba::nombre(hostil);
    }
    fs::remove(caso.ruta);
  }
  // Listing the seeds passes over hostile ones.
  ayllu_prueba::plantar(en("claves") / "fifo.seed", ayllu_prueba::Hostil::Fifo);
  // Both names end in ".seed", so the listing does consider them; opening the pipe without care
  // would block for lack of a writer.
  ayllu_prueba::plantar(en("claves") / "cero.seed", ayllu_prueba::Hostil::Cero);
  EXPECT_TRUE(almacen.alias().empty());
}

// Each file the store reads, missing, holding garbage, cut short and with a folder in its
// place: the error says which of the three went wrong, names the file inside the folder and
// its cause, and keeps the store's message for each.
TEST_F(AlmacenTest, EachReadTellsAMissingFileFromAnUnreadableOrDamagedOne) {
  // Two members attend, which meets the quorum of 2, so `cerrar` below can be dereferenced and
  // give a body for the minutes' case.
  ormelan_core::Asamblea asamblea = comunidad.asamblea();
  asamblea.asiste(comunidad.pares[1]);
  asamblea.asiste(comunidad.pares[2]);
  const Id id = asamblea.id();
  const auto cuerpo = *asamblea.cerrar(comunidad.acta.constitucion, comunidad.padron, {}, 5);
  // Computed without storing anything, because the first step of each case needs the file to be
  // missing.
  const auto hash = format::cable::hash(base::as_bytes("cuerpo"));
  const std::string dir = raiz.string();
  using Leer = std::function<std::optional<ErrorArchivo>()>;
  // Keeps the whole `ErrorArchivo` rather than its text, since the checks look at the kind of
  // failure, the paths and the cause one by one.
  auto error_de = [](auto resultado) -> std::optional<ErrorArchivo> {
    if (resultado) return std::nullopt;
    return resultado.error();
  };
  struct Caso {
    std::string archivo;  // its path in the folder
    std::function<void()> escribir;
    Leer leer;
    std::string ausente;  // the message of a missing file
    std::string danado;   // the message of garbage and of a file cut short
    Dano cortado;         // the cause of a file cut short
  };
  // Each row gives a valid file through the store's own writer, so the cut and the garbage start
  // from what the store really produces. The causes of a cut differ: records end too early, while
  // the pointer, the seed and the stored body have their own checks.
  const std::vector<Caso> casos = {
      {"constitucion.acta", [&] { ASSERT_TRUE(almacen.guardar_constitucion(comunidad.acta)); },
       [&] { return error_de(almacen.constitucion()); },
       "no hay constitucion en " + dir + "/constitucion.acta", "constitucion corrupto",
       Dano::Cortado},
      {"padron.pad", [&] { ASSERT_TRUE(almacen.guardar_padron(comunidad.padron)); },
       [&] { return error_de(almacen.padron()); }, "no hay padron en " + dir + "/padron.pad",
       "padron corrupto", Dano::Cortado},
      {"actual", [&] { ASSERT_TRUE(almacen.fijar_actual(id)); },
       [&] { return error_de(almacen.actual()); }, "no hay asamblea en curso (convoca una)",
       "el puntero \u00abactual\u00bb esta corrupto", Dano::NoEsId},
      {"asambleas/" + hex(id), [&] { ASSERT_TRUE(almacen.guardar_asamblea(asamblea)); },
       [&] { return error_de(almacen.asamblea(id)); },
       "no hay asamblea en " + dir + "/asambleas/" + hex(id), "asamblea corrupto", Dano::Cortado},
      {"actas/" + hex(id),
       [&] { ASSERT_TRUE(almacen.guardar_acta(ormelan_core::ActaAsamblea::sellar(cuerpo, {}))); },
       [&] { return error_de(almacen.acta(id)); }, "no hay acta en " + dir + "/actas/" + hex(id),
       "acta corrupto", Dano::Cortado},
      {"libro.estado",
       [&] { ASSERT_TRUE(almacen.guardar_libro(lleno(4), registro_de(lleno(4), 2))); },
       [&] { return error_de(almacen.libro()); }, "no hay libro en " + dir + "/libro.estado",
       "libro corrupto", Dano::Cortado},
      {"claves/tiko.seed", [&] { ASSERT_TRUE(almacen.guardar_semilla("tiko", lleno(1))); },
       [&] { return error_de(almacen.semilla("tiko")); },
       "no conozco a \u00abtiko\u00bb (no hay claves/tiko.seed)",
       "la semilla de \u00abtiko\u00bb (claves/tiko.seed) no mide 32 bytes", Dano::Medida},
      {"cas/" + hex(hash), [&] { ASSERT_TRUE(almacen.cas_guardar(base::as_bytes("cuerpo"))); },
       [&] { return error_de(almacen.cas_leer(hash)); },
       "no tengo el cuerpo " + hex(hash).substr(0, 12),
       "el cuerpo " + hex(hash).substr(0, 12) + " esta CORRUPTO", Dano::Alterado},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.archivo);
    const fs::path ruta = raiz / caso.archivo;
    // `causa` is a template parameter, so it can be a portable `std::errc` or an exact
    // `error_code`. The `==` then compares by equivalence in the first case and by category and
    // value in the second.
    auto es = [&](const std::optional<ErrorArchivo>& e, Falta falta, auto causa,
                  const std::string& mensaje) {
      // This leaves the lambda and not the test, but it does keep the lines below from reading an
      // empty optional.
      ASSERT_TRUE(e);
      EXPECT_EQ(e->falta, falta);
      EXPECT_EQ(e->archivo, caso.archivo);
      EXPECT_EQ(e->ruta, ruta);
      EXPECT_TRUE(e->causa == causa) << e->causa.message();
      EXPECT_EQ(e->display(), mensaje);
    };

    // `remove_all` accepts a path that is not there, so the step works whether or not an earlier
    // row created something.
    fs::remove_all(ruta);
    es(caso.leer(), Falta::Ausente, std::errc::no_such_file_or_directory, caso.ausente);

    caso.escribir();
    // Proves that the whole file reads well, so that the failure after the cut is due to the cut.
    ASSERT_FALSE(caso.leer()) << *caso.leer();
    const base::Bytes entero = ayllu_prueba::leer_bytes(ruta);
    // Keeps the first half. The seed goes from 32 bytes to 16 and fails on its size; the pointer
    // goes from 64 digits to 32 and is no id; the body "cuerpo" becomes "cue", whose hash no
    // longer matches its name.
    ayllu_prueba::escribir(ruta, base::Bytes(entero.begin(), entero.begin() + entero.size() / 2));
    es(caso.leer(), Falta::Danado, make_error_code(caso.cortado), caso.danado);

    ayllu_prueba::escribir(ruta, base::as_bytes("\x01no es esto"));
    // Each format may trip over garbage at a different point, so just the category of the cause is
    // fixed here and not its exact value. The message is the same as for a cut file.
    const auto basura = caso.leer();
    ASSERT_TRUE(basura);
    EXPECT_EQ(basura->falta, Falta::Danado);
    EXPECT_EQ(basura->causa.category(), categoria_dano());
    EXPECT_EQ(basura->display(), caso.danado);

    fs::remove(ruta);
    fs::create_directory(ruta);
    es(caso.leer(), Falta::Ilegible, archivo::make_error_code(archivo::Fallo::NoRegular),
       ruta.string() + ": no es un archivo regular");
    fs::remove(ruta);

    // A link to a stick that is not plugged in: something stands there, and it cannot be
    // read; the message names where the link leads.
    const fs::path destino = "/media/memoria-ausente/" + caso.archivo;
    // The system's cause equals that of a missing file, `no_such_file_or_directory`. What tells
    // the two apart is `falta`: Ilegible, because a link does stand at the path.
    fs::create_symlink(destino, ruta);
    es(caso.leer(), Falta::Ilegible, std::errc::no_such_file_or_directory,
       ruta.string() + ": es un enlace a " + destino.string() + ", que no lleva a ningún archivo");
    EXPECT_EQ(caso.leer()->enlace, destino);
    // Removes the link itself; `fs::remove` does not follow it.
    fs::remove(ruta);
  }

  // A book state whose seed is not its chain's key holds no book: damaged.
  ASSERT_TRUE(almacen.guardar_libro(lleno(5), registro_de(lleno(4), 2)));
  // The writer accepted seed 5 next to a chain keyed by seed 4. The disagreement is found on
  // reading, and it counts as damage although every byte decodes.
  EXPECT_EQ(almacen.libro().error().falta, Falta::Danado);
  EXPECT_EQ(almacen.libro().error().causa, Dano::SemillaAjena);
  EXPECT_EQ(make_error_code(Dano::Cortado).message(), "termina antes de tiempo");
}

// The witness heads, the envelopes and the book are history: a link that leads nowhere, or a
// folder, in their place is unreadable, never missing, and no writer replaces it.
TEST_F(AlmacenTest, NoWriterReplacesWhatItCouldNotRead) {
  ASSERT_TRUE(almacen.init());
  // The test needs this path not to exist on the machine, so that links to it lead nowhere.
  const fs::path stick = "/media/memoria-ausente";
  struct Caso {
    std::string archivo;
    std::function<std::optional<ErrorArchivo>()> leer;
    std::function<Escritura<void>()> escribir;
  };
  const std::vector<Caso> casos = {
      {"testigo.pc",
       [&]() -> std::optional<ErrorArchivo> {
         // The limit of 1024 bytes is far above the few written here, so the size cannot be what
         // makes the read fail.
         auto leido = almacen.testigo(1024);
         if (leido) return std::nullopt;
         return leido.error();
       },
       [&] { return almacen.guardar_testigo(base::as_bytes("cabezas")); }},
      {"secretos/sobre-1",
       [&]() -> std::optional<ErrorArchivo> {
         auto leido = almacen.leer_sobre("sobre-1", 33);
         if (leido) return std::nullopt;
         return leido.error();
       },
       [&] { return almacen.guardar_sobre("sobre-1", base::as_bytes("sal")); }},
      {"libro.estado",
       [&]() -> std::optional<ErrorArchivo> {
         auto leido = almacen.libro();
         if (leido) return std::nullopt;
         return leido.error();
       },
       [&] { return almacen.guardar_libro(lleno(4), registro_de(lleno(4), 1)); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.archivo);
    const fs::path ruta = raiz / caso.archivo;
    // Makes the envelopes' parent folder, without which the link could not be created.
    fs::create_directories(ruta.parent_path());
    fs::create_symlink(stick / "x", ruta);
    const auto error = caso.leer();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->falta, Falta::Ilegible);
    EXPECT_EQ(error->archivo, caso.archivo);
    EXPECT_EQ(error->enlace, stick / "x");
    EXPECT_NE(error->display().find("es un enlace a " + (stick / "x").string()), std::string::npos)
        << error->display();
    // The writer has to refuse with `Ocupado`. Creating the link's target or renaming over the
    // link would hide the history the link stood for.
    const auto escrito = caso.escribir();
    ASSERT_FALSE(escrito);
    EXPECT_EQ(escrito.error().tropiezo, Tropiezo::Ocupado);
    EXPECT_EQ(escrito.error().ruta, ruta);
    EXPECT_NE(escrito.error().display().find(ruta.string()), std::string::npos) << escrito.error();
    // `symlink_status` looks at the link itself; a plain `status` would follow it and report that
    // nothing is there.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ruta)));
    EXPECT_EQ(fs::read_symlink(ruta), stick / "x");
    fs::remove(ruta);

    // The same rule with a folder in the way: it is there, it is no file, and it has to survive
    // the attempt.
    fs::create_directory(ruta);
    EXPECT_EQ(caso.leer()->falta, Falta::Ilegible);
    const auto sobre_carpeta = caso.escribir();
    ASSERT_FALSE(sobre_carpeta);
    EXPECT_EQ(sobre_carpeta.error().tropiezo, Tropiezo::Ocupado);
    EXPECT_TRUE(fs::is_directory(ruta));
    fs::remove(ruta);
  }
  // Nothing at all: no heads yet, and the writers write.
  const auto sin_cabezas = almacen.testigo(1024);
  // For the witness heads absence is a value and not an error: the outer result succeeds and the
  // inner optional is empty.
  ASSERT_TRUE(sin_cabezas);
  EXPECT_EQ(*sin_cabezas, std::nullopt);
  EXPECT_TRUE(almacen.guardar_testigo(base::as_bytes("cabezas")));
  // A second write over readable heads goes through, so the refusal above is about unreadable
  // files and not about existing ones.
  EXPECT_TRUE(almacen.guardar_testigo(base::as_bytes("cabezas 2")));
  // The book that leads nowhere is a book that is there: no book is still to open.
  fs::create_symlink(stick / "libro", raiz / "libro.estado");
  EXPECT_TRUE(almacen.hay_libro());
}

// A file of the folder that is a link to a file elsewhere (on a stick, in a folder kept in
// step) is that file for every writer as for every reader: the file the link leads to takes
// the new content, replaced beside itself, and the link stands as it stood.
TEST_F(AlmacenTest, EveryWriterWritesTheFileALinkLeadsTo) {
  ASSERT_TRUE(almacen.init());
  // Plays the part of the stick: a separate folder that exists, so the links lead to real files
  // here.
  const Carpeta memoria;
  ormelan_core::Asamblea asamblea = comunidad.asamblea();
  const Id id = asamblea.id();
  asamblea.asiste(comunidad.pares[1]);
  asamblea.asiste(comunidad.pares[2]);
  // Sealed without signers, which is enough: the store reads the minutes back without asking for
  // signatures.
  const auto acta = ormelan_core::ActaAsamblea::sellar(
      *asamblea.cerrar(comunidad.acta.constitucion, comunidad.padron, {}, 5), {});
  const auto hash = format::cable::hash(base::as_bytes("cuerpo"));
  const auto libro = registro_de(lleno(4), 2);
  struct Caso {
    std::string archivo;  // its path in the folder
    // The writers return different types, so each is brought to this common one; those that also
    // give an id or a hash are wrapped in a lambda that drops it.
    std::function<std::expected<void, std::string>()> escribir;
    std::function<bool()> releido;  // whether the store reads back what was written
  };
  const std::vector<Caso> casos = {
      {"constitucion.acta", [&] { return almacen.guardar_constitucion(comunidad.acta); },
       [&] { return almacen.constitucion() == comunidad.acta; }},
      {"padron.pad", [&] { return almacen.guardar_padron(comunidad.padron); },
       [&] { return almacen.padron() == comunidad.padron; }},
      {"actual", [&] { return almacen.fijar_actual(id); }, [&] { return almacen.actual() == id; }},
      {"asambleas/" + hex(id),
       [&]() -> std::expected<void, std::string> {
         // `TRY` returns the error to the loop if there is one; on success the id is discarded.
         TRY(almacen.guardar_asamblea(asamblea));
         return {};
       },
       [&] { return almacen.asamblea(id) == asamblea; }},
      {"actas/" + hex(id), [&] { return almacen.guardar_acta(acta); },
       [&] { return almacen.acta(id) == acta; }},
      {"libro.estado", [&] { return almacen.guardar_libro(lleno(4), libro); },
       [&] {
         // Seed and entries are compared one by one; checking `leido` first keeps a failed read
         // from being dereferenced.
         const auto leido = almacen.estado_libro();
         return leido && leido->semilla == lleno(4) &&
                leido->registro.log.entradas == libro.log.entradas;
       }},
      {"claves/tiko.seed", [&] { return almacen.guardar_semilla("tiko", lleno(1)); },
       [&] { return almacen.semilla("tiko") == lleno(1); }},
      // The content the link led to was altered: it is written anew.
      {"cas/" + hex(hash),
       [&]() -> std::expected<void, std::string> {
         TRY(almacen.cas_guardar(base::as_bytes("cuerpo")));
         return {};
       },
       [&] {
         return almacen.cas_leer(hash) ==
                base::Bytes(base::as_bytes("cuerpo").begin(), base::as_bytes("cuerpo").end());
       }},
      {"testigo.pc", [&] { return almacen.guardar_testigo(base::as_bytes("cabezas")); },
       [&] {
         // There are two layers to test before the bytes: the read worked, and there were heads to
         // read.
         const auto leido = almacen.testigo(1024);
         return leido && *leido && base::as_text((*leido)->bytes) == "cabezas";
       }},
      {"secretos/sobre-1", [&] { return almacen.guardar_sobre("sobre-1", base::as_bytes("sal")); },
       [&] {
         const auto leido = almacen.leer_sobre("sobre-1", 64);
         return leido && base::as_text(leido->bytes) == "sal";
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.archivo);
    const fs::path ruta = raiz / caso.archivo;
    const fs::path destino = memoria.ruta() / ruta.filename();
    fs::create_directories(ruta.parent_path());
    // The target must exist before the write, since a dangling link is refused. "viejo" is no
    // valid record, which shows that damaged but readable content does not stop a writer.
    ayllu_prueba::escribir(destino, "viejo");
    fs::create_symlink(destino, ruta);
    const auto escrito = caso.escribir();
    ASSERT_TRUE(escrito) << escrito.error();
    // Renaming a temporary file over `ruta` would turn the link into a plain file; the replacement
    // has to happen at `destino`.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(ruta)));
    EXPECT_EQ(fs::read_symlink(ruta), destino);
    EXPECT_NE(ayllu_prueba::leer(destino), "viejo");
    EXPECT_TRUE(caso.releido());
    // Nothing is left beside the file nor beside the link.
    EXPECT_EQ(ayllu_prueba::nombres(memoria.ruta()),
              std::vector<std::string>{ruta.filename().string()});
    // The store's temporary names begin with a dot, so any such name in the link's folder is a
    // leftover.
    for (const std::string& nombre : ayllu_prueba::nombres(ruta.parent_path()))
      EXPECT_FALSE(nombre.starts_with(".")) << nombre;
    fs::remove(ruta);
    fs::remove(destino);
  }
}

// The roll may hold only the constitution's members; a key altered in it makes it damaged.
TEST_F(AlmacenTest, TheRollIsCheckedAgainstTheConstitution) {
  // `padron()` just decodes, while `padron(constitucion)` also compares the members, so the
  // altered roll below passes the first and fails the second.
  ASSERT_TRUE(almacen.guardar_padron(comunidad.padron));
  EXPECT_EQ(almacen.padron(comunidad.acta.constitucion), comunidad.padron);
  std::vector<kelmo_core::Identity> alterado = comunidad.padron;
  alterado[2].name = "ceci";
  // One flipped bit gives another key and with it another identity, one that the constitution does
  // not list. The new name shows that the message takes it from the roll.
  alterado[2].public_key[5] ^= 1;
  ASSERT_TRUE(almacen.guardar_padron(alterado));
  EXPECT_EQ(almacen.padron(), alterado);
  const auto leido = almacen.padron(comunidad.acta.constitucion);
  ASSERT_FALSE(leido);
  EXPECT_EQ(leido.error().falta, Falta::Danado);
  EXPECT_EQ(leido.error().archivo, "padron.pad");
  EXPECT_EQ(leido.error().causa, Dano::FueraDeLaConstitucion);
  EXPECT_EQ(leido.error().display(),
            "padron corrupto: la llave de \u00abceci\u00bb no es la de ningún miembro de la "
            "constitución");
}

// A community's other files stand beside a lost constitution; seeds that cannot be used are
// listed with their errors, apart from the aliases.
TEST_F(AlmacenTest, WhatAFolderHoldsBesideItsConstitutionAndItsSeeds) {
  // Seeds alone are no trace of a community: somebody may hold a key before belonging to one. A
  // roll or an assembly is a trace.
  EXPECT_FALSE(almacen.hay_rastro_de_ayllu());
  ASSERT_TRUE(almacen.guardar_semilla("ana", lleno(1)));
  EXPECT_FALSE(almacen.hay_rastro_de_ayllu());
  ASSERT_TRUE(almacen.guardar_padron(comunidad.padron));
  EXPECT_TRUE(almacen.hay_rastro_de_ayllu());
  // The roll is taken away so that the next answer can rest on the assembly alone.
  fs::remove(raiz / "padron.pad");
  ASSERT_TRUE(almacen.guardar_asamblea(comunidad.asamblea()));
  EXPECT_TRUE(almacen.hay_rastro_de_ayllu());

  // Three ways for a seed to fail, in alphabetical order: five bytes instead of 32, a folder, and
  // a link that leads nowhere. "ana" stays usable, and the two lists together must cover all four.
  ayllu_prueba::escribir(raiz / "claves/beto.seed", "corta");
  fs::create_directory(raiz / "claves/ceci.seed");
  fs::create_symlink("/media/memoria-ausente/dani.seed", raiz / "claves/dani.seed");
  const auto fallidas = almacen.semillas_fallidas();
  ASSERT_EQ(fallidas.size(), 3u);
  EXPECT_EQ(fallidas[0].first, "beto");
  EXPECT_EQ(fallidas[0].second.causa, Dano::Medida);
  EXPECT_EQ(fallidas[1].first, "ceci");
  EXPECT_EQ(fallidas[1].second.falta, Falta::Ilegible);
  EXPECT_EQ(fallidas[2].first, "dani");
  EXPECT_EQ(fallidas[2].second.enlace, "/media/memoria-ausente/dani.seed");
  // The usable alias is listed despite its broken neighbours, and none of those appears here.
  ASSERT_EQ(almacen.alias().size(), 1u);
  EXPECT_EQ(almacen.alias()[0].first, "ana");
}

TEST_F(AlmacenTest, FailingWritesChangeNothing) {
  ormelan_core::Asamblea asamblea = comunidad.asamblea();
  ASSERT_TRUE(almacen.guardar_asamblea(asamblea));
  const fs::path archivo = en("asambleas") / hex(asamblea.id());
  const base::Bytes antes = ayllu_prueba::leer_bytes(archivo);
  // "\xff" is not valid UTF-8, so the record cannot be serialized. This has to be noticed before
  // the file is opened, or the good copy on disk would be lost.
  asamblea.deliberaciones.push_back({"\xff", {}, {}, {}});
  EXPECT_EQ(almacen.guardar_asamblea(asamblea).error(), "no serializa");
  EXPECT_EQ(ayllu_prueba::leer_bytes(archivo), antes);

  auto acta = ormelan_core::ActaAsamblea::sellar({}, {});
  // "\xc3" opens a two-byte character that does not follow, another form of invalid text.
  acta.cuerpo.resultados.push_back({"\xc3", {}, 0, 0, 0, false});
  EXPECT_EQ(almacen.guardar_acta(acta).error(), "no serializa");
  // Not even the folder was made, so serializing comes before any change on disk.
  EXPECT_FALSE(fs::exists(en("actas")));

  kelmo_ayllu::ActaConstitucional mala = comunidad.acta;
  mala.constitucion.tarifas.push_back({"\xff", "x", 1});
  EXPECT_EQ(almacen.guardar_constitucion(mala).error(), "no serializa");
  EXPECT_FALSE(fs::exists(en("constitucion.acta")));
  std::vector<kelmo_core::Identity> padron = comunidad.padron;
  padron[0].name = "\xff";
  EXPECT_EQ(almacen.guardar_padron(padron).error(), "no serializa");

  // A file where the folder should be: the system's text, nothing else written.
  ayllu_prueba::escribir(en("cas"), "no soy carpeta");
  EXPECT_FALSE(almacen.cas_guardar(base::as_bytes("x")));
  EXPECT_EQ(ayllu_prueba::leer_bytes(en("cas")),
            base::Bytes(base::as_bytes("no soy carpeta").begin(),
                        base::as_bytes("no soy carpeta").end()));
  // Only the store's own files are in the folder: no temporary file was left behind.
  std::vector<std::string> nombres;
  // The iterator gives names in no fixed order, hence the sort before comparing.
  for (const auto& e : fs::directory_iterator(raiz)) nombres.push_back(e.path().filename());
  std::sort(nombres.begin(), nombres.end());
  EXPECT_EQ(nombres, (std::vector<std::string>{"asambleas", "cas"}));
}

// A folder the writers cannot create, or a lock that cannot be taken, is told with its
// path, whatever stands in the way.
TEST_F(AlmacenTest, FolderAndLockErrorsNameTheirPath) {
  // The expected texts end in the system's own English wording: a folder or a file in the way is
  // not among the causes that `texto_de` puts into plain words.
  const std::string dir = raiz.string();
  const struct {
    std::string_view nombre;
    std::function<void()> preparar;
    std::function<std::optional<std::string>()> hacer;
    std::string esperado;
  } casos[] = {
      {"lock file is a folder", [&] { fs::create_directories(en(".cerrojo")); },
       [&]() -> std::optional<std::string> {
         auto r = almacen.bloquear();
         return r ? std::nullopt : std::optional(r.error());
       },
       dir + "/.cerrojo: Is a directory"},
      {"community folder under a file",
       [&] { ayllu_prueba::escribir(carpeta.ruta() / "ayllu", "x"); },
       [&]() -> std::optional<std::string> {
         // `raiz` is a plain file in this case, so a store one level below it cannot create its
         // folder. The error names the folder that was asked for and not the file in the way.
         auto r = Almacen(en("dentro")).bloquear();
         return r ? std::nullopt : std::optional(r.error());
       },
       dir + "/dentro: Not a directory"},
      {"assemblies folder is a file", [&] { ayllu_prueba::escribir(en("asambleas"), "x"); },
       [&]() -> std::optional<std::string> {
         auto r = almacen.guardar_asamblea(comunidad.asamblea());
         return r ? std::nullopt : std::optional(r.error());
       },
       dir + "/asambleas: Not a directory"},
      {"content store is a file", [&] { ayllu_prueba::escribir(en("cas"), "x"); },
       [&]() -> std::optional<std::string> {
         auto r = almacen.cas_guardar(base::as_bytes("cuerpo"));
         return r ? std::nullopt : std::optional(r.error());
       },
       dir + "/cas: Not a directory"},
      {"keys folder is a file", [&] { ayllu_prueba::escribir(en("claves"), "x"); },
       [&]() -> std::optional<std::string> {
         auto r = almacen.guardar_semilla("tiko", lleno(1));
         return r ? std::nullopt : std::optional(r.error());
       },
       dir + "/claves: Not a directory"},
  };
  for (const auto& caso : casos) {
    // Each case starts from nothing, since the obstacle of the previous one, even `raiz` itself as
    // a file, would change the next result.
    fs::remove_all(raiz);
    caso.preparar();
    EXPECT_EQ(caso.hacer(), caso.esperado) << caso.nombre;
  }
}

TEST_F(AlmacenTest, ThePointerToTheAssemblyInCourse) {
  const Id id = comunidad.asamblea().id();
  // The pointer does not create the folder.
  EXPECT_FALSE(almacen.fijar_actual(id));
  ASSERT_TRUE(almacen.init());
  ASSERT_TRUE(almacen.fijar_actual(id));
  const std::string texto = hex(id);
  // Exactly the 64 lower-case digits, with no line end.
  EXPECT_EQ(ayllu_prueba::leer_bytes(en("actual")), base::Bytes(texto.begin(), texto.end()));
  EXPECT_EQ(almacen.actual(), id);
}

TEST_F(AlmacenTest, InitCreatesTheFourFolders) {
  ASSERT_TRUE(almacen.init());
  for (const char* nombre : {"claves", "asambleas", "actas", "cas"})
    EXPECT_TRUE(fs::is_directory(en(nombre))) << nombre;
  // Listings of existing but empty folders are empty, the same answer as for folders that do not
  // exist.
  EXPECT_TRUE(almacen.asambleas().empty());
  EXPECT_TRUE(almacen.alias().empty());
}

TEST_F(AlmacenTest, SeedsAndAliases) {
  EXPECT_EQ(almacen.semilla("tiko").error(),
            "no conozco a \u00abtiko\u00bb (no hay claves/tiko.seed)");
  EXPECT_TRUE(almacen.alias().empty());  // no folder `claves`
  // The number is the seed's fill byte, so "bruma" holds the seed of `par(3)`, and the identities
  // below can be worked out without reading the files.
  for (auto [alias, n] : {std::pair{"tiko", 1}, {"Kuno", 2}, {"bruma", 3}})
    ASSERT_TRUE(almacen.guardar_semilla(alias, lleno(static_cast<uint8_t>(n))));
  // The right length for a seed but the wrong extension: the listing goes by ".seed" first.
  ayllu_prueba::escribir(en("claves") / "notas.txt", base::Bytes(32, 7));
  fs::create_directory(en("claves") / "x.seed");
  // 31 and 33 bytes, one on each side of the valid 32.
  ayllu_prueba::escribir(en("claves") / "corta.seed", base::Bytes(31, 7));
  ayllu_prueba::escribir(en("claves") / "larga.seed", base::Bytes(33, 7));

  EXPECT_EQ(almacen.semilla("tiko"), lleno(1));
  EXPECT_EQ(almacen.keypair("bruma")->identity_id(), par<kelmo_core::Keypair>(3).identity_id());
  EXPECT_EQ(almacen.semilla("corta").error(),
            "la semilla de \u00abcorta\u00bb (claves/corta.seed) no mide 32 bytes");
  EXPECT_EQ(almacen.keypair("larga").error(),
            "la semilla de \u00ablarga\u00bb (claves/larga.seed) no mide 32 bytes");
  using Par = std::pair<std::string, kelmo_core::IdentityId>;
  // Sorted by bytes, so the capital "K" comes before the small "b".
  EXPECT_EQ(almacen.alias(),
            (std::vector<Par>{{"Kuno", par<kelmo_core::Keypair>(2).identity_id()},
                              {"bruma", par<kelmo_core::Keypair>(3).identity_id()},
                              {"tiko", par<kelmo_core::Keypair>(1).identity_id()}}));
  EXPECT_EQ(almacen.alias_de(par<kelmo_core::Keypair>(3).identity_id()), "bruma");
  EXPECT_EQ(almacen.alias_de(par<kelmo_core::Keypair>(4).identity_id()), std::nullopt);

  // Two aliases of one key: both listed, the first in order answers.
  ASSERT_TRUE(almacen.guardar_semilla("b", lleno(5)));
  ASSERT_TRUE(almacen.guardar_semilla("a", lleno(5)));
  EXPECT_EQ(almacen.alias_de(par<kelmo_core::Keypair>(5).identity_id()), "a");
  // The three from before and these two; the folder and the two seeds of wrong length are still
  // left out.
  EXPECT_EQ(almacen.alias().size(), 5u);

  // Secrets are for their owner only.
  EXPECT_EQ(modo_de(en("claves") / "tiko.seed"), 0600u);
}

TEST_F(AlmacenTest, NamesStayInsideTheFolder) {
  // The backslash and the colon are refused too, though they are ordinary characters in POSIX
  // names, so an alias means the same on every system.
  for (std::string_view alias : {"../fuera", "a/b", "a\\b", "C:x"}) {
    EXPECT_FALSE(almacen.guardar_semilla(alias, lleno(1))) << alias;
    EXPECT_FALSE(almacen.semilla(alias)) << alias;
  }
  // "../fuera" would have landed here, one level above `raiz`, or two above `claves` at most if
  // the folder were left out of the path.
  EXPECT_FALSE(fs::exists(carpeta.ruta() / "fuera.seed"));
  EXPECT_EQ(almacen.guardar_semilla("a/b", lleno(1)).error(),
            "el alias \u00aba/b\u00bb no sirve de nombre de archivo");
  // The empty alias names the file ".seed", which stays inside.
  ASSERT_TRUE(almacen.guardar_semilla("", lleno(1)));
  // The empty string sorts before any other alias, so it comes first.
  EXPECT_EQ(almacen.alias().front().first, "");

  ASSERT_TRUE(almacen.guardar_testigo(base::as_bytes("x")));
  EXPECT_TRUE(fs::is_regular_file(en("testigo.pc")));
  // Unlike an alias, an envelope's name gets no extension, so "" and "." would name the folder
  // itself and ".." its parent; all of them are refused for reading as well as for writing.
  for (std::string_view nombre : {"", ".", "..", "../x", "a/b"}) {
    EXPECT_FALSE(almacen.guardar_sobre(nombre, base::as_bytes("x"))) << nombre;
    EXPECT_FALSE(almacen.leer_sobre(nombre, 33)) << nombre;
  }
  // Where "../x" would end up when taken from the `secretos` folder.
  EXPECT_FALSE(fs::exists(en("x")));
}

TEST_F(AlmacenTest, ContentStore) {
  // An empty body is a body like any other: it has a hash and a file of 0 bytes, and reading it
  // gives empty bytes, not an error.
  const auto vacio = almacen.cas_guardar({});
  ASSERT_TRUE(vacio);
  // BLAKE3 of the empty string, from b3sum.
  EXPECT_EQ(hex(*vacio), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(fs::file_size(en("cas") / hex(*vacio)), 0u);
  EXPECT_EQ(almacen.cas_leer(*vacio), base::Bytes{});

  const base::Bytes cuerpo = {1, 2, 3};
  const auto hash = *almacen.cas_guardar(cuerpo);
  const std::string corto = hex(hash).substr(0, 12);
  // The last byte changes from 3 to 4 while the name stays, so reading has to hash the content
  // again to notice.
  ayllu_prueba::escribir(en("cas") / hex(hash), base::Bytes{1, 2, 4});
  EXPECT_EQ(almacen.cas_leer(hash).error(), "el cuerpo " + corto + " esta CORRUPTO");
  // Saving the same body again repairs the file, so the writer must not skip the work merely
  // because the name exists.
  ASSERT_TRUE(almacen.cas_guardar(cuerpo));
  EXPECT_EQ(almacen.cas_leer(hash), cuerpo);

  format::cable::Hash otro{};
  EXPECT_EQ(almacen.cas_leer(otro).error(), "no tengo el cuerpo 000000000000");
  auto listado = almacen.cas_listar();
  // The listing's order is not fixed, so both sides are sorted.
  std::sort(listado.begin(), listado.end());
  auto esperado = std::vector<format::cable::Hash>{*vacio, hash};
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(listado, esperado);
}

TEST_F(AlmacenTest, ListingsTakeOnlyTheStoresOwnNames) {
  EXPECT_TRUE(almacen.asambleas().empty());
  Id a{}, b{};
  a.fill(0xab);
  b.fill(0x01);
  // The content "x" is no assembly; the listing goes by names and does not open the files.
  ayllu_prueba::escribir(en("asambleas") / hex(a), "x");
  // A folder with a valid name is listed as well. It is the one source of `b` in the result, since
  // the spaced name below does not count.
  fs::create_directories(en("asambleas") / hex(b));
  ayllu_prueba::escribir(en("asambleas") / "LEEME", "x");
  // `deshex` would accept both this upper-case name and the one with a leading space. The listing
  // has to be stricter and take just what `hex` writes, or `a` and `b` would each appear twice.
  std::string mayusculas = hex(a);
  for (char& c : mayusculas) c = static_cast<char>(std::toupper(c));
  ayllu_prueba::escribir(en("asambleas") / mayusculas, "x");
  ayllu_prueba::escribir(en("asambleas") / (" " + hex(b)), "x");
  auto ids = almacen.asambleas();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<Id>{b, a}));
}

TEST_F(AlmacenTest, TheBook) {
  EXPECT_FALSE(almacen.hay_libro());
  // Seed 4 also keys the chain, which is the match that `libro` demands on reading.
  const auto registro = registro_de(lleno(4), 3);
  ASSERT_TRUE(almacen.guardar_libro(lleno(4), registro));
  EXPECT_TRUE(almacen.hay_libro());
  // The file holds the chain's seed, so it gets the mode for secrets.
  EXPECT_EQ(modo_de(en("libro.estado")), 0600u);
  EXPECT_EQ(almacen.semilla_libro(), lleno(4));
  const auto leido = almacen.libro();
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(leido->libro, "asamblea");
  EXPECT_EQ(leido->log, registro.log);
  EXPECT_EQ(leido->par.public_key(), registro.par.public_key());

  // Trailing bytes are ignored; a damaged entry signature is for replay to find.
  base::Bytes bytes = ayllu_prueba::leer_bytes(en("libro.estado"));
  // The last byte belongs to the last entry's signature. The flip still decodes, so `libro`
  // returns a log that merely differs from the original.
  bytes.back() ^= 1;
  bytes.push_back(0x00);
  ayllu_prueba::escribir(en("libro.estado"), bytes);
  ASSERT_TRUE(almacen.libro());
  EXPECT_NE(almacen.libro()->log, registro.log);

  // `guardar_libro` does not judge the seed; both refusals below come from reading.
  ASSERT_TRUE(almacen.guardar_libro(kelmo_core::Seed{}, registro));
  EXPECT_EQ(almacen.libro().error(), "la semilla toda ceros no es una identidad");
  ASSERT_TRUE(almacen.guardar_libro(lleno(5), registro));
  EXPECT_EQ(almacen.libro().error(), "la semilla no corresponde a la llave de cadena vigente");

  fs::remove(en("libro.estado"));
  fs::create_directory(en("libro.estado"));
  // A folder in the book's place still counts as a book, so nobody is told that there is none to
  // lose.
  EXPECT_TRUE(almacen.hay_libro());
}

// Fixes the bytes on disk, so that books already saved stay readable. The entry takes 1 for `seq`,
// 32 for `prev`, 1 for the length, 3 of data and 64 of signature: 101. The whole state is 32 + 9 +
// 32 + 1 + 101 = 175.
TEST(EstadoLibro, EntryLayout) {
  EstadoLibro estado;
  estado.semilla.fill(0x11);
  estado.libro = "asamblea";
  estado.genesis.fill(0x22);
  EntradaPersistida e;
  e.seq = 1;
  e.prev.fill(0xAA);
  e.datos = {1, 2, 3};
  e.firma.fill(0x55);
  estado.entradas = {e};
  format::compact::Writer writer;
  format::compact::escribir(writer, estado);
  const base::Bytes bytes = std::move(writer).finish();
  // seed 32, name 1 + 8, genesis 32, count 1, then the 101-byte entry.
  ASSERT_EQ(bytes.size(), 32 + 9 + 32 + 1 + 101u);
  base::Bytes entrada(bytes.end() - 101, bytes.end());
  base::Bytes esperada = {0x01};
  esperada.insert(esperada.end(), 32, 0xAA);
  // The first 0x03 is the length of `datos`; the other three bytes are its content.
  for (uint8_t b : {0x03, 0x01, 0x02, 0x03}) esperada.push_back(b);
  esperada.insert(esperada.end(), 64, 0x55);
  EXPECT_EQ(entrada, esperada);
  format::compact::Reader reader(bytes);
  EXPECT_EQ(format::compact::leer<EstadoLibro>(reader), estado);
}

TEST(AyllusEn, FindsTheBaseAndItsSubfoldersWithAConstitution) {
  const Carpeta carpeta;
  // The listing shows this folder as "ormelan", without the leading dot.
  const fs::path base = carpeta.ruta() / ".ormelan";
  ayllu_prueba::escribir(base / "constitucion.acta", "x");
  ayllu_prueba::escribir(base / "vecinos" / "constitucion.acta", "x");
  ayllu_prueba::escribir(base / "Altos" / "constitucion.acta", "x");
  fs::create_directories(base / "vacio");
  // Here `constitucion.acta` is a folder, which does not make a community of "raro".
  fs::create_directories(base / "raro" / "constitucion.acta");
  ayllu_prueba::escribir(base / "suelto", "x");
  // Sorted by name in byte order, with the base in its alphabetical place rather than first.
  EXPECT_EQ(ayllus_en(base),
            (std::vector<AylluEnDisco>{
                {"Altos", base / "Altos"}, {"ormelan", base}, {"vecinos", base / "vecinos"}}));
  // A path that ends in a slash has an empty last element; the name still has to come out as
  // "vecinos", and the path is returned as it was given.
  EXPECT_EQ(ayllus_en(base / "vecinos" / ""),
            (std::vector<AylluEnDisco>{{"vecinos", base / "vecinos" / ""}}));
  EXPECT_TRUE(ayllus_en(carpeta.ruta() / "falta").empty());
}

// Whether a write of `nombre` is under way in `carpeta`: a temporary file beside it, or the
// file itself at a size that neither known content has.
bool escribiendo(const fs::path& carpeta, const std::string& nombre,
                 std::initializer_list<size_t> tamanos) {
  // The non-throwing overloads are needed because the writer renames and removes files while this
  // looks; a file that vanishes in between must not end the test.
  std::error_code e;
  for (fs::directory_iterator it(carpeta, e), end; !e && it != end; it.increment(e))
    if (it->path().filename().native().starts_with("." + nombre + ".")) return true;
  // Sets `e` anew, so an error from the listing does not carry over. If the file cannot be
  // measured the answer is no, and the caller simply looks again.
  const auto tamano = fs::file_size(carpeta / nombre, e);
  return !e && std::find(tamanos.begin(), tamanos.end(), tamano) == tamanos.end();
}

// Returns nothing because the `ASSERT_` macros need a function that does. A failed one leaves just
// this function, so the caller still goes on to the other variant.
void un_escritor_matado(bool enlazado);

// A writer killed in the middle of writing the book leaves the old or the new state,
// never a torn one.
TEST(Choque, AKilledWriterLeavesAWholeBook) {
  // The book in the folder, and the book on a stick the folder's link leads to, which is
  // replaced beside itself.
  for (bool enlazado : {false, true}) {
    SCOPED_TRACE(enlazado ? "linked" : "in the folder");
    un_escritor_matado(enlazado);
  }
}

void un_escritor_matado(bool enlazado) {
  const Carpeta carpeta, memoria;
  const Almacen almacen(carpeta.ruta());
  // Where the writes go.
  const fs::path donde = enlazado ? memoria.ruta() : carpeta.ruta();
  if (enlazado) {
    // An empty file is put at the target first, since the store refuses to write through a link
    // that leads nowhere.
    ayllu_prueba::escribir(memoria / "libro.estado", "");
    fs::create_symlink(memoria / "libro.estado", carpeta / "libro.estado");
  }
  // Builds chains under one key, that of seed 4, so either of them is a valid book next to that
  // seed.
  auto con_cargas = [](size_t entradas, size_t bytes) {
    auto par = *marlit_core::par_desde_semilla_estandar(lleno(4));
    auto registro =
        *marlit_core::Registro::desde_entradas_con_par("asamblea", par.public_key(), par, {});
    for (size_t i = 0; i < entradas; ++i)
      registro.anexar_bytes(base::Bytes(bytes, static_cast<uint8_t>(i)));
    return registro;
  };
  // Large enough that a write takes a while, so the kill lands inside one.
  const auto corto = con_cargas(10, 100);
  // 1000 entries of 8000 bytes, about 8 MB of data, against some 1000 bytes in the short book; the
  // sizes also tell the two states apart.
  const auto largo = con_cargas(1000, 8000);
  const fs::path archivo = donde / "libro.estado";
  ASSERT_TRUE(almacen.guardar_libro(lleno(4), corto));
  // Both files are captured as the store writes them, and serve as the only two contents allowed
  // after a kill.
  const base::Bytes bytes_corto = ayllu_prueba::leer_bytes(archivo);
  ASSERT_TRUE(almacen.guardar_libro(lleno(4), largo));
  const base::Bytes bytes_largo = ayllu_prueba::leer_bytes(archivo);

  for (int ronda = 0; ronda < 10; ++ronda) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      // The child loops until it is killed and does not return to the test framework. Even turns
      // write the long book and odd ones the short, so the content keeps changing.
      for (int i = 0;; ++i) (void)almacen.guardar_libro(lleno(4), i % 2 ? corto : largo);
    }
    // Kill the writer as soon as a write is seen under way; one that is never seen in
    // minutes is stuck, not slow.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool visto = false;
    while (!visto && std::chrono::steady_clock::now() < limite) {
      visto = escribiendo(donde, "libro.estado", {bytes_corto.size(), bytes_largo.size()});
      // Short enough to catch a write under way, and it leaves the processor to the child.
      if (!visto) ::usleep(50);
    }
    ::kill(hijo, SIGKILL);
    // The child is reaped before the file is read, so nothing can still be changing it.
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    // Checked after the kill and the wait, so a failure here does not leave a writer running.
    ASSERT_TRUE(visto) << "round " << ronda << ": no write of libro.estado was seen under way";
    const base::Bytes despues = ayllu_prueba::leer_bytes(archivo);
    EXPECT_TRUE(despues == bytes_corto || despues == bytes_largo)
        << "round " << ronda << ": " << despues.size() << " bytes";
    // Beyond equal bytes, the store itself has to accept the book, with the leftovers of the kill
    // still in the folder.
    EXPECT_TRUE(almacen.libro());
  }
  // The next writer to take the folder's lock removes what the killed ones left, with the
  // copies of the chain seed they hold.
  { const auto cerrojo = almacen.bloquear(); }
  // Exactly the lock and the book: the killed writers' temporary files are gone.
  EXPECT_EQ(ayllu_prueba::nombres(carpeta.ruta()),
            (std::vector<std::string>{".cerrojo", "libro.estado"}));
  EXPECT_EQ(ayllu_prueba::nombres(donde).back(), "libro.estado");
  // On the stick just the book remains, so the cleaning follows the link too, while the lock file
  // stays in the store's own folder. Without a link this folder was not touched.
  EXPECT_EQ(ayllu_prueba::nombres(memoria.ruta()).size(), enlazado ? 1u : 0u);
  EXPECT_EQ(fs::is_symlink(fs::symlink_status(carpeta / "libro.estado")), enlazado);
}

// Presences signed at once by many jobs are all kept when each holds the folder's lock
// from reading the assembly to writing it back.
TEST(Concurrencia, EveryPresenceSignedAtOnceIsKept) {
  const Carpeta carpeta;
  const Almacen almacen(carpeta.ruta());
  const Comunidad comunidad;
  const auto id = *almacen.guardar_asamblea(comunidad.asamblea());
  constexpr int kHilos = 24;
  std::vector<std::thread> hilos;
  std::atomic<int> fallos = 0;
  for (int i = 0; i < kHilos; ++i) {
    hilos.emplace_back([&, i] {
      const Almacen propio(carpeta.ruta());  // every job resolves the folder again
      // Keys 40 to 63, one per job and none shared with the community's, so every lost presence
      // can be named.
      const auto par = ayllu_prueba::par<kelmo_core::Keypair>(static_cast<uint8_t>(40 + i));
      // Taken before the read and held until the job returns. Locking just the write would let two
      // jobs read the same assembly, and the later save would drop the earlier presence. As each
      // job has its own `Almacen`, the lock must also hold between objects of one process.
      auto cerrojo = propio.bloquear();
      auto asamblea = propio.asamblea(id);
      if (!cerrojo || !asamblea) {
        // Counted in an atomic, since an `ASSERT_` here would leave just the lambda and the main
        // thread would go on regardless.
        ++fallos;
        return;
      }
      asamblea->asiste(par);
      if (!propio.guardar_asamblea(*asamblea)) ++fallos;
    });
  }
  for (auto& hilo : hilos) hilo.join();
  EXPECT_EQ(fallos, 0);
  const auto asamblea = almacen.asamblea(id);
  ASSERT_TRUE(asamblea);
  std::vector<kelmo_core::IdentityId> esperados, firmantes;
  for (int i = 0; i < kHilos; ++i)
    esperados.push_back(par<kelmo_core::Keypair>(static_cast<uint8_t>(40 + i)).identity_id());
  // The signatures stand in the order in which the jobs got the lock, which varies between runs,
  // so both lists are sorted before comparing.
  for (const auto& firma : asamblea->presencias.signatures) firmantes.push_back(firma.signer);
  std::sort(esperados.begin(), esperados.end());
  std::sort(firmantes.begin(), firmantes.end());
  // Comparing whole lists finds duplicates and strangers as well as missing signers.
  EXPECT_EQ(firmantes, esperados);
}

// The lock holds between processes that use the same folder, too.
TEST(Concurrencia, ProcessesSharingTheFolderKeepEveryPresence) {
  const Carpeta carpeta;
  const Almacen almacen(carpeta.ruta());
  const Comunidad comunidad;
  const auto id = *almacen.guardar_asamblea(comunidad.asamblea());
  // 4 processes with 5 presences each give 20, with keys from 100 to 100 + 3 * 5 + 4 = 119, all
  // different.
  constexpr int kProcesos = 4, kPorProceso = 5;
  std::vector<pid_t> hijos;
  for (int p = 0; p < kProcesos; ++p) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      for (int i = 0; i < kPorProceso; ++i) {
        // Taken and released on each turn, so the processes interleave between presences instead
        // of running one after another.
        auto cerrojo = almacen.bloquear();
        auto asamblea = almacen.asamblea(id);
        // `_exit` skips destructors and exit handlers, so a child does not run the cleanup of
        // `carpeta`, which the parent and the other children still use.
        if (!cerrojo || !asamblea) ::_exit(1);
        asamblea->asiste(par<kelmo_core::Keypair>(static_cast<uint8_t>(100 + p * kPorProceso + i)));
        if (!almacen.guardar_asamblea(*asamblea)) ::_exit(1);
      }
      ::_exit(0);
    }
    hijos.push_back(hijo);
  }
  // All children are waited for before the final read; a child that failed to lock, read or save
  // shows up as a non-zero exit status.
  for (pid_t hijo : hijos) {
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  }
  EXPECT_EQ(almacen.asamblea(id)->presencias.signatures.size(),
            static_cast<size_t>(kProcesos * kPorProceso));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_store
