/*
 * Creates the atlas texture with its view and bind group, and copies changed rectangles of the
 * owner's image into it. An upload checks the image's length, clips the rectangle, packs its rows
 * tightly and hands them to the queue; no pixels are kept here.
 */
#include "dravel_raster/gpu_atlas.h"

#include <algorithm>
#include <vector>

namespace dravel_raster::gpu_atlas {

using namespace dravel_hal;

std::string_view display(AtlasError) {
  return "la imagen del atlas es más corta que tamaño × tamaño bytes";
}

AtlasTextura::AtlasTextura(const Device& device, const PipelineAtlas& owner, uint32_t size)
    : size_(size == 0 ? 1 : size) {
  TextureDescriptor descriptor;
  descriptor.label = "dravel-raster-gpu-atlas";
  descriptor.size = {size_, size_, 1};
  descriptor.format = TextureFormat::R8Unorm;
  descriptor.usage = TextureUsage::CopyDst | TextureUsage::TextureBinding;
  texture_ = device.create_texture(descriptor);
  view_ = texture_.create_view();
  bind_group_ = device.create_bind_group({"dravel-raster-gpu-atlas-bg",
                                          owner.bind_group_layout(),
                                          {{0, view_}, {1, owner.sampler()}}});
}

std::expected<void, AtlasError> AtlasTextura::subir(const Queue& queue,
                                                    std::span<const uint8_t> image, uint32_t x,
                                                    uint32_t y, uint32_t width,
                                                    uint32_t height) const {
  // Multiplied in 64 bits, since 65536 × 65536 would wrap to 0 in 32.
  if (image.size() < uint64_t{size_} * size_) return std::unexpected(AtlasError::ImagenCorta);
  if (width == 0 || height == 0 || x >= size_ || y >= size_) return {};
  // The return above ensures x < size_, so the subtraction cannot wrap; with size 256, x 250 and
  // width 10 leave 6.
  const uint32_t w = std::min(width, size_ - x);
  const uint32_t h = std::min(height, size_ - y);
  std::vector<uint8_t> packed(uint64_t{w} * h);
  for (uint32_t r = 0; r < h; ++r) {
    // Source rows lie size_ bytes apart, packed ones w.
    const auto row = image.subspan(x + uint64_t{size_} * (y + r), w);
    std::copy(row.begin(), row.end(), packed.begin() + uint64_t{r} * w);
  }
  queue.write_texture({texture_, 0, {x, y, 0}}, packed, {0, w, h}, {w, h, 1});
  return {};
}

}  // namespace dravel_raster::gpu_atlas
