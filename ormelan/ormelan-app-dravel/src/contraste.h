// The contrast pass over a screen's view tree, in WCAG 2.1's terms: every text stands out from
// what is behind it by 4.5 : 1 (3 : 1 from 18 px up) and every filled control from what
// surrounds it by 3 : 1, whatever the theme. A pair that falls short takes another of the
// theme's own colours (a text), an outline in one (a control), or one of the theme's surfaces
// (a fill on which no colour of the theme would be legible).
//
// Thread-safety: the luminances last computed are remembered per thread; call from any thread.
#pragma once

#include "ormelan_app/vista.h"

namespace ormelan_app::vista {

// The least ratio of a filled control, or of its outline, to what surrounds it.
inline constexpr double kControlMinimo = 3.0;

// `deseado` when it reaches `minimo` against the opaque `fondo`; else the first of the
// theme's colours that does; else the one of them that stands out most.
Color que_contraste(Color deseado, Color fondo, double minimo, const Theme& t);

// Mends the pairs of the subtree that fall short, `fondo` being what lies behind it.
void ajustar_contraste(dravel_compositor::ViewNode& v, Color fondo, const Theme& t);

}  // namespace ormelan_app::vista
