// `BlurCompositor`: blurs a rectangle of a render target in place with a separable Gaussian,
// a horizontal pass from the target into a scratch texture and a vertical pass back into the
// target. The target is an Rgba8Unorm texture usable as a sampled texture and as a render
// attachment. The horizontal pass covers the rectangle grown by the radius above and below
// (within the target), so that the vertical pass reads only texels it wrote in this blur.
// Used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "dravel_hal/gpu.h"
#include "dravel_hal/pase.h"

namespace dravel_hal {

// The uniform block of one pass, 32 bytes.
struct BlurParams {
  std::array<float, 2> direction{};
  std::array<float, 2> pixel_size{};
  float sigma = 0;
  float radius = 0;
  std::array<float, 2> _pad{};
};
static_assert(sizeof(BlurParams) == 32);

// min(ceil(3σ), 32) for σ > 0.
uint32_t radio_blur(float sigma);

class BlurCompositor {
 public:
  explicit BlurCompositor(const Device& device);

  // Records the two passes; nothing when the target is empty, σ is not positive (or not a
  // number) or the clipped rectangle is empty.
  void blur(const Device& device, const Queue& queue, CommandEncoder& encoder,
            const TextureView& target, uint32_t target_width, uint32_t target_height, float x,
            float y, float width, float height, float sigma);

  const std::optional<BlurScratch>& scratch() const { return scratch_.scratch; }

 private:
  detail::Pase pase_;
  detail::Scratch scratch_;
};

}  // namespace dravel_hal
