// The system's cryptographically secure random source (the kernel's getrandom).
// Thread-safe. `random_bytes` ends the process with a message when the source cannot be
// read: nothing in the system can go on without it. `try_random_bytes` reports the
// failure instead, for callers that can refuse one operation and go on.
#pragma once

#include <base/bytes.h>

#include <expected>
#include <span>
#include <system_error>

namespace crypto {

void random_bytes(std::span<uint8_t> out);

// Fills `out` whole, or gives the operating system's error; `out` is then not to be used.
std::expected<void, std::error_code> try_random_bytes(std::span<uint8_t> out);

template <size_t N>
base::ByteArray<N> random_array() {
  base::ByteArray<N> out;
  random_bytes(out);
  return out;
}

}  // namespace crypto
