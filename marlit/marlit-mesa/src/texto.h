// Text helpers of the desk: place names folded for comparison.
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marlit_mesa::texto {

// Trimmed, inner runs of white space made one space, every character lower-cased on its
// own by the full Unicode mapping (no context rules).
std::string plegar_lugar(std::string_view texto);

}  // namespace marlit_mesa::texto
