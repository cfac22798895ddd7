/*
 * Keeps a scroll offset per area key and carries it through each frame. Before layout, apply
 * shifts an area's first child by the offset and installs the wheel handler; after layout, measure
 * derives how far the area can go and clamps the offset. Other calls move the offset to show a
 * node or to step by pages, and paint draws the indicator. Since an offset can change after the
 * layout, the one the rectangles were built with is kept beside it, and a true result from
 * measure, keep_shown, reveal or step means an offset moved.
 */
#include "dravel_compositor/scroll_area.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dravel_compositor::scroll {

// Held by a shared pointer, so that the handlers given to views can tell when the registry is
// gone.
struct ScrollRegistry::State {
  KeyMap<AreaState> areas;
  bool moved = false;
  bool extent_changed = false;
};

namespace {

using dravel_layout::Rect;

// A span along one axis.
struct Span {
  float start = 0.0f;
  float length = 0.0f;
  float end() const { return start + length; }
};

Span along(const Rect& r, bool horizontal) { return horizontal ? Span{r.x, r.w} : Span{r.y, r.h}; }

float limit(float offset, float max) {
  // Written so that a NaN gives 0.
  return offset > 0.0f ? std::min(offset, max) : 0.0f;
}

// The area's rectangle and its child's, when both were laid out.
struct Extents {
  Rect area;
  Rect child;
};

// The area's child is the node right after it, since parents are mounted before their children. A
// subtree that ends at i + 1 means the area has none.
std::optional<Extents> extents(Nodes nodes, const Layout& layout, size_t i) {
  if (i + 1 >= nodes[i].subtree_end || i + 1 >= nodes.size()) return std::nullopt;
  const std::optional<Rect> area = layout.get(nodes[i].layout_node);
  const std::optional<Rect> child = layout.get(nodes[i + 1].layout_node);
  if (!area || !child) return std::nullopt;
  return Extents{*area, *child};
}

}  // namespace

ScrollRegistry::ScrollRegistry() : state_(std::make_shared<State>()) {}

void ScrollRegistry::apply(ViewNode& root) {
  std::vector<ViewNode*> pending{&root};
  while (!pending.empty()) {
    ViewNode& v = *pending.back();
    pending.pop_back();
    // Children are queued before the test below, so areas nested inside plain nodes or other areas
    // are reached too.
    for (ViewNode& child : v.children) pending.push_back(&child);
    if (!v.rare || !v.rare->scroll_area) continue;
    const ScrollArea spec = *v.rare->scroll_area;
    const AreaState& area = state_->areas[spec.key];
    if (!v.children.empty()) {
      dravel_layout::Style& style = v.children.front().style;
      // A relative position leaves the child its place in the flow and only shifts it, so the
      // rectangles after layout already contain the offset.
      style.position = dravel_flex::Position::Relative;
      (spec.horizontal ? style.inset.left : style.inset.top) =
          dravel_flex::Length::px(-area.offset);
    }
    std::weak_ptr<State> weak = state_;
    v.rare->on_scroll_rest = std::make_shared<const ScrollRestHandler::element_type>(
        [weak, spec](float dx, float dy) -> ScrollRest {
          // The handler may outlive the registry, and the area is looked up by key on each call.
          // If either is gone, the whole travel is handed back unused.
          const std::shared_ptr<State> state = weak.lock();
          if (!state) return {std::nullopt, dx, dy};
          auto it = state->areas.find(spec.key);
          if (it == state->areas.end()) return {std::nullopt, dx, dy};
          AreaState& a = it->second;
          const float travel = spec.horizontal ? dx : dy;
          // Travel comes in lines and is used in pixels; what the clamp refuses is returned in
          // lines. Were kLinePx 20, a travel of 2 at offset 90 with a maximum of 100 would use
          // half a line and return 1.5.
          const float next = limit(a.offset + travel * kLinePx, a.max);
          const float used = (next - a.offset) / kLinePx;
          if (next != a.offset) {
            a.offset = next;
            state->moved = true;
          }
          if (spec.horizontal) return {std::nullopt, dx - used, dy};
          return {std::nullopt, dx, dy - used};
        });
  }
}

// Needs the rectangles of a layout made after apply, because it takes them as already shifted by
// the current offsets.
bool ScrollRegistry::measure(Nodes nodes, const Layout& layout) {
  bool changed = false;
  state_->extent_changed = false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].scroll_area) continue;
    const ScrollArea& spec = *nodes[i].scroll_area;
    AreaState& a = state_->areas[spec.key];
    const std::optional<Extents> e = extents(nodes, layout, i);
    if (!e) continue;
    const Span area = along(e->area, spec.horizontal);
    const Span child = along(e->child, spec.horizontal);
    // Recorded before the clamp below, as this is the offset the rectangles contain.
    a.laid_out = a.offset;
    // Where the child's far end lies when the offset is zero.
    const float end = child.end() + a.offset;
    // For an area from 0 to 100 and a child 300 long shifted to -50, the far end is at 250, or 300
    // unshifted, so the maximum is 200. Content that fits gives 0.
    a.max = std::max(0.0f, end - area.end());
    a.extent_changed = a.extent != area.length;
    state_->extent_changed |= a.extent_changed;
    a.extent = area.length;
    // Brings the offset back when the content became shorter or the area longer.
    const float kept = limit(a.offset, a.max);
    if (kept != a.offset) {
      a.offset = kept;
      changed = true;
    }
  }
  return changed;
}

bool ScrollRegistry::extent_changed() const { return state_->extent_changed; }

// Shows an area's named node again when the name changed, the area's length changed, or the focus
// has left the area. Relies on measure having run on the same layout, which sets the length flag.
bool ScrollRegistry::keep_shown(Nodes nodes, const Layout& layout, std::optional<uint64_t> focus) {
  bool changed = false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].scroll_area) continue;
    const ScrollArea& spec = *nodes[i].scroll_area;
    auto it = state_->areas.find(spec.key);
    if (it == state_->areas.end()) continue;
    AreaState& a = it->second;
    // An area that names no shown node has nothing to bring into view, and its subtree need
    // not be walked. Whether the focus was inside matters only to an area that keeps a node
    // shown, and when it comes to name one its key has changed, which reveals the node
    // whatever the focus did: forgetting it here changes nothing the area shows.
    if (!spec.shown) {
      a.shown = std::nullopt;
      a.focus_inside = false;
      continue;
    }
    std::optional<size_t> shown, focused;
    // Looks through the area's subtree only, and stops as soon as both nodes are found, or the
    // shown one when there is no focus.
    for (size_t j = i + 1; j < nodes[i].subtree_end && j < nodes.size(); ++j) {
      if (!nodes[j].focus_key) continue;
      if (!shown && nodes[j].focus_key == spec.shown) shown = j;
      if (focus && !focused && nodes[j].focus_key == focus) focused = j;
      if (shown && (focused || !focus)) break;
    }
    // Compared before the stored values are overwritten just below; the other way round, neither
    // change would ever be noticed.
    const bool left = a.focus_inside && !focused;
    const bool moved_key = a.shown != spec.shown;
    a.focus_inside = focused.has_value();
    a.shown = spec.shown;
    // The focus inside the area is what it shows; the focus brings itself into view.
    if (!shown || focused || !(moved_key || a.extent_changed || left)) continue;
    // The operator does not short-circuit, so reveal runs for this area even when an earlier one
    // has already moved.
    changed |= reveal(nodes, layout, *shown);
  }
  return changed;
}

// Gives the rectangle as it would be with every area around it at offset zero. It adds back the
// offset of the layout and not the current one, as only the former is in the rectangle.
std::optional<Rect> ScrollRegistry::place(Nodes nodes, const Layout& layout, size_t index) const {
  if (index >= nodes.size()) return std::nullopt;
  std::optional<Rect> out = layout.get(nodes[index].layout_node);
  if (!out) return std::nullopt;
  for_each_ancestor(nodes, index, [&](size_t j) {
    if (!nodes[j].scroll_area) return true;
    const ScrollArea& spec = *nodes[j].scroll_area;
    const auto it = state_->areas.find(spec.key);
    if (it != state_->areas.end()) (spec.horizontal ? out->x : out->y) += it->second.laid_out;
    return true;
  });
  return out;
}

// Works from the innermost area outwards, moving each just enough and passing on where the target
// will then lie.
bool ScrollRegistry::reveal(Nodes nodes, const Layout& layout, size_t index) {
  if (index >= nodes.size()) return false;
  std::optional<Rect> target = layout.get(nodes[index].layout_node);
  if (!target) return false;
  bool changed = false;
  for_each_ancestor(nodes, index, [&](size_t j) {
    if (!nodes[j].scroll_area) return true;
    const std::optional<Rect> area_rect = layout.get(nodes[j].layout_node);
    if (!area_rect) return true;
    const ScrollArea& spec = *nodes[j].scroll_area;
    auto it = state_->areas.find(spec.key);
    if (it == state_->areas.end()) return true;
    AreaState& a = it->second;
    // Where the target stands at the area's offset, which may have moved since the layout.
    (spec.horizontal ? target->x : target->y) -= a.offset - a.laid_out;
    const Span area = along(*area_rect, spec.horizontal);
    const Span t = along(*target, spec.horizontal);
    // The margin shrinks when the target nearly fills the area: 90 in an area of 100 leaves at
    // most 5 on each side.
    const float margin = std::min(kRevealMargin, std::max(0.0f, (area.length - t.length) / 2.0f));
    float delta = 0.0f;
    // A target too long to fit is aligned by its start. With a margin of 10 and an area from 0 to
    // 100, a target from 130 to 150 moves by 60, and one already inside the margins does not move.
    if (t.length + 2.0f * margin > area.length || t.start - margin < area.start)
      delta = t.start - margin - area.start;
    else if (t.end() + margin > area.end())
      delta = t.end() + margin - area.end();
    const float next = limit(a.offset + delta, a.max);
    // May be less than delta because of the clamp, so this is the value the target is shifted by
    // below.
    const float applied = next - a.offset;
    if (applied != 0.0f) {
      a.offset = next;
      changed = true;
    }
    // The target as it will lie, cut to what this area shows, for the areas around it.
    Rect moved = *target;
    (spec.horizontal ? moved.x : moved.y) -= applied;
    const float x0 = std::max(moved.x, area_rect->x);
    const float y0 = std::max(moved.y, area_rect->y);
    const float x1 = std::min(moved.x + moved.w, area_rect->x + area_rect->w);
    const float y1 = std::min(moved.y + moved.h, area_rect->y + area_rect->h);
    // If no part of the target is visible in this area, its uncut rectangle is passed on, so the
    // outer areas never get an empty or negative size.
    if (x1 > x0 && y1 > y0) moved = Rect{x0, y0, x1 - x0, y1 - y0};
    target = moved;
    return true;
  });
  return changed;
}

// Picks the nearest vertical area around the given node, or else the first vertical one in the
// list that has anything to scroll.
bool ScrollRegistry::step(Nodes nodes, const Layout& layout, std::optional<size_t> from,
                          Step step) {
  std::optional<size_t> chosen;
  if (from && *from < nodes.size())
    for_each_ancestor(nodes, *from, [&](size_t j) {
      if (!nodes[j].scroll_area || nodes[j].scroll_area->horizontal) return true;
      chosen = j;
      // Returning false ends the climb, so an inner area is preferred to those around it.
      return false;
    });
  if (!chosen)
    for (size_t i = 0; i < nodes.size() && !chosen; ++i) {
      if (!nodes[i].scroll_area || nodes[i].scroll_area->horizontal) continue;
      auto it = state_->areas.find(nodes[i].scroll_area->key);
      if (it != state_->areas.end() && it->second.max > 0.0f) chosen = i;
    }
  if (!chosen || !layout.get(nodes[*chosen].layout_node)) return false;
  auto it = state_->areas.find(nodes[*chosen].scroll_area->key);
  if (it == state_->areas.end()) return false;
  AreaState& a = it->second;
  // A page is one line short of the area, so a line of the old content stays in view. A very small
  // area still moves by a whole line.
  const float page = std::max(kLinePx, a.extent - kLinePx);
  float next = a.offset;
  switch (step) {
    case Step::PageBack:
      next = a.offset - page;
      break;
    case Step::PageForward:
      next = a.offset + page;
      break;
    case Step::Start:
      next = 0.0f;
      break;
    case Step::End:
      next = a.max;
      break;
  }
  next = limit(next, a.max);
  if (next == a.offset) return false;
  a.offset = next;
  return true;
}

void ScrollRegistry::paint(Scene& scene, Nodes nodes, const Layout& layout) const {
  constexpr double kThickness = 6.0;
  constexpr double kInset = 2.0;
  constexpr double kMinThumb = 24.0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].scroll_area) continue;
    const ScrollArea& spec = *nodes[i].scroll_area;
    auto it = state_->areas.find(spec.key);
    const std::optional<Rect> r = layout.get(nodes[i].layout_node);
    // Half a unit or less counts as nothing to scroll. This also keeps the division by the maximum
    // below away from zero.
    if (it == state_->areas.end() || !r || !(it->second.max > 0.5f)) continue;
    const AreaState& a = it->second;
    const Span area = along(*r, spec.horizontal);
    const double track = area.length - 2.0 * kInset;
    // Needed for the clamp below, whose lower bound must not exceed its upper one.
    if (track <= kMinThumb) continue;
    // The thumb takes the share of the track that the area has of the whole content. An area of
    // 200 with a maximum of 200 has a track of 196 and a thumb of 98; at offset 100 it starts 51
    // into the area.
    const double thumb = std::clamp(track * area.length / (area.length + a.max), kMinThumb, track);
    const double at = area.start + kInset + (track - thumb) * (a.offset / a.max);
    dravel_scene::Rect bar;
    if (spec.horizontal) {
      const double y = r->y + r->h - kInset - kThickness;
      bar = dravel_scene::Rect{at, y, at + thumb, y + kThickness};
    } else {
      const double x = r->x + r->w - kInset - kThickness;
      bar = dravel_scene::Rect{x, at, x + kThickness, at + thumb};
    }
    scene.fill(dravel_scene::Fill::NonZero, Affine::identity(), dravel_scene::Brush(spec.indicator),
               std::nullopt, dravel_scene::RoundedRect::from_rect(bar, kThickness / 2.0));
  }
}

// Reading clears the flag, so each batch of wheel movement is reported once. Only the wheel
// handler sets it; the other calls tell of a move through their result.
bool ScrollRegistry::take_moved() { return std::exchange(state_->moved, false); }

// Hands out a copy, so changing it does not scroll the area.
std::optional<AreaState> ScrollRegistry::area(uint64_t key) const {
  auto it = state_->areas.find(key);
  if (it == state_->areas.end()) return std::nullopt;
  return it->second;
}

}  // namespace dravel_compositor::scroll
