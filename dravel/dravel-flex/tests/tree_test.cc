// The tree's bookkeeping: handles and errors, dirty marking, rounding and the caches that
// keep a relayout to the changed node and its ancestors.

#include "dravel_flex/tree.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "gtest/gtest.h"

namespace dravel_flex {
namespace AYLLU_ARCHIVO_PRUEBA {

Style fixed(float width, float height) {
  Style style;
  style.size = {Length::px(width), Length::px(height)};
  return style;
}

const Size<AvailableSpace> kWindow{AvailableSpace::definite(800), AvailableSpace::definite(600)};

TEST(Tree, ErrorsNameTheNodeAndIndex) {
  Tree tree;
  NodeId leaf = *tree.new_leaf({});
  NodeId parent = *tree.new_with_children({}, std::vector<NodeId>{leaf});

  auto missing = tree.child_at(parent, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (Error{ErrorKind::ChildIndexOutOfBounds, parent, 1, 1}));
  EXPECT_EQ(display(missing.error()), "child index 1 is out of bounds for node 1 with 1 children");
  EXPECT_EQ(*tree.child_at(parent, 0), leaf);

  NodeId stranger{7};
  EXPECT_EQ(tree.style(stranger).error().kind, ErrorKind::InvalidNode);
  EXPECT_EQ(tree.set_style(stranger, {}).error().kind, ErrorKind::InvalidNode);
  EXPECT_EQ(tree.compute_layout(stranger, kWindow).error().kind, ErrorKind::InvalidNode);
  EXPECT_EQ(display(tree.layout(stranger).error()), "node 7 is not in the tree");

  // A node cannot belong to two parents, and a failed call leaves the tree unchanged.
  size_t before = tree.node_count();
  auto twice = tree.new_with_children({}, std::vector<NodeId>{leaf});
  EXPECT_EQ(twice.error(), (Error{ErrorKind::ChildAlreadyHasParent, leaf}));
  auto invalid = tree.new_with_children({}, std::vector<NodeId>{stranger});
  EXPECT_EQ(invalid.error().kind, ErrorKind::InvalidNode);
  EXPECT_EQ(tree.node_count(), before);
  EXPECT_EQ(tree.add_child(parent, parent).error().kind, ErrorKind::ChildAlreadyHasParent);
}

TEST(Tree, ClearStartsOverWithTheSameStorage) {
  Tree tree;
  for (int i = 0; i < 40; ++i) (void)tree.new_leaf({});
  tree.clear();
  EXPECT_EQ(tree.node_count(), 0u);
  NodeId root = *tree.new_leaf(fixed(100, 50));
  EXPECT_EQ(root.index, 0u);
  ASSERT_TRUE(tree.compute_layout(root, kWindow));
  EXPECT_EQ(tree.layout(root)->get(), (Layout{{0, 0}, {100, 50}}));
}

TEST(Style, EqualityCoversEveryProperty) {
  Style base;
  base.grid_template_columns = {TrackEntry{{TrackSize::single(TrackBreadth::fr(1))}, 2}};
  std::vector<Style> changed(8, base);
  changed[0].size.width = Length::percent(0.5f);
  changed[1].margin.left = Length::automatic();
  changed[2].grid_template_columns[0].repetitions = 3;
  changed[3].grid_template_columns[0].tracks[0].max.fraction = 2;
  changed[4].grid_row.end = GridPlacement::span(2);
  changed[5].align_self = AlignItems::Center;
  changed[6].flex_shrink = 0;
  changed[7].inset.top = Length::px(0);
  for (const Style& style : changed) EXPECT_NE(style, base);
  EXPECT_EQ(Style(base), base);
}

TEST(Tree, DirtyMarkingReachesAncestorsOnly) {
  Tree tree;
  NodeId a = *tree.new_leaf(fixed(10, 10));
  NodeId b = *tree.new_leaf(fixed(10, 10));
  NodeId row = *tree.new_with_children({}, std::vector<NodeId>{a, b});
  NodeId other = *tree.new_leaf(fixed(10, 10));
  NodeId root = *tree.new_with_children({}, std::vector<NodeId>{row, other});
  ASSERT_TRUE(tree.compute_layout(root, kWindow));
  for (NodeId node : {a, b, row, other, root}) EXPECT_FALSE(*tree.dirty(node));

  ASSERT_TRUE(tree.set_style(a, fixed(30, 10)));
  EXPECT_TRUE(*tree.dirty(a));
  EXPECT_TRUE(*tree.dirty(row));
  EXPECT_TRUE(*tree.dirty(root));
  EXPECT_FALSE(*tree.dirty(b));
  EXPECT_FALSE(*tree.dirty(other));

  ASSERT_TRUE(tree.compute_layout(root, kWindow));
  EXPECT_EQ(tree.layout(b)->get().location.x, 30);
  EXPECT_EQ(tree.layout(other)->get().location.x, 40);
}

TEST(Tree, RoundingSnapsEdgesAndKeepsTheExactLayout) {
  Tree tree;
  Style third;
  third.flex_grow = 1;
  std::vector<NodeId> children;
  for (int i = 0; i < 3; ++i) children.push_back(*tree.new_leaf(third));
  NodeId root = *tree.new_with_children(fixed(100, 10.4f), children);
  ASSERT_TRUE(tree.compute_layout(root, kWindow));

  EXPECT_EQ(tree.rounding(), Rounding::On);
  float right_edge = 0;
  for (NodeId child : children) {
    const Layout& rounded = tree.layout(child)->get();
    EXPECT_EQ(rounded.location.x, right_edge);  // no gaps or overlaps between neighbours
    EXPECT_EQ(rounded.size.width, std::round(rounded.size.width));
    right_edge = rounded.location.x + rounded.size.width;
    EXPECT_NEAR(tree.unrounded_layout(child)->get().size.width, 100.0f / 3.0f, 1e-4);
  }
  EXPECT_EQ(right_edge, 100);
  EXPECT_EQ(tree.layout(root)->get().size.height, 10);

  tree.set_rounding(Rounding::Off);
  ASSERT_TRUE(tree.compute_layout(root, kWindow));
  EXPECT_NEAR(tree.layout(children[1])->get().location.x, 100.0f / 3.0f, 1e-4);
  EXPECT_FLOAT_EQ(tree.layout(root)->get().size.height, 10.4f);
}

TEST(Tree, MeasureReceivesTheContentBox) {
  Tree tree;
  Style padded = fixed(120, 0);
  padded.size.height = Length::automatic();
  padded.padding = {Length::px(10), Length::px(10), Length::px(5), Length::px(5)};
  NodeId leaf = *tree.new_leaf(padded);
  Style column;
  column.flex_direction = FlexDirection::Column;
  column.align_items = AlignItems::FlexStart;
  NodeId root = *tree.new_with_children(column, std::vector<NodeId>{leaf});
  std::vector<std::optional<float>> widths;
  auto measure = [&](Size<std::optional<float>> known, Size<AvailableSpace>, NodeId node) {
    EXPECT_EQ(node, leaf);
    widths.push_back(known.width);
    return Size<float>{known.width.value_or(0), 30};
  };
  ASSERT_TRUE(tree.compute_layout(root, kWindow, measure));
  ASSERT_FALSE(widths.empty());
  for (auto width : widths) EXPECT_EQ(width, std::optional<float>(100));
  EXPECT_EQ(tree.layout(leaf)->get().size, (Size<float>{120, 40}));
}

// A text-like leaf: `words` boxes of 8 by 16 pixels that wrap to the width they are given.
struct Words {
  std::map<uint32_t, int>* words;
  size_t* calls;
  Size<float> operator()(Size<std::optional<float>> known, Size<AvailableSpace> available,
                         NodeId node) const {
    ++*calls;
    float count = static_cast<float>(words->at(node.index));
    float width = known.width                     ? *known.width
                  : available.width.is_definite() ? std::min(available.width.value, count * 8)
                  : available.width.kind == AvailableSpace::Kind::MinContent ? 8
                                                                             : count * 8;
    float per_line = std::max(1.0f, std::floor(width / 8));
    return {width, known.height.value_or(std::ceil(count / per_line) * 16)};
  }
};

struct BigTree {
  Tree tree;
  NodeId root;
  std::map<uint32_t, int> words;
  std::map<uint32_t, uint32_t> parent_of;
  std::vector<NodeId> leaves;
};

// Ten sections of ten rows of ten text leaves (1,111 nodes). Rows align at the top and have
// room to spare, so one leaf's size never changes its neighbours' boxes.
void build_big_tree(BigTree& big) {
  Style column;
  column.flex_direction = FlexDirection::Column;
  column.gap = {Length::px(4), Length::px(4)};
  Style row;
  row.align_items = AlignItems::FlexStart;
  row.padding = {Length::px(2), Length::px(2), Length::px(2), Length::px(2)};
  Style leaf;
  std::vector<NodeId> sections;
  for (int s = 0; s < 10; ++s) {
    std::vector<NodeId> rows;
    for (int r = 0; r < 10; ++r) {
      std::vector<NodeId> cells;
      for (int c = 0; c < 10; ++c) {
        NodeId cell = *big.tree.new_leaf(leaf);
        big.words[cell.index] = 1 + (s * 7 + r * 3 + c) % 9;
        big.leaves.push_back(cell);
        cells.push_back(cell);
      }
      NodeId row_node = *big.tree.new_with_children(row, cells);
      for (NodeId cell : cells) big.parent_of[cell.index] = row_node.index;
      rows.push_back(row_node);
    }
    NodeId section = *big.tree.new_with_children(column, rows);
    for (NodeId row_node : rows) big.parent_of[row_node.index] = section.index;
    sections.push_back(section);
  }
  big.root = *big.tree.new_with_children(column, sections);
  for (NodeId section : sections) big.parent_of[section.index] = big.root.index;
}

TEST(Caches, OneChangedLeafRecomputesOnlyItsAncestors) {
  BigTree big;
  build_big_tree(big);
  size_t calls = 0;
  Size<AvailableSpace> window{AvailableSpace::definite(1200), AvailableSpace::definite(900)};
  ASSERT_TRUE(big.tree.compute_layout(big.root, window, Words{&big.words, &calls}));
  EXPECT_GT(calls, big.leaves.size());

  // Nothing changed: the whole tree answers from its caches.
  calls = 0;
  ASSERT_TRUE(big.tree.compute_layout(big.root, window, Words{&big.words, &calls}));
  EXPECT_EQ(calls, 0u);
  for (uint32_t i = 0; i < big.tree.node_count(); ++i)
    EXPECT_FALSE(*big.tree.recomputed_in_last_pass(NodeId{i}));

  NodeId changed = big.leaves[537];
  big.words[changed.index] = 20;
  ASSERT_TRUE(big.tree.mark_dirty(changed));
  calls = 0;
  ASSERT_TRUE(big.tree.compute_layout(big.root, window, Words{&big.words, &calls}));
  EXPECT_GT(calls, 0u);
  std::vector<uint32_t> expected{changed.index};
  for (uint32_t node = changed.index; node != big.root.index;) {
    node = big.parent_of[node];
    expected.push_back(node);
  }
  std::vector<uint32_t> recomputed;
  for (uint32_t i = 0; i < big.tree.node_count(); ++i)
    if (*big.tree.recomputed_in_last_pass(NodeId{i})) recomputed.push_back(i);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recomputed, expected);

  // And the cached answers are the ones a fresh computation gives.
  BigTree fresh;
  build_big_tree(fresh);
  fresh.words[changed.index] = 20;
  size_t fresh_calls = 0;
  ASSERT_TRUE(fresh.tree.compute_layout(fresh.root, window, Words{&fresh.words, &fresh_calls}));
  for (uint32_t i = 0; i < big.tree.node_count(); ++i)
    ASSERT_EQ(big.tree.unrounded_layout(NodeId{i})->get(),
              fresh.tree.unrounded_layout(NodeId{i})->get())
        << "node " << i;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_flex
