// The sealed-envelope files: their names, and opening one's envelope into the assembly.
#include <archivo_prueba/hostil.h>
#include <gtest/gtest.h>
#include <ormelan_app/acciones.h>
#include <ormelan_app/modelo.h>

#include "ayllu.h"

namespace ormelan_app::modelo {
namespace {

namespace fs = std::filesystem;
using ormelan_core::Sentido;
using prueba::Ayllu;

// The hyphen separates the three parts, so one inside the key or alias is written %2D. A percent
// sign becomes %25, so text that already holds %2D stays distinct: "a%2Db" turns into "a%252Db".
// Spaces and accented letters pass unchanged, and empty parts are allowed.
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
  // The sv suffix keeps the full length of "a\0b"; read as a C string it would end at the zero
  // byte, and the case would test a plain "a".
  for (std::string_view malo : {"a/b"sv, "a\\b"sv, "."sv, ".."sv, "a\0b"sv}) {
    EXPECT_EQ(nombre_sobre(id, malo, "ana"),
              std::unexpected("la clave \u00ab" + std::string(malo) +
                              "\u00bb no sirve de nombre de archivo"));
    EXPECT_FALSE(nombre_sobre(id, "1", malo));
  }
}

// ana's envelope file for `clave`, as a vote would leave it.
fs::path sobre_de(const Ayllu& ayllu, std::string_view clave, std::string_view alias = "ana") {
  // Both dereferences need a value: the folder must have a current assembly, and the names must
  // pass nombre_sobre. The path carries the current assembly's id, so it changes once another is
  // convened.
  return ayllu.path() / "secretos" / *nombre_sobre(*ayllu.almacen.actual(), clave, alias);
}

TEST(AbrirSobre, AddsTheOpeningEveryTimeAndTheTallyCountsIt) {
  Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0, 1});
  ASSERT_TRUE(votar(ayllu.path(), "ana", "2", 1));
  ASSERT_TRUE(votar(ayllu.path(), "beto", "2", 0));
  EXPECT_EQ(cargar_de(ayllu.path(), Vista::Asamblea, "ana").puntos[1].estado_dicho(),
            "2 sobres cerrados");
  ASSERT_TRUE(abrir_sobre(ayllu.path(), "ana", "2"));
  const Modelo modelo = cargar_de(ayllu.path(), Vista::Asamblea, "ana");
  EXPECT_EQ(modelo.puntos[1].estado_dicho(), "0 a favor · 1 en contra · 0 abstenciones");
  EXPECT_EQ(modelo.puntos[1].sin_contar, 1u);

  // The file stays, and opening again appends another opening.
  ASSERT_TRUE(abrir_sobre(ayllu.path(), "ana", "2"));
  const auto asamblea = ayllu.asamblea();
  const auto& secreta =
      std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
  ASSERT_EQ(secreta.aperturas.size(), 2u);
  EXPECT_EQ(secreta.aperturas[0], secreta.aperturas[1]);
  EXPECT_EQ(secreta.aperturas[0].votante, ayllu.id(0));
  EXPECT_TRUE(fs::exists(sobre_de(ayllu, "2")));
}

// An envelope is 33 bytes: 32 that end up in the opening as they stand, then one for the
// direction. 1, 2 and 3 give for, against and abstention; 0 and 4, just outside that range, also
// give an abstention rather than an error.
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
    // Openings are appended, so a fresh folder for each byte keeps aperturas.at(0) the one this
    // case made.
    Ayllu ayllu;
    ayllu.preparar();
    base::Bytes contenido(32, 0x5c);
    contenido.push_back(c.byte);
    prueba::escribir(sobre_de(ayllu, "2"), contenido);
    ASSERT_TRUE(abrir_sobre(ayllu.path(), "ana", "2"));
    const auto asamblea = ayllu.asamblea();
    const auto& secreta =
        std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna);
    EXPECT_EQ(secreta.aperturas.at(0),
              (ormelan_core::Apertura{ayllu.id(0), c.sentido, prueba::lleno(0x5c)}))
        << int{c.byte};
  }
}

// The assembly files: the only ones opening an envelope writes.
std::map<fs::path, base::Bytes> asambleas(const Ayllu& ayllu) {
  // Whole contents are keyed by path, so comparing two maps catches a file added, removed or
  // changed, whatever order the directory is listed in.
  std::map<fs::path, base::Bytes> out;
  for (const auto& entrada : fs::directory_iterator(ayllu.path() / "asambleas"))
    out.emplace(entrada.path(), prueba::leer(entrada.path()));
  return out;
}

TEST(AbrirSobre, FailuresWriteNothing) {
  // The bytes are all 1, so 33 of them make a well-formed envelope in favour, and a case of that
  // size fails for some other reason than the file's contents.
  const auto con_sobre = [](Ayllu& a, std::string_view clave, size_t tamano) {
    prueba::escribir(sobre_de(a, clave), base::Bytes(tamano, 1));
  };
  // The expected text shows which check answers first. A pipe or a device is reported like a
  // missing envelope, while a file of the wrong size, the huge one included, is reported as
  // corrupt.
  const struct {
    std::string_view nombre;
    std::function<void(Ayllu&)> preparar;
    std::string_view clave;
    std::string esperado;
  } casos[] = {
      {"no pointer", [](Ayllu& a) { fs::remove(a.path() / "actual"); }, "2",
       "no hay asamblea en curso (convoca una)"},
      {"unknown alias", [](Ayllu& a) { fs::remove(a.path() / "claves" / "ana.seed"); }, "2",
       "no conozco a \u00abana\u00bb (no hay claves/ana.seed)"},
      {"no envelope", [](Ayllu&) {}, "2", "no tengo el sobre de \u00abana\u00bb en este equipo"},
      // The file is read before the item is looked up.
      {"no envelope, no item", [](Ayllu&) {}, "9",
       "no tengo el sobre de \u00abana\u00bb en este equipo"},
      {"32 bytes", [&](Ayllu& a) { con_sobre(a, "2", 32); }, "2",
       "el sobre guardado está corrupto"},
      {"34 bytes", [&](Ayllu& a) { con_sobre(a, "2", 34); }, "2",
       "el sobre guardado está corrupto"},
      {"huge file",
       [](Ayllu& a) { archivo_prueba::plantar(sobre_de(a, "2"), archivo_prueba::Hostil::Enorme); },
       "2", "el sobre guardado está corrupto"},
      {"pipe",
       [](Ayllu& a) { archivo_prueba::plantar(sobre_de(a, "2"), archivo_prueba::Hostil::Fifo); },
       "2", "no tengo el sobre de \u00abana\u00bb en este equipo"},
      {"device",
       [](Ayllu& a) { archivo_prueba::plantar(sobre_de(a, "2"), archivo_prueba::Hostil::Cero); },
       "2", "no tengo el sobre de \u00abana\u00bb en este equipo"},
      {"no deliberation", [&](Ayllu& a) { con_sobre(a, "9", 33); }, "9",
       "ese punto no tiene propuesta"},
      {"open ballot", [&](Ayllu& a) { con_sobre(a, "1", 33); }, "1",
       "ese punto se votó a mano alzada"},
      {"pointer moved to another assembly",
       [&](Ayllu& a) {
         // The envelope goes in first, under the first assembly's id. Convening with another place
         // then moves the pointer, so the name looked up no longer matches; in the reverse order
         // the envelope would be found.
         con_sobre(a, "2", 33);
         auto llamada = a.llamada();
         llamada.lugar = "Escuela";
         a.convocar(llamada);
       },
       "2", "no tengo el sobre de \u00abana\u00bb en este equipo"},
      {"key that is no file name", [](Ayllu&) {}, "../2",
       "la clave \u00ab../2\u00bb no sirve de nombre de archivo"},
  };
  for (const auto& caso : casos) {
    Ayllu ayllu;
    ayllu.preparar();
    caso.preparar(ayllu);
    // Taken after the case's own changes, such as convening a second assembly, so that a
    // difference can only come from abrir_sobre.
    const auto antes = asambleas(ayllu);
    const Hecho hecho = abrir_sobre(ayllu.path(), "ana", caso.clave);
    // Reading error() needs a failed result, so an unexpected success stops the test here.
    ASSERT_FALSE(hecho) << caso.nombre;
    EXPECT_EQ(hecho.error(), caso.esperado) << caso.nombre;
    EXPECT_EQ(asambleas(ayllu), antes) << caso.nombre;
  }
}

}  // namespace
}  // namespace ormelan_app::modelo
