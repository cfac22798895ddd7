// The X server's Xft.dpi resource, read apart from the rest of the shell: Xlib's headers
// define macros that clash with ordinary names.
#pragma once

#include <optional>
#include <string>

namespace dravel_ui::sdl {

// The resource's text, or none without a display or without the resource.
std::optional<std::string> xft_dpi();

}  // namespace dravel_ui::sdl
