// Lowercase hexadecimal text of byte strings, as every layer writes ids, hashes and keys.
//
// Pure functions; safe from any thread.
#pragma once

#include <base/bytes.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace base::hex {

std::string encode(base::ByteView bytes);

// Accepts lowercase and uppercase digits; absent on an odd length or any other character.
std::optional<base::Bytes> decode(std::string_view text);

// Exactly 2N lowercase hex digits, as the system writes ids and hashes in file names.
template <size_t N>
std::optional<base::ByteArray<N>> decode_lowercase(std::string_view text) {
  if (text.size() != 2 * N) return std::nullopt;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  auto bytes = decode(text);
  base::ByteArray<N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace base::hex
