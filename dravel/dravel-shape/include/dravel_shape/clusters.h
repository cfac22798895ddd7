// Grapheme clusters with their emoji presentation: the glyph and cluster parser.
//
// Clusters follow ICU's extended grapheme cluster rules. Each is given one of four emoji
// presentation classes from the characters it holds: a variation selector 16, a keycap, a
// skin-tone modifier, a regional-indicator pair or an emoji zero-width-joiner sequence asks
// for colour presentation; a variation selector 15 asks for text presentation; a cluster
// that starts with an emoji character otherwise has the default presentation. Pure
// functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dravel_shape {

enum class EmojiPresentation : std::uint8_t { None, Default, Text, Emoji };

struct Cluster {
  std::size_t start = 0;  // byte offsets, end exclusive
  std::size_t end = 0;
  EmojiPresentation presentation = EmojiPresentation::None;
};

std::vector<Cluster> grapheme_clusters(std::string_view text);

// Decodes one character at `offset`, which must be below the text's length. An invalid
// sequence decodes as U+FFFD standing for its maximal ill-formed prefix, so that every byte
// belongs to one character.
struct DecodedChar {
  char32_t character;
  std::uint32_t length;
};
DecodedChar decode_utf8(std::string_view text, std::size_t offset);

}  // namespace dravel_shape
