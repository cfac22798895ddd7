// The composition of an isolated layer onto what lies beneath it, pixel by pixel, for the
// layer modes Cairo has no operator for: every mix mode with every compositing operator
// (W3C Compositing and Blending), and luminance masks. Pixels are premultiplied RGBA8 in
// memory order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravel_scene_cairo {

// Whether a transparent source leaves the backdrop as it is; for the other modes the layer
// acts on its parent outside its own clip too (a source-in layer clears what it does not
// cover).
bool mode_is_bounded(std::uint32_t mode);

// `count` pixels of `dst` composed with the layer pixels `src` (null: transparent) scaled
// by `alpha`, by the layer mode (blend code or luminance mask).
void compose_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t count,
                 std::uint32_t mode, float alpha);

}  // namespace dravel_scene_cairo
