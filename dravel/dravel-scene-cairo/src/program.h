// A scene decoded from its streams into drawing commands, once per frame, and then drawn
// band by band. Everything in a program is read-only while the bands draw it.
#pragma once

#include <cairo.h>
#include <dravel_scene/brush.h>
#include <dravel_scene/encoding.h>
#include <dravel_scene/scene.h>
#include <dravel_scene/style.h>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "dravel_scene_cairo/renderer.h"
#include "fonts.h"
#include "images.h"

namespace dravel_scene_cairo {

// A box in frame pixels.
struct Box {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  bool empty() const { return !(x1 > x0 && y1 > y0); }
  bool intersects(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A colour ramp: the stops for Cairo (sRGB, straight alpha) and, for the sweeps drawn
// here, the same ramp as a table of premultiplied RGBA.
struct Ramp {
  std::vector<dravel_scene::ColorStop> stops;
  dravel_scene::Extend extend = dravel_scene::Extend::Pad;
  std::vector<std::array<std::uint8_t, 4>> table;  // kRampTable entries, for sweeps only
};
inline constexpr int kRampTable = 1024;

struct Paint {
  enum class Kind : std::uint8_t { Solid, Linear, Radial, Sweep, Image };
  Kind kind = Kind::Solid;
  std::array<float, 4> rgba{};  // solid, straight alpha
  std::uint32_t ramp = 0;
  std::array<double, 6> geometry{};  // linear x0 y0 x1 y1; radial x0 y0 r0 x1 y1 r1; sweep cx cy a0 a1
  cairo_matrix_t brush{};            // brush space to the path's space
  const CachedImage* image = nullptr;  // null: the image draws nothing
  dravel_scene::Extend x_extend = dravel_scene::Extend::Pad;
  dravel_scene::Extend y_extend = dravel_scene::Extend::Pad;
  dravel_scene::ImageQuality quality = dravel_scene::ImageQuality::Medium;
  float alpha = 1.0f;
};

struct StrokeParams {
  double width = 1.0;
  cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
  double miter_limit = 4.0;
  std::vector<double> dashes;  // glyph outlines only: shapes arrive already dashed
  double dash_offset = 0.0;
};

struct Command {
  enum class Op : std::uint8_t { Fill, Stroke, BlurRect, PushLayer, PopLayer, Glyphs };
  Op op = Op::Fill;
  cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
  std::uint32_t path_begin = 0;  // into Program::path
  std::uint32_t path_size = 0;
  cairo_matrix_t transform{};
  std::uint32_t paint = 0;  // into Program::paints
  std::uint32_t extra = 0;  // stroke, blur, layer or glyph-run index
  Box bounds;               // what the command may touch, in frame pixels
};

struct LayerParams {
  std::uint32_t mode = 0;  // blend code or kLuminanceMask
  float alpha = 1.0f;
  std::uint32_t end = 0;  // index of the matching PopLayer command
  // A plain layer that a blend inside must see as its own backdrop, so drawn apart.
  bool isolate = false;
};

// A layer that only clips: no group is drawn apart for it.
inline bool clip_only(const LayerParams& layer) {
  if (layer.mode == dravel_scene::kLuminanceMask) return false;
  if (((layer.mode >> 8) & 0xff) == std::uint32_t(dravel_scene::Mix::Clip)) return true;
  return !layer.isolate && layer.mode == dravel_scene::BlendMode{}.code() && layer.alpha >= 1.0f;
}

struct BlurParams {
  std::array<float, 4> rgba{};
  double cx = 0.0, cy = 0.0, width = 0.0, height = 0.0, radius = 0.0, sigma = 0.0;
};

struct GlyphParams {
  cairo_scaled_font_t* font = nullptr;  // owned by the font cache
  std::uint32_t glyphs_begin = 0;       // into Program::glyphs, in run space
  std::uint32_t glyphs_end = 0;
  bool stroke = false;
  std::uint32_t stroke_params = 0;
};

struct Program {
  std::vector<cairo_path_data_t> path;
  std::vector<Command> commands;
  std::vector<Paint> paints;
  std::vector<Ramp> ramps;
  std::vector<StrokeParams> strokes;
  std::vector<LayerParams> layers;
  std::vector<BlurParams> blurs;
  std::vector<GlyphParams> runs;
  std::vector<cairo_glyph_t> glyphs;

  void clear();
};

// Decodes the scene's streams; fonts and images come from the caches.
std::expected<void, RenderError> decode(const dravel_scene::Encoding& encoding, FontCache& fonts,
                                        ImageCache& images, std::uint64_t frame,
                                        Program& program);

// Draws the program into one band of the frame: `surface` covers frame rows y0 … y0 + its
// height, its device offset already set.
std::expected<void, RenderError> draw_band(const Program& program, cairo_surface_t* surface,
                                           Box band, const dravel_scene::Color& base);

}  // namespace dravel_scene_cairo
