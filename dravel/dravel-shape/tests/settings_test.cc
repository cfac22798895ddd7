/*
 * Runs the parsers of CSS font feature and variation settings over tables of strings and compares
 * the tags and values they return, in order. Both parsers drop an entry they cannot read and go on
 * with the next, and both give an empty list for "normal".
 */
#include "../src/settings.h"

#include <gtest/gtest.h>

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(Settings, FeatureSettingsInCssSyntax) {
  struct Case {
    std::string_view settings;
    std::vector<std::pair<hb_tag_t, std::uint32_t>> expected;
  };
  // A feature without a value means 1, as does "on", while "off" means 0.
  const Case cases[] = {
      {"", {}},
      {"normal", {}},
      {"\"liga\" 0", {{HB_TAG('l', 'i', 'g', 'a'), 0}}},
      {"'liga' off, \"kern\"", {{HB_TAG('l', 'i', 'g', 'a'), 0}, {HB_TAG('k', 'e', 'r', 'n'), 1}}},
      {"\"ss01\" on,\"salt\" 3",
       {{HB_TAG('s', 's', '0', '1'), 1}, {HB_TAG('s', 'a', 'l', 't'), 3}}},
      // Invalid entries are skipped: unquoted, wrong length, negative, junk after the value.
      {"liga 0, \"lig\" 1, \"liga\" -1, \"kern\" 1x, \"smcp\"", {{HB_TAG('s', 'm', 'c', 'p'), 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<hb_tag_t, std::uint32_t>> got;
    for (const hb_feature_t& feature : parse_feature_settings(c.settings)) {
      got.emplace_back(feature.tag, feature.value);
      // A parsed feature applies to the whole text rather than to a range of it.
      EXPECT_EQ(feature.start, HB_FEATURE_GLOBAL_START);
      EXPECT_EQ(feature.end, HB_FEATURE_GLOBAL_END);
    }
    EXPECT_EQ(got, c.expected) << c.settings;
  }
}

TEST(Settings, VariationSettingsInCssSyntax) {
  struct Case {
    std::string_view settings;
    std::vector<std::pair<hb_tag_t, float>> expected;
  };
  // Unlike a feature, an axis needs a value, so "wght" alone is dropped. Signs and fractions are
  // accepted but "nan" is not, which leaves GRAD as the last case's one result.
  const Case cases[] = {
      {"", {}},
      {"normal", {}},
      {"\"wght\" 650", {{HB_TAG('w', 'g', 'h', 't'), 650.0f}}},
      {"'wdth' 87.5, \"slnt\" -10",
       {{HB_TAG('w', 'd', 't', 'h'), 87.5f}, {HB_TAG('s', 'l', 'n', 't'), -10.0f}}},
      {"\"opsz\" +12", {{HB_TAG('o', 'p', 's', 'z'), 12.0f}}},
      {"\"wght\", \"wght\" abc, \"wght\" nan, \"GRAD\" 1", {{HB_TAG('G', 'R', 'A', 'D'), 1.0f}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<hb_tag_t, float>> got;
    for (const hb_variation_t& variation : parse_variation_settings(c.settings))
      got.emplace_back(variation.tag, variation.value);
    EXPECT_EQ(got, c.expected) << c.settings;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
