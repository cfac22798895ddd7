// A text request in the toolkit's wire form: the text's style and its styled byte ranges.
// Plain values with no operations; the text itself travels beside the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel_wire_escena {

// One styled range; absent fields take the request's own.
struct RangoWire {
  std::optional<std::string> family;
  std::optional<float> size;
  std::optional<float> weight;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  std::uint32_t start = 0;  // byte offsets, end exclusive
  std::uint32_t end = 0;

  friend bool operator==(const RangoWire&, const RangoWire&) = default;
};

// Sizes in logical pixels, the line height a multiple of the size, the weight on the scale
// 1 to 1000, the font width in percent; alignment 0 start, 1 centre, 2 end, 3 justify.
struct TextoWire {
  std::string font_features;    // CSS font-feature-settings syntax; empty: none
  std::string font_variations;  // CSS font-variation-settings syntax; empty: none
  std::vector<RangoWire> spans;
  std::optional<std::string> family;
  std::optional<std::uint32_t> max_lines;
  float size = 16.0f;
  float line_height = 1.2f;
  float weight = 400.0f;
  float letter_spacing = 0.0f;
  float word_spacing = 0.0f;
  float font_width = 100.0f;
  bool italic = false;
  bool ellipsis = false;
  bool underline = false;
  bool strikethrough = false;
  bool break_anywhere = false;
  std::uint8_t align = 0;

  friend bool operator==(const TextoWire&, const TextoWire&) = default;
};

}  // namespace dravel_wire_escena
