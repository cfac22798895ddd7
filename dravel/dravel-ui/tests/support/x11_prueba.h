// What the window tests ask of the X server directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dravel_ui::prueba {

// Asks the window, as a window manager would, to close (WM_DELETE_WINDOW).
bool pedir_cierre(const std::string& display, unsigned long window);

// Moves the window to (x, y) of its parent, as a window manager would; false when the
// display cannot be opened.
bool mover(const std::string& display, unsigned long window, int x, int y);

// The window's pixels in the rectangle, as RGB, row by row; empty when they cannot be read.
std::vector<std::array<uint8_t, 3>> pixeles(const std::string& display, unsigned long window, int x,
                                            int y, unsigned w, unsigned h);

}  // namespace dravel_ui::prueba
