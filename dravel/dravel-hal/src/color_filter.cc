/*
 * Applies a colour matrix to a rectangle of a render target in place. One pass draws the target
 * through the matrix into a scratch texture, and a second copies the result back with the same
 * pipeline and an identity matrix. Both are recorded into the caller's encoder in that order.
 */
#include "dravel_hal/color_filter.h"

#include <cstring>

#include "dravel_hal/recorte.h"
#include "pases.h"
#include "shaders.h"

namespace dravel_hal {

// Splits a row-major 4 × 5 matrix into four rows of coefficients and a vector of the fifth column.
// Row 1, for instance, sends m[5] to m[8] to `g` and m[9] to `bias[1]`.
ColorParams color_params(const MatrizColor& m) {
  ColorParams params;
  std::array<float, 4>* rows[] = {&params.r, &params.g, &params.b, &params.a};
  for (size_t row = 0; row < 4; ++row) {
    for (size_t column = 0; column < 4; ++column) (*rows[row])[column] = m[row * 5 + column];
    params.bias[row] = m[row * 5 + 4];
  }
  return params;
}

// Ones at 0, 6, 12 and 18, the diagonal of the 4 × 5 layout, with every bias 0.
MatrizColor matriz_identidad() {
  return {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
}

ColorFilterCompositor::ColorFilterCompositor(const Device& device) {
  pase_ = detail::crear_pase(
      device,
      {"dravel-color-filter-shader", "dravel-color-filter-bgl", "dravel-color-filter-pl",
       "dravel-color-filter-pipe", "dravel-color-filter-sampler", shaders::fullscreen_vert(),
       shaders::color_filter_frag(), ShaderStage::Fragment, std::nullopt, FilterMode::Nearest});
}

void ColorFilterCompositor::apply(const Device& device, const Queue& queue, CommandEncoder& encoder,
                                  const TextureView& target, uint32_t target_width,
                                  uint32_t target_height, float x, float y, float width,
                                  float height, const MatrizColor& matrix) {
  if (target_width == 0 || target_height == 0) return;
  std::optional<Scissor> scissor =
      recortar_a_destino(x, y, width, height, target_width, target_height);
  // An empty rectangle leaves before the scratch or any buffer is requested.
  if (!scissor) return;
  const BlurScratch& scratch = detail::asegurar_scratch(
      device, scratch_, target_width, target_height, "dravel-color-filter-scratch");
  auto bytes = [](const ColorParams& params) {
    std::array<uint8_t, sizeof(ColorParams)> out;
    std::memcpy(out.data(), &params, sizeof params);
    return out;
  };
  Buffer ubo_apply = detail::uniformes(device, queue, "dravel-color-filter-ubo-apply",
                                       bytes(color_params(matrix)));
  // The copy needs its own buffer and the identity: with the caller's matrix here the filter would
  // take effect twice.
  Buffer ubo_copy = detail::uniformes(device, queue, "dravel-color-filter-ubo-copy",
                                      bytes(color_params(matriz_identidad())));
  BindGroup group_apply =
      detail::grupo(device, pase_, "dravel-color-filter-bg-apply", target, ubo_apply);
  detail::dibujar(encoder, "dravel-color-filter-pass-apply", scratch.view, pase_, group_apply,
                  scissor, 3);
  BindGroup group_copy =
      detail::grupo(device, pase_, "dravel-color-filter-bg-copy", scratch.view, ubo_copy);
  // The same rectangle as the first pass, so the copy brings back just what that pass wrote, and
  // scratch texels outside it, perhaps from an earlier call, stay out of the target.
  detail::dibujar(encoder, "dravel-color-filter-pass-copy", target, pase_, group_copy, scissor, 3);
}

}  // namespace dravel_hal
