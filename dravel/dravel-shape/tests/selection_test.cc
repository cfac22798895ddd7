// The boxes of a selected byte range, against advances read from HarfBuzz's own hb-shape
// (in font units, each item shaped alone as the layout shapes it) scaled by the units per em
// that FreeType reads from the same fonts.
#include <dravel_shape/selection.h>
#include <gtest/gtest.h>

#include "test_fonts.h"

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

using testing::cmap;

constexpr float kSize = 16.0f;

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { fonts_ = testing::embedded_collection(); }

  Layout lay_out(std::string_view text) {
    auto builder = context_.ranged_builder(*fonts_, text, 1.0f, Quantise::On);
    builder.push_default(style::FontSize{kSize});
    return builder.build({});
  }

  std::unique_ptr<FontCollection> fonts_;
  LayoutContext context_;
};

// Font units of Inter and DejaVu Sans to pixels at the test's size.
float inter(long units) {
  return static_cast<float>(units) * kSize /
         static_cast<float>(cmap(EmbeddedFont::InterRegular).units_per_em());
}
float dejavu(long units) {
  return static_cast<float>(units) * kSize /
         static_cast<float>(cmap(EmbeddedFont::DejaVuSans).units_per_em());
}

// A box's horizontal extent on the line `line` of the layout.
struct Caja {
  float x0, x1;
  std::size_t line;
};

void expect_boxes(const Layout& layout, const std::vector<SelectionBox>& got,
                  const std::vector<Caja>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const Line& line = layout.lines()[want[i].line];
    EXPECT_NEAR(got[i].x0, want[i].x0, 0.01f);
    EXPECT_NEAR(got[i].x1, want[i].x1, 0.01f);
    EXPECT_EQ(got[i].y0, line.top);
    EXPECT_EQ(got[i].y1, line.top + line.height);
  }
}

TEST_F(SelectionTest, CoversTheSelectedClustersOfEachLine) {
  // hb-shape of Inter: c 1572, u 1636, a 1588, d 1748, r 1000, o 1680; a 1588, ñ 1648, b 1748;
  // "e" with U+0301 composes to one glyph of 1600, x 1520; u 1636, n 1648, o 1680; d 1748.
  struct Case {
    const char* nombre;
    std::string text;
    std::size_t anchor, focus;
    std::vector<Caja> boxes;
  };
  const std::vector<Case> cases{
      {"inside a word", "cuadro", 1, 4, {{inter(1572), inter(1572 + 1636 + 1588 + 1748), 0}}},
      {"anchor after focus", "cuadro", 4, 1, {{inter(1572), inter(1572 + 1636 + 1588 + 1748), 0}}},
      {"the whole text",
       "cuadro",
       0,
       6,
       {{0.0f, inter(1572 + 1636 + 1588 + 1748 + 1000 + 1680), 0}}},
      {"a two-byte character", "a\u00f1b", 1, 3, {{inter(1588), inter(1588 + 1648), 0}}},
      {"a base letter takes its mark", "e\u0301x", 0, 1, {{0.0f, inter(1600), 0}}},
      {"a mark takes its base letter", "e\u0301x", 1, 3, {{0.0f, inter(1600), 0}}},
      {"across a line break",
       "uno\ndos",
       2,
       5,
       {{inter(1636 + 1648), inter(1636 + 1648 + 1680), 0}, {0.0f, inter(1748), 1}}},
      {"collapsed", "cuadro", 3, 3, {}},
      {"cut inside a two-byte character", "a\u00f1b", 2, 4, {}},
      {"ending inside a two-byte character", "a\u00f1b", 0, 2, {}},
      {"past the text", "cuadro", 2, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nombre);
    const Layout layout = lay_out(c.text);
    expect_boxes(layout, selection_geometry(layout, c.text, c.anchor, c.focus), c.boxes);
  }
}

TEST_F(SelectionTest, MixedDirectionsGiveOneBoxPerStretchOnScreen) {
  // "ab ", then Hebrew in DejaVu Sans (ש 1451, ל 1164, ו 558, ם 1359; shown right to left),
  // then " cd": Inter a 1588, b 1748, space 792, c 1572, d 1748. The space after the word is
  // common to all scripts and stays in the word's font, DejaVu Sans (651).
  const std::string text = "ab \u05e9\u05dc\u05d5\u05dd cd";
  const Layout layout = lay_out(text);
  ASSERT_EQ(layout.lines().size(), 1u);
  const float hebreo = inter(1588 + 1748 + 792);
  const float fin_hebreo = hebreo + dejavu(1451 + 1164 + 558 + 1359);
  struct Case {
    const char* nombre;
    std::size_t anchor, focus;
    std::vector<Caja> boxes;
  };
  const std::vector<Case> cases{
      // The whole Hebrew word: bytes 3 to 11.
      {"the right-to-left word", 3, 11, {{hebreo, fin_hebreo, 0}}},
      // Its first two letters in reading order are its two rightmost on screen.
      {"the start of the word", 3, 7, {{fin_hebreo - dejavu(1451 + 1164), fin_hebreo, 0}}},
      {"the end of the word", 7, 11, {{hebreo, hebreo + dejavu(1359 + 558), 0}}},
      // From "b" into the word's first letter: two stretches apart on screen.
      {"across the change of direction",
       1,
       5,
       {{inter(1588), hebreo, 0}, {fin_hebreo - dejavu(1451), fin_hebreo, 0}}},
      // From the word's last letter to "c": the last letter is the word's leftmost.
      {"out of the word",
       9,
       13,
       {{hebreo, hebreo + dejavu(1359), 0},
        {fin_hebreo, fin_hebreo + dejavu(651) + inter(1572), 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nombre);
    expect_boxes(layout, selection_geometry(layout, text, c.anchor, c.focus), c.boxes);
  }
}

TEST_F(SelectionTest, WrappedLinesEachGetTheirBox) {
  const std::string text = "uno dos";
  auto builder = context_.ranged_builder(*fonts_, text, 1.0f, Quantise::On);
  builder.push_default(style::FontSize{kSize});
  // Narrower than "uno dos", wider than "uno ": the break comes after the space.
  const Layout layout = builder.build({.max_width = inter(1636 + 1648 + 1680 + 792 + 800)});
  ASSERT_EQ(layout.lines().size(), 2u);
  // "o d": the hanging space stays with the first line.
  expect_boxes(layout, selection_geometry(layout, text, 2, 5),
               {{inter(1636 + 1648), inter(1636 + 1648 + 1680 + 792), 0}, {0.0f, inter(1748), 1}});
  EXPECT_EQ(layout.lines()[1].top, layout.lines()[0].height);
}

TEST_F(SelectionTest, TheCursorIsTheBoundaryNearestToThePoint) {
  struct Case {
    const char* nombre;
    std::string text;
    float x, y;
    std::size_t cursor;
  };
  const std::string hebreo = "ab \u05e9\u05dc\u05d5\u05dd cd";
  const float inicio = inter(1588 + 1748 + 792), fin = inicio + dejavu(1451 + 1164 + 558 + 1359);
  const std::vector<Case> cases{
      {"before the text", "cuadro", -5.0f, 5.0f, 0},
      {"just left of the end of c", "cuadro", inter(1572) - 1.0f, 5.0f, 1},
      {"just right of it", "cuadro", inter(1572) + 1.0f, 5.0f, 1},
      {"past the end", "cuadro", 1000.0f, 5.0f, 6},
      {"above the text: the first line", "cuadro", inter(1572) + 1.0f, -50.0f, 1},
      {"below it: the last line", "uno\ndos", 1000.0f, 500.0f, 7},
      {"not past a line break", "uno\ndos", 1000.0f, 1.0f, 3},
      {"the second line", "uno\ndos", 0.0f, 25.0f, 4},
      {"a composed letter is one cluster", "e\u0301x", inter(1600) - 1.0f, 5.0f, 3},
      // Right to left: ש (bytes 3 to 5) is the rightmost letter, so its left edge is its end.
      {"between the first two Hebrew letters", hebreo, fin - dejavu(1451) - 1.0f, 5.0f, 5},
      {"between the last two", hebreo, inicio + dejavu(1359) + 0.5f, 5.0f, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(cursor_from_point(lay_out(c.text), c.text, c.x, c.y), c.cursor);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
