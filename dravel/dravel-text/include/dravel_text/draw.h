// Text into scenes, and the measuring services outside a layout pass.
//
// The drawing operations put a typesetter's layouts into a scene: one glyph run per run of
// each line in visual order, followed by the run's underline and strikethrough. They run on
// the thread that owns the scene and the typesetter. `text_width` may be called from any
// thread: each thread measures with a typesetter of its own, created on its first
// non-empty measurement and kept for the thread's life.
#pragma once

#include <dravel_scene/scene.h>
#include <dravel_wire_escena/texto.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dravel_text/typesetter.h"

namespace dravel_text {

// A self-contained text, laid out with weight 400 and nothing else but what it says.
struct TextBlock {
  std::string_view text;
  float size = 16.0f;
  std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f};
  std::array<double, 2> position{0.0, 0.0};  // top-left corner of the layout in the scene
  std::optional<float> max_width;
  float line_height = 1.2f;
  bool italic = false;
  std::uint8_t align = 0;
  std::optional<std::string> family;
};

// Draws every glyph and decoration of a plain layout with one brush.
void draw_layout_brush_xf(dravel_scene::Scene& scene, const Layout& layout,
                          const dravel_scene::Brush& brush, const dravel_scene::Affine& transform);
void draw_layout_xf(dravel_scene::Scene& scene, const Layout& layout, std::array<float, 4> colour,
                    const dravel_scene::Affine& transform);
void draw_layout(dravel_scene::Scene& scene, const Layout& layout, std::array<float, 4> colour,
                 double x, double y);
// Draws a coloured layout, each run in its own colour.
void draw_layout_runs_xf(dravel_scene::Scene& scene, const Layout& layout,
                         const dravel_scene::Affine& transform);
void draw_layout_runs(dravel_scene::Scene& scene, const Layout& layout, double x, double y);

Layout layout_block(Typesetter& typesetter, const TextBlock& block);
void draw_block(dravel_scene::Scene& scene, Typesetter& typesetter, const TextBlock& block);
// (width, height) of the block's layout.
std::array<float, 2> measure(Typesetter& typesetter, const TextBlock& block);

// The width of a text on one line at a size, in the default family; 0 for the empty text,
// which shapes nothing.
float text_width(std::string_view text, float size);
float text_width_with(Typesetter& typesetter, std::string_view text, float size);
// Whether this thread has made its measuring typesetter yet.
bool measuring_typesetter_exists();

struct MedidaPeticion {
  float width = 0.0f;
  float full_width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const MedidaPeticion&, const MedidaPeticion&) = default;
};

// Measures a wire request: with spans through the span layout (which knows no line limit,
// spacing, break-anywhere, features, variations or font width), else through the clamped
// layout.
MedidaPeticion medir_peticion(Typesetter& typesetter, std::string_view text,
                              const dravel_wire_escena::TextoWire& request,
                              std::optional<float> max_width);

}  // namespace dravel_text
