/*
 * Clips a floating-point rectangle to a target's bounds and gives an integer scissor, or nothing
 * when no area is left.
 */
#include "dravel_hal/recorte.h"

#include <cmath>

namespace dravel_hal {

std::optional<Scissor> recortar_a_destino(float x, float y, float width, float height,
                                          uint32_t target_width, uint32_t target_height) {
  auto span = [](float start, float length, uint32_t limit) {
    // `fmax` returns its other operand for a NaN, so a NaN or negative start becomes 0.
    uint32_t from = u32_saturado(std::fmax(start, 0.0f));
    uint32_t to =
        u32_saturado(std::fmax(std::fmin(start + length, static_cast<float>(limit)), 0.0f));
    return std::pair{from, to};
  };
  auto [x0, x1] = span(x, width, target_width);
  auto [y0, y1] = span(y, height, target_height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  // With x = -10 and width 30 the span is 0 to 20, so the width is 20.
  return Scissor{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace dravel_hal
