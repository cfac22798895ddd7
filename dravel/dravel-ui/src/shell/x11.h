// What the shell asks of Xlib, kept apart from the rest of it: Xlib's headers (which SDL's
// window-manager header includes) define macros that clash with ordinary names.
#pragma once

#include <optional>
#include <string>
#include <utility>

struct SDL_Window;

namespace dravel_ui::sdl {

// The resource's text, or none without a display or without the resource.
std::optional<std::string> xft_dpi();

// The window's Xlib display and X window, or (null, 0) when it is not an X11 window.
std::pair<void*, unsigned long> manejadores_x11(SDL_Window* window);

}  // namespace dravel_ui::sdl
