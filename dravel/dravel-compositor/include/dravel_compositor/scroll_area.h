// Scroll areas: the offsets of the nodes that carry a `ScrollArea`, kept from frame to frame
// under their keys. Before mounting, each area's first child is moved back by its offset
// (a relative inset, so that layout, hit testing, painting and accessibility all see the
// child where it is drawn) and the area gets a scroll handler that takes wheel travel along
// its axis and passes on the rest, so that nested areas chain. After layout the registry
// learns how far each child overflows its area and keeps every offset inside that range.
// It brings a node into view inside every area that holds it (innermost first), moves an
// area by a page or to either end, and draws the areas' position indicators.
//
// Offsets are logical pixels; a wheel line moves `kLinePx` of them.
//
// Thread-safety: UI thread only; the handlers it installs share its state and run there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::scroll {

using Nodes = std::span<const MountedNode>;
using Layout = dravel_layout::ComputedLayout;

inline constexpr float kLinePx = 48.0f;
// What a revealed node keeps clear of its area's edges, so that its focus ring shows.
inline constexpr float kRevealMargin = 8.0f;

// An area as the last layout left it: its offset, the largest offset its child allows and
// the area's own length along its axis.
struct AreaState {
  float offset = 0.0f;
  float max = 0.0f;
  float extent = 0.0f;
  // The offset the last layout was made with: what lies inside the area stands moved by the
  // difference until the next layout.
  float laid_out = 0.0f;
  // Whether the last layout changed the area's length (a resize, a sibling that came or
  // went), and what `keep_shown` last saw: the shown key and whether the focus was inside
  // (looked for only while the area names a shown node).
  bool extent_changed = false;
  std::optional<uint64_t> shown;
  bool focus_inside = false;
};

enum class Step : uint8_t { PageBack, PageForward, Start, End };

class ScrollRegistry {
 public:
  ScrollRegistry();

  // Moves the first child of every area in the tree by the area's offset and installs the
  // area's wheel handler. Areas inside memo subtrees are not reached.
  void apply(ViewNode& root);
  // Records each area's range from the layout and limits its offset to it; true when an
  // offset had to change, so that the frame must be laid out again to show it.
  bool measure(Nodes nodes, const Layout& layout);
  // Whether the last `measure` found some area's length changed: what was in view there,
  // the focus first, may have gone out of it.
  bool extent_changed() const;
  // Brings each area's shown node (`ScrollArea::shown`) into view inside it when the key
  // changed, the area's length changed or the focus (`focus`) left the area since the last
  // call; true when an offset changed.
  bool keep_shown(Nodes nodes, const Layout& layout, std::optional<uint64_t> focus);
  // Moves the areas that hold node `index` so that its rectangle (with `kRevealMargin`)
  // lies inside each of them, innermost first; true when an offset changed. A node longer
  // than an area shows its start.
  bool reveal(Nodes nodes, const Layout& layout, size_t index);
  // Where node `index` lies in the content of the areas that hold it: its rectangle with
  // their offsets taken back, which a scroll leaves as it is and a change before it in the
  // content (a line that came above it) moves.
  std::optional<dravel_layout::Rect> place(Nodes nodes, const Layout& layout, size_t index) const;
  // Moves the innermost vertical area that holds node `from`, else the first vertical area
  // that can move, by a page (its length less a line) or to either end; true when an
  // offset changed.
  bool step(Nodes nodes, const Layout& layout, std::optional<size_t> from, Step step);
  // Draws, for every area whose child overflows, a bar along its far edge (right for a
  // vertical area, bottom for a horizontal one) whose thumb shows the shown part's length
  // and place.
  void paint(Scene& scene, Nodes nodes, const Layout& layout) const;
  // Whether a wheel handler moved an offset since the last call.
  bool take_moved();

  std::optional<AreaState> area(uint64_t key) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace dravel_compositor::scroll
