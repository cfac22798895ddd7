// The contrast table: in each of the thirteen themes, every text the screens draw against
// what lies behind it (4.5 : 1, 3 : 1 from 18 px up) and every filled control against what
// surrounds it, or its outline (3 : 1), over models that show every control and text of
// the five screens. The ratios come from WCAG 2.1's relative luminance, computed here.
#include <dravel_theme/theme.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ormelan_app/vista.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arbol.h"
#include "plano.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

// The screen states the cases write, as flags and values side by side.
using Modelo = prueba::Plano;

using dravel_compositor::Color;
using dravel_compositor::ViewNode;
using dravel_theme::Theme;
using modelo::FilaActa;
using modelo::FilaMiembro;
using modelo::FilaPunto;
using modelo::FilaResultado;

// WCAG 2.1: the sRGB channel linearised, the relative luminance, the contrast ratio.
double lineal(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminancia(Color c) {
  return 0.2126 * lineal(c.r) + 0.7152 * lineal(c.g) + 0.0722 * lineal(c.b);
}
double razon(Color a, Color b) {
  const double x = luminancia(a), y = luminancia(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
// A colour with alpha over an opaque one.
Color sobre(Color c, Color fondo) {
  const double a = std::clamp(double(c.a), 0.0, 1.0);
  return Color{float(c.r * a + fondo.r * (1 - a)), float(c.g * a + fondo.g * (1 - a)),
               float(c.b * a + fondo.b * (1 - a)), 1.0f};
}

std::vector<Theme> los_trece() {
  std::vector<Theme> temas = Theme::all();
  for (const char* nombre : {"Print", "WinXP", "macOS", "Breeze", "Win3.1", "CDE"})
    temas.push_back(*Theme::by_name(nombre));
  return temas;
}

// Models that between them show every text and control of the screens: a crowded folder in
// every state its screens know, and the empty ones.
std::vector<Modelo> modelos() {
  Modelo m;
  m.hay_ayllu = m.hay_asamblea = m.hay_libro = m.libro_verde = m.hay_testigos = true;
  m.aviso = "no pude firmar: la semilla no mide 32 bytes";
  m.umbral = 2;
  m.umbral_enmienda = 3;
  m.sello_corto = "0123456789ab";
  m.constitucion_firmada = true;
  m.comienzo = "2025-12-16 10:41 UTC";
  m.convocante = "ana";
  m.lugar = "Casa comunal";
  m.antelacion = "1 día 1 h";
  m.quorum = 2;
  m.presentes = 2;
  m.yo = "ana";
  for (const char* a : {"ana", "beto", "ceci", "dora", "eloy", "fito", "gala", "hugo"}) {
    m.alias_locales.push_back(a);
    m.miembros.push_back(FilaMiembro{.alias = a, .llave_aqui = true, .presente = true});
  }
  m.miembros[1].firmo = true;
  m.puntos = {
      FilaPunto{.clave = "1",
                .titulo = "Faena",
                .propuesta = "Limpiar el canal",
                .a_favor = 2,
                .sin_contar = 1,
                .se_vota = true,
                .tiene_propuesta = true},
      FilaPunto{.clave = "2",
                .titulo = "Cuota",
                .propuesta = "La bomba",
                .sin_contar = 2,
                .se_vota = true,
                .tiene_propuesta = true,
                .secreta = true},
      FilaPunto{.clave = "3", .titulo = "Informe"},
      FilaPunto{.clave = "4", .titulo = "Fiesta", .se_vota = true},
  };
  // Each member here has their own state on the voted items: ana's envelope is in.
  for (size_t i : {0, 1})
    for (const std::string& a : m.alias_locales) m.puntos[i].propios.push_back({.alias = a});
  m.puntos[1].propios[0].ya_vote = true;
  m.resultados = {FilaResultado{"1", "Faena", 2, 0, 0, true}, FilaResultado{"2", "Cuota", 0, 1, 1}};
  m.firmantes = 1;
  m.altura = 14;
  m.actas_asentadas = 12;
  for (uint64_t n = 1; n <= 12; ++n)
    m.actas.push_back(FilaActa{"acta-asamblea", n == 12 ? std::nullopt : std::optional("t"), n});
  m.acta_elegida = 3;

  std::vector<Modelo> out;
  const auto con = [&](auto cambio) {
    Modelo otro = m;
    cambio(otro);
    for (uint8_t v = 0; v < 5; ++v) {
      otro.vista = static_cast<modelo::Vista>(v);
      out.push_back(otro);
    }
  };
  con([](Modelo&) {});
  con([](Modelo& x) {  // no quorum, the user not present, an item not yet voted
    x.presentes = 1;
    x.miembros[0].presente = false;
    x.puntos[1].propios[0].ya_vote = false;
    x.constitucion_firmada = false;
    x.aviso.clear();
  });
  con([](Modelo& x) {  // present, nothing voted: the vote buttons; another user chosen
    x.yo = "beto";
    x.libro_verde = false;
    x.libro_rojo = "la cadena no cierra";
    x.hay_testigos = false;
  });
  con([](Modelo& x) {  // closed, signed enough, ready to enter; the act without a head shown
    x.hay_acta = x.acta_con_umbral = true;
    x.acta_elegida = 12;
  });
  con([](Modelo& x) {  // entered, the user signed; no alias chosen on another
    x.hay_acta = x.acta_con_umbral = x.acta_asentada = true;
    x.miembros[0].firmo = true;
  });
  con([](Modelo& x) {  // closed without the threshold
    x.hay_acta = true;
    x.yo.reset();
  });
  con([](Modelo& x) {  // nothing in the folder
    x = Modelo{};
    x.aviso = "abriendo el ayllu…";
  });
  con([](Modelo& x) {  // a book without acts
    x.actas.clear();
    x.acta_elegida.reset();
  });
  return out;
}

struct Falla {
  std::string que;
  double razon;
  double minimo;
};

// The pairs of the subtree that fall short, `fondo` being what lies behind it.
void recorrer(const ViewNode& v, Color fondo, std::vector<Falla>& fallas) {
  Color propio = fondo;
  // What acts when pressed: a card or heading that only takes the focus is no control.
  const bool control = v.on_click || (v.rare && v.rare->on_click_at);
  if (v.fill) {
    propio = sobre(*v.fill, fondo);
    if (control) {
      double mejor = razon(propio, fondo);
      if (v.rare && v.rare->border && v.rare->border->width >= 1.0)
        mejor = std::max(mejor, razon(sobre(v.rare->border->colour, fondo), fondo));
      if (mejor < 3.0)
        fallas.push_back(
            {fmt::format("control «{}»", prueba::etiqueta_de(v).value_or("?")), mejor, 3.0});
    }
  }
  if (v.text && !v.text->content.empty()) {
    const double minimo = v.text->size >= 18.0f ? 3.0 : 4.5;
    const double r = razon(sobre(v.text->colour, propio), propio);
    if (r < minimo)
      fallas.push_back(
          {fmt::format("text «{}» at {} px", v.text->content, v.text->size), r, minimo});
  }
  if (v.rare && v.rare->scroll_area) {
    const double r = razon(sobre(v.rare->scroll_area->indicator, propio), propio);
    if (r < 3.0) fallas.push_back({"scroll indicator", r, 3.0});
  }
  for (const ViewNode& hijo : v.children) recorrer(hijo, propio, fallas);
}

TEST(Contraste, EveryTextAndControlOfEveryScreenInTheThirteenThemes) {
  const std::vector<Theme> temas = los_trece();
  ASSERT_EQ(temas.size(), 13u);
  const std::vector<Modelo> casos = modelos();
  for (const Theme& tema : temas) {
    SCOPED_TRACE(tema.name);
    for (size_t i = 0; i < casos.size(); ++i) {
      const ViewNode& raiz = vista::ver(casos[i], tema);
      ASSERT_TRUE(raiz.fill);
      std::vector<Falla> fallas;
      recorrer(raiz, *raiz.fill, fallas);
      for (const Falla& f : fallas)
        ADD_FAILURE() << "model " << i << " screen " << static_cast<int>(casos[i].vista) << ": "
                      << f.que << " at " << f.razon << " : 1, below " << f.minimo;
    }
  }
}

// The book's act buttons, which the row builds once its width is known, meet the same
// ratios as the rest of the screen.
TEST(Contraste, TheBookActButtonsBuiltAtLayoutInTheThirteenThemes) {
  Modelo m = modelos().front();
  m.vista = modelo::Vista::Libro;
  for (const Theme& tema : los_trece()) {
    SCOPED_TRACE(tema.name);
    const std::vector<dravel_compositor::Constraints> tamanos(16, {950.0f, 34.0f});
    size_t cursor = 0;
    const ViewNode raiz =
        dravel_compositor::layout_builder::expand_rec(vista::ver(m, tema), tamanos, cursor);
    ASSERT_TRUE(raiz.fill);
    size_t botones = 0;
    prueba::recorrer(raiz, [&](const ViewNode& v) {
      if (v.on_click && prueba::texto_de(v).starts_with("nº ")) ++botones;
    });
    EXPECT_GT(botones, 0u);
    std::vector<Falla> fallas;
    recorrer(raiz, *raiz.fill, fallas);
    for (const Falla& f : fallas)
      ADD_FAILURE() << f.que << " at " << f.razon << " : 1, below " << f.minimo;
  }
}

// The colours stay as they were wherever they reach the ratio: in the default theme the
// member buttons, the vote buttons, the act buttons and "asentar en el libro" keep their
// fills and gain an outline; the texts that reached their ratio keep their colours.
TEST(Contraste, MendsOnlyWhatFallsShort) {
  const Theme tema = Theme::default_theme();
  std::vector<Modelo> casos = modelos();
  Modelo sala = casos[2 * 5 + 2];  // present, nothing voted
  const ViewNode& raiz = vista::ver(sala, tema);
  for (std::string_view etiqueta : {"a favor", "en contra", "me abstengo", "ana"}) {
    SCOPED_TRACE(etiqueta);
    bool visto = false;
    prueba::recorrer(raiz, [&](const ViewNode& v) {
      if (!v.on_click || prueba::texto_de(v) != etiqueta) return;
      visto = true;
      ASSERT_TRUE(v.fill);
      EXPECT_TRUE(v.rare && v.rare->border) << "a fill like its card's needs an outline";
    });
    EXPECT_TRUE(visto);
  }
  // "estoy presente" (accent on the card) stood out already: no outline.
  sala.miembros[1].presente = false;
  const ViewNode& otra = vista::ver(sala, tema);
  prueba::recorrer(otra, [&](const ViewNode& v) {
    if (v.on_click && prueba::texto_de(v) == "estoy presente") {
      EXPECT_EQ(v.fill, tema.accent);
      EXPECT_FALSE(v.rare && v.rare->border);
      EXPECT_EQ(v.text->colour, tema.bg_app);
    }
  });
  prueba::hay_textos(raiz, {{"HAY QUÓRUM", 24, tema.fg_text}, {"Faena", 19, tema.fg_text}});
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
