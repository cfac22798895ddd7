/*
 * Checks text layout from end to end: which font each run takes, when two calls share one cached
 * layout, how spans and colour runs divide a text, and how a line limit cuts it. Most tests use a
 * fixture whose typesetter skips the system fonts, so their results rest on the embedded ones.
 * Runs are traced to a font by the address of its bytes, and sharing is judged by the address of a
 * layout's storage. Two tests build their own typesetters instead, one with installed fonts and
 * one on each of several threads.
 */
#include <dravel_shape/embedded_fonts.h>
#include <dravel_shape/outline.h>
#include <dravel_text/emoji.h>
#include <dravel_text/typesetter.h>
#include <gtest/gtest.h>
#include <test_fonts.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <string>
#include <thread>

namespace dravel_text {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_shape::EmbeddedFont;
using dravel_shape::SystemFonts;

constexpr std::array<float, 4> kBlack{0, 0, 0, 1};

class TypesetterTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts with a typesetter, and a
  // cache, of its own.
  Typesetter typesetter_{SystemFonts::Skip};

  // All other arguments are fixed, so two calls can differ only in the text, width, family or
  // letter spacing that a test varies.
  Layout plain(std::string_view text, std::optional<float> max_width = {},
               std::optional<std::string_view> family = {}, float letter_spacing = 0.0f) {
    return typesetter_.layout(text, 16.0f, max_width, 0, 1.2f, false, family, 400.0f, false, false,
                              letter_spacing, 0.0f);
  }
  Layout clamped(std::string_view text, float max_width, std::optional<std::uint32_t> max_lines,
                 bool ellipsis) {
    return typesetter_.layout_clamped(text, 16.0f, max_width, 0, 1.2f, false, {}, 400.0f, max_lines,
                                      ellipsis, false, false, 0.0f, 0.0f, false, "", "", 100.0f);
  }
  // Compares addresses, not contents: two equal layouts that were computed separately are not the
  // same. Both layouts must still be alive, or freed storage could be reused and give a false
  // match.
  static bool same(const Layout& a, const Layout& b) {
    return a.lines().data() == b.lines().data() && a.runs().data() == b.runs().data();
  }
  // Names the font by the address of its embedded bytes. A run without font data yields a null
  // pointer and, like a font not listed here, ends as "?".
  static std::string_view font_name(const dravel_shape::GlyphRun& run) {
    const auto* bytes = run.font.data ? run.font.data->bytes().data() : nullptr;
    if (bytes == dravel_shape::embedded_font(EmbeddedFont::InterRegular).data()) return "Inter";
    if (bytes == dravel_shape::embedded_font(EmbeddedFont::DejaVuSans).data()) return "DejaVu Sans";
    if (bytes == dravel_shape::embedded_font(EmbeddedFont::LiberationMonoRegular).data())
      return "Liberation Mono";
    if (bytes == dravel_shape::embedded_font(EmbeddedFont::LiberationMonoBold).data())
      return "Liberation Mono Bold";
    if (bytes == dravel_shape::embedded_font(EmbeddedFont::Symbola).data()) return "Symbola";
    return "?";
  }
};

TEST_F(TypesetterTest, EmbeddedFontsAndQueries) {
  EXPECT_EQ(typesetter_.familias_disponibles(),
            (std::vector<std::string>{"DejaVu Sans", "Inter", "Liberation Mono", "Symbola"}));
  EXPECT_TRUE(typesetter_.hay_familia("inter"));
  EXPECT_TRUE(typesetter_.hay_familia("LIBERATION MONO"));
  // Case is ignored, but the whole name has to match; a leading part of it is not enough.
  EXPECT_FALSE(typesetter_.hay_familia("Liberation"));
  EXPECT_TRUE(typesetter_.hay_fuente_de_emoji());  // Symbola, when nothing is installed
  EXPECT_EQ(typesetter_.monospace_stack(), "Liberation Mono");

  // Text without a family is set in Inter; a common symbol Inter lacks comes from DejaVu
  // Sans, the common script's fallback (coverage read from the fonts' character maps).
  const auto& inter = dravel_shape::testing::cmap(EmbeddedFont::InterRegular);
  // Searching the character maps avoids a hard-coded symbol that a change of fonts could
  // invalidate. Characters with emoji presentation are excluded because they would be set in the
  // emoji family, and the run would then not show the script's fallback.
  const auto symbol = dravel_shape::testing::first_character(
      dravel_shape::testing::cmap(EmbeddedFont::DejaVuSans), [&](char32_t c) {
        UErrorCode status = U_ZERO_ERROR;
        return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_COMMON &&
               u_charType(static_cast<UChar32>(c)) == U_OTHER_SYMBOL && !inter.covers(c) &&
               !dravel_text::presentacion_emoji(c);
      });
  ASSERT_TRUE(symbol);
  const Layout text = plain("Ayllu " + dravel_shape::testing::utf8({&*symbol, 1}));
  // The space belongs to the first run, so only the symbol changes font.
  ASSERT_EQ(text.runs().size(), 2u);
  EXPECT_EQ(font_name(text.runs()[0]), "Inter");
  EXPECT_EQ(font_name(text.runs()[1]), "DejaVu Sans");
  // The bold face is a separate embedded font, so weight 700 must change the bytes behind the run
  // and not just a style flag.
  const Layout bold = typesetter_.layout("x", 16.0f, {}, 0, 1.2f, false, "Liberation Mono", 700.0f,
                                         false, false, 0.0f, 0.0f);
  EXPECT_EQ(font_name(bold.runs()[0]), "Liberation Mono Bold");
}

TEST(TypesetterDiscovery, InstalledFontsJoinTheEmbeddedOnes) {
  // Whatever the machine has installed, the embedded families are there and the lists
  // keep their order and uniqueness.
  Typesetter typesetter;
  const auto families = typesetter.familias_disponibles();
  // The order is checked first because the binary searches below are meaningful only on a sorted
  // list.
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  for (std::string_view name : {"Inter", "DejaVu Sans", "Liberation Mono", "Symbola"}) {
    EXPECT_TRUE(std::binary_search(families.begin(), families.end(), std::string(name)));
    EXPECT_TRUE(typesetter.hay_familia(name));
  }
  // Only the beginning is fixed, since an installed font may add a second family to the stack.
  EXPECT_TRUE(typesetter.monospace_stack().starts_with("Liberation Mono"));
  EXPECT_TRUE(typesetter.hay_fuente_de_emoji());
  const Layout layout =
      typesetter.layout("Ayllu", 16.0f, {}, 0, 1.2f, false, {}, 400.0f, false, false, 0.0f, 0.0f);
  ASSERT_EQ(layout.runs().size(), 1u);
  // An installed copy of Inter would have the same name but other bytes; comparing addresses shows
  // that the embedded one was chosen.
  EXPECT_EQ(layout.runs()[0].font.data->bytes().data(),
            dravel_shape::embedded_font(EmbeddedFont::InterRegular).data());
}

TEST(TypesetterThreads, EachThreadMeasuresWithItsOwnTypesetter) {
  // Typesetters on different threads share nothing mutable, so they agree and do not race.
  const std::string_view text = "La asamblea del ayllu \u2713 \u05E9\u05DC\u05D5\u05DD";
  // Sized before the threads start and not resized afterwards. Each thread writes only its own
  // element, so no lock is needed.
  std::vector<float> widths(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < widths.size(); ++t)
    threads.emplace_back([&, t] {
      Typesetter typesetter(SystemFonts::Skip);
      // The suffix runs through 0 to 4, so five texts are laid out ten times each. The last pass,
      // i = 49, ends in 4 on every thread, which makes the stored widths comparable.
      for (int i = 0; i < 50; ++i)
        widths[t] = typesetter
                        .layout(std::string(text) + std::to_string(i % 5), 14.0f, 120.0f, 0, 1.2f,
                                false, {}, 400.0f, false, false, 0.0f, 0.0f)
                        .width();
    });
  // The widths may be read only after every thread has been joined; the join makes their writes
  // visible here.
  for (auto& thread : threads) thread.join();
  for (float width : widths) EXPECT_EQ(width, widths[0]);
}

TEST_F(TypesetterTest, PlainLayoutsComeFromTheCache) {
  const Layout first = plain("assembly minutes");
  const Layout again = plain("assembly minutes");
  EXPECT_TRUE(same(first, again));
  // The text is the same but the width limit is not, and the limit is part of what identifies a
  // cached layout.
  EXPECT_FALSE(same(first, plain("assembly minutes", 50.0f)));
  // -0.0 is not applied as a spacing but is a key of its own.
  const Layout zero = plain("spacing", {}, {}, 0.0f);
  const Layout negative_zero = plain("spacing", {}, {}, -0.0f);
  EXPECT_FALSE(same(zero, negative_zero));
  EXPECT_EQ(zero.width(), negative_zero.width());
  // The empty text is a layout of zero width, cached like any other.
  const Layout empty = plain("");
  EXPECT_EQ(empty.width(), 0.0f);
  EXPECT_TRUE(same(empty, plain("")));
  // Replacing the fonts empties the cache.
  typesetter_.font_context_mut();
  // Nothing is changed through the returned context: asking for mutable access is enough to drop
  // the cached layouts. The first layout is still alive, so the new one cannot have taken over its
  // address.
  EXPECT_FALSE(same(first, plain("assembly minutes")));
}

TEST_F(TypesetterTest, ColouredLayoutsAreNeverCached) {
  // Bytes 0 to 3 cover "red", so the text splits into "red" and " rest", the latter in the base
  // colour.
  const TextSpan spans[] = {{.colour = std::array<float, 4>{1, 0, 0, 1}, .start = 0, .end = 3}};
  const Layout a = typesetter_.layout_spans("red rest", 16.0f, kBlack, 400.0f, 1.2f, false, {},
                                            false, false, spans, {}, 0);
  const Layout b = typesetter_.layout_spans("red rest", 16.0f, kBlack, 400.0f, 1.2f, false, {},
                                            false, false, spans, {}, 0);
  EXPECT_FALSE(same(a, b));
  ASSERT_EQ(a.runs().size(), 2u);
  EXPECT_EQ(a.style(a.runs()[0]).brush.rgba, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(a.style(a.runs()[1]).brush.rgba, kBlack);
}

TEST_F(TypesetterTest, SpansApplyInOrderAndBadRangesAreIgnored) {
  const std::string_view text = "abcdef";
  // The first span makes "abcd" bold and underlined; the second then removes the underline and the
  // italic from "cd" only. The 40.0 spans must have no effect, and the last span sets "ef".
  const TextSpan spans[] = {
      {.weight = 700.0f, .underline = true, .start = 0, .end = 4},
      {.italic = false, .underline = false, .start = 2, .end = 4},  // later span wins
      {.size = 40.0f, .start = 4, .end = 7},                        // one past the text
      {.size = 40.0f, .start = 3, .end = 3},                        // empty
      {.family = "Liberation Mono", .strikethrough = true, .start = 4, .end = 6},
  };
  const Layout layout = typesetter_.layout_spans(text, 16.0f, kBlack, 400.0f, 1.2f, true, {}, false,
                                                 false, spans, {}, 0);
  std::vector<std::string_view> runs;
  for (const auto& run : layout.runs()) {
    runs.push_back(text.substr(run.text_start, run.text_end - run.text_start));
    // A span that ends at 7 in a text of 6 bytes is dropped whole, not clipped; clipping would set
    // "ef" at 40.
    EXPECT_EQ(run.font_size, 16.0f);
  }
  ASSERT_EQ(runs, (std::vector<std::string_view>{"ab", "cd", "ef"}));
  const auto& ab = layout.style(layout.runs()[0]);
  const auto& cd = layout.style(layout.runs()[1]);
  const auto& ef = layout.style(layout.runs()[2]);
  EXPECT_TRUE(ab.underline);
  // Neither span over "ab" sets italic, so it comes from the base style.
  EXPECT_EQ(ab.font_style, dravel_shape::FontStyle::Italic);
  EXPECT_FALSE(cd.underline);
  EXPECT_EQ(cd.font_style, dravel_shape::FontStyle::Normal);
  // The second span leaves the weight unset, so the 700 of the first one still holds under it.
  EXPECT_EQ(cd.weight, 700.0f);
  EXPECT_TRUE(ef.strikethrough);
  EXPECT_EQ(font_name(layout.runs()[2]), "Liberation Mono");
}

TEST_F(TypesetterTest, ColourRunsAreNeverWrapped) {
  const std::string_view text = "a long line of text that would wrap";
  // Only the first entry is usable. The second ends at 4, before its start at 5, and the third
  // ends at 99 in a text of 35 bytes. With both dropped, one green run and one black run remain.
  const ColourRun runs[] = {{0, 1, {0, 1, 0, 1}}, {5, 4, {1, 0, 0, 1}}, {30, 99, {1, 0, 0, 1}}};
  const Layout layout =
      typesetter_.layout_runs(text, 16.0f, kBlack, runs, 0, 1.2f, 400.0f, false, false, {});
  EXPECT_EQ(layout.lines().size(), 1u);
  ASSERT_EQ(layout.runs().size(), 2u);
  EXPECT_EQ(layout.style(layout.runs()[0]).brush.rgba, (std::array<float, 4>{0, 1, 0, 1}));
  EXPECT_EQ(layout.style(layout.runs()[1]).brush.rgba, kBlack);
}

TEST_F(TypesetterTest, ClampedLayouts) {
  const std::string_view text = "one two three four five six seven eight nine ten eleven";
  const Layout whole = clamped(text, 80.0f, {}, false);
  const std::size_t count = whole.lines().size();
  // With more than three lines, a limit of 2 is certain to cut something; otherwise the checks
  // below would prove nothing.
  ASSERT_GT(count, 3u);
  // A limit of 0 means no limit, and a limit equal to the line count cuts nothing. Both give the
  // uncut layout from the cache, and no ellipsis is added although one was asked for.
  EXPECT_TRUE(same(clamped(text, 80.0f, 0u, true), whole));
  EXPECT_TRUE(same(clamped(text, 80.0f, static_cast<std::uint32_t>(count), true), whole));

  const Layout two = clamped(text, 80.0f, 2u, false);
  EXPECT_EQ(two.lines().size(), 2u);
  // The prefix is the first two lines without their trailing space.
  const std::size_t cut = whole.lines()[1].text_end;
  // The last character that is not a space sits at some index n, so the trimmed prefix has n + 1
  // bytes.
  EXPECT_EQ(two.text_length(), std::string_view(text.substr(0, cut)).find_last_not_of(' ') + 1);

  const Layout with_ellipsis = clamped(text, 80.0f, 2u, true);
  EXPECT_LE(with_ellipsis.lines().size(), 2u);
  // The ellipsis takes 3 bytes in UTF-8. This is an upper bound, because words may have to go to
  // make room for it on the second line.
  EXPECT_LE(with_ellipsis.text_length(), cut + 3);

  // Lines of white space only leave nothing but the ellipsis.
  const Layout only_ellipsis = clamped("   \n  \nabc", 200.0f, 1u, true);
  EXPECT_TRUE(same(only_ellipsis, plain("\u2026", 200.0f)));
  const Layout nothing = clamped("   \n  \nabc", 200.0f, 1u, false);
  EXPECT_TRUE(same(nothing, plain("", 200.0f)));
}

TEST_F(TypesetterTest, MonospaceStack) {
  struct Case {
    std::vector<std::string> families;
    std::string expected;
  };
  // A family ending in "Nerd Font Mono" wins over the others, even when it is not listed first. In
  // the fourth case Fira Code is chosen although Iosevka precedes it, so the order of the list
  // does not decide.
  const Case cases[] = {
      {{"Inter", "DejaVu Sans"}, "Liberation Mono"},
      {{"Fira Code Nerd Font", "Hack Nerd Font Mono", "Hack Nerd Font Propo"},
       "Liberation Mono, Hack Nerd Font Mono"},
      {{"Hack Nerd Font Propo"}, "Liberation Mono, Hack Nerd Font Propo"},
      {{"Iosevka Nerd Font", "Fira Code Nerd Font"}, "Liberation Mono, Fira Code Nerd Font"},
      {{"hack nerd font mono"}, "Liberation Mono"},  // the match is case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(stack_monospace(c.families), c.expected);

  const std::string_view stack = "Liberation Mono, Hack Nerd Font Mono";
  EXPECT_EQ(replace_monospace("Liberation Mono", stack), stack);
  // Only the exact name standing alone is replaced; another case, a longer name or a list that
  // begins with it comes back unchanged.
  for (std::string_view unchanged :
       {"liberation mono", "Liberation Monospace", "Liberation Mono, serif", "Inter"})
    EXPECT_EQ(replace_monospace(unchanged, stack), unchanged);
}

TEST_F(TypesetterTest, EmojiRangesTakeTheEmojiFamily) {
  // Without installed fonts the emoji family is Symbola alone; the plain text around the
  // watch keeps its own runs.
  const Layout layout = plain("a\u231Ab");
  ASSERT_EQ(layout.runs().size(), 3u);
  EXPECT_EQ(font_name(layout.runs()[0]), "Inter");
  EXPECT_EQ(font_name(layout.runs()[1]), "Symbola");
  EXPECT_EQ(font_name(layout.runs()[2]), "Inter");
}

TEST_F(TypesetterTest, RailGlyphsRenderFromAnEmbeddedFont) {
  // The dock rail's marks as the rail sets them, in the default family: each must come
  // from a carried font with a real glyph, the raised hand (an emoji) included.
  dravel_shape::GlyphOutliner outliner;
  for (std::string_view mark : {"\u26AD", "\u270E", "\u270B", "\u2696", "\u25A4", "\u2713"}) {
    SCOPED_TRACE(mark);
    const Layout layout = plain(mark);
    // The counts of runs and glyphs are asserted before they are indexed, so a failing mark ends
    // the test instead of reading out of range.
    ASSERT_EQ(layout.runs().size(), 1u);
    const dravel_shape::GlyphRun& run = layout.runs()[0];
    EXPECT_NE(font_name(run), "?");
    ASSERT_EQ(layout.glyphs(run).size(), 1u);
    const std::uint32_t glyph = layout.glyphs(run)[0].id;
    // Glyph 0 is the font's missing-glyph entry. It can have an outline of its own, so the outline
    // check alone would not reveal a character the font lacks.
    EXPECT_NE(glyph, 0u);
    EXPECT_FALSE(outliner.outline(run.font, glyph, run.font_size).empty());
  }
  EXPECT_EQ(font_name(plain("\u270B").runs()[0]), "Symbola");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_text
