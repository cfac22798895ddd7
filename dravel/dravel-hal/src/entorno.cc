#include "dravel_hal/entorno.h"

#include <cstdint>
#include <cstdlib>

namespace dravel_hal::entorno {

namespace {

// The code point that starts at `text[at]` and its length, or length 0 when the bytes there
// are not one well-formed UTF-8 sequence.
struct Decoded {
  char32_t code = 0;
  size_t length = 0;
};

Decoded decode(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return {};
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    Decoded d = decode(text, at);
    if (d.length == 0) return false;
    at += d.length;
  }
  return true;
}

}  // namespace

std::optional<std::string> leer(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::string_view recortar(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    Decoded d = decode(text, start);
    if (d.length == 0 || !white_space(d.code)) break;
    start += d.length;
  }
  // From the end: step back over one well-formed white-space character at a time.
  size_t end = text.size();
  while (end > start) {
    size_t begin = end - 1;
    while (begin > start && (static_cast<uint8_t>(text[begin]) & 0xC0) == 0x80 && end - begin < 4)
      --begin;
    Decoded d = decode(text, begin);
    if (d.length != end - begin || !white_space(d.code)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::string minusculas(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace dravel_hal::entorno
