#include "dravel_compositor/scroll_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravel_compositor/hit.h"
#include "dravel_compositor/render/medicion.h"
#include "dravel_compositor/render/retenido.h"

namespace dravel_compositor::scroll {
namespace AYLLU_ARCHIVO_PRUEBA {

using V = View<int>;
using dravel_flex::FlexDirection;
using dravel_flex::Length;
using dravel_layout::LayoutTree;
using dravel_layout::Rect;

constexpr Color kInk{0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint64_t kOuter = 1;
constexpr uint64_t kInner = 2;

// The focus key of the block that sends `message`.
uint64_t key_of(int message) { return 5000 + static_cast<uint64_t>(message); }

V block(float w, float h, int message) {
  V v;
  v.style.size = {Length::px(w), Length::px(h)};
  v.style.flex_shrink = 0.0f;
  v.focus_key = key_of(message);
  return std::move(v).on_click(message);
}

// A column or row of children that keeps its natural length.
V strip(FlexDirection direction, std::vector<V> children) {
  V v;
  v.style.flex_direction = direction;
  v.style.flex_shrink = 0.0f;
  return std::move(v).children(std::move(children));
}

V area(uint64_t key, bool horizontal, float w, float h, V content,
       std::optional<uint64_t> shown = std::nullopt) {
  V v;
  v.style.flex_direction = horizontal ? FlexDirection::Row : FlexDirection::Column;
  v.style.size = {Length::px(w), Length::px(h)};
  v.style.flex_shrink = 0.0f;
  std::vector<V> kids;
  kids.push_back(std::move(content));
  return std::move(v).children(std::move(kids)).scroll_area(key, kInk, horizontal, shown);
}

// The screen: a 200-high vertical area at y = 40 holding `rows` blocks 50 high (messages 0,
// 1, …), then, when asked, a 100-wide horizontal area of four blocks 60 wide (messages 100
// to 103). The window is 400 × 300.
struct Screen {
  int rows = 10;
  bool row_area = false;
  float row_width = 100.0f;
  std::optional<int> shown;  // the row's block it keeps in view

  V build() const {
    std::vector<V> column;
    for (int i = 0; i < rows; ++i) column.push_back(block(300, 50, i));
    if (row_area) {
      std::vector<V> row;
      for (int i = 0; i < 4; ++i) row.push_back(block(60, 30, 100 + i));
      column.push_back(area(kInner, true, row_width, 30, strip(FlexDirection::Row, std::move(row)),
                            shown ? std::optional(key_of(*shown)) : std::nullopt));
    }
    V root;
    root.style.flex_direction = FlexDirection::Column;
    root.style.padding.top = Length::px(40);
    std::vector<V> kids;
    kids.push_back(area(kOuter, false, 300, 200, strip(FlexDirection::Column, std::move(column))));
    return std::move(root).children(std::move(kids));
  }
};

class Scrolling : public ::testing::Test {
 protected:
  // One frame as the runtime runs it: offsets applied, mounted, laid out, measured (and laid
  // out once more when measuring moved an offset).
  bool frame(const Screen& screen) {
    ViewNode view = screen.build();
    registry_.apply(view);
    render::retenido::RetainedMount out = render::retenido::mount_incremental_reciclando(
        tree_, std::move(view), std::move(retained_), std::nullopt);
    retained_ = std::move(out.retained);
    mounted_ = std::move(out.mounted);
    render::medicion::MeasureNodes measure(typesetter_, mounted_);
    auto computed = tree_.compute_with_measure_reciclando(mounted_.root, 400, 300, measure);
    EXPECT_TRUE(computed);
    layout_ = std::move(*computed);
    return registry_.measure(mounted_.nodes, layout_);
  }

  // The message of a click at the point, as hit testing finds it.
  std::optional<int> click(float x, float y) const {
    const std::optional<size_t> i = hit::hit_test_click(mounted_.nodes, layout_, x, y);
    if (!i || !mounted_.nodes[*i].on_click) return std::nullopt;
    const int* m = mounted_.nodes[*i].on_click->get<int>();
    return m ? std::optional<int>(*m) : std::nullopt;
  }

  // Wheel travel in lines at the point, through the scroll chain.
  void wheel(float x, float y, float dx, float dy) {
    const std::vector<size_t> chain = hit::hit_test_scroll_chain(mounted_.nodes, layout_, x, y);
    hit::consume_scroll_chain(mounted_.nodes, chain, dx, dy);
  }

  // The index of the node that sends `message`.
  size_t node_of(int message) const {
    for (size_t i = 0; i < mounted_.nodes.size(); ++i)
      if (const auto& m = mounted_.nodes[i].on_click;
          m && m->get<int>() && *m->get<int>() == message)
        return i;
    ADD_FAILURE() << message;
    return 0;
  }
  Rect rect_of(int message) const {
    return *layout_.get(mounted_.nodes[node_of(message)].layout_node);
  }
  float offset(uint64_t key) const { return registry_.area(key).value_or(AreaState{}).offset; }

  ScrollRegistry registry_;
  dravel_text::Typesetter typesetter_{dravel_shape::SystemFonts::Skip};
  LayoutTree tree_;
  std::optional<render::retenido::RetainedLayout> retained_;
  Mounted mounted_;
  dravel_layout::ComputedLayout layout_;
};

TEST_F(Scrolling, WheelMovesTheChildWhereHitTestingAndLayoutSeeIt) {
  frame({});
  ASSERT_TRUE(registry_.area(kOuter));
  EXPECT_EQ(registry_.area(kOuter)->max, 300.0f);  // 500 of blocks in 200
  EXPECT_EQ(registry_.area(kOuter)->extent, 200.0f);
  EXPECT_EQ(click(10, 45), 0);
  // The area clips: the fifth block lies below it and cannot be clicked.
  EXPECT_EQ(click(10, 245), std::nullopt);

  wheel(10, 100, 0, 2);  // two lines down
  EXPECT_TRUE(registry_.take_moved());
  EXPECT_FALSE(registry_.take_moved());
  EXPECT_FALSE(frame({}));
  EXPECT_EQ(offset(kOuter), 2 * kLinePx);
  EXPECT_EQ(rect_of(0).y, 40.0f - 2 * kLinePx);
  EXPECT_EQ(click(10, 45), 2);  // 96 + 5 falls in the third block

  // Past either end the offset stops at the range; the wheel outside the area does nothing.
  wheel(10, 100, 0, 100);
  frame({});
  EXPECT_EQ(offset(kOuter), 300.0f);
  EXPECT_EQ(click(10, 235), 9);
  registry_.take_moved();
  wheel(10, 10, 0, -100);
  EXPECT_FALSE(registry_.take_moved());
  wheel(10, 100, 0, -100);
  frame({});
  EXPECT_EQ(offset(kOuter), 0.0f);
  registry_.take_moved();
  // A horizontal movement leaves a vertical area alone.
  wheel(10, 100, 3, 0);
  EXPECT_FALSE(registry_.take_moved());
}

TEST_F(Scrolling, NestedAreasTakeTheirOwnAxisAndPassTheRestOn) {
  const Screen screen{.rows = 4, .row_area = true};
  frame(screen);
  EXPECT_EQ(registry_.area(kOuter)->max, 30.0f);   // 200 + 30 in 200
  EXPECT_EQ(registry_.area(kInner)->max, 140.0f);  // 240 in 100
  // The column to its end brings the row (below the area at first) into view at 210.
  wheel(10, 100, 0, 1);
  frame(screen);
  EXPECT_EQ(offset(kOuter), 30.0f);
  // Over the row: its horizontal travel moves the row, its vertical travel the column.
  wheel(20, 225, 1, -0.25f);
  frame(screen);
  EXPECT_EQ(offset(kInner), kLinePx);
  EXPECT_EQ(offset(kOuter), 18.0f);
  // What the row cannot take is not handed to the column, which has no horizontal range.
  wheel(20, 225, 10, 0);
  frame(screen);
  EXPECT_EQ(offset(kInner), 140.0f);
  EXPECT_EQ(offset(kOuter), 18.0f);
}

TEST_F(Scrolling, RevealBringsANodeIntoEveryAreaInBothDirections) {
  frame({});
  ASSERT_TRUE(registry_.reveal(mounted_.nodes, layout_, node_of(7)));
  frame({});
  // The eighth block ends at 400 in the child: its end and the margin meet the area's end.
  EXPECT_EQ(offset(kOuter), 400.0f + kRevealMargin - 200.0f);
  const Rect seventh = rect_of(7);
  EXPECT_GE(seventh.y, 40.0f);
  EXPECT_LE(seventh.y + seventh.h, 240.0f);
  // Already in view: nothing moves.
  EXPECT_FALSE(registry_.reveal(mounted_.nodes, layout_, node_of(6)));
  // Back up: the first block's start shows, the range stops the margin at 0.
  ASSERT_TRUE(registry_.reveal(mounted_.nodes, layout_, node_of(0)));
  frame({});
  EXPECT_EQ(offset(kOuter), 0.0f);

  // A block of a nested row, off to the right and below: both areas move.
  const Screen nested{.rows = 4, .row_area = true};
  frame(nested);
  ASSERT_TRUE(registry_.reveal(mounted_.nodes, layout_, node_of(103)));
  frame(nested);
  EXPECT_EQ(offset(kInner), 140.0f);
  EXPECT_EQ(offset(kOuter), 30.0f);
  const Rect last = rect_of(103);
  EXPECT_LE(last.x + last.w, 100.0f);
  EXPECT_LE(last.y + last.h, 240.0f);
  ASSERT_TRUE(registry_.reveal(mounted_.nodes, layout_, node_of(100)));
  frame(nested);
  EXPECT_EQ(offset(kInner), 0.0f);
}

TEST_F(Scrolling, AShorterChildPullsTheOffsetBackIntoRange) {
  frame({});
  registry_.step(mounted_.nodes, layout_, std::nullopt, Step::End);
  EXPECT_FALSE(frame({}));
  EXPECT_EQ(offset(kOuter), 300.0f);
  EXPECT_TRUE(frame({.rows = 5}));  // 250 in 200
  EXPECT_EQ(offset(kOuter), 50.0f);
  EXPECT_FALSE(frame({.rows = 5}));
  EXPECT_EQ(rect_of(4).y + 50.0f, 240.0f);
  EXPECT_TRUE(frame({.rows = 2}));
  EXPECT_EQ(offset(kOuter), 0.0f);
}

TEST_F(Scrolling, PagesAndEnds) {
  frame({});
  const struct {
    Step step;
    float want;
  } steps[] = {
      {Step::PageForward, 200.0f - kLinePx},
      {Step::PageForward, 300.0f},
      {Step::PageForward, 300.0f},
      {Step::PageBack, 300.0f - (200.0f - kLinePx)},
      {Step::Start, 0.0f},
      {Step::PageBack, 0.0f},
      {Step::End, 300.0f},
  };
  for (const auto& s : steps) {
    const float before = offset(kOuter);
    EXPECT_EQ(registry_.step(mounted_.nodes, layout_, std::nullopt, s.step), s.want != before);
    frame({});
    EXPECT_EQ(offset(kOuter), s.want) << static_cast<int>(s.step);
  }
  // From a node of a nested horizontal row, the vertical area around it pages.
  const Screen nested{.rows = 4, .row_area = true};
  frame(nested);
  EXPECT_TRUE(registry_.step(mounted_.nodes, layout_, node_of(101), Step::Start));
  frame(nested);
  EXPECT_EQ(offset(kOuter), 0.0f);
  EXPECT_EQ(offset(kInner), 0.0f);
}

// An offset moved since the last layout (the wheel, a page key) is counted in: the node is
// brought into view from where it stands now, not from where the layout left it.
TEST_F(Scrolling, RevealCountsAnOffsetMovedSinceTheLayout) {
  frame({});
  registry_.step(mounted_.nodes, layout_, std::nullopt, Step::End);  // not laid out yet
  ASSERT_TRUE(registry_.reveal(mounted_.nodes, layout_, node_of(0)));
  frame({});
  EXPECT_EQ(offset(kOuter), 0.0f);
  registry_.step(mounted_.nodes, layout_, std::nullopt, Step::End);
  // The last block shows at the end: nothing more to move.
  EXPECT_FALSE(registry_.reveal(mounted_.nodes, layout_, node_of(9)));
  frame({});
  EXPECT_EQ(offset(kOuter), 300.0f);
}

// A row that keeps its chosen block in view: when the choice changes, when the row's length
// changes and when the focus leaves it; the wheel and the focus inside move it freely.
TEST_F(Scrolling, TheShownNodeComesBackWhenTheChoiceTheLengthOrTheFocusChange) {
  Screen screen{.rows = 3, .row_area = true, .shown = 103};
  const auto in_row = [&](int message) {
    const Rect r = rect_of(message);
    return r.x >= 0.0f && r.x + r.w <= screen.row_width;
  };
  // The first frame brings it in; the next shows it.
  frame(screen);
  EXPECT_TRUE(registry_.extent_changed());
  EXPECT_TRUE(registry_.keep_shown(mounted_.nodes, layout_, std::nullopt));
  frame(screen);
  EXPECT_FALSE(registry_.extent_changed());
  EXPECT_TRUE(in_row(103));
  EXPECT_FALSE(registry_.keep_shown(mounted_.nodes, layout_, std::nullopt));

  // The wheel takes it away, and it stays away.
  wheel(20, 205, -10, 0);
  frame(screen);
  EXPECT_EQ(offset(kInner), 0.0f);
  EXPECT_FALSE(registry_.keep_shown(mounted_.nodes, layout_, std::nullopt));
  frame(screen);
  EXPECT_EQ(offset(kInner), 0.0f);

  // The focus on the first block holds the row; leaving it brings the chosen block back.
  EXPECT_FALSE(registry_.keep_shown(mounted_.nodes, layout_, key_of(100)));
  EXPECT_FALSE(registry_.keep_shown(mounted_.nodes, layout_, key_of(100)));
  EXPECT_TRUE(registry_.keep_shown(mounted_.nodes, layout_, key_of(0)));
  frame(screen);
  EXPECT_TRUE(in_row(103));

  // Another choice comes into view.
  screen.shown = 100;
  frame(screen);
  EXPECT_TRUE(registry_.keep_shown(mounted_.nodes, layout_, key_of(0)));
  frame(screen);
  EXPECT_TRUE(in_row(100));

  // A longer row, scrolled away from the choice first: the choice comes back.
  screen.shown = 102;
  frame(screen);
  registry_.keep_shown(mounted_.nodes, layout_, std::nullopt);
  wheel(20, 205, -10, 0);
  frame(screen);
  EXPECT_FALSE(in_row(102));
  screen.row_width = 120.0f;
  frame(screen);
  EXPECT_TRUE(registry_.extent_changed());
  EXPECT_TRUE(registry_.keep_shown(mounted_.nodes, layout_, std::nullopt));
  frame(screen);
  EXPECT_TRUE(in_row(102));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::scroll
