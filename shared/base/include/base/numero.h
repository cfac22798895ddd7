// Conversions of numbers that saturate at the ends of the target's range rather than wrap or
// leave the result undefined.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <limits>

namespace base {

// Truncation to an unsigned 32-bit integer that saturates: not-a-number and negative values
// give 0, values beyond the range give its largest value.
constexpr uint32_t u32_saturado(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

}  // namespace base
