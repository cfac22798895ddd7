// Hit testing, cursors, focus order and scroll chains over the mounted tree of a frame: which
// node takes a pointer action at a point of the window, which cursor shows there, which
// focusable node a press focuses, which scrollable nodes a wheel movement reaches (innermost
// first) and what their handlers make of it, and the order Tab moves the focus in.
//
// The walk sees nodes where painting draws them: under their own and their ancestors'
// transforms and sticky offsets, inside their clipping ancestors. The last match in painting
// order wins, and any match inside an over-layer subtree beats every match outside one. A
// singular transform makes its subtree unreachable.
//
// Thread-safety: pure functions over borrowed data; scroll handlers run on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::hit {

using Nodes = std::span<const MountedNode>;
using Layout = dravel_layout::ComputedLayout;

// The topmost node under (x, y) that has the handler or attribute each name says.
std::optional<size_t> hit_test_drop(Nodes nodes, const Layout& layout, float x, float y);
// `on_click`, `on_click_at`, `on_click_screen` or a drag handler.
std::optional<size_t> hit_test_click(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_hover(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_scale(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_ripple(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_rotate(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_double_tap(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_long_press(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_selectable(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_right_click(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_middle_click(Nodes nodes, const Layout& layout, float x, float y);
std::optional<size_t> hit_test_pointer_move(Nodes nodes, const Layout& layout, float x, float y);

// The topmost node under the point that meets `predicate`.
std::optional<size_t> hit_test_pred(Nodes nodes, const Layout& layout, float x, float y,
                                    bool (*predicate)(const MountedNode&));

// The cursor code of the topmost node that sets one; 21 (none) when no node does.
uint8_t hit_test_cursor(Nodes nodes, const Layout& layout, float x, float y);
// The focus key of the topmost focusable node.
std::optional<uint64_t> hit_test_focusable(Nodes nodes, const Layout& layout, float x, float y);

// Every node under the point with a scroll handler, innermost (last painted) first. Over
// layers get no preference here.
std::vector<size_t> hit_test_scroll_chain(Nodes nodes, const Layout& layout, float x, float y);
// Offers (dx, dy) along the chain: a node that passes the rest on hands on what it did not
// use, never more and never backwards; a plain scroll handler's message ends the chain. A
// node that scrolls sideways only (`scroll_sideways`, or a horizontal scroll area) is
// offered travel without a sideways part as sideways travel, (dy, 0), and what it leaves of
// it goes on as (0, rest).
std::vector<Message> consume_scroll_chain(Nodes nodes, std::span<const size_t> chain, float dx,
                                          float dy);
// `leftover` limited to the range between 0 and `remaining`.
float clamp_rest(float leftover, float remaining);

// Pixels to a line of scroll travel, as the wheel policy converts pixel travel.
inline constexpr float kPixelsPerLine = 20.0f;
// What brings node `target` into sight: for each ancestor with a scroll handler, innermost
// first, the travel (in lines, positive towards the end) that puts the target's rectangle
// inside the nearest clipping node at or above that ancestor, with the margin the scroll
// areas keep for a focus ring (`scroll::kRevealMargin`, less where the clip is too short),
// offered to its handler as the wheel's travel is; the travel an ancestor takes moves the
// target for the ones outside it. A target larger than the clip is aligned on its start.
// Scroll areas the runtime keeps (`ScrollArea`) are left to their registry's reveal.
std::vector<Message> scroll_into_view(Nodes nodes, const Layout& layout, size_t target);

// The focus keys of the nodes that have one and a rectangle, in pre-order.
std::vector<uint64_t> focus_order(Nodes nodes, const Layout& layout);
// The key after `current` (before it, backwards) in the order, each key counted at its first
// position only, so that a key carried by several nodes never holds the focus back; the
// first (last) key when there is no current key or it is not in the order.
std::optional<uint64_t> next_focus(std::span<const uint64_t> order, std::optional<uint64_t> current,
                                   bool backwards);
// Where Tab (Shift+Tab, `backwards`) moves the focus from `current`: to `next_focus` of the
// order in which a focus row (`FocusRow`; the outermost, where rows nest) stands as one
// stop, its entry, so that Tab enters a row there and leaves it from anywhere inside it.
// Entering from outside it a scroller the application keeps (an ancestor with a scroll
// handler, its nearest clipping node at or above it) at a node out of the clip's sight, the
// focus lands instead on the scroller's first node in sight (its last, backwards), as a row
// that builds only what is in sight and a few past either edge is entered where the reader
// sees it; once inside, Tab steps on to the nodes out of sight. None when no node with a
// rectangle carries a focus key.
std::optional<uint64_t> tab_focus(Nodes nodes, const Layout& layout,
                                  std::optional<uint64_t> current, bool backwards);

// The keys that move the focus inside a focus row.
enum class RowStep : uint8_t { Previous, Next, First, Last, PageBack, PageForward, Up, Down };
// Where `step` moves the focus from `current` among the controls of the focus row that holds
// it (the focusable nodes with a rectangle of the outermost row around the first node that
// carries `current`, each key once, in pre-order): one back or on, to the first or the last,
// or by as many as lie whole inside the row's nearest clipping node at or above it (at least
// one), never past either end, so that a step at an end gives `current` again. Up and Down
// step back and on in a row whose arrows are `RowArrows::Both`. None when `current` is in no
// row, or the row does not take the step.
std::optional<uint64_t> row_focus(Nodes nodes, const Layout& layout, uint64_t current,
                                  RowStep step);

}  // namespace dravel_compositor::hit
