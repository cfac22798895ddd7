#include <dravel_shape/clusters.h>
#include <gtest/gtest.h>

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(Clusters, EmojiPresentationClasses) {
  struct Case {
    std::string_view text;
    EmojiPresentation expected;
  };
  const Case cases[] = {
      {"a", EmojiPresentation::None},
      {"\u231A", EmojiPresentation::Default},              // watch
      {"\u2764", EmojiPresentation::Default},              // heavy black heart
      {"\u231A\uFE0E", EmojiPresentation::Text},           // watch, text style
      {"\u2764\uFE0F", EmojiPresentation::Emoji},          // heart, emoji style
      {"\U0001F44D\U0001F3FD", EmojiPresentation::Emoji},  // thumbs up, skin tone
      {"\U0001F1F5\U0001F1EA", EmojiPresentation::Emoji},  // flag
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", EmojiPresentation::Emoji},  // family
      {"1\uFE0F\u20E3", EmojiPresentation::Emoji},                               // keycap
      {"e\u0301", EmojiPresentation::None},
      {"\u2713", EmojiPresentation::None},  // check mark is not an emoji character
  };
  for (const Case& c : cases) {
    const auto clusters = grapheme_clusters(c.text);
    ASSERT_EQ(clusters.size(), 1u) << c.text;
    EXPECT_EQ(clusters[0].start, 0u);
    EXPECT_EQ(clusters[0].end, c.text.size());
    EXPECT_EQ(clusters[0].presentation, c.expected) << c.text;
  }
}

TEST(Clusters, CoverEveryByteOnceEvenForInvalidText) {
  const std::string_view texts[] = {"ab\u0301c \U0001F600!",
                                    "\xE2\x82",
                                    "a\xFF\xFE"
                                    "b",
                                    "\xF0\x9F\x98",
                                    "\r\n\n",
                                    ""};
  for (std::string_view text : texts) {
    std::size_t next = 0;
    for (const Cluster& cluster : grapheme_clusters(text)) {
      EXPECT_EQ(cluster.start, next);
      EXPECT_GT(cluster.end, cluster.start);
      next = cluster.end;
    }
    EXPECT_EQ(next, text.size());
  }
  EXPECT_EQ(grapheme_clusters("\r\n").size(), 1u);
}

TEST(Clusters, DecodesInvalidSequencesAsReplacement) {
  EXPECT_EQ(decode_utf8("\xC3\xA9", 0).character, U'\u00E9');
  EXPECT_EQ(decode_utf8("\xC3\xA9", 0).length, 2u);
  EXPECT_EQ(decode_utf8("\xFF", 0).character, U'\uFFFD');
  EXPECT_EQ(decode_utf8("\xFF", 0).length, 1u);
  EXPECT_EQ(decode_utf8("\xE2\x82z", 0).character, U'\uFFFD');     // truncated
  EXPECT_EQ(decode_utf8("\xED\xA0\x80", 0).character, U'\uFFFD');  // surrogate
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
