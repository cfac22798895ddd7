/*
 * Mounts small view trees one after another over the same layout tree and checks which layout
 * nodes survive into the next frame and which are left dirty. The fixture hands the layout tree,
 * the retained state and the last mounted frame on to the next frame, and reads the dirty flags
 * between mounting and layout. Keeping the nodes depends on the tree's shape; dirtiness depends on
 * a signature of what decides a node's measured size. That signature and the child counts kept in
 * the state are also tested directly.
 */
#include "dravel_compositor/render/retenido.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dravel_compositor/render/medicion.h"
#include "trees.h"

namespace dravel_compositor::render::retenido {
namespace AYLLU_ARCHIVO_PRUEBA {

using V = View<int>;
using dravel_layout::LayoutTree;

constexpr Color kInk{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

template <typename... Views>
V box(Views... views) {
  return V().children(testing::list(std::move(views)...));
}
V label(const char* text, Color colour = kInk) { return V().text(text, 12.0f, colour); }
V picture(float w, float h) {
  V view;
  view.raro().intrinsic_size = IntrinsicSize{w, h};
  return view;
}
V with_spans(const char* text) {
  V view = label(text);
  // A label with spans has no measure signature (nullopt), so it cannot be matched with the last
  // frame and counts as changed each time.
  static_cast<ViewNode&>(view).text->spans.emplace().push_back({.start = 0, .end = 1});
  return view;
}
// None of the row's children are mounted once it is a memo, so the screen shrinks from six nodes
// to four: root, title, row and picture.
V memo_of(V view) {
  return std::move(view).memo(7, 1, [] { return label("dentro"); });
}

// The screen every case starts from: a column holding a title, a row of two labels and a
// picture. Nodes in pre-order: 0 root, 1 title, 2 row, 3 "b", 4 "c", 5 picture.
struct Screen {
  const char* title = "título";
  Color title_colour = kInk;
  const char* second = "c";
  bool second_spans = false;
  float picture_width = 40.0f;
  bool extra_child = false;
  bool row_is_memo = false;

  V build() const {
    V row = box(label("b"), second_spans ? with_spans(second) : label(second));
    // The row then has 3 children instead of 2, which is enough to lose the kept layout nodes.
    if (extra_child) static_cast<ViewNode&>(row).children.push_back(label("nuevo"));
    if (row_is_memo) row = memo_of(std::move(row));
    V root = box(label(title, title_colour), std::move(row), picture(picture_width, 20.0f));
    static_cast<ViewNode&>(root).style.flex_direction = dravel_flex::FlexDirection::Column;
    return root;
  }
};

class Retained : public ::testing::Test {
 protected:
  // Mounts and lays out one frame, carrying the state to the next.
  void frame(const Screen& screen) {
    // Both optionals are moved from here yet stay engaged, so each must be assigned again before
    // the next frame: state_ just below, recycled_ once the layout is done.
    RetainedMount out = mount_incremental_reciclando(tree_, screen.build(), std::move(state_),
                                                     std::move(recycled_));
    reused_ = out.reused;
    state_ = std::move(out.retained);
    ids_.clear();
    for (const MountedNode& node : out.mounted.nodes) ids_.push_back(node.layout_node);
    dirty_.clear();
    // Read before the layout pass, which settles the dirty nodes; afterwards the flags would no
    // longer show what the mount marked.
    for (LayoutNodeId id : ids_) dirty_.push_back(*tree_.engine().dirty(id));
    medicion::MeasureNodes measure(typesetter_, out.mounted);
    ASSERT_TRUE(tree_.compute_with_measure_reciclando(out.mounted.root, 400, 300, measure));
    recycled_ = std::move(out.mounted);
  }

  dravel_text::Typesetter typesetter_{dravel_shape::SystemFonts::Skip};
  LayoutTree tree_;
  std::optional<RetainedLayout> state_;
  std::optional<Mounted> recycled_;
  bool reused_ = false;
  std::vector<LayoutNodeId> ids_;
  std::vector<bool> dirty_;
};

// One row per change from the starting screen: whether the second frame kept the layout
// nodes, and which nodes it left dirty (on a kept shape, exactly the changed nodes and their
// ancestors; the engine then recomputes those and answers the rest from its caches).
TEST_F(Retained, MarksOnlyWhatChangedDirty) {
  // With "cc" as the second label, node 4 changes and its ancestors 2 and 0 follow, giving {true,
  // false, true, false, true, false}.
  const struct {
    const char* label;
    Screen next;
    bool reused;
    std::vector<bool> dirty;  // on a kept shape
  } cases[] = {
      {"the same tree", {}, true, {false, false, false, false, false, false}},
      {"one label's text",
       {.title = "otro título"},
       true,
       {true, true, false, false, false, false}},
      {"a colour only", {.title_colour = kRed}, true, {false, false, false, false, false, false}},
      {"a nested label", {.second = "cc"}, true, {true, false, true, false, true, false}},
      // A leaf without text is measured by its intrinsic size, which must count.
      {"an intrinsic size",
       {.picture_width = 80.0f},
       true,
       {true, false, false, false, false, true}},
      {"an added child", {.extra_child = true}, false, {}},
      // A memo view mounts no children: gaining or losing `memo` changes the shape.
      {"the row becomes a memo", {.row_is_memo = true}, false, {}},
  };
  for (const auto& c : cases) {
    // The state belongs to the tree it was mounted in, so tree, state and recycled frame are reset
    // together and the next frame mounts from nothing.
    tree_ = LayoutTree();
    state_.reset();
    recycled_.reset();
    frame(Screen{});
    EXPECT_FALSE(reused_) << c.label;
    const std::vector<LayoutNodeId> first_ids = ids_;
    frame(c.next);
    EXPECT_EQ(reused_, c.reused) << c.label;
    if (!c.reused) continue;
    EXPECT_EQ(ids_, first_ids) << c.label;
    EXPECT_EQ(dirty_, c.dirty) << c.label;
    for (size_t i = 0; i < ids_.size(); ++i)
      EXPECT_EQ(*tree_.engine().recomputed_in_last_pass(ids_[i]), c.dirty[i])
          << c.label << ", node " << i;
  }
}

TEST_F(Retained, SpansAreDirtyOnEveryFrame) {
  const Screen spans{.second_spans = true};
  frame(spans);
  // Two repeats show that the label with spans is dirty on later reuses too, not just the first;
  // nodes 2 and 0 are its ancestors.
  for (int i = 0; i < 2; ++i) {
    frame(spans);
    EXPECT_TRUE(reused_);
    EXPECT_EQ(dirty_, (std::vector<bool>{true, false, true, false, true, false}));
  }
}

TEST_F(Retained, LosingAMemoMountsAfresh) {
  frame({.row_is_memo = true});
  EXPECT_EQ(ids_.size(), 4u);
  frame({});
  EXPECT_FALSE(reused_);
  EXPECT_EQ(ids_.size(), 6u);
  // Six, not ten: the four nodes of the memo frame must be gone from the engine.
  EXPECT_EQ(tree_.engine().node_count(), 6u);
  frame({});
  EXPECT_TRUE(reused_);
}

TEST_F(Retained, StorageAlternatesBetweenCurrentAndSpare) {
  frame({});
  frame({});
  // Two frames have filled both buffers by now, so the third must swap them. Moving a vector keeps
  // its data pointer, which makes the addresses comparable although the state itself is moved
  // through the mount.
  const size_t* counts = state_->child_counts.data();
  const size_t* spare = state_->spare_counts.data();
  frame({});
  EXPECT_EQ(state_->child_counts.data(), spare);
  EXPECT_EQ(state_->spare_counts.data(), counts);
  EXPECT_EQ(state_->child_counts, (std::vector<size_t>{3, 0, 2, 0, 0, 0}));
  EXPECT_TRUE(state_->stack.empty());
}

TEST(MeasureSignature, FollowsWhatChangesTheMeasuredSize) {
  auto node_with = [](std::function<void(TextSpec&)> change) {
    MountedNode node;
    node.text.emplace();
    node.text->content = "hola";
    node.text->size = 12.0f;
    change(*node.text);
    return node;
  };
  const auto base = measure_sig_of(node_with([](TextSpec&) {}), std::nullopt);
  ASSERT_TRUE(base);
  const struct {
    const char* label;
    std::function<void(TextSpec&)> change;
    bool same;
  } cases[] = {
      {"colour", [](TextSpec& t) { t.colour = kRed; }, true},
      {"underline", [](TextSpec& t) { t.underline = true; }, true},
      {"strikethrough", [](TextSpec& t) { t.strikethrough = true; }, true},
      {"content", [](TextSpec& t) { t.content = "hola!"; }, false},
      {"size", [](TextSpec& t) { t.size = 13.0f; }, false},
      {"weight", [](TextSpec& t) { t.weight = 700.0f; }, false},
      {"max lines", [](TextSpec& t) { t.max_lines = 0; }, false},
      {"family", [](TextSpec& t) { t.family = ""; }, false},
      {"features", [](TextSpec& t) { t.features = "liga"; }, false},
      {"stretch", [](TextSpec& t) { t.stretch = 90.0f; }, false},
      {"break anywhere", [](TextSpec& t) { t.break_anywhere = true; }, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(measure_sig_of(node_with(c.change), std::nullopt) == base, c.same) << c.label;

  MountedNode plain;
  // A node with neither text nor intrinsic size has the fixed signature 0, which compares equal
  // from frame to frame, so plain boxes stay unmarked.
  EXPECT_EQ(measure_sig_of(plain, std::nullopt), 0u);
  const auto small = measure_sig_of(plain, IntrinsicSize{10, 10});
  ASSERT_TRUE(small);
  EXPECT_NE(*small, 0u);
  EXPECT_NE(small, measure_sig_of(plain, IntrinsicSize{10, 11}));
  EXPECT_NE(base, measure_sig_of(node_with([](TextSpec&) {}), IntrinsicSize{10, 10}));
  // Runs give 0 even though the text has content, while spans give no signature at all; the two
  // results must stay distinct.
  EXPECT_EQ(measure_sig_of(node_with([](TextSpec& t) { t.runs.emplace(); }), std::nullopt), 0u);
  EXPECT_EQ(measure_sig_of(node_with([](TextSpec& t) { t.spans.emplace(); }), std::nullopt),
            std::nullopt);
}

TEST(ChildCounts, CountsMemoViewsAsChildless) {
  V tree = box(box(label("a"), label("b")), memo_of(box(label("c"), label("d"), label("e"))));
  // The 99 must survive, because counts are appended in pre-order behind what is already there:
  // root 2, box 2, its labels 0 and 0, then the memo 0 in spite of the three labels it was given.
  std::vector<size_t> counts{99};
  view_child_counts(tree, counts);
  EXPECT_EQ(counts, (std::vector<size_t>{99, 2, 2, 0, 0, 0}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::retenido
