#include "entorno.h"

#include <dravel_shape/clusters.h>

#include <cstdlib>

namespace dravel_compositor::render::entorno {

bool utf8_valido(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const dravel_shape::DecodedChar decoded = dravel_shape::decode_utf8(text, at);
    // A malformed sequence decodes as the replacement character; a real one is these bytes.
    if (decoded.character == U'\uFFFD' && text.substr(at, decoded.length) != "\xEF\xBF\xBD")
      return false;
    at += decoded.length;
  }
  return true;
}

std::optional<std::string> leer(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !utf8_valido(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace dravel_compositor::render::entorno
