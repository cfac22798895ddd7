// The painting switches' environment: a variable's value when it is set and valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravel_compositor::render::entorno {

bool utf8_valido(std::string_view text);

// The value, or nothing when the variable is unset or its value is not valid UTF-8.
std::optional<std::string> leer(const char* name);

}  // namespace dravel_compositor::render::entorno
