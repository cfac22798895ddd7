// What the compositing passes hold: a pipeline with its sampler and bind-group layout, and for
// the passes that work in place, a scratch texture of the target's size.
#pragma once

#include <cstdint>
#include <optional>

#include "dravel_hal/gpu.h"

namespace dravel_hal {

// The scratch texture of the in-place passes and its default view.
struct BlurScratch {
  Texture texture;
  TextureView view;
};

namespace detail {

struct Pase {
  RenderPipeline pipeline;
  Sampler sampler;
  BindGroupLayout layout;
};

struct Scratch {
  std::optional<BlurScratch> scratch;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace detail
}  // namespace dravel_hal
