#include <dravel_text/emoji.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace dravel_text {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(Emoji, TableAgreesWithIcuOnEveryCharacterIcuKnows) {
  // ICU's data predates the table's Unicode version, so characters ICU does not know yet
  // are left out; the four hair components are the table's deliberate exception.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED) continue;
    const bool hair = c >= 0x1F9B0 && c <= 0x1F9B3;
    const bool icu = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
    ASSERT_EQ(presentacion_emoji(c), icu && !hair) << std::hex << static_cast<unsigned>(c);
  }
  // Unicode 16.0 additions at the ends of the table's ranges.
  EXPECT_TRUE(presentacion_emoji(0x1FAE9));
  EXPECT_TRUE(presentacion_emoji(0x1FADF));
  EXPECT_FALSE(presentacion_emoji(0x1FAF9));
}

TEST(Emoji, Ranges) {
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    std::string_view text;
    Ranges expected;
  };
  const Case cases[] = {
      {"\u231A", {{0, 3}}},                 // watch: default presentation, in the table
      {"\u2764", {}},                       // heavy black heart: default, not in the table
      {"\u2764\uFE0F", {{0, 6}}},           // with the emoji selector: colour presentation
      {"\u231A\uFE0E", {}},                 // text presentation never qualifies
      {"\u231A\u231B", {{0, 6}}},           // adjacent clusters share one range
      {"\u231Aa\u231B", {{0, 3}, {4, 7}}},  // a letter between: two ranges
      {"plain text 123", {}},
      {"ok \U0001F44D\U0001F3FD!", {{3, 11}}},
      {"\u270B", {{0, 3}}},                        // raised hand of the rail
      {"\u2713 \u26AD \u270E \u2696 \u25A4", {}},  // the other rail glyphs are text
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rangos_emoji(c.text), c.expected) << c.text;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_text
