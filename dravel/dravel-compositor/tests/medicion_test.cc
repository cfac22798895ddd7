/*
 * Checks how text and intrinsic sizes are measured when layout asks how much room a node needs.
 * Text results are compared with a direct typesetter layout, made with the width bound the
 * measuring is expected to choose, rather than with fixed numbers. Intrinsic sizes are plain
 * arithmetic and need no typesetter. The last test reaches both kinds through a mounted tree,
 * where the layout engine calls the measuring object for its leaves.
 */
#include "dravel_compositor/render/medicion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "dravel_compositor/render/montaje.h"

namespace dravel_compositor::render::medicion {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_shape::SystemFonts;

class MeasureText : public ::testing::Test {
 protected:
  // Only content and size are set. The remaining fields keep their defaults, which the test of
  // spans and line limits spells out by hand as weight 400, line height 1.2 and centred.
  static TextMeasure record(const char* content) {
    TextMeasure text;
    text.content = content;
    text.size = 16.0f;
    return text;
  }
  // The typesetter's clamped layout of `text` at `max_width`, as (width, height): the widest
  // line when bounded, the full lines when not.
  std::pair<float, float> clamped(const TextMeasure& text, std::optional<float> max_width) {
    // No line limit or ellipsis is passed, and `no_wrap` is not read: a caller expresses it by
    // giving no `max_width`.
    const auto layout = typesetter_.layout_clamped(
        text.content, text.size, max_width, text.align, text.line_height, text.italic, std::nullopt,
        text.weight, std::nullopt, false, false, false, 0.0f, 0.0f, false, "", "", 100.0f);
    return {max_width ? layout.width() : layout.full_width(), layout.height()};
  }

  dravel_text::Typesetter typesetter_{SystemFonts::Skip};
};

TEST_F(MeasureText, OffersTheWidthTheLayoutGives) {
  const TextMeasure text = record("una frase con varias palabras ");
  const auto [single_width, single_height] = clamped(text, std::nullopt);
  // The line must be wider than the 81 bound used below, or the known-width row could not tell a
  // bounded layout from an unbounded one.
  ASSERT_GT(single_width, 100.0f);
  TextMeasure no_wrap = text;
  no_wrap.no_wrap = true;

  // A known width wins over the offer and gains one: 80 known with 500 offered is laid out at 81.
  // Without a known width the offer is used as it is, so 120 stays 120. `no_wrap` drops the bound
  // in both situations.
  const struct {
    const char* label;
    const TextMeasure& text;
    std::optional<float> known;
    AvailableSpace available;
    std::optional<float> max_width;  // what layout_clamped must be given for the same answer
  } cases[] = {
      {"known width, plus one", text, 80.0f, AvailableSpace::definite(500), 81.0f},
      {"definite", text, std::nullopt, AvailableSpace::definite(120), 120.0f},
      {"min-content breaks everywhere", text, std::nullopt, AvailableSpace::min_content(), 0.0f},
      {"max-content", text, std::nullopt, AvailableSpace::max_content(), std::nullopt},
      {"no_wrap ignores a known width", no_wrap, 40.0f, AvailableSpace::definite(40), std::nullopt},
      {"no_wrap ignores min-content", no_wrap, std::nullopt, AvailableSpace::min_content(),
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(measure_text_node(typesetter_, c.text, c.known, c.available),
              clamped(c.text, c.max_width))
        << c.label;
  }
  // Unbounded, the width includes the trailing space; bounded, the widest line does not.
  EXPECT_GT(single_width, clamped(text, 10000.0f).first);
  EXPECT_EQ(measure_text_node(typesetter_, no_wrap, 40.0f, AvailableSpace::definite(40)),
            std::pair(single_width, single_height));
  // The text has five words, so breaking at every chance gives well over three lines.
  EXPECT_GT(
      measure_text_node(typesetter_, text, std::nullopt, AvailableSpace::min_content()).second,
      3 * single_height);
}

// The known width can be slightly less than the text's own, for instance after rounding. With half
// a pixel missing, the extra one makes the bound `width + 0.5`, which still fits.
TEST_F(MeasureText, KnownWidthSlackKeepsAFittingTextOnOneLine) {
  const TextMeasure text = record("hola mundo");
  const auto [width, height] = clamped(text, std::nullopt);
  // Laid out again at a width just under its own, the text stays on one line.
  const float known = width - 0.5f;
  EXPECT_EQ(measure_text_node(typesetter_, text, known, AvailableSpace::definite(known)).second,
            height);
  // The counterpart: the same width without the extra one does wrap, so the check above depends on
  // it.
  EXPECT_GT(clamped(text, known).second, height);
}

// Spans cover "negrita", characters 0 to 7. The known 89 must reach the span layout as 90, the
// same extra one as for plain text.
TEST_F(MeasureText, SpansUseTheSpanLayoutAndMaxLinesTheClampedOne) {
  TextMeasure spans = record("negrita y normal");
  spans.spans.emplace().push_back({.weight = 800.0f, .start = 0, .end = 7});
  const auto layout =
      typesetter_.layout_spans(spans.content, spans.size, {0, 0, 0, 1}, 400.0f, 1.2f, false,
                               std::nullopt, false, false, *spans.spans, 90.0f, kAlignCentre);
  EXPECT_EQ(measure_text_node(typesetter_, spans, 89.0f, AvailableSpace::max_content()),
            std::pair(layout.width(), layout.height()));

  TextMeasure clamp = record("uno dos tres cuatro cinco seis");
  clamp.max_lines = 2;
  clamp.ellipsis = true;
  // An offered width gets no extra one, so the bound here is exactly 40.
  const auto two = typesetter_.layout_clamped(clamp.content, 16.0f, 40.0f, kAlignCentre, 1.2f,
                                              false, std::nullopt, 400.0f, 2u, true, false, false,
                                              0.0f, 0.0f, false, "", "", 100.0f);
  EXPECT_EQ(measure_text_node(typesetter_, clamp, std::nullopt, AvailableSpace::definite(40)),
            std::pair(two.width(), two.height()));
  EXPECT_EQ(two.lines().size(), 2u);
}

TEST(MeasureIntrinsic, KeepsTheAspectRatio) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using Known = dravel_flex::Size<std::optional<float>>;
  using Available = dravel_flex::Size<AvailableSpace>;
  // Only the width is offered; the height is left at max-content.
  const auto definite = [](float w) {
    return Available{AvailableSpace::definite(w), AvailableSpace::max_content()};
  };
  // A picture shrinks to the offer but never grows: 200x100 offered 50 is scaled by 50/200 to
  // 50x25, and offered 500 stays 200x100. A known width replaces the offer, so 80 gives 80 * 100 /
  // 200 = 40 high. A known height is taken as it is and does not change the width, hence 50x30.
  // With no width there is no ratio to apply, and the height of 40 is kept.
  const struct {
    const char* label;
    IntrinsicSize size;
    Known known;
    Available available;
    float width, height;
  } cases[] = {
      {"narrower", {200, 100}, {}, definite(50), 50, 25},
      {"wider", {200, 100}, {}, definite(500), 200, 100},
      {"max-content", {200, 100}, {}, {AvailableSpace::max_content(), {}}, 200, 100},
      {"min-content", {200, 100}, {}, {AvailableSpace::min_content(), {}}, 0, 0},
      {"known height", {200, 100}, {std::nullopt, 30.0f}, definite(50), 50, 30},
      {"known width", {200, 100}, {80.0f, std::nullopt}, definite(50), 80, 40},
      {"no width", {0, 40}, {}, definite(70), 0, 40},
      {"negative", {-10, -5}, {}, definite(70), 0, 0},
      {"negative offer", {200, 100}, {}, definite(-5), 0, 0},
      {"NaN offer", {200, 100}, {}, definite(nan), nan, nan},
  };
  for (const auto& c : cases) {
    const auto got = measure_intrinsic(c.size, c.known, c.available);
    // NaN is not equal to itself, so this row needs its own check.
    if (std::isnan(c.width)) {
      EXPECT_TRUE(std::isnan(got.width) && std::isnan(got.height)) << c.label;
      continue;
    }
    EXPECT_EQ(got.width, c.width) << c.label;
    EXPECT_EQ(got.height, c.height) << c.label;
  }
}

TEST(MeasureNodes, LaysOutTextsAndIntrinsicSizes) {
  dravel_text::Typesetter typesetter{SystemFonts::Skip};
  for (Intrinsic pass : {Intrinsic::Use, Intrinsic::Skip}) {
    std::vector<View<int>> row;
    row.push_back(View<int>().text("etiqueta", 16.0f, {0, 0, 0, 1}));
    View<int> picture;
    picture.raro().intrinsic_size = IntrinsicSize{40, 20};
    row.push_back(std::move(picture));
    // A fresh tree for each pass: the engine keeps what it measured.
    dravel_layout::LayoutTree tree;
    const Mounted mounted = montaje::mount(tree, View<int>().children(std::move(row)));
    MeasureNodes measure(typesetter, mounted, pass);
    auto layout = tree.compute_with_measure_reciclando(mounted.root, 800, 600, measure);
    ASSERT_TRUE(layout);
    // Nodes are in pre-order: 0 is the row, 1 the label, 2 the picture.
    const auto text = layout->get(mounted.nodes[1].layout_node);
    const auto image = layout->get(mounted.nodes[2].layout_node);
    const auto [text_width, text_height] =
        measure_text_node(typesetter, mounted.text_measures.at(mounted.nodes[1].layout_node),
                          std::nullopt, AvailableSpace::max_content());
    // The layout holds whole pixels while the measure can be fractional, so the expected width is
    // rounded first.
    EXPECT_EQ(text->w, std::round(text_width));
    EXPECT_EQ(image->x, text->w);
    // With `Skip` the picture's recorded size is ignored, and having no other content it gets no
    // width.
    EXPECT_EQ(image->w, pass == Intrinsic::Use ? 40.0f : 0.0f);
    EXPECT_GT(text_height, 0.0f);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::medicion
