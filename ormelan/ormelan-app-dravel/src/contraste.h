// The contrast pass over a screen's view tree, in WCAG 2.1's terms: every text stands out from
// what is behind it by 4.5 : 1 (3 : 1 from 18 px up) and every filled control from what
// surrounds it by 3 : 1, whatever the theme. A pair that falls short takes another of the
// theme's own colours (a text), an outline in one (a control), or one of the theme's surfaces
// (a fill on which no colour of the theme would be legible). The ratios and the colour chosen
// among the theme's are the theme's own (dravel_theme/theme.h); this pass walks the tree.
//
// Thread-safety: the luminances last computed are remembered per thread; call from any thread.
#pragma once

#include <dravel_theme/theme.h>
#include <ormelan_app/vocabulario.h>

namespace ormelan_app::vista {

// The least ratio of a filled control, or of its outline, to what surrounds it.
inline constexpr double kControlMinimo = 3.0;

using dravel_theme::que_contraste;

// Mends the pairs of the subtree that fall short, `fondo` being what lies behind it.
void ajustar_contraste(dravel_compositor::ViewNode& v, Color fondo, const Theme& t);

}  // namespace ormelan_app::vista
