/*
 * Lays out short paragraphs in the embedded fonts and checks the resulting lines, runs and glyphs:
 * where lines break, how runs are ordered, aligned and justified, and how styles change them.
 * Expected values come from sources apart from the layout under test: ICU's own line breaker, a
 * font's character map and advances, or a second layout of part of the text. Offsets into the text
 * are bytes of UTF-8, and ranges exclude their end, so a line's text_end is the next line's
 * text_start.
 */
#include <dravel_shape/layout.h>
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "test_fonts.h"

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

// GoogleTest makes a new fixture for each test, so tests share neither fonts nor context; the
// layouts within one test share both.
class ParagraphTest : public ::testing::Test {
 protected:
  void SetUp() override { fonts_ = testing::embedded_collection(); }

  // Without options there is no maximum width, so the result has the text's natural width, which
  // many tests use as their reference. The given defaults are pushed after the 16 pixel font size.
  Layout lay_out(std::string_view text, BreakOptions options = {},
                 std::vector<StyleProperty> defaults = {}) {
    auto builder = context_.ranged_builder(*fonts_, text, 1.0f, Quantise::On);
    builder.push_default(style::FontSize{16.0f});
    for (auto& property : defaults) builder.push_default(std::move(property));
    return builder.build(options);
  }

  std::unique_ptr<FontCollection> fonts_;
  LayoutContext context_;
};

// Line-break opportunities straight from ICU, over UTF-16, as byte offsets.
std::set<std::size_t> icu_opportunities(std::string_view text) {
  // UTF-8 never has fewer bytes than UTF-16 has units (four bytes make at most two units), so the
  // text's size is enough, with one more for the terminator. The text must be valid UTF-8, as the
  // conversion reports an error otherwise.
  std::vector<UChar> utf16(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  // The extra entry is for the end of the text, which ICU also returns as a break.
  std::vector<std::size_t> byte_of(static_cast<std::size_t>(length) + 1);
  std::size_t byte = 0;
  for (int32_t i = 0; i <= length; ++i) {
    byte_of[static_cast<std::size_t>(i)] = byte;
    if (i == length) break;
    const UChar unit = utf16[static_cast<std::size_t>(i)];
    // A surrogate pair is one character of four bytes. Both units get its starting byte, and the
    // increment skips the trail unit: "a" followed by an emoji gives 0, 1, 1 and, for the end, 5.
    if (U16_IS_LEAD(unit)) {
      byte_of[static_cast<std::size_t>(++i)] = byte;
      byte += 4;
    } else {
      // Below 0x80 a character takes one byte, below 0x800 two (é, the Arabic letters), and the
      // other units outside surrogate pairs three.
      byte += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }
  UBreakIterator* iterator = ubrk_open(UBRK_LINE, "en", utf16.data(), length, &status);
  std::set<std::size_t> result;
  // Starting after 0 leaves out the start of the text, which is no place to break. The end of the
  // text is a boundary to ICU, so the set holds text.size(), and the greedy test relies on it.
  for (int32_t b = ubrk_following(iterator, 0); b != UBRK_DONE; b = ubrk_next(iterator))
    result.insert(byte_of[static_cast<std::size_t>(b)]);
  ubrk_close(iterator);
  return result;
}

// None of these holds an explicit line break, so lines before the last end because of the width
// alone.
const std::string_view kParagraphs[] = {
    "The assembly of the ayllu meets on the first Sunday of every month, and every member "
    "signs the minutes before they enter the book.",
    "Convocatoria: la asamblea ordinaria se reúne el domingo; quórum de la mitad más uno.",
    "short words a b c d e f g h i j k l m n o p q r s t u v w x y z",
    "Supercalifragilisticexpialidocious is longer than the line",
    "مرحبا بالعالم هذا نص عربي طويل بما يكفي ليلتف على عدة أسطر",
};

TEST_F(ParagraphTest, BreaksGreedilyAtIcuOpportunities) {
  for (std::string_view text : kParagraphs) {
    const auto opportunities = icu_opportunities(text);
    for (float max_width : {60.0f, 120.0f, 250.0f}) {
      SCOPED_TRACE(std::string(text) + " @" + std::to_string(max_width));
      const Layout layout = lay_out(text, {.max_width = max_width});
      const auto lines = layout.lines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front().text_start, 0u);
      EXPECT_EQ(lines.back().text_end, text.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // Lines leave no gap between them: the space at which a line breaks belongs to the line
        // before.
        if (i > 0) {
          EXPECT_EQ(line.text_start, lines[i - 1].text_end);
          EXPECT_TRUE(opportunities.contains(line.text_start)) << "line " << i;
        }
        // Looks for an opportunity strictly between the line's start and end. A line without one
        // is a single piece that cannot be divided, such as the long word at 60 pixels, and may be
        // wider than the maximum.
        const bool has_inner_opportunity =
            opportunities.lower_bound(line.text_start + 1) != opportunities.end() &&
            *opportunities.lower_bound(line.text_start + 1) < line.text_end;
        if (has_inner_opportunity) {
          EXPECT_LE(line.width, max_width) << "line " << i;
        }
        // The last line has no next piece to test. For the others upper_bound finds an element,
        // since they end before the end of the text, which is in the set.
        if (i + 1 < lines.size()) {
          // Greedy: the line with the next piece added would have been too wide.
          const std::size_t next = *opportunities.upper_bound(line.text_end);
          // The longer stretch is laid out on its own with no maximum width, so this compares its
          // natural width with the limit.
          const Layout longer = lay_out(text.substr(line.text_start, next - line.text_start));
          EXPECT_GT(longer.width(), max_width) << "line " << i;
        }
      }
    }
  }
}

TEST_F(ParagraphTest, MinContentBreaksAtEveryOpportunity) {
  for (std::string_view text : kParagraphs) {
    SCOPED_TRACE(text);
    const auto opportunities = icu_opportunities(text);
    // At a maximum width of zero no two pieces fit on one line, so the line ends must be exactly
    // ICU's opportunities, the text's end included, and the widest line gives the minimum content
    // width.
    const Layout layout = lay_out(text, {.max_width = 0.0f});
    std::set<std::size_t> ends;
    for (const Line& line : layout.lines()) ends.insert(line.text_end);
    EXPECT_EQ(ends, opportunities);
    EXPECT_NEAR(layout.width(), layout.min_content_width(), 0.01f);
  }
}

TEST_F(ParagraphTest, ExplicitLineBreaks) {
  struct Case {
    std::string_view text;
    // The bytes of a break belong to the line it ends: "a\nb" is 0 to 2 and 2 to 3.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
  };
  // CR LF counts as one break, and U+2028 takes three bytes, so the "b" after it starts at 4. A
  // break at the end of the text opens one more line, which is empty: "a\n" gives 0 to 2 and 2 to
  // 2.
  const Case cases[] = {
      {"one line only, however long it gets without a maximum width", {{0, 59}}},
      {"a\nb", {{0, 2}, {2, 3}}},
      {"a\r\nb", {{0, 3}, {3, 4}}},
      {"a\n", {{0, 2}, {2, 2}}},
      {"\n\n", {{0, 1}, {1, 2}, {2, 2}}},
      {"a\u2028b", {{0, 4}, {4, 5}}},
      {"first\n\nthird", {{0, 6}, {6, 7}, {7, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Layout layout = lay_out(c.text);
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    for (const Line& line : layout.lines()) lines.emplace_back(line.text_start, line.text_end);
    EXPECT_EQ(lines, c.lines);
    // Lines are stacked without gaps: a line's top is the sum of the heights above it, and the sum
    // of them all is the layout's height.
    float top = 0.0f;
    for (const Line& line : layout.lines()) {
      EXPECT_EQ(line.top, top);
      EXPECT_GT(line.height, 0.0f);  // an empty line keeps the default style's height
      top += line.height;
      // Line breaks draw nothing: no run holds one, and no run is empty.
      for (const GlyphRun& run : layout.runs(line)) {
        EXPECT_GT(run.glyph_count, 0u);
        for (std::size_t i = run.text_start; i < run.text_end; ++i)
          EXPECT_TRUE(c.text[i] != '\n' && c.text[i] != '\r');
      }
    }
    EXPECT_EQ(layout.height(), top);
  }
}

TEST_F(ParagraphTest, SoftHyphenShowsAHyphenOnlyWhereTheLineBreaks) {
  // The hyphen U+2010, or the hyphen-minus where the font lacks it, read from Inter's own
  // character map and advances.
  const testing::Cmap inter(EmbeddedFont::InterRegular);
  const std::uint32_t hyphen = inter.covers(0x2010) ? inter.glyph(0x2010) : inter.glyph('-');
  ASSERT_NE(hyphen, 0u);
  // Advances are in font units; 16 is the size lay_out sets.
  const float hyphen_width =
      static_cast<float>(inter.advance(hyphen)) * 16.0f / static_cast<float>(inter.units_per_em());
  const std::string_view text = "la asam\u00ADblea";
  // The width up to the soft hyphen. The limits below lie half a pixel either side of this plus
  // the hyphen, so the hyphen's width alone decides where the line breaks.
  const float before = lay_out("la asam").width();
  struct Case {
    std::optional<float> max_width;
    std::vector<std::string_view> lines;
    std::optional<std::size_t> hyphen_line;  // the line that ends in the hyphen
    float hyphen_line_width;                 // without the hyphen
  };
  const Case cases[] = {
      {{}, {"la asam\u00ADblea"}, {}, 0.0f},
      {before + hyphen_width + 0.5f, {"la asam\u00AD", "blea"}, 0, before},
      // The hyphen must fit too: without room for it the line breaks at the space.
      {before + hyphen_width - 0.5f, {"la ", "asam\u00AD", "blea"}, 1, lay_out("asam").width()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_width ? *c.max_width : -1.0f);
    const Layout layout = lay_out(text, {.max_width = c.max_width});
    std::vector<std::string_view> lines;
    for (const Line& line : layout.lines())
      lines.push_back(text.substr(line.text_start, line.text_end - line.text_start));
    EXPECT_EQ(lines, c.lines);
    std::size_t hyphens = 0;
    // The text has no hyphen of its own, so a hyphen glyph can only come from the soft hyphen. An
    // unbroken soft hyphen must therefore count zero.
    for (const GlyphRun& run : layout.runs())
      for (const Glyph& glyph : layout.glyphs(run)) hyphens += glyph.id == hyphen;
    EXPECT_EQ(hyphens, c.hyphen_line ? 1u : 0u);
    // The comparison of lines above does not stop the test when it fails, so the index is checked
    // before use.
    if (c.hyphen_line && *c.hyphen_line < layout.lines().size()) {
      const Line& line = layout.lines()[*c.hyphen_line];
      // The shown hyphen counts towards the line's width and is the last glyph of its last run.
      EXPECT_NEAR(line.width, c.hyphen_line_width + hyphen_width, 0.01f);
      const GlyphRun& last_run = layout.runs(line).back();
      EXPECT_EQ(layout.glyphs(last_run).back().id, hyphen);
      EXPECT_NEAR(layout.glyphs(last_run).back().advance, hyphen_width, 0.01f);
    }
  }
  // The narrowest the text can be set is its widest piece with the hyphen it shows.
  const Layout word = lay_out("asam\u00ADblea");
  EXPECT_NEAR(word.min_content_width(),
              std::max(lay_out("asam").width() + hyphen_width, lay_out("blea").width()), 0.01f);
}

TEST_F(ParagraphTest, ReordersEachLineIntoVisualOrder) {
  struct Case {
    std::string_view text;
    std::optional<float> max_width;
    // The direction is that of the paragraph, here set by its first letter, and holds on its every
    // line: in the last case the Hebrew line is still left to right.
    bool rtl_paragraph;
    std::vector<std::vector<std::string_view>> visual;  // per line, run texts left to right
  };
  // In "עברית abc" the paragraph runs right to left, so the Latin run, second in reading order,
  // comes first from the left.
  const Case cases[] = {
      {"abc עברית def", {}, false, {{"abc ", "עברית", " ", "def"}}},
      {"עברית abc", {}, true, {{"abc", "עברית "}}},
      {"שלום עולם", {}, true, {{"שלום עולם"}}},
      // Each line is reordered on its own; the trailing space of a line hangs at its end.
      {"abcdefghijkl אבג דהו xyz",
       lay_out("אבג דהו").width() + 1.0f,
       false,
       {{"abcdefghijkl "}, {"אבג דהו", " "}, {"xyz"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Layout layout = lay_out(c.text, {.max_width = c.max_width});
    // The loop indexes lines by the expected list, so a different count has to stop the test here.
    ASSERT_EQ(layout.lines().size(), c.visual.size());
    for (std::size_t l = 0; l < c.visual.size(); ++l) {
      const Line& line = layout.lines()[l];
      EXPECT_EQ(line.rtl, c.rtl_paragraph);
      std::vector<std::string_view> texts;
      // A run's offset is its left edge whatever its direction. Starting far to the left lets the
      // first run pass; from then on a run may not begin before the one to its left has ended.
      float x = -1e9f;
      for (const GlyphRun& run : layout.runs(line)) {
        texts.push_back(c.text.substr(run.text_start, run.text_end - run.text_start));
        EXPECT_GE(run.offset, x);
        x = run.offset + run.advance;
      }
      EXPECT_EQ(texts, c.visual[l]) << "line " << l;
    }
  }
}

TEST_F(ParagraphTest, AlignsWithinTheContainer) {
  const float container = 300.0f;
  const Layout natural = lay_out("ab cd");
  const float width = natural.width();
  const Layout natural_rtl = lay_out("אב גד");
  const float width_rtl = natural_rtl.width();
  struct Case {
    std::string_view text;
    Alignment alignment;
    float expected_offset;
  };
  // Start and End follow the paragraph's direction, so Hebrew text set as Start sits at the right.
  // With a width of 40 in the container of 300, Centre gives an offset of 130 and End 260.
  const Case cases[] = {
      {"ab cd", Alignment::Start, 0.0f},
      {"ab cd", Alignment::Centre, (container - width) / 2},
      {"ab cd", Alignment::End, container - width},
      {"ab cd", Alignment::Justify, 0.0f},  // a last line is set as start
      {"אב גד", Alignment::Start, container - width_rtl},
      {"אב גד", Alignment::End, 0.0f},
      {"אב גד", Alignment::Justify, container - width_rtl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(static_cast<int>(c.alignment)));
    const Layout layout = lay_out(c.text, {.max_width = container, .alignment = c.alignment});
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_NEAR(layout.lines()[0].offset, c.expected_offset, 0.01f);
    const auto runs = layout.runs(layout.lines()[0]);
    float left = runs.front().offset, right = runs.back().offset + runs.back().advance;
    EXPECT_NEAR(right - left, layout.lines()[0].full_width, 0.01f);
  }
  // Without a maximum width the layout's own width is the container.
  const Layout two = lay_out("a\nlonger line", {.alignment = Alignment::End});
  // The shorter line is pushed until it ends at the layout's width, which the longer line sets, so
  // that one stays at 0.
  EXPECT_NEAR(two.lines()[0].offset + two.lines()[0].width, two.width(), 0.01f);
  EXPECT_NEAR(two.lines()[1].offset, 0.0f, 0.01f);
  // An overflowing line is not aligned.
  const Layout overflowing =
      lay_out("Supercalifragilistic", {.max_width = 20.0f, .alignment = Alignment::Centre});
  // Centring would give (20 - width) / 2, a negative offset that puts the start of the word left
  // of the container.
  EXPECT_EQ(overflowing.lines()[0].offset, 0.0f);
  EXPECT_GT(overflowing.width(), 20.0f);
}

TEST_F(ParagraphTest, JustifyStretchesInteriorSpaces) {
  const std::string_view text = "one two three four five six seven eight nine ten";
  const Layout layout = lay_out(text, {.max_width = 150.0f, .alignment = Alignment::Justify});
  const auto lines = layout.lines();
  ASSERT_GT(lines.size(), 2u);
  // The last line is left out, as justification does not stretch it.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto runs = layout.runs(lines[i]);
    // The text is one left-to-right script, so the last run is the rightmost. Clusters are byte
    // offsets into the text, which lets the loop below step back over trailing spaces; these hang
    // past the edge and must not count.
    const auto glyphs = layout.glyphs(runs.back());
    // The last visible glyph ends at the container's edge.
    std::size_t last = glyphs.size();
    while (last > 0 && text[glyphs[last - 1].cluster] == ' ') --last;
    ASSERT_GT(last, 0u);
    EXPECT_NEAR(glyphs[last - 1].x + glyphs[last - 1].advance, 150.0f, 0.05f) << "line " << i;
  }
  EXPECT_LT(lines.back().width, 150.0f);
}

TEST_F(ParagraphTest, JustifyLeavesLinesEndingInALineBreak) {
  // As in CSS, a line that ends in an explicit break is set as start, also when it is the
  // text's last line with content and an empty line follows it.
  for (std::string_view text : {"aaa bbb\nccc", "aaa bbb\n"}) {
    SCOPED_TRACE(text);
    const Layout natural = lay_out(text);
    // The container is wider than "aaa bbb", so there is spare room that a justified line would
    // have taken up.
    const Layout justified = lay_out(text, {.max_width = 200.0f, .alignment = Alignment::Justify});
    ASSERT_EQ(justified.lines().size(), 2u);
    const Line& first = justified.lines()[0];
    EXPECT_TRUE(first.hard_break);
    EXPECT_EQ(first.offset, 0.0f);
    EXPECT_EQ(first.width, natural.lines()[0].width);
    const auto glyphs = justified.glyphs(justified.runs(first).back());
    const auto natural_glyphs = natural.glyphs(natural.runs(natural.lines()[0]).back());
    ASSERT_EQ(glyphs.size(), natural_glyphs.size());
    // The last glyph stands where it does in the unjustified layout; widening the space before
    // "bbb" would have moved it.
    EXPECT_EQ(glyphs.back().x, natural_glyphs.back().x);
  }
}

TEST_F(ParagraphTest, OverflowWrapAnywhereBreaksInsideWords) {
  const std::string_view word = "abcdefghijklmnopqrstuvwxyz";
  // ICU offers no break inside the word, so by default it stays whole on one overflowing line.
  // With Anywhere its pieces fit the 40 pixels, and the minimum content width shrinks too, because
  // breaks inside the word then count towards it.
  const Layout normal = lay_out(word, {.max_width = 40.0f});
  EXPECT_EQ(normal.lines().size(), 1u);
  const Layout anywhere =
      lay_out(word, {.max_width = 40.0f}, {style::Wrap{OverflowWrap::Anywhere}});
  EXPECT_GT(anywhere.lines().size(), 3u);
  for (const Line& line : anywhere.lines()) EXPECT_LE(line.width, 40.0f);
  EXPECT_LT(anywhere.min_content_width(), normal.min_content_width());
}

// A command shown in pieces kept together (the program with its subcommand, each flag with
// its value) breaks only at the spaces between pieces, at every width, though ICU offers
// breaks inside them (after "--", between "ormelan" and "convocar"); its narrowest width is
// its widest piece's.
TEST_F(ParagraphTest, KeepTogetherBreaksOnlyBetweenItsStretches) {
  const std::string_view text = "ormelan convocar --quorum N --punto \"1:título\" --como <alias>";
  const std::vector<std::string_view> piezas = {"ormelan convocar", "--quorum N",
                                                "--punto \"1:título\"", "--como <alias>"};
  std::set<std::size_t> comienzos;
  // A stretch ends before the space that follows its piece: the first is 0 to 16 and the next
  // piece starts at 17. The break after the space thus lies outside both stretches.
  std::vector<std::pair<std::size_t, std::size_t>> tramos;
  for (std::string_view pieza : piezas) {
    const std::size_t at = text.find(pieza);
    ASSERT_NE(at, std::string_view::npos);
    comienzos.insert(at);
    tramos.emplace_back(at, at + pieza.size());
  }
  const std::set<std::size_t> icu = icu_opportunities(text);
  const std::size_t dentro = text.find("punto");
  // If ICU offered no break inside the pieces, the checks below would pass without the style doing
  // anything.
  ASSERT_TRUE(icu.contains(dentro)) << "ICU breaks after the flag's dashes";
  ASSERT_TRUE(icu.contains(text.find("convocar")));
  // Same settings as lay_out, with KeepTogether pushed over each stretch, so the two layouts
  // compared below differ in that style alone.
  const auto con_tramos = [&](std::optional<float> ancho) {
    auto builder = context_.ranged_builder(*fonts_, text, 1.0f, Quantise::On);
    builder.push_default(style::FontSize{16.0f});
    for (const auto& [desde, hasta] : tramos) builder.push(style::KeepTogether{true}, desde, hasta);
    return builder.build({.max_width = ancho});
  };
  float mas_ancha = 0.0f;
  for (std::string_view pieza : piezas) mas_ancha = std::max(mas_ancha, lay_out(pieza).width());
  EXPECT_NEAR(con_tramos(std::nullopt).min_content_width(), mas_ancha, 0.5f);
  // Without the stretches the pieces can be divided, so the text can be set narrower than its
  // widest piece.
  EXPECT_LT(lay_out(text).min_content_width(), mas_ancha - 1.0f);
  bool partida = false;
  for (float ancho = 20.0f; ancho < 600.0f; ancho += 7.0f) {
    SCOPED_TRACE(ancho);
    const Layout suelta = lay_out(text, {.max_width = ancho});
    // Remembers across all the widths whether the plain layout ever starts a line inside a piece.
    // It serves as the control for the kept-together layout at the same width.
    for (const Line& line : suelta.lines()) partida |= !comienzos.contains(line.text_start);
    const Layout junta = con_tramos(ancho);
    for (const Line& line : junta.lines()) EXPECT_TRUE(comienzos.contains(line.text_start));
  }
  EXPECT_TRUE(partida) << "without the stretches, some width breaks inside a piece";
}

TEST_F(ParagraphTest, LineHeightAndQuantisation) {
  const Layout layout = lay_out("Ag\nAg", {}, {style::LineHeight{1.5f}});
  ASSERT_EQ(layout.lines().size(), 2u);
  for (const Line& line : layout.lines()) {
    // With quantisation on, ascent and descent are whole pixels.
    EXPECT_EQ(line.ascent, std::round(line.ascent));
    EXPECT_EQ(line.descent, std::round(line.descent));
    EXPECT_NEAR(line.height, 24.0f, 1.0f);  // 1.5 × 16, each part rounded
    for (const GlyphRun& run : layout.runs(line)) EXPECT_EQ(run.baseline, line.baseline);
  }
  EXPECT_EQ(layout.lines()[1].top, layout.lines()[0].height);
}

TEST_F(ParagraphTest, LetterAndWordSpacingWiden) {
  const std::string_view text = "ab cd";
  const float base = lay_out(text).width();
  // Letter spacing is added to all five characters, the space and the last letter included: 5 × 2
  // = 10 pixels. Word spacing applies once, to the single space.
  EXPECT_NEAR(lay_out(text, {}, {style::LetterSpacing{2.0f}}).width(), base + 5 * 2.0f, 0.01f);
  EXPECT_NEAR(lay_out(text, {}, {style::WordSpacing{7.0f}}).width(), base + 7.0f, 0.01f);
}

TEST_F(ParagraphTest, RangedStylesSplitRunsAndKeepTheirProperties) {
  const std::string_view text = "plain bold under";
  auto builder = context_.ranged_builder(*fonts_, text, 1.0f, Quantise::On);
  builder.push_default(style::Family{"Liberation Mono"});
  // Ranges are in bytes: "bold" is 6 to 10 and "under" 11 to 16. The space at 10 lies in neither,
  // so it keeps the default style and becomes a run of its own.
  builder.push(style::FontWeight{700}, 6, 10);
  builder.push(style::Underline{true}, 11, 16);
  builder.push(style::BrushColour{Brush{{1, 0, 0, 1}}}, 11, 99);  // cut at the text's end
  builder.push(style::FontSize{40}, 5, 5);                        // empty: ignored
  const Layout layout = builder.build({});
  std::vector<std::string_view> runs;
  for (const GlyphRun& run : layout.runs())
    runs.push_back(text.substr(run.text_start, run.text_end - run.text_start));
  EXPECT_EQ(runs, (std::vector<std::string_view>{"plain ", "bold", " ", "under"}));
  const auto all = layout.runs();
  EXPECT_NE(all[0].font, all[1].font);  // the bold face
  EXPECT_EQ(layout.style(all[1]).weight, 700.0f);
  EXPECT_TRUE(layout.style(all[3]).underline);
  EXPECT_EQ(layout.style(all[3]).brush, (Brush{{1, 0, 0, 1}}));
  EXPECT_FALSE(layout.style(all[2]).underline);
  // No run takes the size of 40, since its range from 5 to 5 covers no text.
  for (const GlyphRun& run : all) EXPECT_EQ(run.font_size, 16.0f);
}

TEST_F(ParagraphTest, EmptyTextHasNoLinesAndNoSize) {
  const Layout layout = lay_out("", {.max_width = 100.0f});
  // Empty text has no line at all, unlike the empty line after a final break, so front() and
  // back() must not be called on its lines.
  EXPECT_TRUE(layout.lines().empty());
  EXPECT_EQ(layout.width(), 0.0f);
  EXPECT_EQ(layout.height(), 0.0f);
}

TEST_F(ParagraphTest, InvalidUtf8IsLaidOutWithoutLoss) {
  // FF and FE never occur in UTF-8, E2 82 is a three-byte character cut short, and F0 is a lead
  // byte with nothing after it. Line offsets must still count the original bytes, so the last line
  // ends at text.size().
  const std::string_view text = "ok \xFF\xFE mid \xE2\x82 end\xF0";
  const Layout layout = lay_out(text, {.max_width = 30.0f});
  ASSERT_FALSE(layout.lines().empty());
  EXPECT_EQ(layout.lines().back().text_end, text.size());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
