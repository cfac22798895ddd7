#include "contraste.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace ormelan_app::vista {

namespace {

using dravel_compositor::ViewNode;

double canal_lineal(float c) {
  return c <= 0.03928f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Remembered for the last colours seen on this thread: a screen uses a handful of colours
// over thousands of nodes.
double luminancia(Color c) {
  struct Recordada {
    Color color{-1.0f, -1.0f, -1.0f, -1.0f};
    double luminancia = 0.0;
  };
  thread_local std::array<Recordada, 64> recordadas{};
  const uint32_t clave = std::bit_cast<uint32_t>(c.r) * 73856093u ^
                         std::bit_cast<uint32_t>(c.g) * 19349663u ^
                         std::bit_cast<uint32_t>(c.b) * 83492791u;
  Recordada& r = recordadas[clave % recordadas.size()];
  if (r.color.r != c.r || r.color.g != c.g || r.color.b != c.b)
    r = {c, 0.2126 * canal_lineal(c.r) + 0.7152 * canal_lineal(c.g) + 0.0722 * canal_lineal(c.b)};
  return r.luminancia;
}

double contraste(Color a, Color b) {
  const double la = luminancia(a), lb = luminancia(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour as it shows over an opaque background.
Color sobre(Color c, Color fondo) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  return Color{c.r * a + fondo.r * (1 - a), c.g * a + fondo.g * (1 - a),
               c.b * a + fondo.b * (1 - a), 1.0f};
}

constexpr double kTextoMinimo = 4.5;
constexpr double kTextoGrandeMinimo = 3.0;
constexpr float kTextoGrande = 18.0f;

// What acts when pressed; a card or a heading that only takes the focus, for the reader to
// hear it, is no control.
bool es_control(const ViewNode& v) { return v.on_click || (v.rare && v.rare->on_click_at); }

double minimo_de_texto(float tamano) {
  return tamano >= kTextoGrande ? kTextoGrandeMinimo : kTextoMinimo;
}

// Whether every text of the node and of its descendants down to the next filled node can
// reach its ratio over `fondo` in some colour of the theme.
bool legible(const ViewNode& v, Color fondo, const Theme& t) {
  if (v.text && !v.text->runs && !v.text->content.empty()) {
    const double minimo = minimo_de_texto(v.text->size);
    if (contraste(sobre(que_contraste(v.text->colour, fondo, minimo, t), fondo), fondo) < minimo)
      return false;
  }
  return std::all_of(v.children.begin(), v.children.end(),
                     [&](const ViewNode& hijo) { return hijo.fill || legible(hijo, fondo, t); });
}

}  // namespace

// `deseado` when it reaches `minimo` against `fondo`; else the first of the theme's colours
// that does, in an order that keeps a text's weight (the text colours first); else the one
// of them that stands out most.
Color que_contraste(Color deseado, Color fondo, double minimo, const Theme& t) {
  if (contraste(sobre(deseado, fondo), fondo) >= minimo) return deseado;
  const Color candidatos[] = {t.fg_text,      t.fg_muted,     t.accent,        t.border_focus,
                              t.bg_app,       t.bg_panel,     t.bg_input,      t.fg_placeholder,
                              t.border,       t.bg_selected,  t.bg_button,     t.bg_button_hover,
                              t.bg_panel_alt, t.bg_row_hover, t.bg_input_focus};
  Color mejor = deseado;
  double maximo = 0.0;
  for (const Color& c : candidatos) {
    const double k = contraste(sobre(c, fondo), fondo);
    if (k >= minimo) return c;
    if (k > maximo) maximo = k, mejor = c;
  }
  return mejor;
}

// Mends the pairs of the subtree that fall short, `fondo` being what lies behind it.
void ajustar_contraste(ViewNode& v, Color fondo, const Theme& t) {
  Color propio = fondo;
  if (v.fill) {
    propio = sobre(*v.fill, fondo);
    // A fill on which no colour of the theme makes its text legible gives way to the first
    // of the theme's surfaces on which one does.
    if (!legible(v, propio, t)) {
      const Color superficies[] = {t.bg_input,  t.bg_panel,       t.bg_app,
                                   t.bg_button, t.bg_input_focus, t.bg_row_hover};
      for (const Color& c : superficies)
        if (legible(v, sobre(c, fondo), t)) {
          v.fill = c;
          propio = sobre(c, fondo);
          break;
        }
    }
    if (es_control(v) && contraste(propio, fondo) < kControlMinimo &&
        !(v.rare && v.rare->border &&
          contraste(sobre(v.rare->border->colour, fondo), fondo) >= kControlMinimo))
      v.raro().border =
          dravel_compositor::Border{que_contraste(t.fg_muted, fondo, kControlMinimo, t), 1.5};
  }
  if (v.text && !v.text->runs) {
    const double minimo = minimo_de_texto(v.text->size);
    v.text->colour = que_contraste(v.text->colour, propio, minimo, t);
  }
  for (ViewNode& hijo : v.children) ajustar_contraste(hijo, propio, t);
}

}  // namespace ormelan_app::vista
