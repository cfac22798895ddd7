// The GPU layer's environment switches: their values compared without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace dravel_hal::entorno {

// `text` with the ASCII letters in lower case.
std::string minusculas(std::string_view text);

}  // namespace dravel_hal::entorno
