#include "dravel_compositor/render/memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dravel_compositor/render/medicion.h"
#include "dravel_compositor/render/montaje.h"
#include "trees.h"

namespace dravel_compositor::render::memo {
namespace AYLLU_ARCHIVO_PRUEBA {

using V = View<int>;
using dravel_flex::Length;
using dravel_layout::Rect;

constexpr Color kInk{0.0f, 0.0f, 0.0f, 1.0f};

V sized(V view, float w, float h) {
  static_cast<ViewNode&>(view).style.size = {Length::px(w), Length::px(h)};
  return view;
}

// A memo whose builder counts its calls and builds a padded box holding one fixed square:
// two nodes under the wrapper.
struct Counted {
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  V memo(uint64_t key, uint64_t deps, float width) const {
    return sized(V(), width, 30).memo(key, deps, [calls = calls, key] {
      ++*calls;
      V inner = sized(V(), 10, 10);
      static_cast<ViewNode&>(inner).fill = Color{float(key), 0, 0, 1};
      V outer = V().children(testing::list(std::move(inner)));
      static_cast<ViewNode&>(outer).style.padding = {Length::px(5), Length::px(5), Length::px(3),
                                                     Length::px(3)};
      return outer;
    });
  }
};

struct Frame {
  Mounted mounted;
  dravel_layout::ComputedLayout layout;
};

class Memo : public ::testing::Test {
 protected:
  // One frame of the runtime's order: builders out, mount, lay out, splice.
  Frame frame(V root) {
    std::vector<MemoBuilderRecord> records;
    take_memo_builders(root, records);
    dravel_layout::LayoutTree tree;
    Frame out{montaje::mount(tree, std::move(root)), {}};
    medicion::MeasureNodes measure(typesetter_, out.mounted);
    auto layout = tree.compute_with_measure_reciclando(out.mounted.root, 400, 300, measure);
    EXPECT_TRUE(layout);
    out.layout = std::move(*layout);
    splice_memos(out.mounted.nodes, out.layout, records, registry_, typesetter_);
    return out;
  }
  // A column: a memo, a label, a second memo.
  V screen(uint64_t deps, float width, bool second = true) {
    std::vector<V> children;
    children.push_back(a_.memo(1, deps, width));
    children.push_back(V().text("entre", 12.0f, kInk));
    if (second) children.push_back(b_.memo(2, 0, 60));
    V root = V().children(std::move(children));
    static_cast<ViewNode&>(root).style.flex_direction = dravel_flex::FlexDirection::Column;
    static_cast<ViewNode&>(root).style.padding = {Length::px(7), Length::px(0), Length::px(4),
                                                  Length::px(0)};
    return root;
  }

  dravel_text::Typesetter typesetter_{dravel_shape::SystemFonts::Skip};
  MemoRegistry registry_;
  Counted a_, b_;
};

TEST_F(Memo, ReusesUntilDepsOrSizeChange) {
  const struct {
    const char* label;
    uint64_t deps;
    float width;
    int calls;  // of the first memo's builder, in total
  } frames[] = {
      {"first frame builds", 1, 100, 1},      {"unchanged: reused", 1, 100, 1},
      {"dependency hash changed", 2, 100, 2}, {"unchanged again", 2, 100, 2},
      {"width changed", 2, 100.5f, 3},
  };
  for (const auto& f : frames) {
    frame(screen(f.deps, f.width));
    EXPECT_EQ(*a_.calls, f.calls) << f.label;
    EXPECT_EQ(*b_.calls, 1) << f.label;
  }
  // A key missing for one frame loses its entry; its builder runs again on its return.
  frame(screen(2, 100.5f, false));
  EXPECT_FALSE(registry_.entries.contains(2));
  frame(screen(2, 100.5f));
  EXPECT_EQ(*b_.calls, 2);
  EXPECT_EQ(*a_.calls, 3);
}

TEST_F(Memo, SplicesTwoMemosAtTheirIndices) {
  for (int round = 0; round < 2; ++round) {  // built, then reused: the same splice
    const Frame f = frame(screen(1, 100));
    // root, memo 1, its box, its square, label, memo 2, its box, its square.
    const struct {
      size_t subtree_end;
      std::optional<uint64_t> memo_key;
      Rect rect;
    } want[] = {
        {8, {}, {}},  // the root: its rectangle is not checked
        {4, 1, {7, 4, 100, 30}},
        {4, {}, {7, 4, 20, 30}},  // in the wrapper's row, stretched to its height
        {4, {}, {12, 7, 10, 10}},
        {5, {}, {}},  // the label: measured, so only its place is checked
        // Below the label: y counts from its bottom.
        {8, 2, {7, 0, 60, 30}},
        {8, {}, {7, 0, 20, 30}},
        {8, {}, {12, 3, 10, 10}},
    };
    ASSERT_EQ(f.mounted.nodes.size(), std::size(want)) << round;
    const auto text = f.layout.get(f.mounted.nodes[4].layout_node);
    ASSERT_TRUE(text);
    ASSERT_GT(text->h, 0.0f);
    for (size_t i = 0; i < std::size(want); ++i) {
      const MountedNode& node = f.mounted.nodes[i];
      EXPECT_EQ(node.subtree_end, want[i].subtree_end) << round << ", node " << i;
      EXPECT_EQ(node.memo_key, want[i].memo_key) << round << ", node " << i;
      const auto rect = f.layout.get(node.layout_node);
      ASSERT_TRUE(rect) << round << ", node " << i;
      if (i == 0) continue;
      if (i == 4) {
        EXPECT_EQ(rect->y, 34.0f) << round;
        continue;
      }
      Rect expected = want[i].rect;
      if (i > 4) expected.y += text->y + text->h;
      EXPECT_EQ(*rect, expected) << round << ", node " << i;
    }
    EXPECT_EQ(f.mounted.nodes[3].fill, (Color{1, 0, 0, 1}));
    EXPECT_EQ(f.mounted.nodes[7].fill, (Color{2, 0, 0, 1}));
    // The synthetic ids are distinct and none is a node of the frame's tree.
    EXPECT_NE(f.mounted.nodes[2].layout_node, f.mounted.nodes[6].layout_node);
    EXPECT_GT(f.mounted.nodes[2].layout_node.index, 1000u);
  }
  EXPECT_EQ(*a_.calls, 1);
}

TEST_F(Memo, ARecordWithoutItsNodeIsSkippedButKept) {
  frame(screen(1, 100));
  std::vector<MemoBuilderRecord> records;
  V root = screen(1, 100);
  take_memo_builders(root, records);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(static_cast<ViewNode&>(root).children[0].rare->memo->builder);
  // Spliced into a frame that has no memo nodes: nothing changes, both entries stay.
  std::vector<MountedNode> nodes(1);
  nodes[0].subtree_end = 1;
  dravel_layout::ComputedLayout layout;
  splice_memos(nodes, layout, records, registry_, typesetter_);
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_EQ(registry_.entries.size(), 2u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::memo
