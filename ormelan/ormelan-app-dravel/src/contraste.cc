#include "contraste.h"

#include <algorithm>

namespace ormelan_app::vista {

namespace {

using dravel_compositor::ViewNode;

using dravel_theme::contraste;
using dravel_theme::sobre;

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
