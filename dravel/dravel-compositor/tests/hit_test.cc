#include "dravel_compositor/hit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "hand_tree.h"

namespace dravel_compositor::hit {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_layout::Rect;

// A tree by hand, with its nodes where the walk reads them.
using Tree = testing::HandTree;

Message text(std::string s) { return Message(std::move(s)); }

// Indices:
//  0 root                                  10 plain, over the over-layer's place
//  1 A, 2 B overlapping A                  11 singular (scale 0 across), 12 its child
//  3 clipping parent, 4 its child outside  13 rotated a quarter turn
//  5 plain parent, 6 its child outside     14 no rectangle, 15 its child
//  7 scaled 2 × about its centre           16 scroller (clips), 17 row, 18 sticky header,
//  8 over-layer, 9 inside it                  19 the header's button
Tree screen() {
  Tree t;
  t.add(Rect{0, 0, 400, 600}, 20);
  t.add(Rect{10, 10, 100, 40}, 2).on_click = text("A");
  t.add(Rect{50, 10, 100, 40}, 3).on_click = text("B");
  t.add(Rect{200, 0, 100, 100}, 5).clip = true;
  t.add(Rect{250, 150, 50, 50}, 5).on_click = text("clipped away");
  t.add(Rect{200, 200, 50, 50}, 7);
  t.add(Rect{300, 250, 40, 40}, 7).on_click = text("outside, unclipped");
  t.add(Rect{0, 200, 100, 50}, 8).transform = Affine::scale(2);
  t.mounted.nodes.back().on_click = text("scaled");
  t.add(Rect{0, 100, 60, 60}, 10).over_layer = true;
  t.mounted.nodes.back().on_click = text("over");
  t.add(Rect{0, 100, 30, 30}, 10).on_click = text("inside over");
  t.add(Rect{0, 100, 60, 60}, 11).on_click = text("plain above");
  t.add(Rect{300, 0, 50, 50}, 13).transform = Affine::scale(0, 1);
  t.add(Rect{300, 0, 50, 50}, 13).on_click = text("unreachable");
  t.add(Rect{100, 300, 100, 20}, 14).transform = Affine::rotate(std::numbers::pi / 2);
  t.mounted.nodes.back().on_click = text("rotated");
  t.add(std::nullopt, 16).on_click = text("no rectangle");
  t.add(Rect{350, 100, 40, 40}, 16).on_click = text("child of no rectangle");
  t.add(Rect{0, 500, 200, 100}, 20).clip = true;
  t.add(Rect{0, 480, 200, 40}, 18).on_click = text("row");
  t.mounted.nodes.back().cursor = 2;
  // Its content scrolled up by 150: the header's layout box is above the scroller, and it
  // sticks to the scroller's top.
  t.add(Rect{0, 350, 200, 30}, 20).sticky = StickyOffsets{.top = 0.0f};
  t.add(Rect{10, 355, 50, 20}, 20).on_click = text("stuck button");
  t.mounted.nodes.back().cursor = 1;
  return t;
}

TEST(HitTest, ClickTargetsWhereTheyAreDrawn) {
  const Tree t = screen();
  const struct {
    float x, y;
    std::optional<size_t> want;
  } points[] = {
      {20, 20, 1},                     // A alone
      {60, 20, 2},                     // both: the later (on top) wins
      {110, 49, 2},                    // left and top edges are inside...
      {150, 20, {}},                   // ...right and bottom edges outside
      {10, 10, 1},    {260, 160, {}},  // outside its clipping parent
      {310, 260, 6},                   // outside a plain parent: still hit
      {-40, 180, 7},                   // the scaled node covers (−50, 175)–(150, 225)
      {-60, 180, {}}, {10, 110, 9},    // an over-layer match beats the plain node above it
      {40, 150, 8},   {320, 20, {}},   // a singular transform hides its subtree
      {145, 265, 13}, {145, 315, 13}, {110, 310, {}},  // rotated about its centre (150, 310)
      {360, 110, 15}, {20, 510, 19},  // the stuck header's button, where it is drawn
      {100, 510, 17}, {20, 360, {}},  // where its layout box lies, outside the scroller
  };
  for (const auto& p : points)
    EXPECT_EQ(hit_test_click(t.mounted.nodes, t.layout, p.x, p.y), p.want) << p.x << ", " << p.y;
  EXPECT_EQ(hit_test_click({}, t.layout, 0, 0), std::nullopt);
}

TEST(HitTest, EachTestHasItsOwnPredicate) {
  Tree t;
  t.add(Rect{0, 0, 100, 100}, 13);
  auto point = std::make_shared<const PointHandler::element_type>(
      [](float, float, float, float) { return std::optional<Message>(); });
  const struct {
    const char* label;
    std::function<void(MountedNode&)> give;
    std::optional<size_t> (*test)(Nodes, const Layout&, float, float);
  } cases[] = {
      {"drop",
       [](MountedNode& n) {
         n.on_drop = std::make_shared<const DropHandler::element_type>(
             [](uint64_t) { return std::optional<Message>(); });
       },
       hit_test_drop},
      {"click at", [&](MountedNode& n) { n.on_click_at = point; }, hit_test_click},
      {"hover", [](MountedNode& n) { n.hover_fill = Color{}; }, hit_test_hover},
      {"ripple", [](MountedNode& n) { n.ripple = RippleSpec{}; }, hit_test_ripple},
      {"double tap at", [&](MountedNode& n) { n.on_double_tap_at = point; }, hit_test_double_tap},
      {"long press", [](MountedNode& n) { n.on_long_press = text("x"); }, hit_test_long_press},
      {"selectable", [](MountedNode& n) { n.selectable = 3; }, hit_test_selectable},
      {"right click screen", [&](MountedNode& n) { n.on_right_click_screen = point; },
       hit_test_right_click},
      {"middle click", [](MountedNode& n) { n.on_middle_click = text("x"); },
       hit_test_middle_click},
      {"pointer move", [&](MountedNode& n) { n.on_pointer_move = point; }, hit_test_pointer_move},
  };
  for (size_t i = 0; i < std::size(cases); ++i) cases[i].give(t.add(Rect{0, 0, 10, 10}, i + 2));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].test(t.mounted.nodes, t.layout, 5, 5), i + 1) << cases[i].label;
    EXPECT_EQ(cases[i].test(t.mounted.nodes, t.layout, 50, 50), std::nullopt) << cases[i].label;
  }
  EXPECT_EQ(hit_test_scale(t.mounted.nodes, t.layout, 5, 5), std::nullopt);
}

TEST(HitTest, CursorsAndFocus) {
  Tree t = screen();
  t.mounted.nodes[7].focus_key = 70;
  t.mounted.nodes[9].focus_key = 90;
  const struct {
    float x, y;
    uint8_t cursor;
    std::optional<uint64_t> focus;
  } points[] = {
      {20, 510, 1, {}},  // the stuck button's cursor, over the row's
      {100, 510, 2, {}},
      {20, 20, kCursorNone, {}},
      {-40, 180, kCursorNone, 70},  // under the scaled node
      {10, 110, kCursorNone, 90},
  };
  for (const auto& p : points) {
    EXPECT_EQ(hit_test_cursor(t.mounted.nodes, t.layout, p.x, p.y), p.cursor) << p.x << ", " << p.y;
    EXPECT_EQ(hit_test_focusable(t.mounted.nodes, t.layout, p.x, p.y), p.focus)
        << p.x << ", " << p.y;
  }
}

// A scroller (0) holding an inner scroller (1): the chain is inner first, and what the inner
// one leaves is offered to the outer one, never more and never backwards.
TEST(ScrollChain, PassesTheLeftoverOn) {
  struct Case {
    const char* label;
    std::optional<std::pair<float, float>> inner_rest;  // none: a plain handler
    bool inner_message;
    float dx, dy;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a leftover larger than given is cut",
       std::pair{0.0f, 12.0f},
       false,
       0,
       10,
       {"inner 0,10", "outer 0,10"},
       {"outer"}},
      {"a leftover backwards is none, and ends the chain",
       std::pair{0.0f, -3.0f},
       false,
       0,
       10,
       {"inner 0,10"},
       {}},
      {"a part is handed on",
       std::pair{2.0f, 4.0f},
       true,
       5,
       10,
       {"inner 5,10", "outer 2,4"},
       {"inner", "outer"}},
      {"a plain handler's message ends the chain",
       std::nullopt,
       true,
       0,
       10,
       {"inner 0,10"},
       {"inner"}},
      {"a plain handler without a message passes all on",
       std::nullopt,
       false,
       0,
       10,
       {"inner 0,10", "outer 0,10"},
       {"outer"}},
      {"too small to scroll", std::pair{0.0f, 0.0f}, false, 0, 0.00005f, {}, {}},
  };
  for (const Case& c : cases) {
    auto calls = std::make_shared<std::vector<std::string>>();
    auto log = [calls](const char* who, float dx, float dy) {
      calls->push_back(std::string(who) + " " + std::to_string(int(dx)) + "," +
                       std::to_string(int(dy)));
    };
    Tree t;
    t.add(Rect{0, 0, 200, 200}, 2).on_scroll_rest =
        std::make_shared<const ScrollRestHandler::element_type>([log](float dx, float dy) {
          log("outer", dx, dy);
          return ScrollRest{text("outer"), 0, 0};
        });
    MountedNode& inner = t.add(Rect{0, 0, 100, 100}, 2);
    if (c.inner_rest) {
      inner.on_scroll_rest = std::make_shared<const ScrollRestHandler::element_type>(
          [log, rest = *c.inner_rest, message = c.inner_message](float dx, float dy) {
            log("inner", dx, dy);
            return ScrollRest{message ? std::optional(text("inner")) : std::nullopt, rest.first,
                              rest.second};
          });
    } else {
      inner.on_scroll = std::make_shared<const ScrollHandler::element_type>(
          [log, message = c.inner_message](float dx, float dy) {
            log("inner", dx, dy);
            return message ? std::optional(text("inner")) : std::nullopt;
          });
    }
    const auto chain = hit_test_scroll_chain(t.mounted.nodes, t.layout, 50, 50);
    ASSERT_EQ(chain, (std::vector<size_t>{1, 0})) << c.label;
    EXPECT_EQ(hit_test_scroll_chain(t.mounted.nodes, t.layout, 150, 50), (std::vector<size_t>{0}));
    const auto messages = consume_scroll_chain(t.mounted.nodes, chain, c.dx, c.dy);
    EXPECT_EQ(*calls, c.calls) << c.label;
    std::vector<std::string> got;
    for (const Message& m : messages) got.push_back(*m.get<std::string>());
    EXPECT_EQ(got, c.messages) << c.label;
  }
}

// A row that only scrolls sideways, inside a panel that scrolls up and down: the plain
// wheel's travel reaches the row sideways and what the row cannot use goes on to the panel
// as it came; travel with a sideways part reaches the row as it is.
TEST(ScrollChain, ARowThatOnlyScrollsSidewaysTakesThePlainWheel) {
  struct Case {
    const char* label;
    bool area;   // the row is a horizontal scroll area rather than an app's scroller
    float room;  // how far the row can still move, in lines
    float dx, dy;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"the plain wheel moves the row", false, 10, 0, 3, {"row 3,0"}},
      {"at its end the rest goes on down", false, 1, 0, 3, {"row 3,0", "panel 0,2"}},
      {"back up, past its start", false, 1, 0, -3, {"row -3,0", "panel 0,-2"}},
      {"a sideways part is taken as it is", false, 10, 2, 3, {"row 2,3", "panel 0,3"}},
      {"a horizontal scroll area", true, 10, 0, 3, {"row 3,0"}},
  };
  for (const Case& c : cases) {
    auto calls = std::make_shared<std::vector<std::string>>();
    const auto log = [calls](const char* who, float dx, float dy) {
      calls->push_back(std::string(who) + " " + std::to_string(int(dx)) + "," +
                       std::to_string(int(dy)));
    };
    Tree t;
    t.add(Rect{0, 0, 400, 300}, 2).on_scroll_rest =
        std::make_shared<const ScrollRestHandler::element_type>([log](float dx, float dy) {
          log("panel", dx, dy);
          return ScrollRest{text("panel"), dx, 0};
        });
    MountedNode& row = t.add(Rect{0, 100, 400, 40}, 2);
    if (c.area)
      row.scroll_area = ScrollArea{1, {}, true};
    else
      row.scroll_sideways = true;
    row.on_scroll_rest = std::make_shared<const ScrollRestHandler::element_type>(
        [log, room = c.room](float dx, float dy) {
          log("row", dx, dy);
          const float used = std::clamp(dx, -room, room);
          return ScrollRest{text("row"), dx - used, dy};
        });
    const auto chain = hit_test_scroll_chain(t.mounted.nodes, t.layout, 50, 120);
    ASSERT_EQ(chain, (std::vector<size_t>{1, 0}));
    consume_scroll_chain(t.mounted.nodes, chain, c.dx, c.dy);
    EXPECT_EQ(*calls, c.calls) << c.label;
  }
}

// A panel that scrolls vertically holds, below its visible part, a clipping row whose track
// scrolls sideways: a button is brought into sight by the track first, sideways, then by
// the panel, which meets the button where the track's travel left it; each keeps 8 pixels
// clear of its edge for the focus ring.
TEST(ScrollChain, IntoViewThroughNestedScrollers) {
  struct Case {
    const char* label;
    Rect button;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"past the row's end and below the panel",
       Rect{500, 400, 150, 40},
       {"track 458,0", "panel 0,148"}},
      {"before the row's start", Rect{-50, 400, 150, 40}, {"track -58,0", "panel 0,148"}},
      {"inside the row, below the panel", Rect{20, 400, 150, 40}, {"panel 0,148"}},
      {"flush with the row's start", Rect{0, 400, 150, 40}, {"track -8,0", "panel 0,148"}},
      {"longer than the row: its start", Rect{-50, 400, 300, 40}, {"track -50,0", "panel -8,148"}},
      {"already in sight", Rect{20, 400, 150, 40}, {}},
  };
  for (const Case& c : cases) {
    auto calls = std::make_shared<std::vector<std::string>>();
    const auto handler = [calls](const char* who, bool sideways) {
      return std::make_shared<const ScrollRestHandler::element_type>(
          [calls, who, sideways](float dx, float dy) {
            calls->push_back(std::string(who) + " " + std::to_string(int(dx * kPixelsPerLine)) +
                             "," + std::to_string(int(dy * kPixelsPerLine)));
            return ScrollRest{text(who), sideways ? 0.0f : dx, sideways ? dy : 0.0f};
          });
    };
    const bool in_sight = c.calls.empty();
    Tree t;
    t.add(Rect{0, 0, 400, 300}, 5);
    MountedNode& panel = t.add(Rect{0, in_sight ? 200.0f : 0.0f, 400, 300}, 5);
    panel.clip = true;
    panel.on_scroll_rest = handler("panel", false);
    t.add(Rect{0, 400, 200, 40}, 5).clip = true;
    t.add(Rect{-100, 400, 1000, 40}, 5).on_scroll_rest = handler("track", true);
    t.add(c.button, 5).focus_key = 7;
    std::vector<std::string> got;
    for (const Message& m : scroll_into_view(t.mounted.nodes, t.layout, 4))
      got.push_back(*m.get<std::string>());
    EXPECT_EQ(*calls, c.calls) << c.label;
    EXPECT_EQ(got.size(), c.calls.size()) << c.label;
  }
}

TEST(ScrollChain, ClampRest) {
  const struct {
    float leftover, remaining, want;
  } cases[] = {{12, 10, 10}, {-3, 10, 0}, {4, 10, 4}, {-12, -10, -10}, {3, -10, 0}, {0, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(clamp_rest(c.leftover, c.remaining), c.want) << c.leftover << " " << c.remaining;
}

TEST(Focus, OrderListsFocusableNodesWithARectangle) {
  Tree t;
  t.add(Rect{0, 0, 10, 10}, 5).focus_key = 5;
  t.add(std::nullopt, 3).focus_key = 6;  // no rectangle: left out
  t.add(Rect{0, 0, 10, 10}, 3).focus_key = 7;
  t.add(Rect{0, 0, 10, 10}, 5).transform = Affine::scale(0);  // transforms are not considered
  t.mounted.nodes.back().focus_key = 7;
  t.add(Rect{0, 0, 10, 10}, 5).focus_key = 9;
  EXPECT_EQ(focus_order(t.mounted.nodes, t.layout), (std::vector<uint64_t>{5, 7, 7, 9}));
}

TEST(Focus, NextFocus) {
  using Order = std::vector<uint64_t>;
  const struct {
    Order order;
    std::optional<uint64_t> current;
    bool backwards;
    std::optional<uint64_t> want;
  } cases[] = {
      {{5, 7, 9}, 9, false, 5},
      {{5, 7, 9}, 5, true, 9},
      {{5, 7, 9}, 8, false, 5},
      {{5, 7, 9}, 8, true, 9},
      {{5, 7, 9}, std::nullopt, true, 9},
      {{5, 7, 9}, std::nullopt, false, 5},
      {{}, 5, false, std::nullopt},
      // A key carried by several nodes is stepped past, not stalled on.
      {{5, 7, 7, 9}, 7, false, 9},
      {{5, 7, 7, 9}, 9, true, 7},
      {{5, 7, 7, 9}, 7, true, 5},
      {{7, 5, 7, 9}, 5, false, 9},
      {{7, 5, 7, 9}, 9, false, 7},
      {{7, 7}, 7, false, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(next_focus(c.order, c.current, c.backwards), c.want)
        << ::testing::PrintToString(c.order) << " from " << ::testing::PrintToString(c.current)
        << (c.backwards ? " backwards" : "");
}

// A button before a focus row, the row (clipping, 300 wide) with eight controls 100 wide on a
// track moved 350 to the left (controls 5 and 6 whole in sight, 4 and 7 in part), whose
// entry is the control with key `entry`, and a button after it.
//  0 root, 1 before (50), 2 row, 3 track, 4..11 controls 1..8, 12 after (60)
Tree row_of_eight(std::optional<uint64_t> entry, RowArrows arrows = RowArrows::Horizontal) {
  Tree t;
  t.add(Rect{0, 0, 600, 400}, 13);
  t.add(Rect{0, 0, 60, 40}, 2).focus_key = 50;
  MountedNode& row = t.add(Rect{0, 100, 300, 40}, 12);
  row.clip = true;
  row.focus_row = FocusRow{entry, arrows};
  t.add(Rect{-350, 100, 1000, 40}, 12).on_scroll_rest =
      std::make_shared<const ScrollRestHandler::element_type>([](float, float dy) {
        return ScrollRest{text("track"), 0, dy};
      });
  for (uint64_t i = 1; i <= 8; ++i)
    t.add(Rect{-350 + 100.0f * float(i - 1) + 25, 100, 100, 40}, 4 + i).focus_key = i;
  t.add(Rect{0, 200, 60, 40}, 13).focus_key = 60;
  return t;
}

// Tab treats the row as one stop: entered at its entry from either side, left from anywhere
// inside it; with no control carrying the entry, at its first control in sight.
TEST(Focus, TabEntersARowAtItsEntryAndLeavesItFromAnywhere) {
  const struct {
    std::optional<uint64_t> entry;
    std::optional<uint64_t> current;
    bool backwards;
    std::optional<uint64_t> want;
  } cases[] = {
      {8, 50, false, 8},  // the entry, out of sight: brought in by whoever moves the focus
      {8, 60, true, 8},
      {2, 50, false, 2},
      {8, 8, false, 60},
      {8, 1, false, 60},
      {8, 5, true, 50},
      {8, 60, false, 50},
      {8, std::nullopt, false, 50},
      {8, std::nullopt, true, 60},
      {99, 50, false, 4},  // no control is the entry: the first in sight, in part
      {std::nullopt, 60, true, 4},
  };
  for (const auto& c : cases) {
    const Tree t = row_of_eight(c.entry);
    EXPECT_EQ(tab_focus(t.mounted.nodes, t.layout, c.current, c.backwards), c.want)
        << "entry " << ::testing::PrintToString(c.entry) << " from "
        << ::testing::PrintToString(c.current) << (c.backwards ? " backwards" : "");
  }
}

// Inside the row the keys step, jump to either end and move by the two controls the row
// shows whole; at either end they stay; outside any row they are not the row's. Up and Down
// step only in a row that takes both pairs of arrows.
TEST(Focus, RowKeysStepJumpAndPage) {
  const Tree t = row_of_eight(8);
  const struct {
    uint64_t current;
    RowStep step;
    std::optional<uint64_t> want;
  } cases[] = {
      {5, RowStep::Previous, 4},
      {5, RowStep::Next, 6},
      {1, RowStep::Previous, 1},
      {8, RowStep::Next, 8},
      {5, RowStep::First, 1},
      {5, RowStep::Last, 8},
      {5, RowStep::PageBack, 3},
      {5, RowStep::PageForward, 7},
      {2, RowStep::PageBack, 1},
      {7, RowStep::PageForward, 8},
      {50, RowStep::Next, std::nullopt},
      {99, RowStep::Next, std::nullopt},
      // Up and Down are not a row's keys unless it takes both pairs of arrows.
      {5, RowStep::Up, std::nullopt},
      {5, RowStep::Down, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(row_focus(t.mounted.nodes, t.layout, c.current, c.step), c.want)
        << c.current << " step " << static_cast<int>(c.step);
  const Tree both = row_of_eight(8, RowArrows::Both);
  EXPECT_EQ(row_focus(both.mounted.nodes, both.layout, 5, RowStep::Up), 4u);
  EXPECT_EQ(row_focus(both.mounted.nodes, both.layout, 5, RowStep::Down), 6u);
  EXPECT_EQ(row_focus(both.mounted.nodes, both.layout, 8, RowStep::Down), 8u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::hit
