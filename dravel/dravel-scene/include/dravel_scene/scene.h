// A scene: an owned, encoded display list of paths, fills, strokes, gradients, images, glyph
// runs and clip and blend layers, in the form the GPU renderer reads (encoding.h). Drawing
// appends to the streams; a scene can be appended to another under a transform, with the
// same result as drawing its content there directly. A scene is a plain value used by one
// thread at a time; copies are independent.
#pragma once

#include <dravel_shape/font.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "dravel_scene/affine.h"
#include "dravel_scene/brush.h"
#include "dravel_scene/encoding.h"
#include "dravel_scene/geometry.h"
#include "dravel_scene/style.h"

namespace dravel_scene {

// Separable and non-separable blend modes, in the order of W3C Compositing and Blending;
// `Clip` clips without isolating a group (a plain clip layer). Codes are stored.
enum class Mix : std::uint8_t {
  Normal = 0,
  Multiply = 1,
  Screen = 2,
  Overlay = 3,
  Darken = 4,
  Lighten = 5,
  ColorDodge = 6,
  ColorBurn = 7,
  HardLight = 8,
  SoftLight = 9,
  Difference = 10,
  Exclusion = 11,
  Hue = 12,
  Saturation = 13,
  Color = 14,
  Luminosity = 15,
  Clip = 128,
};

// Porter-Duff compositing operators. Codes are stored.
enum class Compose : std::uint8_t {
  Clear = 0,
  Copy = 1,
  Dest = 2,
  SrcOver = 3,
  DestOver = 4,
  SrcIn = 5,
  DestIn = 6,
  SrcOut = 7,
  DestOut = 8,
  SrcAtop = 9,
  DestAtop = 10,
  Xor = 11,
  Plus = 12,
  PlusLighter = 13,
};

struct BlendMode {
  Mix mix = Mix::Normal;
  Compose compose = Compose::SrcOver;

  // The stored layer mode: mix << 8 | compose.
  constexpr std::uint32_t code() const {
    return (std::uint32_t(mix) << 8) | std::uint32_t(compose);
  }
  friend bool operator==(const BlendMode&, const BlendMode&) = default;
};

// A layer whose content, by its luminance, masks what was drawn before it in the parent.
struct LuminanceMask {
  friend bool operator==(const LuminanceMask&, const LuminanceMask&) = default;
};
using LayerMode = std::variant<BlendMode, LuminanceMask>;

// A run of glyphs of one face at one size with one brush.
struct GlyphRunDesc {
  dravel_shape::Font font;
  float font_size = 16.0f;
  bool hint = false;
  Affine transform;  // run space to scene space
  // Applied to each outline first, about the glyph's origin in run space (y down): a
  // synthetic slant is (1, 0, −tan θ, 1, 0, 0).
  std::optional<Affine> glyph_transform;
  // A synthetic bold: the renderer thickens the outlines, for a face without the weight.
  bool embolden = false;
  std::span<const std::int16_t> normalized_coords;
  Brush brush = Color{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<Affine> brush_transform;
  float brush_alpha = 1.0f;
  GlyphStyle style = Fill::NonZero;
};

class Scene {
 public:
  Scene() = default;

  // Forgets everything drawn, keeping the storage.
  void reset();

  // Opens a layer: what is drawn until the matching `pop_layer` is clipped to `clip` (under
  // `transform`, by `fill_rule`), composed as a group with `alpha` and `mode`. A clip with
  // no area, the empty path among them, hides everything in the layer.
  void push_layer(LayerMode mode, float alpha, const Affine& transform, ShapeRef clip,
                  Fill fill_rule = Fill::NonZero);
  // Closes the innermost open layer; without one it does nothing.
  void pop_layer();

  void fill(Fill rule, const Affine& transform, const Brush& brush,
            const std::optional<Affine>& brush_transform, ShapeRef shape);
  // A stroke of width 0 or less, or not finite, draws nothing.
  void stroke(const Stroke& style, const Affine& transform, const Brush& brush,
              const std::optional<Affine>& brush_transform, ShapeRef shape);
  // A rounded rectangle blurred with a Gaussian of standard deviation `std_dev`.
  void draw_blurred_rounded_rect(const Affine& transform, const Rect& rect, Color color,
                                 double radius, double std_dev);
  // The image's pixel rectangle (0, 0, width, height) mapped by `transform`.
  void draw_image(const ImageBrush& image, const Affine& transform);
  void draw_glyphs(const GlyphRunDesc& run, std::span<const Glyph> glyphs);

  // Appends `other` as if its content were drawn here under `transform` (T·t for each of
  // its transforms t).
  void append(const Scene& other, const std::optional<Affine>& transform = std::nullopt);

  const Encoding& encoding() const { return encoding_; }

  // A line per element and draw object, for tests: stable across runs and machines (fonts
  // and images by their sizes, never by identity).
  std::string dump() const;

  friend bool operator==(const Scene& a, const Scene& b) { return a.encoding_ == b.encoding_; }

 private:
  void encode_transform(const Affine& transform);
  void encode_style(Style style);
  void encode_path_elements(std::span<const PathEl> elements, bool is_fill);
  void encode_brush(const Brush& brush, const std::optional<Affine>& brush_transform, float alpha);
  void forget_state();

  Encoding encoding_;
  // The transform and style in force for the next path, when one is; kept in 64 bits so
  // that an appended scene composes from the values it was drawn with.
  std::optional<Affine> last_transform_;
  std::optional<Style> last_style_;
  std::vector<Affine> transforms64_;      // beside encoding_.transforms, one for one
  std::vector<Affine> run_transforms64_;  // beside encoding_.resources.glyph_runs
  std::vector<PathEl> scratch_;           // a shape's elements while it is encoded
};

}  // namespace dravel_scene
