// What the window tests ask of the X server directly.
#pragma once

#include <string>

namespace dravel_ui::prueba {

// Asks the window, as a window manager would, to close (WM_DELETE_WINDOW).
bool pedir_cierre(const std::string& display, unsigned long window);

}  // namespace dravel_ui::prueba
