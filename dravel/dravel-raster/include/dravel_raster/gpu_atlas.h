// `AtlasTextura`: a square single-channel texture on the GPU that mirrors an atlas image its
// owner keeps in main memory (one byte per texel, rows of `size` bytes), with the bind group
// through which the owner's pipeline samples it. The owner draws into its image and uploads
// only the rectangle that changed. Used by one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "dravel_hal/gpu.h"

namespace dravel_raster::gpu_atlas {

// What the atlas needs of the pipeline that samples it: a layout with the texture at binding
// 0 and a sampler at binding 1, and that sampler.
class PipelineAtlas {
 public:
  virtual ~PipelineAtlas() = default;
  virtual const dravel_hal::BindGroupLayout& bind_group_layout() const = 0;
  virtual const dravel_hal::Sampler& sampler() const = 0;
};

enum class AtlasError : uint8_t { ImagenCorta };
// "la imagen del atlas es más corta que tamaño × tamaño bytes"
std::string_view display(AtlasError error);

class AtlasTextura {
 public:
  // A size of 0 makes a 1 × 1 atlas.
  AtlasTextura(const dravel_hal::Device& device, const PipelineAtlas& owner, uint32_t size);

  // Uploads the rectangle (x, y, width, height) of `image`, clipped to the atlas, through the
  // queue. Nothing for an empty rectangle or one that starts outside the atlas. An image
  // shorter than size × size bytes is refused, and nothing is read from it.
  std::expected<void, AtlasError> subir(const dravel_hal::Queue& queue,
                                        std::span<const uint8_t> image, uint32_t x, uint32_t y,
                                        uint32_t width, uint32_t height) const;

  const dravel_hal::BindGroup& bind_group() const { return bind_group_; }
  const dravel_hal::Texture& texture() const { return texture_; }
  const dravel_hal::TextureView& view() const { return view_; }
  uint32_t size() const { return size_; }

 private:
  dravel_hal::BindGroup bind_group_;
  dravel_hal::Texture texture_;
  dravel_hal::TextureView view_;
  uint32_t size_;
};

}  // namespace dravel_raster::gpu_atlas
