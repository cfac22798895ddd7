// Reading a texture back into main memory, for tests and tools: it submits a copy and waits
// for it, so it never belongs in a frame.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "dravel_hal/gpu.h"

namespace dravel_hal {

// The whole texture as tightly packed rows, top row first. The texture needs the usage
// CopySrc; a failure is also reported to the device.
std::expected<std::vector<uint8_t>, GpuError> read_texture(const Device& device, const Queue& queue,
                                                           const Texture& texture);

}  // namespace dravel_hal
