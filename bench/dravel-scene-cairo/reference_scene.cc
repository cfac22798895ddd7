#include "reference_scene.h"

#include <dravel_text/draw.h>
#include <dravel_text/typesetter.h>

#include <string>

namespace reference_scene {

using dravel_scene::Affine;
using dravel_scene::Color;
using dravel_scene::Rect;
using dravel_scene::RoundedRect;

const Content& content() {
  static const Content built = [] {
    Content c;
    // A 20 × 15 grid; the quarter-pixel offsets keep every edge antialiased.
    for (int i = 0; i < 300; ++i) {
      const double x = (i % 20) * 52.0 + 3.25;
      const double y = (i / 20) * 45.0 + 3.25;
      const float shade = static_cast<float>(i % 10) / 10.0f;
      c.boxes.push_back({RoundedRect::from_rect(Rect{x, y, x + 46.0, y + 38.5}, 4.0 + i % 4),
                         Color{0.85f - 0.3f * shade, 0.88f, 0.92f - 0.2f * shade, 1.0f},
                         Color{0.25f, 0.3f, 0.4f, 1.0f}});
    }
    static dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
    for (int line = 0; line < 40; ++line) {
      const float size = line % 2 == 0 ? 14.0f : 20.0f;
      const std::string text =
          "Asamblea comunal del ayllu, acta " + std::to_string(line + 1) + ": 34 votos a favor";
      const auto layout = typesetter.layout(text, size, std::nullopt, 0, 1.2f, false, {}, 400.0f,
                                            false, false, 0.0f, 0.0f);
      const double x = line < 20 ? 12.0 : 532.0;
      const double y = 4.0 + (line % 20) * 33.75;
      dravel_text::draw_layout_xf(c.text, layout, {0.08f, 0.1f, 0.15f, 1.0f},
                                  Affine::translate(x, y));
    }
    return c;
  }();
  return built;
}

dravel_scene::Scene encode(double scale) {
  const Content& c = content();
  dravel_scene::Scene scene;
  const Affine t = Affine::scale(scale);
  dravel_scene::Stroke hairline;
  hairline.width = 1.0;
  for (const Box& box : c.boxes) {
    scene.fill(dravel_scene::Fill::NonZero, t, box.fill, std::nullopt, box.shape);
    scene.stroke(hairline, t, box.stroke, std::nullopt, box.shape);
  }
  scene.append(c.text, t);
  return scene;
}

}  // namespace reference_scene
