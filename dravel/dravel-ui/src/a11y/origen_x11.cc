// Xlib stays in this file: its headers define macros that clash with ordinary names.
#include "origen_x11.h"

#include <X11/Xlib.h>

namespace dravel_ui::a11y {

std::optional<std::pair<int, int>> origen_x11(void* display, unsigned long window) {
  if (display == nullptr || window == 0) return std::nullopt;
  auto* x = static_cast<Display*>(display);
  int rx = 0;
  int ry = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &rx, &ry, &child)) {
    return std::nullopt;
  }
  return std::pair{rx, ry};
}

}  // namespace dravel_ui::a11y
