/*
 * Checks the layout tree and its rectangle map through real engine runs and exact expected boxes.
 * The tree tests build children before their parents, compute from the root and look nodes up in
 * the returned map. The map tests fill a ComputedLayout directly to reach its growth and shrink
 * rules, and the last tests pin the error and debug texts.
 */
#include "dravel_layout/layout.h"

#include <cmath>

#include "gtest/gtest.h"

namespace dravel_layout {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_flex::Length;

Style fixed(float width, float height) {
  Style style;
  style.size = {Length::px(width), Length::px(height)};
  return style;
}

TEST(LayoutTree, FixedRootTakesItsOwnSize) {
  LayoutTree tree;
  NodeId root = *tree.leaf(fixed(100, 50));
  auto layout = tree.compute(root, 800, 600);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->get(root), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(layout->size(), 1u);
}

TEST(LayoutTree, RectanglesAreAbsolute) {
  LayoutTree tree;
  Style child = fixed(10, 10);
  // The first and third margins push the box right and down, as the expected positions below show.
  child.margin = {Length::px(10), Length::px(0), Length::px(20), Length::px(0)};
  NodeId leaf = *tree.leaf(child);
  Style parent_style = fixed(50, 50);
  parent_style.margin = {Length::px(5), Length::px(0), Length::px(5), Length::px(0)};
  NodeId parent = *tree.node(parent_style, std::vector<NodeId>{leaf});
  NodeId root = *tree.node(fixed(200, 200), std::vector<NodeId>{parent});
  auto layout = tree.compute(root, 800, 600);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->get(parent), (Rect{5, 5, 50, 50}));
  // The parent's position plus the leaf's margin: 5 + 10 = 15 across and 5 + 20 = 25 down.
  EXPECT_EQ(layout->get(leaf), (Rect{15, 25, 10, 10}));

  // Added after the compute, so the map has no rectangle for it.
  NodeId later = *tree.leaf({});
  EXPECT_EQ(layout->get(later), std::nullopt);
  EXPECT_EQ(layout->get(NodeId{999}), std::nullopt);
}

TEST(LayoutTree, MeasuresLeavesAndRoundsUnlessToldNot) {
  LayoutTree tree;
  Style third;
  third.flex_grow = 1;
  NodeId a = *tree.leaf(third);
  NodeId b = *tree.leaf(third);
  NodeId text = *tree.leaf({});
  Style row = fixed(100, 40);
  NodeId root = *tree.node(row, std::vector<NodeId>{a, b, text});
  auto measure = [&](dravel_flex::Size<std::optional<float>> known,
                     dravel_flex::Size<AvailableSpace>, NodeId node) {
    // The growing leaves measure as nothing, so their width comes from flex_grow alone.
    if (node != text) return dravel_flex::Size<float>{};
    return dravel_flex::Size<float>{known.width.value_or(20.5f), 12.25f};
  };
  auto rounded = tree.compute_with_measure_reciclando(root, 800, 600, measure);
  ASSERT_TRUE(rounded);
  // Two growing leaves share 100 - 20.5 = 79.5 pixels: 39.75 each before rounding.
  EXPECT_EQ(rounded->get(a), (Rect{0, 0, 40, 40}));
  // The results fit rounded edges, not rounded sizes: b runs from 39.75 to 79.5, which become 40
  // and 80, so text is left with 80 to 100 and is 20 wide.
  EXPECT_EQ(rounded->get(b), (Rect{40, 0, 40, 40}));
  EXPECT_EQ(rounded->get(text), (Rect{80, 0, 20, 40}));

  // The switch sits on the engine, so the same tree gives unrounded boxes from the next compute
  // on.
  tree.engine().set_rounding(dravel_flex::Rounding::Off);
  auto exact = tree.compute_with_measure_reciclando(root, 800, 600, measure);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->get(b), (Rect{39.75f, 0, 39.75f, 40}));
  EXPECT_EQ(exact->get(text), (Rect{79.5f, 0, 20.5f, 40}));
}

TEST(LayoutTree, RecycledMapHoldsOnlyTheNewRectangles) {
  LayoutTree tree;
  std::vector<NodeId> children;
  for (int i = 0; i < 30; ++i) children.push_back(*tree.leaf(fixed(5, 5)));
  NodeId root = *tree.node({}, children);
  auto first = tree.compute(root, 800, 600);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 31u);
  // Growth from empty goes 8, 16, 32, so 31 entries end at capacity 32, well under the 4 × 31
  // above which clearing would shrink it.
  size_t capacity = first->capacity();

  tree.clear();
  NodeId small = *tree.leaf(fixed(7, 7));
  auto measure = [](dravel_flex::Size<std::optional<float>>, dravel_flex::Size<AvailableSpace>,
                    NodeId) { return dravel_flex::Size<float>{}; };
  auto second = tree.compute_with_measure_reciclando(small, 800, 600, measure, std::move(*first));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), 1u);
  EXPECT_EQ(second->get(small), (Rect{0, 0, 7, 7}));
  EXPECT_EQ(second->get(NodeId{5}), std::nullopt);
  // 31 rectangles fit in the storage the map already had, so it was kept.
  EXPECT_EQ(second->capacity(), capacity);
}

TEST(ComputedLayout, LimpiarShrinksOnlyFarOversizedStorage) {
  struct Case {
    size_t filled;
    size_t capacity_after;
  };
  // Shrinking needs 1000 > 4 × max(filled, 1) and leaves twice that count: 10 gives 20, 300 would
  // need more than 1200 and stays, and 0 counts as 1 and gives 2.
  for (Case c : {Case{10, 20}, Case{300, 1000}, Case{0, 2}}) {
    ComputedLayout map;
    map.reserve(1000);
    ASSERT_EQ(map.capacity(), 1000u);
    for (uint32_t i = 0; i < c.filled; ++i) map.insert(NodeId{i}, Rect{float(i), 0, 1, 1});
    map.limpiar();
    EXPECT_EQ(map.capacity(), c.capacity_after) << c.filled;
    EXPECT_EQ(map.size(), 0u);
    for (uint32_t i = 0; i < c.filled; ++i) EXPECT_EQ(map.get(NodeId{i}), std::nullopt);
  }
}

TEST(ComputedLayout, InsertOverwritesAndGrows) {
  ComputedLayout map;
  // Starting from nothing, this rebuilds the table again and again up to capacity 8192, and the
  // entries must survive each move.
  for (uint32_t i = 0; i < 5000; ++i) map.insert(NodeId{i * 7}, Rect{float(i), 1, 2, 3});
  // 14 is 7 × 2, a key already stored, so the count stays at 5000; 8 is no multiple of 7 and was
  // never stored.
  map.insert(NodeId{14}, Rect{9, 9, 9, 9});
  EXPECT_EQ(map.size(), 5000u);
  EXPECT_EQ(map.get(NodeId{14}), (Rect{9, 9, 9, 9}));
  EXPECT_EQ(map.get(NodeId{7 * 4999}), (Rect{4999, 1, 2, 3}));
  EXPECT_EQ(map.get(NodeId{8}), std::nullopt);
}

TEST(LayoutError, FormsCarryTheEngineMessage) {
  LayoutTree tree;
  auto failed = tree.node({}, std::vector<NodeId>{NodeId{9}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "node 9 is not in the tree");
  EXPECT_EQ(display(failed.error()), "dravel-flex: node 9 is not in the tree");
  EXPECT_EQ(debug_string(failed.error()), "Engine(\"node 9 is not in the tree\")");
  // Quotes inside the message are escaped in the debug form.
  EXPECT_EQ(debug_string(LayoutError{LayoutError::Kind::Engine, "a \"b\""}),
            "Engine(\"a \\\"b\\\"\")");

  // The engine refuses the root, so compute returns before flatten, which would end in base::fatal
  // on a node without a layout.
  auto bad_root = tree.compute(NodeId{3}, 800, 600);
  ASSERT_FALSE(bad_root);
  EXPECT_EQ(bad_root.error().message, "node 3 is not in the tree");
}

TEST(Rect, DebugForm) {
  EXPECT_EQ(debug_string(Rect{15, 25, 10.5f, 0}), "Rect { x: 15.0, y: 25.0, w: 10.5, h: 0.0 }");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_layout
