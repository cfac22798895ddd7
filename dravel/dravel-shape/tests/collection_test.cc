#include <dravel_shape/collection.h>
#include <dravel_shape/embedded_fonts.h>
#include <dravel_shape/layout.h>
#include <dravel_shape/outline.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <filesystem>
#include <fstream>

#include "test_fonts.h"

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

using testing::utf8;

TEST(Collection, SkippingDiscoveryStartsEmpty) {
  FontCollection fonts(SystemFonts::Skip);
  EXPECT_EQ(fonts.family_count(), 0u);
  for (int g = 0; g < kGenericFamilyCount; ++g)
    EXPECT_TRUE(fonts.generic_families(static_cast<GenericFamily>(g)).empty());
}

TEST(Collection, RegistersEmbeddedFamiliesWithoutCopying) {
  FontCollection fonts(SystemFonts::Skip);
  const auto inter = fonts.register_fonts(embedded_font(EmbeddedFont::InterRegular));
  ASSERT_EQ(inter.size(), 1u);
  EXPECT_EQ(fonts.family_name(inter[0]), "Inter");
  const auto regular = fonts.register_fonts(embedded_font(EmbeddedFont::LiberationMonoRegular));
  const auto bold = fonts.register_fonts(embedded_font(EmbeddedFont::LiberationMonoBold));
  ASSERT_EQ(regular.size(), 1u);
  EXPECT_EQ(regular, bold);  // one family, two faces
  EXPECT_EQ(fonts.family_by_name("liberation MONO"), regular[0]);
  EXPECT_FALSE(fonts.family_by_name("Liberation"));

  const auto face = fonts.match(inter[0], {});
  ASSERT_TRUE(face);
  auto font = fonts.font(*face);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->data->bytes().data(), embedded_font(EmbeddedFont::InterRegular).data());

  const std::uint8_t not_a_font[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(fonts.register_fonts(std::span<const std::uint8_t>(not_a_font)).empty());
}

TEST(Collection, MatchesWeightAndStyleAsCss) {
  FontCollection fonts(SystemFonts::Skip);
  const FamilyId mono = fonts.register_fonts(embedded_font(EmbeddedFont::LiberationMonoRegular))[0];
  fonts.register_fonts(embedded_font(EmbeddedFont::LiberationMonoBold));
  struct Case {
    FontAttributes wanted;
    float expected_weight;
  };
  const Case cases[] = {
      {{400, FontStyle::Normal, 1.0f}, 400},
      {{700, FontStyle::Normal, 1.0f}, 700},
      {{900, FontStyle::Normal, 1.0f}, 700},  // heavier first, then the closest lighter
      {{600, FontStyle::Normal, 1.0f}, 700},  // above 500 heavier faces come first
      {{500, FontStyle::Normal, 1.0f}, 400},  // 400 to 500: up to 500, then lighter
      {{450, FontStyle::Normal, 1.0f}, 400},
      {{300, FontStyle::Normal, 1.0f}, 400},  // nothing lighter: the closest heavier
      {{700, FontStyle::Italic, 1.0f}, 700},  // no italic face: the normal one
      {{400, FontStyle::Normal, 0.5f}, 400},
  };
  for (const Case& c : cases) {
    const auto face = fonts.match(mono, c.wanted);
    ASSERT_TRUE(face);
    EXPECT_EQ(fonts.attributes(*face).weight, c.expected_weight) << c.wanted.weight;
  }
}

// The family of the embedded font a run uses; empty for any other font.
std::string_view embedded_name(const Font& font) {
  const auto* bytes = font.data ? font.data->bytes().data() : nullptr;
  if (bytes == embedded_font(EmbeddedFont::InterRegular).data()) return "Inter";
  if (bytes == embedded_font(EmbeddedFont::DejaVuSans).data()) return "DejaVu Sans";
  if (bytes == embedded_font(EmbeddedFont::LiberationMonoRegular).data() ||
      bytes == embedded_font(EmbeddedFont::LiberationMonoBold).data())
    return "Liberation Mono";
  if (bytes == embedded_font(EmbeddedFont::Symbola).data()) return "Symbola";
  return {};
}

// The family and glyph of each character of a one-line layout.
std::vector<std::pair<std::string, std::uint32_t>> faces_of(FontCollection& fonts,
                                                            std::string_view text,
                                                            std::string family) {
  LayoutContext context;
  auto builder = context.ranged_builder(fonts, text, 1.0f, Quantise::On);
  builder.push_default(style::Family{std::move(family)});
  const Layout layout = builder.build({});
  std::vector<std::pair<std::string, std::uint32_t>> result;
  for (const GlyphRun& run : layout.runs()) {
    const std::string name(embedded_name(run.font));
    for (const Glyph& glyph : layout.glyphs(run)) result.emplace_back(name, glyph.id);
  }
  return result;
}

TEST(Collection, MissingCharacterComesFromTheNextFamilyThatCoversIt) {
  auto fonts = testing::embedded_collection();
  // Liberation Mono lacks the pencil; DejaVu Sans has it, Inter does not.
  const auto glyphs = faces_of(*fonts, "a\u270Eb", "Liberation Mono, Inter, DejaVu Sans");
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].first, "Liberation Mono");
  EXPECT_EQ(glyphs[1].first, "DejaVu Sans");
  EXPECT_NE(glyphs[1].second, 0u);
  EXPECT_EQ(glyphs[2].first, "Liberation Mono");
}

bool has_script(char32_t c, UScriptCode script) {
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(static_cast<UChar32>(c), &status) == script && U_SUCCESS(status);
}

TEST(Collection, FallbackOrderAfterTheFamilyList) {
  FontCollection fonts(SystemFonts::Skip);
  const auto inter = fonts.register_fonts(embedded_font(EmbeddedFont::InterRegular));
  const auto dejavu = fonts.register_fonts(embedded_font(EmbeddedFont::DejaVuSans));
  const auto mono = fonts.register_fonts(embedded_font(EmbeddedFont::LiberationMonoRegular));
  const testing::Cmap inter_map(EmbeddedFont::InterRegular), dejavu_map(EmbeddedFont::DejaVuSans),
      mono_map(EmbeddedFont::LiberationMonoRegular);
  fonts.set_generic_families(GenericFamily::SansSerif, inter);
  EXPECT_EQ(std::vector(fonts.generic_families(GenericFamily::SansSerif).begin(),
                        fonts.generic_families(GenericFamily::SansSerif).end()),
            inter);
  // A family the collection does not know is skipped; the sans-serif members follow.
  ASSERT_TRUE(inter_map.covers('x'));
  EXPECT_EQ(faces_of(fonts, "x", "No Such Family")[0].first, "Inter");

  // Characters Inter lacks and both DejaVu Sans and Liberation Mono have, of the Latin and
  // of the common script. Without a fallback list the last resort takes the first
  // registered face that covers them (DejaVu Sans); a script's own list comes first.
  auto in_both_but_inter = [&](UScriptCode script) {
    return testing::first_character(mono_map, [&](char32_t c) {
      return has_script(c, script) && !inter_map.covers(c) && dejavu_map.covers(c) && c > 0x7F;
    });
  };
  const auto latin = in_both_but_inter(USCRIPT_LATIN);
  const auto common = in_both_but_inter(USCRIPT_COMMON);
  ASSERT_TRUE(latin && common);
  const std::string latin_text = utf8({&*latin, 1}), common_text = utf8({&*common, 1});
  EXPECT_EQ(faces_of(fonts, latin_text, "Inter")[0].first, "DejaVu Sans");
  EXPECT_EQ(faces_of(fonts, common_text, "Inter")[0].first, "DejaVu Sans");
  fonts.set_fallback_families(Script::from_code("Latn"), mono);
  EXPECT_EQ(faces_of(fonts, latin_text, "Inter")[0].first, "Liberation Mono");
  EXPECT_EQ(faces_of(fonts, common_text, "Inter")[0].first, "DejaVu Sans");
  EXPECT_EQ(faces_of(fonts, "x", "No Such Family")[0].first, "Inter");
  fonts.set_fallback_families(kScriptCommon, mono);
  EXPECT_EQ(faces_of(fonts, common_text, "Inter")[0].first, "Liberation Mono");
  fonts.set_fallback_families(kScriptCommon, {});
  EXPECT_EQ(fonts.fallback_families(Script::from_code("Latn")).size(), 1u);
  fonts.append_fallback_families(kScriptCommon, dejavu);
  EXPECT_EQ(fonts.fallback_families(kScriptCommon)[0], dejavu[0]);

  // A character the listed families lack comes from the first registered face that has it.
  const auto elsewhere = testing::first_character(
      dejavu_map, [&](char32_t c) { return !inter_map.covers(c) && !mono_map.covers(c); });
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(faces_of(fonts, utf8({&*elsewhere, 1}), "Liberation Mono, Inter")[0].first,
            "DejaVu Sans");
}

TEST(Collection, FallbackFaceCoversTheWholeGrapheme) {
  // Liberation Mono registered first: the last resort would take it for the base alone.
  FontCollection fonts(SystemFonts::Skip);
  fonts.register_fonts(embedded_font(EmbeddedFont::LiberationMonoRegular));
  fonts.register_fonts(embedded_font(EmbeddedFont::DejaVuSans));
  const testing::Cmap dejavu_map(EmbeddedFont::DejaVuSans),
      mono_map(EmbeddedFont::LiberationMonoRegular), inter_map(EmbeddedFont::InterRegular);
  auto is_mark = [](char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK;
  };
  // A mark DejaVu Sans has and Liberation Mono lacks, and one that neither has.
  const auto dejavu_mark = testing::first_character(
      dejavu_map, [&](char32_t c) { return is_mark(c) && !mono_map.covers(c); });
  std::optional<char32_t> nobodys_mark;
  for (char32_t c = 0x300; c < 0x2000 && !nobodys_mark; ++c)
    if (is_mark(c) && !dejavu_map.covers(c) && !mono_map.covers(c)) nobodys_mark = c;
  ASSERT_TRUE(dejavu_mark && nobodys_mark);
  ASSERT_TRUE(mono_map.covers('a') && dejavu_map.covers('a') && !inter_map.covers(0x270E));

  struct Case {
    std::u32string text;
    std::string_view family;
    std::vector<std::string_view> fonts;  // per glyph
  };
  const Case cases[] = {
      // The listed family lacks the mark: base and mark come from one face with both.
      {{U'a', *dejavu_mark}, "Liberation Mono", {"DejaVu Sans", "DejaVu Sans"}},
      // No face has the mark: the grapheme stays in the listed family.
      {{U'a', *nobodys_mark}, "Liberation Mono", {"Liberation Mono", "Liberation Mono"}},
      // A family nothing registered provides: the base decides.
      {{U'a'}, "Inter", {"Liberation Mono"}},
  };
  for (const Case& c : cases) {
    const std::string text = utf8(c.text);
    SCOPED_TRACE(text);
    const auto glyphs = faces_of(fonts, text, std::string(c.family));
    ASSERT_GE(glyphs.size(), 1u);
    for (std::size_t g = 0; g < glyphs.size(); ++g)
      EXPECT_EQ(glyphs[g].first, c.fonts[std::min(g, c.fonts.size() - 1)]) << "glyph " << g;
  }
}

TEST(Collection, FallbackKeepsTheFontOfTheTextAround) {
  // Registration order Inter, Liberation Mono, DejaVu Sans; no fallback lists.
  FontCollection fonts(SystemFonts::Skip);
  fonts.set_generic_families(GenericFamily::SansSerif,
                             fonts.register_fonts(embedded_font(EmbeddedFont::InterRegular)));
  fonts.register_fonts(embedded_font(EmbeddedFont::LiberationMonoRegular));
  fonts.register_fonts(embedded_font(EmbeddedFont::DejaVuSans));
  const testing::Cmap inter_map(EmbeddedFont::InterRegular), dejavu_map(EmbeddedFont::DejaVuSans),
      mono_map(EmbeddedFont::LiberationMonoRegular);
  // Only DejaVu Sans has the first; Liberation Mono, the first in the last resort, and
  // DejaVu Sans have the second.
  const auto only_dejavu = testing::first_character(dejavu_map, [&](char32_t c) {
    return !inter_map.covers(c) && !mono_map.covers(c) && !u_isUWhiteSpace(static_cast<UChar32>(c));
  });
  const auto both = testing::first_character(mono_map, [&](char32_t c) {
    return !inter_map.covers(c) && dejavu_map.covers(c) && c > 0x7F;
  });
  ASSERT_TRUE(only_dejavu && both);
  const std::string alone = utf8({&*both, 1});
  const std::u32string pair{*only_dejavu, *both};
  const std::string after = utf8(pair);
  // Alone it comes from the first face that has it; after text set in DejaVu Sans it stays
  // in DejaVu Sans; after text in a listed family that lacks it, the first face again.
  EXPECT_EQ(faces_of(fonts, alone, "Inter")[0].first, "Liberation Mono");
  const auto glyphs = faces_of(fonts, after, "Inter");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].first, "DejaVu Sans");
  EXPECT_EQ(glyphs[1].first, "DejaVu Sans");
  EXPECT_EQ(faces_of(fonts, "x" + alone, "Inter")[1].first, "Liberation Mono");
}

TEST(Collection, FontsKeptForLastComeAfterTheInstalledOnes) {
  // The installed fonts are fontconfig's current configuration: here one of the test's own
  // with DejaVu Sans as the only installed font, so the machine's fonts play no part.
  char directory[] = "/tmp/dravel-shape-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string path = std::string(directory) + "/DejaVuSans.ttf";
  const auto dejavu_bytes = embedded_font(EmbeddedFont::DejaVuSans);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(dejavu_bytes.data()),
             static_cast<std::streamsize>(dejavu_bytes.size()));
  FcConfig* config = FcConfigCreate();
  ASSERT_TRUE(FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())));
  ASSERT_TRUE(FcConfigSetCurrent(config));
  FcConfigDestroy(config);

  const testing::Cmap inter_map(EmbeddedFont::InterRegular), dejavu_map(EmbeddedFont::DejaVuSans),
      symbola_map(EmbeddedFont::Symbola);
  const auto in_both = testing::first_character(
      dejavu_map, [&](char32_t c) { return symbola_map.covers(c) && !inter_map.covers(c); });
  const auto only_symbola = testing::first_character(
      symbola_map, [&](char32_t c) { return !dejavu_map.covers(c) && !inter_map.covers(c); });
  ASSERT_TRUE(in_both && only_symbola);

  for (LastResort order : {LastResort::AfterSystemFonts, LastResort::BeforeSystemFonts}) {
    SCOPED_TRACE(static_cast<int>(order));
    FontCollection fonts(SystemFonts::Discover);
    ASSERT_TRUE(fonts.family_by_name("DejaVu Sans"));
    fonts.register_fonts(embedded_font(EmbeddedFont::InterRegular));
    fonts.register_fonts(embedded_font(EmbeddedFont::Symbola), order);
    auto source = [&](char32_t c) -> std::string {
      const auto face = fonts.last_resort(std::u32string_view(&c, 1), {});
      if (!face) return "none";
      const auto font = fonts.font(*face);
      if (!font) return "unreadable";
      if (font->data->bytes().data() == embedded_font(EmbeddedFont::Symbola).data())
        return "embedded Symbola";
      return std::string(fonts.family_name(fonts.family_of(*face)));
    };
    EXPECT_EQ(source(*in_both),
              order == LastResort::AfterSystemFonts ? "DejaVu Sans" : "embedded Symbola");
    EXPECT_EQ(source(*only_symbola), "embedded Symbola");
  }
  std::filesystem::remove_all(directory);
}

TEST(Collection, RailGlyphsRenderFromAnEmbeddedFont) {
  auto fonts = testing::embedded_collection();
  GlyphOutliner outliner;
  // Marriage symbol, pencil, raised hand, balance, square with lines and check mark: each
  // must come from an embedded font with a real glyph, the first by the fallback order that
  // has it (in sans-serif: Inter, then DejaVu Sans for the common script, then the others,
  // Symbola last). The hand has emoji presentation, so the typesetter sets it in the emoji
  // family, which is Symbola.
  const EmbeddedFont sans[] = {EmbeddedFont::InterRegular};
  const EmbeddedFont emoji[] = {EmbeddedFont::Symbola};
  struct Case {
    char32_t mark;
    std::string_view family;
    std::span<const EmbeddedFont> listed;
  };
  const Case cases[] = {
      {0x26AD, "sans-serif", sans}, {0x270E, "sans-serif", sans}, {0x270B, "sans-serif", sans},
      {0x270B, "emoji", emoji},     {0x2696, "sans-serif", sans}, {0x25A4, "sans-serif", sans},
      {0x2713, "sans-serif", sans},
  };
  for (const Case& c : cases) {
    const std::string text = utf8({&c.mark, 1});
    SCOPED_TRACE(text + " in " + std::string(c.family));
    const auto expected = testing::expected_font(c.mark, c.listed);
    ASSERT_TRUE(expected) << "no embedded font has it";
    LayoutContext context;
    auto builder = context.ranged_builder(*fonts, text, 1.0f, Quantise::On);
    builder.push_default(style::Family{std::string(c.family)});
    const Layout layout = builder.build({});
    ASSERT_EQ(layout.runs().size(), 1u);
    const GlyphRun& run = layout.runs()[0];
    EXPECT_EQ(testing::embedded_font_of(run.font), expected);
    ASSERT_EQ(layout.glyphs(run).size(), 1u);
    const std::uint32_t glyph = layout.glyphs(run)[0].id;
    EXPECT_EQ(glyph, testing::cmap(*expected).glyph(c.mark));
    EXPECT_FALSE(outliner.outline(run.font, glyph, run.font_size).empty());
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
