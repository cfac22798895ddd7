// The over-layer's area, its painting with the trace lines, and its painters.
#include "dravel_compositor/render/capas.h"

#include <gtest/gtest.h>

#include "pintura.h"

namespace dravel_compositor {
// What the GPU layer hands GPU painters; here only a record of the calls.
struct GpuPaintTarget {
  // Each entry keeps the painter's arguments in call order: the rectangle, then the width and
  // height.
  std::vector<std::tuple<PaintRect, uint32_t, uint32_t>> calls;
};
}  // namespace dravel_compositor

namespace dravel_compositor::render::capas {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_scene::Fill;
using dravel_scene::RoundedRect;
using testing::drawn;
using testing::LayoutRect;
using testing::Tree;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};

// The painter only appends its rectangle and draws nothing. It holds a reference to `seen`, so
// that vector must outlive every tree that carries the painter.
Painter noting(std::vector<PaintRect>& seen) {
  return std::make_shared<const Painter::element_type>(
      [&seen](Scene&, dravel_text::Typesetter&, PaintRect r) { seen.push_back(r); });
}

TEST(OverBbox, CoversOverContentAndShadows) {
  const Shadow shadow{kRed, 4, 0, 6, 2};  // k = 3 · 4 + 2 = 14
  std::vector<PaintRect> unused;
  const struct {
    const char* name;
    std::function<void(Tree&)> tree;
    // The four numbers are left, top, right and bottom edges, unlike the x, y, width and height of
    // the layout rectangles. Empty means over_bbox finds no over content.
    std::optional<OverBox> expected;
  } cases[] = {
      {"no over content",
       [](Tree& t) {
         t.add(1, LayoutRect{0, 0, 10, 10});
       },
       {}},
      {"one node, grown by 8",
       [](Tree& t) {
         // Edges 100 to 150 and 100 to 120, moved out by 8 on every side: 92, 92, 158, 128.
         t.add(1, LayoutRect{100, 100, 50, 20}).over_layer = true;
       },
       OverBox{92, 92, 158, 128}},
      {"widened for its shadow",
       [&](Tree& t) {
         MountedNode& n = t.add(1, LayoutRect{100, 100, 50, 20});
         n.over_layer = true;
         // The reach k and the margin of 8 add up, and the shadow's offset of 6 moves it down:
         // left 100 - 14 - 8 = 78, top 100 + 6 - 14 - 8 = 84, right 150 + 14 + 8 = 172, bottom 120
         // + 6 + 14 + 8 = 148.
         n.shadow = shadow;
       },
       OverBox{78, 84, 172, 148}},
      {"the whole subtree, with an over painter elsewhere; nodes without a rectangle and drop "
       "shadows add nothing",
       [&](Tree& t) {
         // The large root is not over content; if it counted, the box would reach past 1000.
         t.add(5, LayoutRect{0, 0, 1000, 1000});
         MountedNode& over = t.add(4, LayoutRect{100, 100, 10, 10});
         over.over_layer = true;
         over.filters = {FilterDropShadow{kRed, 50, 0, 0, 50}};
         t.add(4, std::nullopt);
         t.add(4, LayoutRect{300, 50, 10, 10});
         // This node lies outside the over subtree and counts through its painter alone. The union
         // runs from 20 to 310 across and from 50 to 405 down, then grows by 8.
         t.add(5, LayoutRect{20, 400, 5, 5}).over_painter = noting(unused);
       },
       OverBox{12, 42, 318, 413}},
  };
  for (const auto& c : cases) {
    Tree tree;
    c.tree(tree);
    EXPECT_EQ(over_bbox(tree.mounted, tree.layout), c.expected) << c.name;
  }
}

TEST(PaintOverLayers, PaintsEachSubtreeAtTheOriginAndTraces) {
  Tree tree;
  tree.add(6, LayoutRect{0, 0, 100, 100}).fill = kRed;
  MountedNode& first = tree.add(3, LayoutRect{10, 10, 20, 20});
  first.over_layer = true;
  first.fill = kGreen;
  // Inside the first layer's subtree, so it is painted without a flag of its own. The half pixel
  // shows that edges are not rounded.
  tree.add(3, LayoutRect{12.5f, 10, 5, 5}).fill = kRed;
  // A layer without a rectangle still has its subtree painted, and its trace line says None.
  MountedNode& second = tree.add(5, std::nullopt);
  second.over_layer = true;
  tree.add(5, LayoutRect{40, 40, 10, 10}).fill = kGreen;
  tree.add(6, LayoutRect{0, 0, 1, 1}).fill = kRed;

  std::vector<std::string> lines;
  const TraceSink trace = [&](std::string_view line) { lines.emplace_back(line); };
  Scene scene;
  EXPECT_TRUE(paint_over_layers_at(scene, tree.mounted, tree.layout, testing::typesetter(), {}, {},
                                   5, 8, &trace));
  // The area's corner (5, 8) lands on the scene's origin through the transform, while the boxes
  // keep their layout coordinates.
  const Affine origin = Affine::translate(-5, -8);
  const auto box = [](double x0, double y0, double x1, double y1) {
    return RoundedRect::from_rect({x0, y0, x1, y1}, 0.0);
  };
  // Comparing whole dumps also checks the order and that nothing else was drawn: the red nodes
  // before and after the layers must not appear.
  EXPECT_EQ(scene.dump(), drawn([&](Scene& s) {
              s.fill(Fill::NonZero, origin, kGreen, std::nullopt, box(10, 10, 30, 30));
              s.fill(Fill::NonZero, origin, kRed, std::nullopt, box(12.5, 10, 17.5, 15));
              s.fill(Fill::NonZero, origin, kGreen, std::nullopt, box(40, 40, 50, 50));
            }));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[over] capa #0 idx=1 subtree_end=3 rect=Some(Rect { x: 10.0, y: 10.0, w: "
                       "20.0, h: 20.0 })",
                       "[over] capa #1 idx=3 subtree_end=5 rect=None",
                       "[over] total capas over pintadas: 2 (nodos=6)",
                   }));

  Tree plain;
  plain.add(1, LayoutRect{0, 0, 1, 1}).fill = kRed;
  // The sink appends, so the first run's lines have to go before the second is compared.
  lines.clear();
  Scene empty;
  EXPECT_FALSE(paint_over_layers_at(empty, plain.mounted, plain.layout, testing::typesetter(), {},
                                    {}, 0, 0, &trace));
  EXPECT_TRUE(empty.encoding().empty());
  // The total is traced even when nothing is painted and the call returns false.
  EXPECT_EQ(lines, std::vector<std::string>{"[over] total capas over pintadas: 0 (nodos=1)"});
}

TEST(OverPainters, RunWithTheirRectangles) {
  std::vector<PaintRect> seen;
  Tree tree;
  tree.add(4, LayoutRect{0, 0, 100, 100});
  tree.add(4, LayoutRect{30, 40, 10, 20}).over_painter = noting(seen);
  tree.add(4, std::nullopt).over_painter = noting(seen);  // no rectangle: not run
  MountedNode& gpu = tree.add(4, LayoutRect{1, 2, 3, 4});
  gpu.gpu_painter = std::make_shared<const GpuPainter::element_type>(
      [](GpuPaintTarget& target, PaintRect r, uint32_t w, uint32_t h) {
        target.calls.emplace_back(r, w, h);
      });

  Scene scene;
  EXPECT_TRUE(paint_over_at(scene, tree.mounted.nodes, tree.layout, testing::typesetter(), 25, 30));
  // The painter gets a rectangle already moved by the origin: 30 - 25 = 5 and 40 - 30 = 10, with
  // its size unchanged.
  EXPECT_EQ(seen, (std::vector<PaintRect>{{5, 10, 10, 20}}));
  GpuPaintTarget target;
  EXPECT_TRUE(paint_gpu(tree.mounted.nodes, tree.layout, target, 800, 600));
  // Stops the test here if no call was recorded, since the next line reads the first entry.
  ASSERT_EQ(target.calls.size(), 1u);
  // Unlike the over painter's, this rectangle stays in layout coordinates.
  EXPECT_EQ(target.calls[0], std::tuple(PaintRect{1, 2, 3, 4}, 800u, 600u));
  EXPECT_TRUE(has_over_painter(tree.mounted.nodes));
  EXPECT_TRUE(has_gpu_painter(tree.mounted.nodes));

  Tree bare;
  bare.add(2, LayoutRect{0, 0, 1, 1});
  bare.add(2, LayoutRect{0, 0, 1, 1}).over_layer = true;
  // The flagged node has no painter to run, so this is false although has_over_painter is true for
  // the same tree.
  EXPECT_FALSE(paint_over_at(scene, bare.mounted.nodes, bare.layout, testing::typesetter(), 0, 0));
  EXPECT_FALSE(paint_gpu(bare.mounted.nodes, bare.layout, target, 1, 1));
  EXPECT_TRUE(has_over_painter(bare.mounted.nodes)) << "the over_layer flag counts";
  EXPECT_FALSE(has_gpu_painter(bare.mounted.nodes));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::capas
