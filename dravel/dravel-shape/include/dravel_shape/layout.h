// Paragraph layout: styled text shaped into lines of glyph runs.
//
// A `LayoutContext` holds the scratch state of layout building and is reused from one
// layout to the next. `RangedBuilder` takes the text, default styles for the whole text and
// styles over byte ranges (a later range overrides an earlier one where they overlap), then
// builds a `Layout`: the text is itemised by style, bidi level, script and font (with
// per-character fallback), shaped with HarfBuzz, broken into lines at a maximum width (or
// only at explicit line breaks) with ICU's line-break opportunities, reordered per line into
// visual order and aligned. A `Layout` is an immutable value that shares its data, so
// copying one costs a reference count. Contexts and builders are used by one thread at a
// time; a finished Layout may be read from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dravel_shape/collection.h"
#include "dravel_shape/font.h"

namespace dravel_shape {

// A colour brush: red, green, blue and alpha from 0 to 1, sRGB with straight alpha.
struct Brush {
  std::array<float, 4> rgba{0.0f, 0.0f, 0.0f, 1.0f};
  friend bool operator==(const Brush&, const Brush&) = default;
};

enum class Alignment : std::uint8_t { Start, Centre, End, Justify };
enum class OverflowWrap : std::uint8_t { Normal, Anywhere };
enum class Quantise : std::uint8_t { Off, On };

namespace style {
struct FontSize {
  float value;
};
struct LineHeight {
  float multiple;
};  // a multiple of the font size
struct FontWeight {
  float value;
};
struct Style {
  FontStyle value;
};
struct FontWidth {
  float ratio;
};  // 1.0 normal
struct Family {
  std::string list;
};  // CSS font-family syntax
struct BrushColour {
  Brush value;
};
struct Underline {
  bool on;
};
struct UnderlineOffset {
  float value;
};  // above the baseline, as the font tables
struct UnderlineSize {
  float value;
};
struct Strikethrough {
  bool on;
};
struct StrikethroughOffset {
  float value;
};
struct StrikethroughSize {
  float value;
};
struct LetterSpacing {
  float value;
};
struct WordSpacing {
  float value;
};
struct Wrap {
  OverflowWrap value;
};
// Keeps a stretch of text on one line: no soft break falls between two of its characters,
// only at its edges. A stretch wider than the line overflows it, as a long word does. Two
// stretches that touch are one; a character between them (a space) keeps them apart.
struct KeepTogether {
  bool on;
};
struct FontFeatures {
  std::string settings;
};  // CSS font-feature-settings syntax
struct FontVariations {
  std::string settings;
};  // CSS font-variation-settings syntax
}  // namespace style

using StyleProperty =
    std::variant<style::FontSize, style::LineHeight, style::FontWeight, style::Style,
                 style::FontWidth, style::Family, style::BrushColour, style::Underline,
                 style::UnderlineOffset, style::UnderlineSize, style::Strikethrough,
                 style::StrikethroughOffset, style::StrikethroughSize, style::LetterSpacing,
                 style::WordSpacing, style::Wrap, style::KeepTogether, style::FontFeatures,
                 style::FontVariations>;

// The resolved style of a stretch of text. Defaults: 16 px, line height 1.2, weight 400,
// upright, normal width, the generic sans-serif family, opaque black.
struct TextStyle {
  float font_size = 16.0f;
  float line_height = 1.2f;
  float weight = 400.0f;
  FontStyle font_style = FontStyle::Normal;
  float width = 1.0f;
  std::string family = "sans-serif";
  Brush brush;
  bool underline = false;
  std::optional<float> underline_offset;
  std::optional<float> underline_size;
  bool strikethrough = false;
  std::optional<float> strikethrough_offset;
  std::optional<float> strikethrough_size;
  float letter_spacing = 0.0f;
  float word_spacing = 0.0f;
  OverflowWrap overflow_wrap = OverflowWrap::Normal;
  bool keep_together = false;
  std::string features;
  std::string variations;

  void apply(const StyleProperty& property);
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A glyph placed in layout coordinates: x to the right, y down, y at the glyph's baseline.
struct Glyph {
  std::uint32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
  float advance = 0.0f;
  std::uint32_t cluster = 0;  // byte offset of the cluster the glyph belongs to
};

struct GlyphRun {
  Font font;
  float font_size = 0.0f;
  Synthesis synthesis;
  FontMetrics metrics;      // of the run's face at its size
  std::uint32_t style = 0;  // index into Layout::styles()
  std::uint8_t bidi_level = 0;
  std::size_t text_start = 0;  // byte range of the run's clusters
  std::size_t text_end = 0;
  float offset = 0.0f;  // x of the run's left edge
  float advance = 0.0f;
  float baseline = 0.0f;
  std::uint32_t glyph_start = 0;
  std::uint32_t glyph_count = 0;
  std::uint32_t coords_start = 0;  // normalised variation coordinates (2.14 fixed point)
  std::uint32_t coords_count = 0;

  bool is_rtl() const { return bidi_level & 1; }
};

struct Line {
  std::size_t text_start = 0;  // byte range, including a trailing line break
  std::size_t text_end = 0;
  float offset = 0.0f;      // x of the left edge of the line's content after alignment
  float width = 0.0f;       // advance without trailing white space
  float full_width = 0.0f;  // advance with trailing white space
  float top = 0.0f;
  float baseline = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
  float height = 0.0f;
  std::uint32_t run_start = 0;  // runs in visual order
  std::uint32_t run_count = 0;
  bool hard_break = false;  // the line ends with an explicit line break
  bool rtl = false;         // base direction of the line's paragraph
};

class Layout {
 public:
  struct Data;

  Layout();  // the empty layout
  explicit Layout(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  std::span<const Line> lines() const;
  std::span<const GlyphRun> runs() const;
  std::span<const GlyphRun> runs(const Line& line) const;
  std::span<const Glyph> glyphs(const GlyphRun& run) const;
  std::span<const std::int16_t> normalized_coords(const GlyphRun& run) const;
  std::span<const TextStyle> styles() const;
  const TextStyle& style(const GlyphRun& run) const { return styles()[run.style]; }

  // The widest line without trailing white space; with it; the total height.
  float width() const;
  float full_width() const;
  float height() const;
  // The width needed to avoid any soft break, and the width below which some word must
  // overflow (the widest unbreakable piece).
  float max_content_width() const;
  float min_content_width() const;
  std::size_t text_length() const;

 private:
  std::shared_ptr<const Data> data_;
};

struct BreakOptions {
  std::optional<float> max_width;  // none: break only at explicit line breaks
  Alignment alignment = Alignment::Start;
  // Width that alignment works within; none: the maximum width when given, else the
  // layout's own width. Lines wider than it are not aligned.
  std::optional<float> container_width;
};

class LayoutContext;

class RangedBuilder {
 public:
  void push_default(StyleProperty property);
  // Applies a property to the byte range [start, end); empty or reversed ranges are ignored
  // and the end is cut at the text's length.
  void push(StyleProperty property, std::size_t start, std::size_t end);
  Layout build(const BreakOptions& options);

  struct Range {
    StyleProperty property;
    std::size_t start;
    std::size_t end;
  };

 private:
  friend class LayoutContext;
  RangedBuilder(LayoutContext& context, FontCollection& fonts, std::string_view text, float scale,
                Quantise quantise);

  LayoutContext& context_;
  FontCollection& fonts_;
  std::string_view text_;
  float scale_;
  Quantise quantise_;
  TextStyle default_style_;
  std::vector<Range> ranges_;
};

class LayoutContext {
 public:
  LayoutContext();
  ~LayoutContext();
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;

  // `scale` multiplies every size (1.0 for logical pixels). The text must outlive the
  // builder, not the layout.
  RangedBuilder ranged_builder(FontCollection& fonts, std::string_view text, float scale,
                               Quantise quantise);

 private:
  friend class RangedBuilder;
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace dravel_shape
