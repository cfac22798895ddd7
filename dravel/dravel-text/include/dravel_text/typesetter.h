// The toolkit's typesetter: text in, shaped, line-broken and aligned layouts out.
//
// It owns the font collection (the installed fonts plus the five fonts the program
// carries), two layout contexts (plain layouts, which carry no colour and are cached, and
// coloured layouts, built fresh on every call), the family list that stands for
// "Liberation Mono", and the two-generation shape cache. A typesetter is used by one thread
// only, through exclusive access; it is never shared between threads.
#pragma once

#include <dravel_shape/collection.h>
#include <dravel_shape/layout.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dravel_text/shape_cache.h"

namespace dravel_text {

using Layout = dravel_shape::Layout;

// The brush of coloured layouts: red, green, blue, alpha, sRGB with straight alpha.
struct RunBrush {
  std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f};
  friend bool operator==(const RunBrush&, const RunBrush&) = default;
};

// A styled byte range of a coloured layout; absent fields take the layout's defaults.
struct TextSpan {
  std::optional<std::string> family;
  std::optional<float> size;
  std::optional<float> weight;
  std::optional<std::array<float, 4>> colour;
  std::optional<bool> italic;  // false forces upright
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  std::size_t start = 0;
  std::size_t end = 0;
  // Kept on one line: it breaks only at its edges (`dravel_shape::style::KeepTogether`).
  std::optional<bool> keep_together;
};

// A coloured byte range of `layout_runs`.
struct ColourRun {
  std::size_t start = 0;
  std::size_t end = 0;
  std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f};
};

// The family list used for "Liberation Mono": that family followed by the best installed
// Nerd Font, preferring names ending in "Nerd Font Mono", then "Nerd Font", then byte order.
std::string stack_monospace(std::span<const std::string> family_names);

class Typesetter {
 public:
  // Discovers the installed fonts and registers the embedded ones.
  Typesetter();
  // With `SystemFonts::Skip` only the embedded fonts are known, for results that do not
  // depend on the machine.
  explicit Typesetter(dravel_shape::SystemFonts system_fonts);

  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  // Alignment codes: 0 start, 1 centre, 2 end, 3 justify (others count as start).
  Layout layout(std::string_view text, float size, std::optional<float> max_width,
                std::uint8_t alignment, float line_height, bool italic,
                std::optional<std::string_view> family, float weight, bool underline,
                bool strikethrough, float letter_spacing, float word_spacing);

  Layout layout_inner(std::string_view text, float size, std::optional<float> max_width,
                      std::uint8_t alignment, float line_height, bool italic,
                      std::optional<std::string_view> family, float weight, bool underline,
                      bool strikethrough, float letter_spacing, float word_spacing,
                      bool break_anywhere, std::string_view features, std::string_view variations,
                      float font_width);

  Layout layout_clamped(std::string_view text, float size, std::optional<float> max_width,
                        std::uint8_t alignment, float line_height, bool italic,
                        std::optional<std::string_view> family, float weight,
                        std::optional<std::uint32_t> max_lines, bool ellipsis, bool underline,
                        bool strikethrough, float letter_spacing, float word_spacing,
                        bool break_anywhere, std::string_view features, std::string_view variations,
                        float font_width);

  Layout layout_spans(std::string_view text, float size, std::array<float, 4> default_colour,
                      float weight, float line_height, bool italic,
                      std::optional<std::string_view> family, bool underline, bool strikethrough,
                      std::span<const TextSpan> spans, std::optional<float> max_width,
                      std::uint8_t alignment);

  Layout layout_runs(std::string_view text, float size, std::array<float, 4> default_colour,
                     std::span<const ColourRun> runs, std::uint8_t alignment, float line_height,
                     float weight, bool underline, bool strikethrough,
                     std::optional<std::string_view> family);

  bool hay_familia(std::string_view name) const;
  std::vector<std::string> familias_disponibles() const;
  bool hay_fuente_de_emoji() const;

  // Exclusive access to the fonts; both cache generations are emptied first so that no
  // layout shaped with the former fonts survives.
  dravel_shape::FontCollection& font_context_mut();

  const std::string& monospace_stack() const { return monospace_stack_; }

 private:
  std::string_view family_for_engine(std::string_view family) const;

  dravel_shape::LayoutContext plain_context_;
  dravel_shape::LayoutContext coloured_context_;
  dravel_shape::FontCollection fonts_;
  std::string monospace_stack_;
  ShapeCache shape_cache_;
};

// The family handed to the engine: "Liberation Mono", exactly, becomes the stack.
std::string_view replace_monospace(std::string_view family, std::string_view stack);

}  // namespace dravel_text
