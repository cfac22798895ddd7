/*
 * Copies a texture's texels back into host memory as tightly packed rows. The copy goes through a
 * temporary mappable buffer with padded rows, and the padding is dropped once the submitted work
 * has been read.
 */
#include "dravel_hal/readback.h"

#include <base/try.h>
#include <fmt/format.h>

#include <cstring>

#include "state.h"

namespace dravel_hal {

std::expected<std::vector<uint8_t>, GpuError> read_texture(const Device& device, const Queue& queue,
                                                           const Texture& texture) {
  // The failure is both raised on the device and returned, so error scopes see it as well as the
  // caller.
  if (!texture.valid() || !contiene(texture.usage(), TextureUsage::CopySrc) || device.is_lost()) {
    GpuError error{
        ErrorType::Validation,
        fmt::format("read_texture: texture{} is invalid, lacks CopySrc or its device is lost",
                    texture.state() ? detail::quoted(texture.state()->label) : "")};
    device.state()->error(error.type, error.message);
    return std::unexpected(error);
  }
  const uint32_t row = texture.width() * bytes_por_texel(texture.format());
  // Rows in the buffer start at multiples of 256 bytes: 100 texels of 4 bytes make 400, and (400 +
  // 255) / 256 * 256 = 512.
  const uint32_t stride = (row + 255) / 256 * 256;
  Buffer buffer = device.create_buffer({"dravel-hal-readback", uint64_t{stride} * texture.height(),
                                        BufferUsage::MapRead | BufferUsage::CopyDst});
  CommandEncoder encoder = device.create_command_encoder("dravel-hal-readback");
  encoder.copy_texture_to_buffer({texture, 0, {}}, {buffer, {0, stride, texture.height()}},
                                 {texture.width(), texture.height(), 1});
  queue.submit(encoder.finish());
  const auto bytes = TRY(buffer.read_mapped(0, buffer.size()));
  std::vector<uint8_t> out(uint64_t{row} * texture.height());
  // Source advances by `stride`, destination by `row`.
  for (uint32_t r = 0; r < texture.height(); ++r)
    std::memcpy(out.data() + uint64_t{r} * row, bytes.data() + uint64_t{r} * stride, row);
  return out;
}

}  // namespace dravel_hal
