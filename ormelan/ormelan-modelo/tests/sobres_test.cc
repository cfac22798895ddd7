// The sealed-envelope files: their names, and opening one's envelope into the assembly.
#include <ayllu_prueba/hostil.h>
#include <gtest/gtest.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>

#include <random>
#include <set>
#include <variant>

#include "ayllu.h"

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using ormelan_core::Sentido;
using prueba::Ayllu;

// The three parts are joined with "-", so a "-" inside a key or an alias is written "%2D", and "%"
// itself "%25". Without the second rule an alias that already reads "a%2Db" would share its name
// with "a-b"; with it, it becomes "a%252Db". Spaces and accented letters stay as they are.
TEST(NombreSobre, JoinsTheShortIdKeyAndAliasUnambiguously) {
  const ormelan_store::Id id = prueba::lleno(0xab);
  const struct {
    std::string_view clave, alias, nombre;
  } casos[] = {
      {"1", "ana", "abababababab-1-ana"},
      {"", "", "abababababab--"},
      // The two pairs that would share "…-1-x-ana" get names of their own.
      {"1-x", "ana", "abababababab-1%2Dx-ana"},
      {"1", "x-ana", "abababababab-1-x%2Dana"},
      {"50%", "a%2Db", "abababababab-50%25-a%252Db"},
      {"punto 2 ñ", "Ana María", "abababababab-punto 2 ñ-Ana María"},
  };
  for (const auto& c : casos) EXPECT_EQ(nombre_sobre(id, c.clave, c.alias), c.nombre) << c.nombre;

  using namespace std::string_view_literals;
  // The `sv` suffix keeps the length of the literal, so "a\0b" arrives as three characters; as a
  // plain C string it would end at the zero and be the acceptable name "a". The same text is tried
  // as key and as alias, and each refusal must name the part at fault.
  for (std::string_view malo : {"a/b"sv, "a\\b"sv, "."sv, ".."sv, "a\0b"sv}) {
    EXPECT_EQ(
        nombre_sobre(id, malo, "ana"),
        std::unexpected(Rechazo{.motivo = Motivo::ClaveSinNombre, .clave = std::string(malo)}));
    EXPECT_EQ(nombre_sobre(id, "1", malo), std::unexpected(Rechazo{.motivo = Motivo::AliasSinNombre,
                                                                   .alias = std::string(malo)}));
  }
}

// ana's envelope file for `clave` as earlier versions kept it, one per voter and item.
fs::path sobre_de(const Ayllu& ayllu, std::string_view clave, std::string_view alias = "ana") {
  // Both results are dereferenced unchecked: the folder needs an assembly in course, and the key
  // and alias must be usable as file names.
  return ayllu.path() / "secretos" / *nombre_sobre(*ayllu.almacen.actual(), clave, alias);
}

// The file of one envelope, named by its commitment.
fs::path sobre_de(const Ayllu& ayllu, std::string_view clave, std::string_view alias,
                  const ormelan_core::Compromiso& compromiso) {
  // With the commitment in the name each vote has a file of its own, so changing a vote does not
  // overwrite the file of the envelope before it.
  return ayllu.path() / "secretos" /
         *nombre_sobre(*ayllu.almacen.actual(), clave, alias, compromiso.compromiso);
}

// Item "2" is the one voted in envelopes, at index 1 of both `puntos()` and `deliberaciones`. Two
// members deposit and only ana opens, so the row goes from counting envelopes to telling a tally,
// with beto's left in `sin_contar`.
TEST(AbrirSobre, AddsTheOpeningEveryTimeAndTheTallyCountsIt) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ASSERT_TRUE(votar(ayllu.almacen, "ana", "2", 1));
  ASSERT_TRUE(votar(ayllu.almacen, "beto", "2", 0));
  EXPECT_EQ(cargar_de(ayllu.path(), Vista::Asamblea, "ana").puntos()[1].estado_dicho(),
            "2 sobres cerrados");
  ASSERT_TRUE(abrir_sobre(ayllu.almacen, "ana", "2"));
  const Modelo modelo = cargar_de(ayllu.path(), Vista::Asamblea, "ana");
  EXPECT_EQ(modelo.puntos()[1].estado_dicho(), "0 a favor · 1 en contra · 0 abstenciones");
  EXPECT_EQ(modelo.puntos()[1].sin_contar, 1u);

  // The file stays, and opening again appends another opening.
  ASSERT_TRUE(abrir_sobre(ayllu.almacen, "ana", "2"));
  const auto asamblea = ayllu.asamblea();
  const auto& secreta =
      std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
  ASSERT_EQ(secreta.aperturas.size(), 2u);
  EXPECT_EQ(secreta.aperturas[0], secreta.aperturas[1]);
  EXPECT_EQ(secreta.aperturas[0].votante, ayllu.id(0));
  // ana voted first, so the first commitment is hers, and it names the file to look for.
  EXPECT_TRUE(fs::exists(sobre_de(ayllu, "2", "ana", secreta.compromisos[0])));
}

TEST(AbrirSobre, AChangedVoteOpensTheLastEnvelopeDeposited) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ASSERT_TRUE(votar(ayllu.almacen, "ana", "2", 0));
  ASSERT_TRUE(votar(ayllu.almacen, "ana", "2", 1));
  ASSERT_TRUE(abrir_sobre(ayllu.almacen, "ana", "2"));
  const Modelo modelo = cargar_de(ayllu.path(), Vista::Asamblea, "ana");
  EXPECT_EQ(modelo.puntos()[1].estado_dicho(), "0 a favor · 1 en contra · 0 abstenciones");
  // The uncounted envelope is ana's own first one: it remains in the box after the second vote,
  // and nothing opens it.
  EXPECT_EQ(modelo.puntos()[1].sin_contar, 1u);
}

// A folder of an earlier version: one file per voter and item, holding the last envelope.
TEST(AbrirSobre, TheOneFileOfEarlierVersionsStillOpens) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ayllu.deposita(0, Sentido::EnContra, false);
  // An envelope file is 33 bytes: 32 of salt and one for the direction. The commitment is
  // recomputed from both, so they must match what `deposita` sealed: the salt of 0x40 bytes and 2
  // for `EnContra`. The numbering is not that of `votar`, where against is 1.
  base::Bytes contenido(32, 0x40);
  contenido.push_back(2);
  prueba::escribir(sobre_de(ayllu, "2"), contenido);
  ASSERT_TRUE(abrir_sobre(ayllu.almacen, "ana", "2"));
  EXPECT_EQ(cargar_de(ayllu.path(), Vista::Asamblea, "ana").puntos()[1].estado_dicho(),
            "0 a favor · 1 en contra · 0 abstenciones");
}

// Bytes 1, 2 and 3 name the three directions, and 0 and 4, which name none, read as an abstention.
TEST(AbrirSobre, DirectionFromTheLastByte) {
  const struct {
    uint8_t byte;
    Sentido sentido;
  } casos[] = {{1, Sentido::AFavor},
               {2, Sentido::EnContra},
               {3, Sentido::Abstencion},
               {0, Sentido::Abstencion},
               {4, Sentido::Abstencion}};
  for (const auto& c : casos) {
    Ayllu ayllu;
    ayllu.preparar();
    // ana's envelope in the box, sealed with the direction the byte reads as.
    auto asamblea = ayllu.asamblea();
    auto& d = asamblea.deliberaciones[1];
    const auto compromiso = ormelan_core::Compromiso::depositar(ayllu.pares[0], d.propuesta,
                                                                c.sentido, prueba::lleno(0x5c));
    // The envelope is put into the box directly, because the test has to choose the salt and a
    // direction byte that `votar` would not write. Since it is sealed with the expected direction,
    // a byte read otherwise would give another commitment and the opening would be refused.
    std::get<ormelan_core::voto::Secreta>(d.votacion.urna).compromisos.push_back(compromiso);
    ayllu.guardar(asamblea);
    base::Bytes contenido(32, 0x5c);
    contenido.push_back(c.byte);
    prueba::escribir(sobre_de(ayllu, "2", "ana", compromiso), contenido);
    ASSERT_TRUE(abrir_sobre(ayllu.almacen, "ana", "2")) << int{c.byte};
    asamblea = ayllu.asamblea();
    const auto& secreta =
        std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
    EXPECT_EQ(secreta.aperturas.at(0),
              (ormelan_core::Apertura{ayllu.id(0), c.sentido, prueba::lleno(0x5c)}))
        << int{c.byte};
  }
}

// The assembly files: the only ones opening an envelope writes.
std::map<fs::path, base::Bytes> asambleas(const Ayllu& ayllu) {
  // Paths together with contents, so a file added, removed or altered makes two snapshots differ.
  std::map<fs::path, base::Bytes> out;
  for (const auto& entrada : fs::directory_iterator(ayllu.path() / "asambleas"))
    out.emplace(entrada.path(), prueba::leer_bytes(entrada.path()));
  return out;
}

TEST(AbrirSobre, FailuresWriteNothing) {
  // Writes `tamano` bytes of value 1 under the older name. At 33 that is a well-formed file, a
  // salt of ones and the direction in favour, so a refusal has to come from a later check; 32 and
  // 34 fail on length alone.
  const auto con_sobre = [](Ayllu& a, std::string_view clave, size_t tamano) {
    prueba::escribir(sobre_de(a, clave), base::Bytes(tamano, 1));
  };
  const Rechazo sin_sobre{.motivo = Motivo::SinSobre, .alias = "ana"};
  const Rechazo ajeno{.motivo = Motivo::SobreAjeno, .alias = "ana", .clave = "2"};
  const struct {
    std::string_view nombre;
    std::function<void(Ayllu&)> preparar;
    std::string_view clave;
    // The model's refusal, or the text of the step's error ("{sobre}" stands for the file).
    std::variant<std::string, Rechazo> esperado;
  } casos[] = {
      {"no pointer", [](Ayllu& a) { fs::remove(a.path() / "actual"); }, "2",
       "no hay asamblea en curso (convoca una)"},
      {"unknown alias", [](Ayllu& a) { fs::remove(a.path() / "claves" / "ana.seed"); }, "2",
       "no conozco a \u00abana\u00bb (no hay claves/ana.seed)"},
      {"no envelope", [](Ayllu&) {}, "2", sin_sobre},
      // The file is read before the item is looked up.
      {"no envelope, no item", [](Ayllu&) {}, "9", sin_sobre},
      {"32 bytes", [&](Ayllu& a) { con_sobre(a, "2", 32); }, "2", Rechazo{Motivo::SobreCorrupto}},
      {"34 bytes", [&](Ayllu& a) { con_sobre(a, "2", 34); }, "2", Rechazo{Motivo::SobreCorrupto}},
      {"huge file",
       [](Ayllu& a) { ayllu_prueba::plantar(sobre_de(a, "2"), ayllu_prueba::Hostil::Enorme); }, "2",
       Rechazo{Motivo::SobreCorrupto}},
      {"pipe",
       [](Ayllu& a) { ayllu_prueba::plantar(sobre_de(a, "2"), ayllu_prueba::Hostil::Fifo); }, "2",
       "no puedo leer el sobre de \u00abana\u00bb ({sobre}): en su lugar hay algo que no es un "
       "archivo"},
      {"device",
       [](Ayllu& a) { ayllu_prueba::plantar(sobre_de(a, "2"), ayllu_prueba::Hostil::Cero); }, "2",
       "no puedo leer el sobre de \u00abana\u00bb ({sobre}): en su lugar hay algo que no es un "
       "archivo"},
      {"no deliberation", [&](Ayllu& a) { con_sobre(a, "9", 33); }, "9",
       Rechazo{Motivo::PuntoSinPropuesta}},
      {"open ballot", [&](Ayllu& a) { con_sobre(a, "1", 33); }, "1", Rechazo{Motivo::AManoAlzada}},
      {"pointer moved to another assembly",
       [&](Ayllu& a) {
         // The file has to be written before the new call, since `sobre_de` names it after the
         // assembly in course at that moment. Afterwards the lookup uses the new assembly's id and
         // finds nothing.
         con_sobre(a, "2", 33);
         auto llamada = a.llamada();
         llamada.lugar = "Escuela";
         a.convocar(llamada);
       },
       "2", sin_sobre},
      {"key that is no file name", [](Ayllu&) {}, "../2",
       Rechazo{.motivo = Motivo::ClaveSinNombre, .clave = "../2"}},
      // What a vote killed before it wrote the assembly leaves: an envelope the box never
      // received.
      {"no envelope deposited", [&](Ayllu& a) { con_sobre(a, "2", 33); }, "2",
       Rechazo{.motivo = Motivo::SinDeposito, .alias = "ana", .clave = "2"}},
      {"envelope another salt sealed",
       [&](Ayllu& a) {
         a.deposita(0, Sentido::AFavor, false);
         con_sobre(a, "2", 33);
       },
       "2", ajeno},
      // The file of an earlier envelope does not open the one that stands.
      {"only an earlier envelope's file",
       [&](Ayllu& a) {
         // These assertions leave only this lambda, not the test. The two votes put two
         // commitments in the box, each with its own file.
         ASSERT_TRUE(votar(a.almacen, "ana", "2", 0));
         ASSERT_TRUE(votar(a.almacen, "ana", "2", 1));
         const auto asamblea = a.asamblea();
         const auto& compromisos =
             std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna)
                 .compromisos;
         // With the last envelope's own file gone, the older name is the one left to try, and it
         // holds the first envelope's bytes: a readable file whose contents do not match the
         // commitment that stands.
         fs::remove(sobre_de(a, "2", "ana", compromisos.back()));
         fs::copy_file(sobre_de(a, "2", "ana", compromisos.front()), sobre_de(a, "2"));
       },
       "2", ajeno},
  };
  for (const auto& caso : casos) {
    Ayllu ayllu;
    ayllu.preparar();
    caso.preparar(ayllu);
    // Taken after `preparar`, because several cases change the assembly themselves; only what
    // `abrir_sobre` writes may show up as a difference.
    const auto antes = asambleas(ayllu);
    const Hecho hecho = abrir_sobre(ayllu.almacen, "ana", caso.clave);
    ASSERT_FALSE(hecho) << caso.nombre;
    if (const auto* rechazo = std::get_if<Rechazo>(&caso.esperado)) {
      EXPECT_EQ(hecho.error(), ErrorAccion(*rechazo)) << caso.nombre;
    } else {
      std::string esperado = std::get<std::string>(caso.esperado);
      // The path is worked out only for texts that hold the placeholder. That matters for the case
      // that removes `actual`, where `sobre_de` would have no assembly to name the file after. The
      // notice gives the path relative to the folder, and 7 is the length of "{sobre}".
      if (const size_t at = esperado.find("{sobre}"); at != std::string::npos)
        esperado.replace(at, 7, sobre_de(ayllu, "2").lexically_relative(ayllu.path()).string());
      EXPECT_EQ(hecho.error().display(), esperado) << caso.nombre;
    }
    EXPECT_EQ(asambleas(ayllu), antes) << caso.nombre;
  }
}

// The commitments that the envelope files on this computer open as `votante`'s openings on
// item "2": every 33-byte file of `secretos`, whatever its name, recomputed independently of
// the application.
std::set<format::cable::Hash> abiertos_por_archivos(const Ayllu& ayllu, size_t votante) {
  // The name of a file plays no part: each one is taken as an envelope of `votante` and its
  // commitment is recomputed. One that belongs to another voter just adds a hash that matches
  // nothing in the box.
  std::set<format::cable::Hash> out;
  const auto contexto = ayllu.asamblea().deliberaciones[1].propuesta;
  for (const auto& entrada : fs::directory_iterator(ayllu.path() / "secretos")) {
    const base::Bytes bytes = prueba::leer_bytes(entrada.path());
    if (!entrada.is_regular_file() || bytes.size() != 33) continue;
    const uint8_t ultimo = bytes.back();
    const Sentido sentido = ultimo == 1   ? Sentido::AFavor
                            : ultimo == 2 ? Sentido::EnContra
                                          : Sentido::Abstencion;
    base::ByteArray<32> sal{};
    std::copy_n(bytes.begin(), 32, sal.begin());
    out.insert(ormelan_core::voto::comprometer(
        ormelan_core::voto::preimagen_secreta(contexto, ayllu.id(votante), sentido), sal));
  }
  return out;
}

// ana changes her sealed vote over and over in a child process killed at random moments;
// after every kill each envelope the box records is opened by a file on this computer, and
// opening her envelope opens the last one she deposited, the vote that stands.
TEST(Sobres, KilledVotesLeaveEveryRecordedEnvelopeOpenable) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  // Made before any kill, so the box holds at least one envelope even if the first child dies
  // before recording a vote.
  ASSERT_TRUE(votar(ayllu.almacen, "ana", "2", 0));
  uint8_t eleccion = 0;
  // The fixed seed repeats the same choice of rounds in which the envelope is opened; the moments
  // of the kills still vary.
  std::mt19937 azar(7);
  ayllu_prueba::matar_escritor(
      300,
      [&] {
        eleccion = static_cast<uint8_t>((eleccion + 1) % 3);
        (void)votar(ayllu.almacen, "ana", "2", eleccion);
      },
      [&] {
        // After a failed round the remaining ones would mostly repeat the same report, so they
        // check nothing more.
        if (::testing::Test::HasFailure()) return;
        // The writer saves the envelope's file before the assembly that records it. A kill between
        // the two leaves a file without a commitment, which is allowed; the reverse, a commitment
        // that no file opens, would be a vote its owner can never open.
        const auto abiertos = abiertos_por_archivos(ayllu, 0);
        auto asamblea = ayllu.asamblea();
        const auto& secreta =
            std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
        ASSERT_FALSE(secreta.compromisos.empty());
        for (const ormelan_core::Compromiso& c : secreta.compromisos)
          EXPECT_TRUE(abiertos.contains(c.compromiso))
              << "envelope " << &c - secreta.compromisos.data() << " of "
              << secreta.compromisos.size() << " cannot be opened";
        // Opening now and then, as a member would between changes.
        if (std::uniform_int_distribution<>(0, 9)(azar) != 0) return;
        const Hecho abierto = abrir_sobre(ayllu.almacen, "ana", "2");
        ASSERT_TRUE(abierto) << abierto.error();
        // Reassigning `asamblea` replaces what `secreta` refers to, so from here on the ballot is
        // read through `despues`.
        asamblea = ayllu.asamblea();
        const auto& despues =
            std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
        // The last opening must fit the last commitment; one that fitted an earlier envelope would
        // count a vote ana had already changed.
        EXPECT_TRUE(despues.aperturas.back().abre(despues.compromisos.back().compromiso,
                                                  asamblea.deliberaciones[1].propuesta));
      },
      11);
  // Shows that the children did record votes: with only the first envelope in the box, the checks
  // above would have passed without a single changed vote.
  EXPECT_GT(std::get<ormelan_core::voto::Secreta>(ayllu.asamblea().deliberaciones[1].votacion.urna)
                .compromisos.size(),
            1u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
