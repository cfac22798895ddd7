// `OverlayCompositor`: draws one texture over a rectangle of a render target with alpha
// blending, a textured quad placed in clip space. Built once per GPU stack; used by one
// thread. Every draw writes the rectangle into one uniform buffer through the queue, so all
// draws of one submission read the rectangle of the last call before it: record at most one
// overlay draw per submission.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "dravel_hal/gpu.h"
#include "dravel_hal/pase.h"

namespace dravel_hal {

enum class MezclaOverlay : uint8_t { Premultiplicada, Directa };

// The blending a value of `DRAVEL_OVERLAY_BLEND` selects: straight alpha when, trimmed, it is
// "straight" in any letter case; premultiplied alpha otherwise, and when unset.
MezclaOverlay mezcla_de(std::optional<std::string_view> value);
// The blend table of a mode.
BlendState tabla_de_mezcla(MezclaOverlay mezcla);

// The pixel rectangle (x, y, w, h) of a W × H target in clip space (x0, y0, x1, y1), y up;
// a dimension of 0 counts as 1.
std::array<float, 4> rect_a_ndc(float x, float y, float width, float height, uint32_t target_width,
                                uint32_t target_height);

class OverlayCompositor {
 public:
  // Blending from `DRAVEL_OVERLAY_BLEND`, read now.
  explicit OverlayCompositor(const Device& device);
  OverlayCompositor(const Device& device, MezclaOverlay mezcla);

  void composite_ndc(const Device& device, const Queue& queue, CommandEncoder& encoder,
                     const TextureView& target, const TextureView& source,
                     std::array<float, 4> dst);
  void composite_rect(const Device& device, const Queue& queue, CommandEncoder& encoder,
                      const TextureView& target, const TextureView& source, float x, float y,
                      float width, float height, uint32_t target_width, uint32_t target_height);
  void composite(const Device& device, const Queue& queue, CommandEncoder& encoder,
                 const TextureView& target, const TextureView& source);

  MezclaOverlay mezcla() const { return mezcla_; }

 private:
  detail::Pase pase_;
  Buffer uniforms_;
  MezclaOverlay mezcla_;
};

}  // namespace dravel_hal
