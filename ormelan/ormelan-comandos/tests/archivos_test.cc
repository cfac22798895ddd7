// Every file of the folder a command needs, missing, garbage, cut short, a folder in its place,
// unreadable and a link to nowhere, met by every command that needs it as a user other than
// root meets it: the refusal names the file in the folder and the cause in plain words, leaves
// the folder byte for byte as it was, and the way on it names works. The sealed envelopes are
// read by the window alone (carpetas_test.cc tells them).
#include <ayllu_prueba/disco.h>
#include <ayllu_prueba/hostil.h>
#include <ayllu_prueba/patron.h>
#include <gtest/gtest.h>
#include <marlit_core/tipos.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "prueba.h"

namespace ormelan_comandos {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using ormelan_app::prueba::Ayllu;
using prueba::correr;
using prueba::Corrida;

// Every entry of the folder with its kind, mode and bytes, but the lock file, which the
// window's actions create as they take the lock and which holds nothing.
std::map<fs::path, prueba::Entrada> foto(const fs::path& carpeta) {
  auto out = prueba::foto(carpeta);
  out.erase(".cerrojo");
  return out;
}

using ayllu_prueba::danar;
using ayllu_prueba::Dano;

std::string nombre_de(Dano dano) {
  switch (dano) {
    case Dano::Falta:
      return "missing";
    case Dano::Basura:
      return "garbage";
    case Dano::Cortado:
      return "cut short";
    case Dano::Carpeta:
      return "a folder";
    case Dano::Permiso:
      return "no permission";
    case Dano::Enlace:
      return "a link to nowhere";
  }
  return "";
}

// The folder every case starts from: the community with its book and its witness heads, the
// assembly in course closed with ana and beto present and its minutes signed by both, so that
// ceci may still sign and ana may enter them. With `cerrada` false, the assembly is still open.
// The head is anchored no later than the commands' clock reads, which an entry is dated by.
void armar(Ayllu& a, bool cerrada = true) {
  a.preparar();
  auto libro = a.libro();
  const std::vector<marlit_core::tipos::Cabeza> cabezas = {libro.anclar(prueba::kAhora)};
  a.testigos(cabezas);
  a.asisten({0, 1});
  if (cerrada) a.cierra({0, 1});
}

std::string asamblea_en_curso(const Ayllu& a) { return ormelan_store::hex(*a.almacen.actual()); }

const std::vector<std::string> kFirmar = {"acta", "firmar", "--como", "ceci"};
const std::vector<std::string> kAsentar = {"acta", "asentar", "--como", "ana"};
const std::vector<std::string> kAbrirLibro = {"libro", "abrir",    "--operador",
                                              "ana",   "--firman", "ana,beto"};
const std::vector<std::string> kConvocar = {
    "convocar", "--como",  "ana",         "--inicia",        "+10d", "--quorum", "2",
    "--punto",  "1:Faena", "--propuesta", "1:Hacer la faena"};
const std::vector<std::string> kApartar = {"testigo", "apartar"};

// A command that needs the file: its arguments, and how it answers over the folder whole (its
// exit code), which every way on brings back.
struct Orden {
  std::vector<std::string> argumentos;
  int sano = kBien;
  // Over the file really missing, where that is no damage: the exit code and a part of the
  // line the command gives (the system's texts for a missing file).
  std::optional<std::pair<int, std::string>> si_falta = std::nullopt;
};

// One file of the folder and the commands that need it.
struct Archivo {
  std::string nombre;
  std::function<std::string(const Ayllu&)> ruta;  // its path in the folder
  std::vector<Orden> ordenes;
  bool cerrada = true;
};

const std::vector<Archivo>& archivos() {
  auto fija = [](std::string ruta) { return [ruta](const Ayllu&) { return ruta; }; };
  static const std::vector<Archivo> lista = {
      {"constitution",
       fija("constitucion.acta"),
       {{kFirmar}, {kAsentar}, {kAbrirLibro, kRechazo}, {kConvocar, kRechazo}}},
      {"roll",
       fija("padron.pad"),
       {{kFirmar}, {kAsentar}, {kAbrirLibro, kRechazo}, {kConvocar, kRechazo}}},
      {"pointer",
       fija("actual"),
       {{kFirmar, kBien, {{kRechazo, "no hay asamblea en curso (convoca una)"}}},
        {kAsentar, kBien, {{kRechazo, "no hay asamblea en curso (convoca una)"}}},
        {kConvocar, kRechazo, {{kBien, ""}}}}},
      {"assembly",
       [](const Ayllu& a) { return "asambleas/" + asamblea_en_curso(a); },
       {{kConvocar, kRechazo}},
       false},
      {"minutes",
       [](const Ayllu& a) { return "actas/" + asamblea_en_curso(a); },
       {{kFirmar, kBien, {{kRechazo, "todavía no tiene acta"}}},
        {kAsentar, kBien, {{kRechazo, "todavía no tiene acta"}}},
        {kConvocar, kRechazo, {{kRechazo, "todavía no tiene acta"}}}}},
      {"book state",
       fija("libro.estado"),
       // Missing beside the witness and the entered minutes it held, the book was lost: none is
       // opened over it, and nothing waits for one to open.
       {{kAsentar, kBien, {{kRechazo, "Se perdió el libro del ayllu"}}},
        {kAbrirLibro, kRechazo, {{kRechazo, "Se perdió el libro del ayllu"}}},
        {kConvocar, kRechazo, {{kRechazo, "espera al libro, que se perdió"}}}}},
      {"witness file",
       fija("testigo.pc"),
       {{kAsentar, kBien, {{kBien, ""}}}, {kApartar, kRechazo, {{kRechazo, "no hay testigo.pc"}}}}},
      // A seed that is not here is a member who is not here: nothing to mend in the folder.
      {"seed",
       fija("claves/ana.seed"),
       {{kAsentar, kBien, {{kRechazo, "no conozco a «ana» (no hay claves/ana.seed)"}}},
        {kConvocar, kRechazo, {{kRechazo, "no conozco a «ana» (no hay claves/ana.seed)"}}}}},
  };
  return lista;
}

// The cause a refusal tells, in the words of the notices: one of these.
std::vector<std::string> causas(Dano dano, const fs::path& destino) {
  switch (dano) {
    case Dano::Falta:
      return {"Falta ", "no está", "no conozco"};
    case Dano::Basura:
    case Dano::Cortado:
      return {"termina antes de tiempo", "su contenido no tiene la forma que debe",
              "no guarda el nombre de una asamblea", "no mide 32 bytes"};
    case Dano::Carpeta:
      return {"en su lugar hay una carpeta"};
    case Dano::Permiso:
      return {"no hay permiso para leerlo"};
    case Dano::Enlace:
      return {"en su lugar hay un enlace a un archivo que no está (" + destino.string() + ")"};
  }
  return {};
}

bool dice_alguna(const std::string& texto, const std::vector<std::string>& partes) {
  for (const std::string& parte : partes)
    if (texto.find(parte) != std::string::npos) return true;
  return false;
}

// The way on the refusal names, taken as a member would: the permission given back, the stick
// plugged in, the file set aside, the call made over the assembly, or the file brought back
// from a copy (its bytes as they were). False when the refusal names none.
bool seguir(const std::string& linea, const fs::path& ruta, const base::Bytes& entero,
            const fs::path& memoria, const fs::path& dir, const std::vector<std::string>& orden,
            int& sano) {
  if (linea.find("Dale a ese archivo permiso de lectura") != std::string::npos) {
    fs::permissions(ruta, fs::perms::owner_read | fs::perms::owner_write);
    return true;
  }
  if (linea.find("Conecta el disco al que lleva el enlace") != std::string::npos) {
    prueba::escribir(memoria / ruta.filename(), entero);
    return true;
  }
  if (linea.find("ormelan testigo apartar") != std::string::npos) {
    const Corrida apartado = correr(dir, kApartar);
    EXPECT_EQ(apartado.codigo, kBien) << apartado;
    return true;
  }
  if (linea.find("«--reemplazar»") != std::string::npos) {
    std::vector<std::string> reemplazar = orden;
    reemplazar.push_back("--reemplazar");
    const Corrida hecho = correr(dir, reemplazar);
    EXPECT_EQ(hecho.codigo, kBien) << hecho;
    sano = kBien;
    return false;
  }
  if (linea.find("copia") != std::string::npos) {
    fs::remove_all(ruta);
    prueba::escribir(ruta, entero);
    return true;
  }
  return false;
}

void una_orden(const Archivo& archivo, const Orden& orden, Dano dano) {
  SCOPED_TRACE(orden.argumentos[0] + " " + orden.argumentos[1]);
  Ayllu ayllu;
  armar(ayllu, archivo.cerrada);
  prueba::Carpeta memoria;
  const fs::path dir = ayllu.path();
  const std::string en_carpeta = archivo.ruta(ayllu);
  const fs::path ruta = dir / en_carpeta;
  const base::Bytes entero = prueba::leer_bytes(ruta);
  danar(ruta, dano, memoria.ruta());
  // The stick is the other user's too, so that plugging it in is theirs to do.
  if (::geteuid() == 0) {
    ASSERT_EQ(
        ::chown(memoria.ruta().c_str(), ayllu_prueba::kOtroUsuario, ayllu_prueba::kOtroUsuario), 0);
  }
  ayllu_prueba::como_otro_usuario(dir, [&] {
    const auto antes = foto(dir);
    const Corrida c = correr(dir, orden.argumentos);
    const std::string linea = c.errores.substr(0, c.errores.find('\n'));
    if (dano == Dano::Falta && orden.si_falta) {
      EXPECT_EQ(c.codigo, orden.si_falta->first) << c;
      EXPECT_NE(c.errores.find(orden.si_falta->second), std::string::npos) << c;
      return;
    }
    // Setting the witness file aside is itself the way on: it names what it set aside, and why.
    if (orden.argumentos == kApartar) {
      EXPECT_EQ(c.codigo, kBien) << c;
      EXPECT_NE(c.salida.find(en_carpeta), std::string::npos) << c;
      EXPECT_TRUE(dice_alguna(c.salida, causas(dano, memoria.ruta() / ruta.filename()))) << c;
      EXPECT_TRUE(ormelan_app::modelo::asentar(ormelan_store::Almacen(dir), "ana"));
      return;
    }
    ASSERT_EQ(c.codigo, kRechazo) << c;
    EXPECT_NE(linea.find(en_carpeta), std::string::npos) << linea;
    EXPECT_TRUE(dice_alguna(linea, causas(dano, memoria.ruta() / ruta.filename()))) << linea;
    // A refusal writes nothing, not over the damaged file nor beside it.
    EXPECT_EQ(foto(dir), antes);
    int sano = orden.sano;
    const bool otra_vez = seguir(linea, ruta, entero, memoria.ruta(), dir, orden.argumentos, sano);
    EXPECT_TRUE(otra_vez || sano == kBien) << "no way on in: " << linea;
    if (!otra_vez) return;
    const Corrida despues = correr(dir, orden.argumentos);
    EXPECT_EQ(despues.codigo, sano) << despues;
  });
}

TEST(ArchivosDeLaCarpeta, EveryCommandNamesTheFileAndTheCauseAndItsWayOnWorks) {
  for (const Archivo& archivo : archivos())
    for (Dano dano :
         {Dano::Falta, Dano::Basura, Dano::Cortado, Dano::Carpeta, Dano::Permiso, Dano::Enlace}) {
      SCOPED_TRACE(archivo.nombre + ", " + nombre_de(dano));
      for (const Orden& orden : archivo.ordenes) una_orden(archivo, orden, dano);
    }
}

// A write the system refuses (no permission here; a full disk alike) names the file it could
// not write, and the cause in plain words; what was there stays.
TEST(ArchivosDeLaCarpeta, AWriteTheSystemRefusesNamesItsFile) {
  const struct {
    std::vector<std::string> orden;
    std::string carpeta;  // the folder made read-only, in the community's
    std::function<std::string(const Ayllu&)> archivo;
  } casos[] = {
      {kFirmar, "actas", [](const Ayllu& a) { return "actas/" + asamblea_en_curso(a); }},
      // The act's text goes first into the content store.
      {kAsentar, "cas", [](const Ayllu&) { return std::string("cas/"); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.orden[0] + " " + caso.orden[1]);
    Ayllu ayllu;
    armar(ayllu);
    // The lock file is there before the folder closes: taking the lock writes nothing else.
    { auto cerrojo = ayllu.almacen.bloquear(); }
    const fs::path dir = ayllu.path();
    const std::string archivo = caso.archivo(ayllu);
    ayllu_prueba::como_otro_usuario(dir, [&] {
      fs::permissions(dir / caso.carpeta, fs::perms::owner_read | fs::perms::owner_exec);
      const auto antes = foto(dir);
      const Corrida c = correr(dir, caso.orden);
      EXPECT_EQ(c.codigo, kRechazo) << c;
      EXPECT_NE(c.errores.find("no pude escribir " + (dir / archivo).string()), std::string::npos)
          << c;
      EXPECT_NE(c.errores.find(": no hay permiso para escribir ahí"), std::string::npos) << c;
      EXPECT_EQ(foto(dir), antes);
      fs::permissions(dir / caso.carpeta, fs::perms::owner_all);
    });
  }
}

// A disk with no room left, or read-only, refuses a command's write: the line names the file
// it could not write (or the lock file it could not take), once, with the cause in the words
// every write uses, and the folder stays as it was.
TEST(ArchivosDeLaCarpeta, AFullOrReadOnlyDiskIsToldOnceInPlainWords) {
  using prueba::kConstituir;
  using prueba::kConvocar;
  enum class Disco { Lleno, SoloLectura };
  const struct {
    std::string_view nombre;
    std::vector<std::vector<std::string>> antes;  // what the folder holds before
    std::vector<std::string> orden;
    Disco disco;
    std::string linea;  // "{dir}" stands for the folder
  } casos[] = {
      {"a call on a full disk",
       {kConstituir},
       kConvocar,
       Disco::Lleno,
       "ormelan convocar: no pude escribir {dir}/cas/*: no queda espacio en el disco"},
      {"the book on a full disk",
       {kConstituir, kConvocar},
       kAbrirLibro,
       Disco::Lleno,
       "ormelan libro abrir: no pude escribir {dir}/libro.estado: no queda espacio en el disco"},
      {"a call on a read-only disk",
       {kConstituir},
       kConvocar,
       Disco::SoloLectura,
       "ormelan convocar: {dir}/.cerrojo: el disco es solo de lectura"},
      {"the book on a read-only disk",
       {kConstituir, kConvocar},
       kAbrirLibro,
       Disco::SoloLectura,
       "ormelan libro abrir: {dir}/.cerrojo: el disco es solo de lectura"},
      {"a community on a full disk",
       {},
       kConstituir,
       Disco::Lleno,
       "ormelan constituir: no pude escribir {dir}/claves/ana.seed: no queda espacio en el disco"},
      {"a sample on a read-only disk",
       {},
       {"ejemplo", "{dir}"},
       Disco::SoloLectura,
       "ormelan ejemplo: no pude crear la carpeta para {dir}: el disco es solo de lectura"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ayllu_prueba::Disco disco(128);
    if (!disco.montado()) GTEST_SKIP() << disco.por_que();
    const fs::path dir = disco / "ayllu";
    for (const auto& orden : caso.antes) {
      const Corrida c = correr(dir, orden);
      ASSERT_EQ(c.codigo, kBien) << c;
    }
    if (caso.disco == Disco::Lleno) {
      ASSERT_TRUE(disco.llenar(0));
    } else {
      ASSERT_TRUE(disco.solo_lectura(true));
    }
    std::vector<std::string> orden = caso.orden;
    for (std::string& argumento : orden) argumento = ayllu_prueba::con_dir(argumento, dir);
    const auto antes = prueba::foto(disco.ruta());
    const Corrida c = correr(dir, orden);
    EXPECT_EQ(c.codigo, kRechazo) << c;
    EXPECT_EQ(c.salida, "");
    const std::string linea = ayllu_prueba::con_dir(caso.linea, dir) + "\n";
    EXPECT_TRUE(c.errores.starts_with(linea.substr(0, linea.find('*'))) &&
                ayllu_prueba::encaja(c.errores, linea))
        << c.errores;
    EXPECT_EQ(c.errores.find('\n'), c.errores.size() - 1) << "one line: " << c.errores;
    EXPECT_EQ(ayllu_prueba::ocurrencias(c.errores, dir.string()), 1u) << c.errores;
    EXPECT_EQ(prueba::foto(disco.ruta()), antes);
    ASSERT_TRUE(disco.solo_lectura(false));
  }
}

// A witness file that cannot be read, or whose head was changed where the file still decodes,
// leaves a certificate without the folder's witness: `verificar` says which file and why before
// its verdict, and its amber verdict says that file is what is missing, not that no witness
// watches. The file is then set aside, never said to be sound.
TEST(ArchivosDeLaCarpeta, VerificarNamesAWitnessFileItCannotRead) {
  const std::string sin_firma =
      "guarda una cabeza que no lleva una firma válida de su llave: se cambió o se dañó";
  // A damage of the hostile files, or none for a head changed.
  const struct {
    std::string nombre;
    std::optional<Dano> dano;
    std::string ambar;
  } casos[] = {
      {"garbage", Dano::Basura, "ÁMBAR: el testigo local (testigo.pc) está dañado: "},
      {"a link to nowhere", Dano::Enlace,
       "ÁMBAR: el testigo local (testigo.pc) no se puede leer: en su lugar hay un enlace a un "
       "archivo que no está ("},
      {"a head changed", std::nullopt,
       "ÁMBAR: el testigo local (testigo.pc) está dañado: " + sin_firma + ", y ningún otro"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    armar(ayllu);
    const auto asentado = ormelan_app::modelo::asentar(ayllu.almacen, "ana");
    ASSERT_TRUE(asentado) << asentado.error();
    const auto modelo =
        ormelan_app::modelo::cargar_de(ayllu.path(), ormelan_app::modelo::Vista::Libro, {});
    ASSERT_FALSE(modelo.actas().empty());
    ASSERT_TRUE(modelo.actas().back().token);
    prueba::Carpeta memoria;
    const fs::path testigo = ayllu.path() / "testigo.pc";
    const std::vector<std::string> causa = caso.dano
                                               ? causas(*caso.dano, memoria.ruta() / "testigo.pc")
                                               : std::vector<std::string>{sin_firma};
    if (caso.dano) {
      danar(testigo, *caso.dano, memoria.ruta());
    } else {
      const auto cabezas = ormelan_app::modelo::leer_testigo(ayllu.almacen);
      ASSERT_TRUE(cabezas && !cabezas->empty());
      ASSERT_TRUE(prueba::cambiar_un_byte(testigo, cabezas->back().firma));
    }
    const Corrida c = correr(ayllu.path(), {"verificar", *modelo.actas().back().token});
    EXPECT_NE(
        c.errores.find("aviso: en " + ayllu.path().string() + ": El testigo local (testigo.pc) "),
        std::string::npos)
        << c;
    EXPECT_TRUE(dice_alguna(c.errores, causa)) << c;
    EXPECT_EQ(c.codigo, kRechazo) << c;
    EXPECT_NE(c.salida.find("\n" + caso.ambar), std::string::npos) << c;
    EXPECT_TRUE(dice_alguna(c.salida, causa)) << c;
    EXPECT_EQ(c.salida.find("no hay ningún testigo"), std::string::npos) << c;
    if (caso.dano) continue;
    // Named by itself, the file is refused as naming nothing to check against.
    const Corrida nombrado = correr(
        ayllu.path(), {"verificar", *modelo.actas().back().token, "--testigo", testigo.string()});
    EXPECT_EQ(nombrado.codigo, kSinContra) << nombrado;
    EXPECT_NE(nombrado.errores.find("ormelan verificar: " + testigo.string() + ": " + sin_firma),
              std::string::npos)
        << nombrado;
    const Corrida apartado = correr(ayllu.path(), kApartar);
    EXPECT_EQ(apartado.codigo, kBien) << apartado;
    EXPECT_NE(apartado.salida.find(sin_firma), std::string::npos) << apartado;
  }
}

// The witness file a link to nowhere: entries are refused and nothing is written over the
// link, which `testigo apartar` sets aside whole, naming where it leads.
TEST(ArchivosDeLaCarpeta, AWitnessFileLinkedToNowhereIsNeverWrittenOver) {
  Ayllu ayllu;
  armar(ayllu);
  const fs::path testigo = ayllu.path() / "testigo.pc";
  fs::remove(testigo);
  fs::create_symlink("/media/memoria-ausente/testigo.pc", testigo);
  const auto antes = foto(ayllu.path());
  const Corrida asentar = correr(ayllu.path(), kAsentar);
  EXPECT_EQ(asentar.codigo, kRechazo) << asentar;
  EXPECT_NE(asentar.errores.find("(/media/memoria-ausente/testigo.pc)"), std::string::npos)
      << asentar;
  EXPECT_FALSE(ormelan_app::modelo::asentar(ayllu.almacen, "ana"));
  EXPECT_EQ(foto(ayllu.path()), antes);

  const Corrida apartado = correr(ayllu.path(), kApartar);
  ASSERT_EQ(apartado.codigo, kBien) << apartado;
  EXPECT_EQ(apartado.salida.find("sano"), std::string::npos) << apartado;
  EXPECT_NE(apartado.salida.find("/media/memoria-ausente/testigo.pc"), std::string::npos)
      << apartado;
  // The link stands under its dated name, leading where it led.
  const fs::path aparte = ayllu.path() / "testigo.pc.apartado-20251215-120000";
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(aparte)));
  EXPECT_EQ(fs::read_symlink(aparte), "/media/memoria-ausente/testigo.pc");
}

// A roll whose member key was altered and still decodes: every command that reads it refuses,
// naming it, and nothing is signed.
TEST(ArchivosDeLaCarpeta, AnAlteredRollIsRefusedByEveryCommandAndNothingSigns) {
  Ayllu ayllu;
  armar(ayllu);
  auto padron = ayllu.padron;
  padron[2].public_key[0] ^= 1;
  ASSERT_TRUE(ayllu.almacen.guardar_padron(padron));
  const auto antes = foto(ayllu.path());
  for (const auto& orden : {kFirmar, kAsentar, kAbrirLibro, kConvocar}) {
    SCOPED_TRACE(orden[0] + " " + orden[1]);
    const Corrida c = correr(ayllu.path(), orden);
    EXPECT_EQ(c.codigo, kRechazo) << c;
    EXPECT_NE(c.errores.find("El padrón del ayllu (padron.pad) está dañado: guarda una llave que "
                             "no es la de ningún miembro de la constitución"),
              std::string::npos)
        << c;
  }
  // The window's actions refuse by the same reading.
  EXPECT_FALSE(ormelan_app::modelo::firmar(ayllu.almacen, "ceci"));
  EXPECT_FALSE(ormelan_app::modelo::asentar(ayllu.almacen, "ana"));
  EXPECT_EQ(foto(ayllu.path()), antes);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_comandos
