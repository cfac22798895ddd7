// Pixel rectangles of the compositing passes: clipping a float rectangle to a target and the
// saturating conversion it uses.
#pragma once

#include <base/numero.h>

#include <cstdint>
#include <optional>

namespace dravel_hal {

// The saturating truncation to an unsigned 32-bit integer, which base holds.
using base::u32_saturado;

struct Scissor {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const Scissor&, const Scissor&) = default;
};

// The rectangle (x, y, width, height) clipped to a target: x0 = max(x, 0) and
// x1 = max(min(x + width, target width), 0), each converted with `u32_saturado`, the same in
// y, where a not-a-number operand of min or max yields the other one. Nothing when the result
// is empty.
std::optional<Scissor> recortar_a_destino(float x, float y, float width, float height,
                                          uint32_t target_width, uint32_t target_height);

}  // namespace dravel_hal
