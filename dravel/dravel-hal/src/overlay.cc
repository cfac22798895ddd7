/*
 * Draws a source texture as a rectangle over a target, keeping what the target already holds. The
 * blend mode is fixed when the compositor is built, either by the caller or from an environment
 * variable, because it is part of the pipeline. composite_rect turns pixels into clip coordinates
 * and composite uses the whole target; both end in composite_ndc, which writes the rectangle to
 * the one shared uniform buffer and records the pass.
 */
#include "dravel_hal/overlay.h"

#include <base/entorno.h>
#include <base/texto.h>

#include <cstring>

#include "dravel_hal/entorno.h"
#include "pases.h"
#include "shaders.h"

namespace dravel_hal {

// An absent or unrecognised value is not an error: it gives Premultiplicada.
MezclaOverlay mezcla_de(std::optional<std::string_view> value) {
  if (value && entorno::minusculas(base::texto::recortar(*value)) == "straight")
    return MezclaOverlay::Directa;
  return MezclaOverlay::Premultiplicada;
}

// Only the colour's source factor changes. White at alpha 0.5 over black gives 0.5 either way:
// Directa multiplies 1.0 by the alpha, while a premultiplied source already holds 0.5.
BlendState tabla_de_mezcla(MezclaOverlay mezcla) {
  const BlendComponent alpha{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
  const BlendFactor color_src =
      mezcla == MezclaOverlay::Directa ? BlendFactor::SrcAlpha : BlendFactor::One;
  return {{color_src, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}, alpha};
}

std::array<float, 4> rect_a_ndc(float x, float y, float width, float height, uint32_t target_width,
                                uint32_t target_height) {
  // A zero size counts as 1 to avoid dividing by zero.
  const float w = static_cast<float>(target_width == 0 ? 1 : target_width);
  const float h = static_cast<float>(target_height == 0 ? 1 : target_height);
  // The order is left, top, right, bottom, with y flipped because pixels grow downwards. A 100 by
  // 50 rectangle at the origin of a 200 by 100 target gives -1, 1, 0, 0.
  return {2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, 2.0f * (x + width) / w - 1.0f,
          1.0f - 2.0f * (y + height) / h};
}

namespace {
MezclaOverlay mezcla_del_entorno() {
  std::optional<std::string> value = base::entorno::variable("DRAVEL_OVERLAY_BLEND");
  return mezcla_de(value ? std::optional<std::string_view>(*value) : std::nullopt);
}
}  // namespace

OverlayCompositor::OverlayCompositor(const Device& device)
    : OverlayCompositor(device, mezcla_del_entorno()) {}

OverlayCompositor::OverlayCompositor(const Device& device, MezclaOverlay mezcla) : mezcla_(mezcla) {
  pase_ = detail::crear_pase(
      device,
      {"dravel-overlay-composite", "dravel-overlay-bgl", "dravel-overlay-pl", "dravel-overlay-pipe",
       "dravel-overlay-sampler", shaders::overlay_vert(), shaders::overlay_frag(),
       ShaderStage::Vertex, tabla_de_mezcla(mezcla), FilterMode::Nearest});
  // Room for exactly the four floats that composite_ndc copies.
  uniforms_ = device.create_buffer(
      {"dravel-overlay-uniforms", 16, BufferUsage::Uniform | BufferUsage::CopyDst});
}

void OverlayCompositor::composite_ndc(const Device& device, const Queue& queue,
                                      CommandEncoder& encoder, const TextureView& target,
                                      const TextureView& source, std::array<float, 4> dst) {
  uint8_t bytes[16];
  std::memcpy(bytes, dst.data(), sizeof bytes);
  queue.write_buffer(uniforms_, 0, bytes);
  BindGroup group = detail::grupo(device, pase_, "dravel-overlay-bg", source, uniforms_);
  // Six vertices make the two triangles of the rectangle.
  detail::dibujar(encoder, "dravel-overlay-composite-pass", target, pase_, group, std::nullopt, 6);
}

void OverlayCompositor::composite_rect(const Device& device, const Queue& queue,
                                       CommandEncoder& encoder, const TextureView& target,
                                       const TextureView& source, float x, float y, float width,
                                       float height, uint32_t target_width,
                                       uint32_t target_height) {
  composite_ndc(device, queue, encoder, target, source,
                rect_a_ndc(x, y, width, height, target_width, target_height));
}

void OverlayCompositor::composite(const Device& device, const Queue& queue, CommandEncoder& encoder,
                                  const TextureView& target, const TextureView& source) {
  composite_ndc(device, queue, encoder, target, source, {-1.0f, 1.0f, 1.0f, -1.0f});
}

}  // namespace dravel_hal
