// `ColorFilterCompositor`: applies a 4 × 5 colour matrix to a rectangle of a render target in
// place: a pass writes the filtered texels into a scratch texture, a second pass copies them
// back through the identity matrix, both limited to the rectangle. The target is an
// Rgba8Unorm texture usable as a sampled texture and as a render attachment. Used by one
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "dravel_hal/gpu.h"
#include "dravel_hal/pase.h"

namespace dravel_hal {

// Four rows of five in the order red, green, blue, alpha: the coefficients of the input red,
// green, blue and alpha, then the bias.
using MatrizColor = std::array<float, 20>;

// The uniform block, 80 bytes: the rows' first four entries, then the four biases.
struct ColorParams {
  std::array<float, 4> r{};
  std::array<float, 4> g{};
  std::array<float, 4> b{};
  std::array<float, 4> a{};
  std::array<float, 4> bias{};
};
static_assert(sizeof(ColorParams) == 80);

ColorParams color_params(const MatrizColor& matrix);
MatrizColor matriz_identidad();

class ColorFilterCompositor {
 public:
  explicit ColorFilterCompositor(const Device& device);

  // Records the two passes; nothing when the target or the clipped rectangle is empty.
  void apply(const Device& device, const Queue& queue, CommandEncoder& encoder,
             const TextureView& target, uint32_t target_width, uint32_t target_height, float x,
             float y, float width, float height, const MatrizColor& matrix);

  const std::optional<BlurScratch>& scratch() const { return scratch_.scratch; }

 private:
  detail::Pase pase_;
  detail::Scratch scratch_;
};

}  // namespace dravel_hal
