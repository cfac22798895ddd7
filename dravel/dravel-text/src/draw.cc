#include "dravel_text/draw.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace dravel_text {
namespace {

using dravel_scene::Affine;
using dravel_scene::Brush;
using dravel_scene::Color;
using dravel_scene::Scene;

// A thin rectangle across the run, `offset` above the baseline (as the font tables measure
// it) and `size` thick.
void fill_decoration(Scene& scene, const dravel_shape::GlyphRun& run, const Brush& brush,
                     const Affine& transform, float offset, float size) {
  const double top = static_cast<double>(run.baseline) - offset;
  scene.fill(dravel_scene::Fill::NonZero, transform, brush, std::nullopt,
             dravel_scene::Rect{run.offset, top, static_cast<double>(run.offset) + run.advance,
                                top + size});
}

// `brush_of` gives the brush of each run: the one brush, or the run's own colour.
template <typename BrushOf>
void draw_runs(Scene& scene, const Layout& layout, const Affine& transform, BrushOf brush_of) {
  std::vector<dravel_scene::Glyph> glyphs;
  for (const dravel_shape::Line& line : layout.lines()) {
    for (const dravel_shape::GlyphRun& run : layout.runs(line)) {
      const Brush& brush = brush_of(run);
      glyphs.clear();
      for (const dravel_shape::Glyph& g : layout.glyphs(run)) glyphs.push_back({g.id, g.x, g.y});
      dravel_scene::GlyphRunDesc desc;
      desc.font = run.font;
      desc.font_size = run.font_size;
      desc.transform = transform;
      desc.normalized_coords = layout.normalized_coords(run);
      desc.brush = brush;
      desc.style = dravel_scene::Fill::NonZero;
      desc.embolden = run.synthesis.embolden;
      // A face without the asked-for slant is slanted here, about each glyph's origin.
      if (run.synthesis.skew_degrees != 0.0f) {
        const double shear = std::tan(run.synthesis.skew_degrees * std::numbers::pi / 180.0);
        desc.glyph_transform = Affine{{1.0, 0.0, -shear, 1.0, 0.0, 0.0}};
      }
      scene.draw_glyphs(desc, glyphs);

      const dravel_shape::TextStyle& style = layout.style(run);
      if (style.underline) {
        fill_decoration(scene, run, brush, transform,
                        style.underline_offset.value_or(run.metrics.underline_offset),
                        style.underline_size.value_or(run.metrics.underline_size));
      }
      if (style.strikethrough) {
        fill_decoration(scene, run, brush, transform,
                        style.strikethrough_offset.value_or(run.metrics.strikethrough_offset),
                        style.strikethrough_size.value_or(run.metrics.strikethrough_size));
      }
    }
  }
}

// The thread's measuring typesetter; the measuring operations never call one another while
// they use it.
std::unique_ptr<Typesetter>& measuring_typesetter_slot() {
  thread_local std::unique_ptr<Typesetter> typesetter;
  return typesetter;
}

}  // namespace

void draw_layout_brush_xf(Scene& scene, const Layout& layout, const Brush& brush,
                          const Affine& transform) {
  draw_runs(scene, layout, transform,
            [&](const dravel_shape::GlyphRun&) -> const Brush& { return brush; });
}

void draw_layout_xf(Scene& scene, const Layout& layout, std::array<float, 4> colour,
                    const Affine& transform) {
  draw_layout_brush_xf(scene, layout, Color::from_array(colour), transform);
}

void draw_layout(Scene& scene, const Layout& layout, std::array<float, 4> colour, double x,
                 double y) {
  draw_layout_xf(scene, layout, colour, Affine::translate(x, y));
}

void draw_layout_runs_xf(Scene& scene, const Layout& layout, const Affine& transform) {
  Brush brush;
  draw_runs(scene, layout, transform, [&](const dravel_shape::GlyphRun& run) -> const Brush& {
    brush = Color::from_array(layout.style(run).brush.rgba);
    return brush;
  });
}

void draw_layout_runs(Scene& scene, const Layout& layout, double x, double y) {
  draw_layout_runs_xf(scene, layout, Affine::translate(x, y));
}

Layout layout_block(Typesetter& typesetter, const TextBlock& block) {
  std::optional<std::string_view> family;
  if (block.family) family = *block.family;
  return typesetter.layout(block.text, block.size, block.max_width, block.align, block.line_height,
                           block.italic, family, 400.0f, false, false, 0.0f, 0.0f);
}

void draw_block(Scene& scene, Typesetter& typesetter, const TextBlock& block) {
  const Layout layout = layout_block(typesetter, block);
  draw_layout_brush_xf(scene, layout, Color::from_array(block.colour),
                       Affine::translate(block.position[0], block.position[1]));
}

std::array<float, 2> measure(Typesetter& typesetter, const TextBlock& block) {
  const Layout layout = layout_block(typesetter, block);
  return {layout.width(), layout.height()};
}

float text_width_with(Typesetter& typesetter, std::string_view text, float size) {
  if (text.empty()) return 0.0f;
  return typesetter
      .layout_inner(text, size, std::nullopt, 0, 1.2f, false, std::nullopt, 400.0f, false, false,
                    0.0f, 0.0f, false, "", "", 100.0f)
      .width();
}

float text_width(std::string_view text, float size) {
  if (text.empty()) return 0.0f;
  std::unique_ptr<Typesetter>& typesetter = measuring_typesetter_slot();
  if (!typesetter) typesetter = std::make_unique<Typesetter>();
  return text_width_with(*typesetter, text, size);
}

bool measuring_typesetter_exists() { return measuring_typesetter_slot() != nullptr; }

MedidaPeticion medir_peticion(Typesetter& typesetter, std::string_view text,
                              const dravel_wire_escena::TextoWire& request,
                              std::optional<float> max_width) {
  std::optional<std::string_view> family;
  if (request.family) family = *request.family;
  Layout layout;
  if (!request.spans.empty()) {
    std::vector<TextSpan> spans;
    spans.reserve(request.spans.size());
    for (const dravel_wire_escena::RangoWire& range : request.spans) {
      spans.push_back(TextSpan{range.family, range.size, range.weight, std::nullopt, range.italic,
                               range.underline, range.strikethrough, range.start, range.end});
    }
    layout = typesetter.layout_spans(text, request.size, {0.0f, 0.0f, 0.0f, 1.0f}, request.weight,
                                     request.line_height, request.italic, family, request.underline,
                                     request.strikethrough, spans, max_width, request.align);
  } else {
    layout = typesetter.layout_clamped(
        text, request.size, max_width, request.align, request.line_height, request.italic, family,
        request.weight, request.max_lines, request.ellipsis, request.underline,
        request.strikethrough, request.letter_spacing, request.word_spacing, request.break_anywhere,
        request.font_features, request.font_variations, request.font_width);
  }
  return {layout.width(), layout.full_width(), layout.height()};
}

}  // namespace dravel_text
