// The compositing passes' shaders, compiled to SPIR-V at build time.
#pragma once

#include <cstdint>
#include <span>

namespace dravel_hal::shaders {

std::span<const uint32_t> overlay_vert();
std::span<const uint32_t> overlay_frag();
std::span<const uint32_t> fullscreen_vert();
std::span<const uint32_t> blur_frag();
std::span<const uint32_t> color_filter_frag();
std::span<const uint32_t> blit_vert();
std::span<const uint32_t> blit_frag();
std::span<const uint32_t> blit_srgb_frag();

}  // namespace dravel_hal::shaders
