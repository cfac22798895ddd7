// Environment variables, as UTF-8 text or byte for byte.
#pragma once

#include <optional>
#include <string>

namespace base::entorno {

// The variable's value, or nothing when it is unset or its value is not well-formed UTF-8.
std::optional<std::string> variable(const char* nombre);

// The variable's value byte for byte, or nothing when it is unset: for a path, which names its
// file whether or not it is UTF-8.
std::optional<std::string> en_bruto(const char* nombre);

}  // namespace base::entorno
