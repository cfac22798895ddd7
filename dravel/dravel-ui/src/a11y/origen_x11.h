// What the accessibility adapter asks of Xlib, kept apart: Xlib's headers define macros that
// clash with ordinary names.
#pragma once

#include <optional>
#include <utility>

namespace dravel_ui::a11y {

// The screen position of an X window's top-left corner, or none.
std::optional<std::pair<int, int>> origen_x11(void* display, unsigned long window);

}  // namespace dravel_ui::a11y
