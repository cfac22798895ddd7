// Text drawn into scenes, and measured outside a layout pass.
#include <dravel_text/draw.h>
#include <gtest/gtest.h>

#include <thread>

namespace dravel_text {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_scene::Affine;
using dravel_scene::Scene;
using dravel_scene::Transform;
using dravel_shape::SystemFonts;

constexpr std::array<float, 4> kBlack{0, 0, 0, 1};

struct Box {
  float x0, y0, x1, y1;
};

// The scene's paths, every one a filled rectangle (glyph runs have no encoded path): start
// point and four lines, the last back to the start.
std::vector<Box> rectangles(const Scene& scene) {
  const auto& words = scene.encoding().path_data;
  std::vector<Box> boxes;
  for (std::size_t i = 0; i + 10 <= words.size(); i += 10) {
    const auto f = [&](std::size_t k) { return std::bit_cast<float>(words[i + k]); };
    boxes.push_back({f(0), f(1), f(4), f(5)});
  }
  return boxes;
}

std::vector<std::string> colour_lines(const Scene& scene) {
  std::vector<std::string> lines;
  const std::string dump = scene.dump();
  std::size_t at = 0;
  while ((at = dump.find("colour ", at)) != std::string::npos) {
    const std::size_t end = dump.find('\n', at);
    lines.push_back(dump.substr(at, end - at));
    at = end;
  }
  return lines;
}

class DrawTest : public ::testing::Test {
 protected:
  Typesetter typesetter_{SystemFonts::Skip};

  Layout plain(std::string_view text, float size, bool underline = false,
               bool strikethrough = false) {
    return typesetter_.layout(text, size, std::nullopt, 0, 1.2f, false, std::nullopt, 400.0f,
                              underline, strikethrough, 0.0f, 0.0f);
  }
};

TEST_F(DrawTest, OneGlyphRunPerLayoutRunInVisualOrder) {
  // Left to right, then Hebrew (right to left), then left to right again, on two lines.
  const Layout layout = plain("abc \u05D0\u05D1\u05D2 def\nxy", 16);
  Scene scene;
  draw_layout_xf(scene, layout, kBlack, Affine::translate(10, 20));
  const auto& resources = scene.encoding().resources;

  std::size_t index = 0;
  for (const dravel_shape::Line& line : layout.lines()) {
    float previous_x = -1;
    for (const dravel_shape::GlyphRun& run : layout.runs(line)) {
      ASSERT_LT(index, resources.glyph_runs.size());
      const auto& drawn = resources.glyph_runs[index++];
      EXPECT_EQ(drawn.font, run.font);
      EXPECT_EQ(drawn.font_size, 16);
      EXPECT_EQ(drawn.transform, Transform::from_affine(Affine::translate(10, 20)));
      const auto glyphs = layout.glyphs(run);
      ASSERT_EQ(drawn.glyphs_end - drawn.glyphs_begin, glyphs.size());
      for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const auto& placed = resources.glyphs[drawn.glyphs_begin + g];
        EXPECT_EQ(placed.id, glyphs[g].id);
        EXPECT_EQ(placed.y, line.baseline);
        // Visual order: every glyph of the line lies right of the one drawn before it.
        EXPECT_GT(placed.x, previous_x);
        previous_x = placed.x;
      }
    }
  }
  EXPECT_EQ(index, resources.glyph_runs.size());
  EXPECT_GE(index, 4u);  // three runs on the first line, one on the second
  // Without decorations a run is its glyphs and nothing else.
  EXPECT_EQ(scene.encoding().n_paths, 0u);
}

TEST_F(DrawTest, DecorationsComeFromTheFontUnlessTheStyleSetsThem) {
  // Inter's post table: underline position -464 and thickness 192; its OS/2 strikeout
  // position 922 and size 192; 2816 units per em (read with a short script). At 20 px:
  const float underline_offset = -464.0f * 20 / 2816;
  const float strikeout_offset = 922.0f * 20 / 2816;
  const float thickness = 192.0f * 20 / 2816;

  const Layout layout = plain("Ayllu", 20, true, true);
  ASSERT_EQ(layout.runs().size(), 1u);
  const dravel_shape::GlyphRun& run = layout.runs()[0];
  Scene scene;
  draw_layout_xf(scene, layout, {0.25f, 0.5f, 0.75f, 1}, Affine::identity());
  const std::vector<Box> boxes = rectangles(scene);
  ASSERT_EQ(boxes.size(), 2u);
  const float tolerance = 1e-3f;
  for (const Box& box : boxes) {
    EXPECT_NEAR(box.x0, run.offset, tolerance);
    EXPECT_NEAR(box.x1, run.offset + run.advance, tolerance);
  }
  EXPECT_NEAR(boxes[0].y0, run.baseline - underline_offset, tolerance);
  EXPECT_NEAR(boxes[0].y1, run.baseline - underline_offset + thickness, tolerance);
  EXPECT_NEAR(boxes[1].y0, run.baseline - strikeout_offset, tolerance);
  EXPECT_NEAR(boxes[1].y1, run.baseline - strikeout_offset + thickness, tolerance);
  // Glyphs and decorations share the brush.
  EXPECT_EQ(colour_lines(scene), std::vector<std::string>(3, "colour 0.25 0.5 0.75 1"));

  // A style offset of 0 puts the top of the line on the baseline.
  dravel_shape::LayoutContext context;
  auto builder = context.ranged_builder(typesetter_.font_context_mut(), "Ayllu", 1.0f,
                                        dravel_shape::Quantise::On);
  builder.push_default(dravel_shape::style::FontSize{20});
  builder.push_default(dravel_shape::style::Underline{true});
  builder.push_default(dravel_shape::style::UnderlineOffset{0});
  builder.push_default(dravel_shape::style::UnderlineSize{3});
  const Layout own = builder.build({});
  Scene styled;
  draw_layout_xf(styled, own, kBlack, Affine::identity());
  const std::vector<Box> line = rectangles(styled);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].y0, own.runs()[0].baseline);
  EXPECT_EQ(line[0].y1, own.runs()[0].baseline + 3);
}

TEST_F(DrawTest, ColouredRunsKeepTheirColours) {
  const ColourRun runs[] = {{0, 2, {1, 0, 0, 1}}, {3, 5, {0, 0, 1, 1}}};
  const Layout layout =
      typesetter_.layout_runs("ab cd", 16, kBlack, runs, 0, 1.2f, 400, false, false, {});
  Scene scene;
  draw_layout_runs(scene, layout, 0, 0);
  EXPECT_EQ(colour_lines(scene),
            (std::vector<std::string>{"colour 1 0 0 1", "colour 0 0 0 1", "colour 0 0 1 1"}));
}

TEST_F(DrawTest, BlockIsDrawnAtItsPosition) {
  TextBlock block;
  block.text = "Acta";
  block.size = 14;
  block.colour = {0, 0.5f, 0, 1};
  block.position = {12.5, 40};
  Scene scene;
  draw_block(scene, typesetter_, block);
  const auto& runs = scene.encoding().resources.glyph_runs;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].transform, Transform::from_affine(Affine::translate(12.5, 40)));
  EXPECT_EQ(runs[0].font_size, 14);
  EXPECT_EQ(colour_lines(scene), std::vector<std::string>{"colour 0 0.5 0 1"});
  const auto [width, height] = measure(typesetter_, block);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
}

TEST(TextWidth, EmptyTextCreatesNoTypesetter) {
  std::thread([] {
    EXPECT_EQ(text_width("", 16), 0.0f);
    EXPECT_FALSE(measuring_typesetter_exists());
    EXPECT_GT(text_width("a", 16), 0.0f);
    EXPECT_TRUE(measuring_typesetter_exists());
  }).join();
  Typesetter typesetter(SystemFonts::Skip);
  EXPECT_EQ(text_width_with(typesetter, "", 16), 0.0f);
}

TEST_F(DrawTest, WireRequestsWithSpansIgnoreWhatSpansCannotSay) {
  const std::string_view text = "uno dos tres cuatro cinco seis";
  const float one_line = plain("uno", 16).height();
  dravel_wire_escena::TextoWire clamped;
  clamped.max_lines = 1;
  clamped.ellipsis = true;
  dravel_wire_escena::TextoWire spaced = clamped;
  spaced.letter_spacing = 4;
  dravel_wire_escena::TextoWire with_spans = clamped;
  with_spans.spans.push_back({.weight = 700.0f, .start = 0, .end = 3});
  dravel_wire_escena::TextoWire spans_spaced = with_spans;
  spans_spaced.letter_spacing = 4;

  const MedidaPeticion a = medir_peticion(typesetter_, text, clamped, 60.0f);
  EXPECT_FLOAT_EQ(a.height, one_line);  // the line limit applies
  EXPECT_GT(medir_peticion(typesetter_, text, spaced, std::nullopt).width,
            medir_peticion(typesetter_, text, clamped, std::nullopt).width);
  const MedidaPeticion b = medir_peticion(typesetter_, text, with_spans, 60.0f);
  EXPECT_GT(b.height, 2 * one_line);  // no line limit with spans
  EXPECT_EQ(medir_peticion(typesetter_, text, spans_spaced, 60.0f), b);
  EXPECT_EQ(medir_peticion(typesetter_, "", clamped, 60.0f).width, 0.0f);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_text
