/*
 * Embeds the compositing shaders' SPIR-V words in the program and lends them out as read-only
 * spans.
 */
#include "shaders.h"

namespace dravel_hal::shaders {

namespace {
// Arrays at namespace scope live as long as the program, so a span of one never dangles and its
// words need no copy.
constexpr uint32_t kOverlayVert[] = {
#include "overlay.vert.inc"
};
constexpr uint32_t kOverlayFrag[] = {
#include "overlay.frag.inc"
};
constexpr uint32_t kFullscreenVert[] = {
#include "fullscreen.vert.inc"
};
constexpr uint32_t kBlurFrag[] = {
#include "blur.frag.inc"
};
constexpr uint32_t kColorFilterFrag[] = {
#include "color_filter.frag.inc"
};
constexpr uint32_t kBlitVert[] = {
#include "blit.vert.inc"
};
constexpr uint32_t kBlitFrag[] = {
#include "blit.frag.inc"
};
constexpr uint32_t kBlitSrgbFrag[] = {
#include "blit_srgb.frag.inc"
};
}  // namespace

// The span's length comes from the array and counts 32-bit words; Vulkan's `codeSize` counts
// bytes, so it is four times this.
std::span<const uint32_t> overlay_vert() { return kOverlayVert; }
std::span<const uint32_t> overlay_frag() { return kOverlayFrag; }
std::span<const uint32_t> fullscreen_vert() { return kFullscreenVert; }
std::span<const uint32_t> blur_frag() { return kBlurFrag; }
std::span<const uint32_t> color_filter_frag() { return kColorFilterFrag; }
std::span<const uint32_t> blit_vert() { return kBlitVert; }
std::span<const uint32_t> blit_frag() { return kBlitFrag; }
std::span<const uint32_t> blit_srgb_frag() { return kBlitSrgbFrag; }

}  // namespace dravel_hal::shaders
