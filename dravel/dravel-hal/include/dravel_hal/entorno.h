// The GPU layer's environment switches: reading a variable and normalising its value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravel_hal::entorno {

// The variable's value, or nothing when it is unset or not valid UTF-8.
std::optional<std::string> leer(const char* name);

// `text` without the Unicode White_Space characters at both ends. Bytes that are not valid
// UTF-8 end the trimming where they stand.
std::string_view recortar(std::string_view text);

// `text` with the ASCII letters in lower case.
std::string minusculas(std::string_view text);

}  // namespace dravel_hal::entorno
