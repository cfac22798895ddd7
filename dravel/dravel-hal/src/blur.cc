/*
 * Blurs a rectangle of a render target in place, in two passes recorded into the caller's encoder.
 * The first blurs along x from the target into a scratch texture, the second along y from the
 * scratch back onto the target, since a pass cannot sample the texture it draws into. Both share
 * one pipeline and differ only in the direction their uniforms carry.
 */
#include "dravel_hal/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dravel_hal/recorte.h"
#include "pases.h"
#include "shaders.h"

namespace dravel_hal {

// Three sigmas rounded up, at most 32: 2.5 gives ceil(7.5) = 8, while 11 gives 33 and is cut to
// 32. The saturating conversion lets an infinite sigma end at 32 too.
uint32_t radio_blur(float sigma) {
  if (!(sigma > 0.0f)) return 0;
  return std::min<uint32_t>(u32_saturado(std::ceil(3.0f * sigma)), 32);
}

BlurCompositor::BlurCompositor(const Device& device) {
  pase_ = detail::crear_pase(
      device, {"dravel-blur-shader", "dravel-blur-bgl", "dravel-blur-pl", "dravel-blur-pipe",
               "dravel-blur-sampler", shaders::fullscreen_vert(), shaders::blur_frag(),
               ShaderStage::Fragment, std::nullopt, FilterMode::Linear});
}

void BlurCompositor::blur(const Device& device, const Queue& queue, CommandEncoder& encoder,
                          const TextureView& target, uint32_t target_width, uint32_t target_height,
                          float x, float y, float width, float height, float sigma) {
  // A sigma that is not a number draws nothing, like one that is not positive.
  if (target_width == 0 || target_height == 0 || !(sigma > 0.0f)) return;
  std::optional<Scissor> scissor =
      recortar_a_destino(x, y, width, height, target_width, target_height);
  if (!scissor) return;
  const BlurScratch& scratch = detail::asegurar_scratch(device, scratch_, target_width,
                                                        target_height, "dravel-blur-scratch");

  const uint32_t radius = radio_blur(sigma);
  const std::array<float, 2> pixel{1.0f / static_cast<float>(target_width),
                                   1.0f / static_cast<float>(target_height)};
  auto bytes = [](const BlurParams& params) {
    std::array<uint8_t, sizeof(BlurParams)> out;
    std::memcpy(out.data(), &params, sizeof params);
    return out;
  };
  const auto horizontal = bytes({{1.0f, 0.0f}, pixel, sigma, static_cast<float>(radius), {0, 0}});
  const auto vertical = bytes({{0.0f, 1.0f}, pixel, sigma, static_cast<float>(radius), {0, 0}});
  // One buffer per pass: queue writes land before the submission's draws run, so a shared buffer
  // would give both passes the vertical direction.
  Buffer ubo_h = detail::uniformes(device, queue, "dravel-blur-ubo-h", horizontal);
  Buffer ubo_v = detail::uniformes(device, queue, "dravel-blur-ubo-v", vertical);

  // The vertical pass reads `radius` rows above and below the rectangle from the scratch, so
  // the horizontal pass writes those rows too; else they would hold an earlier blur's texels.
  const uint32_t top = scissor->y >= radius ? scissor->y - radius : 0;
  // Summed in 64 bits so that it cannot wrap. With y 10, height 20, radius 8 and a target 35 high,
  // top is 2 and bottom min(38, 35) = 35.
  const uint32_t bottom = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{scissor->y} + scissor->height + radius, target_height));
  const Scissor grown{scissor->x, top, scissor->width, bottom - top};

  BindGroup group_h = detail::grupo(device, pase_, "dravel-blur-bg-h", target, ubo_h);
  detail::dibujar(encoder, "dravel-blur-pass-h", scratch.view, pase_, group_h, grown, 3);
  BindGroup group_v = detail::grupo(device, pase_, "dravel-blur-bg-v", scratch.view, ubo_v);
  // Cut to the rectangle itself, so the extra rows never reach the target.
  detail::dibujar(encoder, "dravel-blur-pass-v", target, pase_, group_v, scissor, 3);
}

}  // namespace dravel_hal
