#include <dravel_shape/family_list.h>
#include <gtest/gtest.h>

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

FamilyEntry named(std::string name) { return {std::move(name), std::nullopt}; }
FamilyEntry generic(GenericFamily family) { return {"", family}; }

TEST(FamilyList, ParsesNamesQuotesAndGenerics) {
  struct Case {
    std::string_view list;
    std::vector<FamilyEntry> expected;
  };
  const Case cases[] = {
      {"Inter", {named("Inter")}},
      {"Liberation Mono", {named("Liberation Mono")}},
      {"  Liberation    Mono  , serif", {named("Liberation Mono"), generic(GenericFamily::Serif)}},
      {"'DejaVu Sans', \"Inter\"", {named("DejaVu Sans"), named("Inter")}},
      {"sans-serif", {generic(GenericFamily::SansSerif)}},
      {"SANS-SERIF", {generic(GenericFamily::SansSerif)}},
      {"\"sans-serif\"", {named("sans-serif")}},  // quoted: an ordinary name
      {"emoji, monospace, system-ui",
       {generic(GenericFamily::Emoji), generic(GenericFamily::Monospace),
        generic(GenericFamily::SystemUi)}},
      {"Liberation Mono, Hack Nerd Font Mono",
       {named("Liberation Mono"), named("Hack Nerd Font Mono")}},
      {"'It\\'s', x", {named("It's"), named("x")}},
      // Invalid entries are dropped, the rest stays.
      {"Inter, 12pt, serif", {named("Inter"), generic(GenericFamily::Serif)}},
      {"'unclosed, Inter", {}},
      {"'a' b, Inter", {named("Inter")}},
      {"inherit, Inter", {named("Inter")}},
      {",, Inter,", {named("Inter")}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_family_list(c.list), c.expected) << c.list;
}

TEST(FamilyList, GenericNamesRoundTrip) {
  for (int g = 0; g < kGenericFamilyCount; ++g) {
    const auto family = static_cast<GenericFamily>(g);
    EXPECT_EQ(parse_generic_family(generic_family_name(family)), family);
  }
  EXPECT_FALSE(parse_generic_family("sansserif"));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
