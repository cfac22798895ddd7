// The model's own texts: dates, durations, an agenda row's state line and the placeholder.
#include <gtest/gtest.h>
#include <ormelan_modelo/modelo.h>

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

// Expected texts from `date -u -d @N '+%Y-%m-%d %H:%M UTC'`; the last two, past the years
// `date` takes, from Python's calendar shifted by whole 400-year cycles.
TEST(Fecha, MatchesTheUtcCalendar) {
  // Seconds are dropped, not rounded: 59 is still 00:00 and 86399 still 23:59. The rows of
  // February 2000 fix the leap day of a century year divisible by 400. From 253402300800 on the
  // year has more than four digits, and the largest 64-bit value must come through without
  // overflowing.
  const struct {
    uint64_t segundos;
    std::string_view texto;
  } casos[] = {
      {0, "1970-01-01 00:00 UTC"},
      {59, "1970-01-01 00:00 UTC"},
      {3599, "1970-01-01 00:59 UTC"},
      {86399, "1970-01-01 23:59 UTC"},
      {951782400, "2000-02-29 00:00 UTC"},
      {951868799, "2000-02-29 23:59 UTC"},
      {1709164800, "2024-02-29 00:00 UTC"},
      {1765890061, "2025-12-16 13:01 UTC"},
      {4102444799, "2099-12-31 23:59 UTC"},
      {253402300799, "9999-12-31 23:59 UTC"},
      {253402300800, "10000-01-01 00:00 UTC"},
      {1'000'000'000'000'000, "31690708-07-05 01:46 UTC"},
      {UINT64_MAX, "584554051223-11-09 07:00 UTC"},
  };
  for (const auto& c : casos) EXPECT_EQ(fecha(c.segundos), c.texto) << c.segundos;
}

// Under an hour only minutes are told, under a day only hours, and from one day on days with
// hours. 90061 is 86400 + 3600 + 61: one day, one hour, and 61 seconds that are dropped.
TEST(Duracion, TruncatesToTheLargestUnit) {
  const struct {
    uint64_t segundos;
    std::string_view texto;
  } casos[] = {
      {0, "0 min"},         {59, "0 min"},          {3599, "59 min"},
      {3600, "1 h"},        {86399, "23 h"},        {86400, "1 día 0 h"},
      {90061, "1 día 1 h"}, {172800, "2 días 0 h"}, {UINT64_MAX, "213503982334601 días 7 h"},
  };
  for (const auto& c : casos) EXPECT_EQ(duracion(c.segundos), c.texto) << c.segundos;
}

// The clock moves while the test runs, so the reading is held between one taken before it and one
// taken after it rather than compared with a single value.
TEST(Ahora, ReadsTheSystemClock) {
  const auto antes = static_cast<uint64_t>(::time(nullptr));
  const uint64_t medido = ahora();
  EXPECT_GE(medido, antes);
  EXPECT_LE(medido, static_cast<uint64_t>(::time(nullptr)));
}

// The rules in order: an item that is not voted on, then one without a proposal, then a secret one
// with no vote counted yet, which tells its closed envelopes; whatever is left tells the tally.
// The first two rows carry counts as well, to show that the earlier rule hides them.
TEST(EstadoDicho, FirstMatchingRuleWins) {
  const auto fila = [](bool se_vota, bool tiene, bool secreta, uint32_t f, uint32_t c, uint32_t a,
                       uint32_t s) {
    return FilaPunto{.a_favor = f,
                     .en_contra = c,
                     .abstenciones = a,
                     .sin_contar = s,
                     .se_vota = se_vota,
                     .tiene_propuesta = tiene,
                     .secreta = secreta};
  };
  // `sin_contar` speaks only for a secret item without counted votes: with 3 uncounted an open
  // ballot still reads as three zeros, and a secret one with 1 in favour and 2 uncounted leaves
  // the 2 out.
  const struct {
    FilaPunto fila;
    std::string_view texto;
  } casos[] = {
      {fila(false, true, true, 1, 2, 3, 4), "informa, no se vota"},
      {fila(true, false, true, 1, 2, 3, 4), "sin propuesta todavía"},
      {fila(true, true, true, 0, 0, 0, 3), "3 sobres cerrados"},
      {fila(true, true, true, 0, 0, 0, 1), "1 sobre cerrado"},
      {fila(true, true, true, 0, 0, 0, 0), "0 sobres cerrados"},
      {fila(true, true, false, 0, 1, 1, 0), "0 a favor · 1 en contra · 1 abstención"},
      {fila(true, true, true, 1, 0, 0, 2), "1 a favor · 0 en contra · 0 abstenciones"},
      {fila(true, true, false, 0, 0, 0, 3), "0 a favor · 0 en contra · 0 abstenciones"},
      {fila(true, true, false, 2, 1, 4, 0), "2 a favor · 1 en contra · 4 abstenciones"},
      // Counts whose 32-bit sum would wrap round to zero are still counts.
      {fila(true, true, true, UINT32_MAX, 1, 0, 0),
       "4294967295 a favor · 1 en contra · 0 abstenciones"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.fila.estado_dicho(), c.texto);
}

TEST(Modelo, PlaceholderShowsOnlyItsNoticeOnTheAssemblyScreen) {
  const Modelo modelo = Modelo::vacio("abriendo el ayllu…");
  // Built field by field and compared whole, so anything else that `vacio` set would make the two
  // differ.
  Modelo esperado;
  esperado.leido = Abriendo{"abriendo el ayllu…"};
  esperado.ventana.vista = Vista::Asamblea;
  EXPECT_EQ(modelo, esperado);
  EXPECT_TRUE(modelo.abriendo());
  EXPECT_EQ(modelo.aviso(), "abriendo el ayllu…");
  EXPECT_FALSE(modelo.hay_ayllu());
  EXPECT_EQ(titulo(Vista::Ayllu), "El ayllu");
  EXPECT_EQ(titulo(Vista::Libro), "El libro");
}

TEST(Modelo, YoPresenteAndYoFirmeActaLookAtTheRowNamedYo) {
  Modelo modelo;
  Leido leido;
  leido.ayllu.estado =
      Comunidad{.miembros = {{"ana", {}, true, true, false}, {"beto", {}, false, false, true}}};
  modelo.leido = std::move(leido);
  // No member has been chosen yet, so no row matches and the answer is no.
  EXPECT_FALSE(modelo.yo_presente());
  modelo.ventana.yo = "ana";
  EXPECT_TRUE(modelo.yo_presente());
  EXPECT_FALSE(modelo.yo_firme_acta());
  modelo.ventana.yo = "beto";
  EXPECT_FALSE(modelo.yo_presente());
  EXPECT_TRUE(modelo.yo_firme_acta());
  // A name with no row in the roll also gets a plain no, not an error.
  modelo.ventana.yo = "ceci";
  EXPECT_FALSE(modelo.yo_presente());
}

// Two models compare by what was read and by the window's state: the kept book beside them is
// not part of what the screens show.
TEST(Modelo, TheKeptBookIsNoPartOfWhatTwoModelsCompare) {
  Modelo uno = Modelo::vacio("x");
  Modelo otro = uno;
  // One model now holds a book and the other none, yet they stay equal; the change of `yo` that
  // follows shows that the comparison does still look at the window.
  otro.libro_guardado = std::make_shared<LibroVerificado>();
  EXPECT_EQ(uno, otro);
  otro.ventana.yo = "ana";
  EXPECT_NE(uno, otro);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
