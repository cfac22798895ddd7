#include "dravel_compositor/mounted.h"

#include <random>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dravel_compositor {

TextMeasure TextMeasure::of(const TextSpec& text) {
  return TextMeasure{
      .max_lines = text.max_lines,
      .content = text.content,
      .features = text.features,
      .variations = text.variations,
      .family = text.family,
      .spans = text.spans,
      .size = text.size,
      .line_height = text.line_height,
      .weight = text.weight,
      .letter_spacing = text.letter_spacing,
      .word_spacing = text.word_spacing,
      .stretch = text.stretch,
      .italic = text.italic,
      .ellipsis = text.ellipsis,
      .underline = text.underline,
      .strikethrough = text.strikethrough,
      .no_wrap = text.no_wrap,
      .break_anywhere = text.break_anywhere,
      .align = text.align,
  };
}

SeededNodeHash::SeededNodeHash()
    : seed(std::random_device{}() | (uint64_t{std::random_device{}()} << 32)) {}

size_t SeededNodeHash::operator()(LayoutNodeId id) const noexcept {
  return XXH3_64bits_withSeed(&id.index, sizeof id.index, seed);
}

}  // namespace dravel_compositor
