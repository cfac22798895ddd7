#include "dravel_widget_qr/qr.h"

#include <dravel_compositor/render/montaje.h>
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

namespace dravel_widget_qr {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_compositor::Affine;
using dravel_compositor::Color;
using dravel_compositor::PaintRect;
using dravel_compositor::Scene;

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

void box(Scene& scene, Color colour, double x0, double y0, double x1, double y1) {
  scene.fill(dravel_scene::Fill::NonZero, Affine::identity(), colour, std::nullopt,
             dravel_scene::Rect{x0, y0, x1, y1});
}

// The dark runs of a symbol on whole pixels: one path of rectangles, filled once.
void runs(Scene& scene, std::initializer_list<std::array<double, 4>> rects) {
  dravel_scene::BezPath path;
  for (const auto& [x0, y0, x1, y1] : rects) {
    path.move_to({x0, y0});
    path.line_to({x1, y0});
    path.line_to({x1, y1});
    path.line_to({x0, y1});
    path.close_path();
  }
  scene.fill(dravel_scene::Fill::NonZero, Affine::identity(), kBlack, std::nullopt, path);
}

Scene painted(PaintRect rect, const QrModules& symbol) {
  Scene scene;
  paint_qr(scene, rect, symbol);
  return scene;
}

// A 2 × 2 symbol, dark on its diagonal, with a quiet zone of one module: modules of 50 in a
// 200 square.
TEST(QrPainter, Geometry) {
  const QrModules diagonal{{true, false, false, true}, 2, 1};
  const struct {
    const char* label;
    PaintRect rect;
    double ox, oy;
  } cases[] = {
      {"square", {10, 20, 200, 200}, 10, 20},
      {"wide: centred across", {10, 20, 300, 200}, 60, 20},
      {"tall: centred down", {10, 20, 200, 300}, 10, 70},
  };
  for (const auto& c : cases) {
    Scene want;
    box(want, kWhite, c.ox, c.oy, c.ox + 200, c.oy + 200);
    runs(want, {{c.ox + 50, c.oy + 50, c.ox + 100, c.oy + 100},
                {c.ox + 100, c.oy + 100, c.ox + 150, c.oy + 150}});
    EXPECT_EQ(painted(c.rect, diagonal), want) << c.label;
  }
  // Dark neighbours in a row make one run.
  Scene want;
  box(want, kWhite, 10, 20, 210, 220);
  runs(want, {{60, 70, 160, 120}, {110, 120, 160, 170}});
  EXPECT_EQ(painted({10, 20, 200, 200}, {{true, true, false, true}, 2, 1}), want);
}

// A version-1 symbol with a quiet zone of 4 in a 200 square would have modules of 200 / 29
// pixels; they are cut to 6 whole pixels and the 174-pixel symbol centred on a whole pixel.
// Below one pixel a module keeps its exact size and reaches half a pixel into its right and
// bottom neighbours, so that no light seam shows between dark ones.
TEST(QrPainter, ModulesOfWholePixels) {
  std::vector<bool> modules(21 * 21, false);
  modules[0] = true;
  modules[21 * 21 - 1] = true;
  Scene whole;
  box(whole, kWhite, 0.5, 0, 200.5, 200);
  runs(whole, {{38, 37, 44, 43}, {158, 157, 164, 163}});
  EXPECT_EQ(painted({0.5f, 0, 200, 200}, {modules, 21, 4}), whole);

  const double m = 20.0 / 29;
  Scene tiny;
  box(tiny, kWhite, 0, 0, 20, 20);
  box(tiny, kBlack, 4 * m, 4 * m, 5 * m + 0.5, 5 * m + 0.5);
  box(tiny, kBlack, 24 * m, 24 * m, 25 * m + 0.5, 25 * m + 0.5);
  EXPECT_EQ(painted({0, 0, 20, 20}, {modules, 21, 4}), tiny);
}

TEST(QrPainter, WhatItLeavesOut) {
  const PaintRect rect{0, 0, 100, 100};
  Scene white;
  box(white, kWhite, 0, 0, 100, 100);
  const struct {
    const char* label;
    QrModules symbol;
    Scene want;
  } cases[] = {
      {"width 0", {{true}, 0, 0}, Scene()},
      {"one module short", {{true, true, true}, 2, 0}, Scene()},
      {"all light", {{false, false, false, false}, 2, 0}, white},
      // Entries beyond width² are ignored.
      {"a longer list", {{false, false, false, false, true, true}, 2, 0}, white},
  };
  for (const auto& c : cases) EXPECT_EQ(painted(rect, c.symbol), c.want) << c.label;
}

// 200 pixels hold a symbol at three device pixels a module up to 66 modules with its quiet
// zone; a larger symbol gets the smallest whole size that gives it three.
TEST(QrView, KeepsTheAskedSizeWhileEveryModuleGetsThreePixels) {
  const struct {
    size_t width, quiet;
    float scale, want;
  } cases[] =
      {
          {21, 4, 1.0f, 200.0f},  {58, 4, 1.0f, 200.0f},  {59, 4, 1.0f, 201.0f},
          {61, 4, 1.0f, 207.0f},  {177, 4, 1.0f, 555.0f}, {177, 4, 2.0f, 278.0f},
          {177, 4, 0.0f, 555.0f},  // no usable scale: one device pixel per logical one
      };
  for (const auto& c : cases) {
    EXPECT_EQ(qr_side(c.width, c.quiet, 200.0f, c.scale), c.want) << c.width << " " << c.scale;
    EXPECT_GE(c.want * (c.scale > 0 ? c.scale : 1.0f) / float(c.width + 2 * c.quiet),
              kMinPixelsPerModule);
  }
  const std::vector<bool> modules(61 * 61, true);
  const dravel_compositor::ViewNode& node = qr_view_ext<int>(61, modules, 200.0f, 4);
  EXPECT_EQ(node.style.size.height, dravel_flex::Length::px(207.0f));
}

TEST(QrView, IsAFullWidthImageThatNeverShrinks) {
  const std::vector<bool> modules{true, false, false, true};
  dravel_compositor::View<int> view = qr_view_ext<int>(2, modules, 200.0f, 4);
  const dravel_compositor::ViewNode& node = view;
  EXPECT_EQ(node.style.size.width, dravel_flex::Length::percent(1.0f));
  EXPECT_EQ(node.style.size.height, dravel_flex::Length::px(200.0f));
  EXPECT_EQ(node.style.flex_shrink, 0.0f);
  EXPECT_EQ(node.style.flex_grow, 0.0f);
  ASSERT_TRUE(node.semantics);
  EXPECT_EQ(node.semantics->role, dravel_compositor::kRoleImage);
  EXPECT_FALSE(node.semantics->label);
  EXPECT_FALSE(node.rare);
  ASSERT_TRUE(node.painter);

  // In a column squeezed by a sibling, the code keeps its 200 pixels.
  dravel_compositor::View<int> sibling;
  static_cast<dravel_compositor::ViewNode&>(sibling).style.size.height =
      dravel_flex::Length::px(300.0f);
  std::vector<dravel_compositor::View<int>> children;
  children.push_back(std::move(view));
  children.push_back(std::move(sibling));
  dravel_compositor::View<int> column =
      dravel_compositor::View<int>().children(std::move(children));
  auto& style = static_cast<dravel_compositor::ViewNode&>(column).style;
  style.flex_direction = dravel_flex::FlexDirection::Column;
  style.size = {dravel_flex::Length::px(240.0f), dravel_flex::Length::px(320.0f)};
  dravel_layout::LayoutTree tree;
  const auto mounted = dravel_compositor::render::montaje::mount(tree, std::move(column));
  const auto layout = tree.compute(mounted.root, 800, 600);
  ASSERT_TRUE(layout);
  const auto rect = layout->get(mounted.nodes[1].layout_node);
  EXPECT_EQ(*rect, (dravel_layout::Rect{0, 0, 240, 200}));

  // The painter draws the modules it was given, into the node's rectangle.
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  Scene scene;
  (*mounted.nodes[1].painter)(scene, typesetter, {0, 0, 240, 200});
  EXPECT_EQ(scene, painted({0, 0, 240, 200}, {modules, 2, 4}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_widget_qr
