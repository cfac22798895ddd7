// The encoded form of a scene: the streams and resources a GPU renderer reads, and which
// scene fingerprints hash. Every value is fixed here; nothing depends on the machine.
//
// Path tags, one byte per element:
//   kind (low two bits): 1 line, 2 quadratic, 3 cubic segment; with
//     kSubpathEnd (the segment ends its subpath) and kClosed (and the subpath was closed);
//   kPath (a path ends here; no data), kTransform (the next entry of the transform stream
//     applies from here on), kStyle (the next entry of the style stream applies).
// Path data: 32-bit floats. A subpath's first segment is preceded by its start point; every
//   segment then adds its control and end points (1, 2 or 3 points). A path without
//   segments is an empty shape: drawn it covers nothing, and as a clip it hides everything.
// Draw tags: one word per draw object, its kind in the low byte and the number of
//   draw-data words it owns in the next byte. Every draw object but kEndLayer and
//   kGlyphRun consumes the path encoded just before it; a glyph run's outlines are
//   inserted by the renderer at the run's stream offsets.
// Draw data (words, floats as their bits), by kind:
//   kColor:      r, g, b, a (straight alpha)
//   kLinear:     ramp, interpolation, x0, y0, x1, y1, brush transform (6)
//   kRadial:     ramp, interpolation, x0, y0, r0, x1, y1, r1, brush transform (6)
//   kSweep:      ramp, interpolation, cx, cy, start angle, end angle, brush transform (6)
//   kImage:      image slot, width, height, sampling, alpha, brush transform (6)
//   kBlurRect:   r, g, b, a, centre x, centre y, width, height, corner radius, standard
//                deviation (its path is the rectangle grown by three deviations)
//   kBeginLayer: layer mode, alpha
// "ramp" and "image slot" are written 0 and patched by the renderer (resource patches);
// "interpolation" is colour space | hue direction << 8; "sampling" is x extend | y extend
// << 2 | quality << 4. The brush transform maps brush space to the path's space.
// Layer mode: a blend mode as mix << 8 | compose (see scene.h), or kLuminanceMask.
// Styles, two words: for a fill, word 0 is the fill rule (0 non-zero, 1 even-odd) and word
//   1 is 0; for a stroke, word 0 is kStrokeStyle | join << 4 | start cap << 6 | end cap <<
//   8 | miter limit in 1/256ths (saturated to 16 bits) << 12 and word 1 the width's bits.
#pragma once

#include <dravel_shape/font.h>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "dravel_scene/affine.h"
#include "dravel_scene/brush.h"
#include "dravel_scene/style.h"

namespace dravel_scene {

namespace path_tag {
inline constexpr std::uint8_t kLine = 0x01;
inline constexpr std::uint8_t kQuad = 0x02;
inline constexpr std::uint8_t kCubic = 0x03;
inline constexpr std::uint8_t kSegmentMask = 0x03;
inline constexpr std::uint8_t kSubpathEnd = 0x04;
inline constexpr std::uint8_t kClosed = 0x08;
inline constexpr std::uint8_t kPath = 0x10;
inline constexpr std::uint8_t kTransform = 0x20;
inline constexpr std::uint8_t kStyle = 0x40;
}  // namespace path_tag

namespace draw_tag {
inline constexpr std::uint32_t kColor = 0x01 | (4u << 8);
inline constexpr std::uint32_t kLinear = 0x02 | (12u << 8);
inline constexpr std::uint32_t kRadial = 0x03 | (14u << 8);
inline constexpr std::uint32_t kSweep = 0x04 | (12u << 8);
inline constexpr std::uint32_t kImage = 0x05 | (11u << 8);
inline constexpr std::uint32_t kBlurRect = 0x06 | (10u << 8);
inline constexpr std::uint32_t kBeginLayer = 0x07 | (2u << 8);
inline constexpr std::uint32_t kEndLayer = 0x08;
inline constexpr std::uint32_t kGlyphRun = 0x09;
constexpr std::uint32_t kind(std::uint32_t tag) { return tag & 0xff; }
constexpr std::uint32_t data_words(std::uint32_t tag) { return (tag >> 8) & 0xff; }
}  // namespace draw_tag

inline constexpr std::uint32_t kLuminanceMask = 0x10000;
inline constexpr std::uint32_t kStrokeStyle = 0x80000000u;

// Encoding flags (the fifth scalar).
namespace scene_flag {
inline constexpr std::uint32_t kLuminanceMask = 1;  // some layer is a luminance mask
inline constexpr std::uint32_t kBlur = 2;           // some blurred rounded rectangle
}  // namespace scene_flag

// An affine transform as the GPU reads it: a, b, c, d, e, f in 32-bit floats.
struct Transform {
  std::array<float, 6> m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  static Transform from_affine(const Affine& affine);
  friend bool operator==(const Transform&, const Transform&) = default;
};

struct Style {
  std::uint32_t flags = 0;
  std::uint32_t line_width = 0;
  friend bool operator==(const Style&, const Style&) = default;
};

// The style words of a fill rule and of a stroke (its dashes are not part of them).
Style style_words(Fill rule);
Style style_words(const Stroke& stroke);

// A gradient's colour ramp, built by the renderer from `color_stops[stops_begin,
// stops_end)`; its index goes into the draw-data word at `draw_data_offset`.
struct RampPatch {
  std::uint32_t draw_data_offset = 0;
  std::uint32_t stops_begin = 0;
  std::uint32_t stops_end = 0;
  Extend extend = Extend::Pad;
  friend bool operator==(const RampPatch&, const RampPatch&) = default;
};
// A glyph run whose outlines the renderer inserts; `index` into `glyph_runs`.
struct GlyphRunPatch {
  std::uint32_t index = 0;
  friend bool operator==(const GlyphRunPatch&, const GlyphRunPatch&) = default;
};
// An image the renderer places in its atlas; the slot goes into `draw_data_offset`.
struct ImagePatch {
  std::uint32_t draw_data_offset = 0;
  ImageData image;
  friend bool operator==(const ImagePatch&, const ImagePatch&) = default;
};
using Patch = std::variant<RampPatch, GlyphRunPatch, ImagePatch>;

// A glyph placed in the run's coordinates: y at the baseline.
struct Glyph {
  std::uint32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

// Positions in each stream, where something sits in the encoding.
struct StreamOffsets {
  std::uint32_t path_tags = 0;
  std::uint32_t path_data = 0;
  std::uint32_t draw_tags = 0;
  std::uint32_t draw_data = 0;
  std::uint32_t transforms = 0;
  std::uint32_t styles = 0;
  friend bool operator==(const StreamOffsets&, const StreamOffsets&) = default;
};

struct EncodedGlyphRun {
  dravel_shape::Font font;
  float font_size = 0.0f;
  bool hint = false;
  Transform transform;                       // glyph run space to scene space
  std::optional<Transform> glyph_transform;  // applied to each glyph's outline first
  bool embolden = false;                     // thicken the outlines (a synthetic bold)
  std::optional<Transform> brush_transform;
  GlyphStyle style;  // filled with a rule, or stroked, dashes and all
  std::uint32_t glyphs_begin = 0;
  std::uint32_t glyphs_end = 0;
  std::uint32_t coords_begin = 0;  // normalised variation coordinates
  std::uint32_t coords_end = 0;
  StreamOffsets stream_offsets;  // where the run's outlines belong
  friend bool operator==(const EncodedGlyphRun&, const EncodedGlyphRun&) = default;
};

struct Resources {
  std::vector<Patch> patches;
  std::vector<ColorStop> color_stops;
  std::vector<Glyph> glyphs;
  std::vector<EncodedGlyphRun> glyph_runs;
  std::vector<std::int16_t> normalized_coords;  // 2.14 fixed point
  friend bool operator==(const Resources&, const Resources&) = default;
};

struct Encoding {
  std::vector<std::uint8_t> path_tags;
  std::vector<std::uint32_t> path_data;
  std::vector<std::uint32_t> draw_tags;
  std::vector<std::uint32_t> draw_data;
  std::vector<Transform> transforms;
  std::vector<Style> styles;
  Resources resources;
  std::uint32_t n_paths = 0;
  std::uint32_t n_path_segments = 0;
  std::uint32_t n_clips = 0;       // layer begins and ends
  std::uint32_t n_open_clips = 0;  // layers begun and not yet ended
  std::uint32_t flags = 0;         // scene_flag bits

  bool empty() const { return path_tags.empty() && draw_tags.empty(); }
  friend bool operator==(const Encoding&, const Encoding&) = default;
};

}  // namespace dravel_scene
