#include "dravel_compositor/hit.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "dravel_compositor/render/pintado.h"
#include "dravel_compositor/scroll_area.h"

namespace dravel_compositor::hit {
namespace {

using render::pintado::LayoutRect;

constexpr double kSingular = 1e-9;
constexpr float kScrollEpsilon = 1e-4f;

// One pass over the node list in painting order, tracking the transform and the clipping
// viewports as painting does. `visit` is called for each node that has a rectangle and a
// regular transform, with whether it contains the point and whether it lies in an over
// region; a clipping node that does not contain the point is skipped with its subtree.
class Walk {
 public:
  Walk(Nodes nodes, const Layout& layout, float x, float y)
      : nodes_(nodes), layout_(layout), x_(x), y_(y) {}

  template <typename Visit>
  void run(Visit&& visit) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      while (!transforms_.empty() && transforms_.back().end <= i) {
        current_ = transforms_.back().saved;
        transforms_.pop_back();
        local_point_.reset();
      }
      while (!viewports_.empty() && viewports_.back().end <= i) viewports_.pop_back();
      const MountedNode& node = nodes_[i];
      if (node.over_layer && i >= over_end_) over_end_ = node.subtree_end;
      const auto rect = layout_.get(node.layout_node);
      if (!rect) continue;
      const size_t end = node.subtree_end;

      // Sticky offsets, as painting applies them: against the nearest clipping ancestor's
      // untransformed rectangle, so a stuck header answers where it is drawn.
      if (node.sticky) {
        const std::optional<LayoutRect> viewport =
            viewports_.empty() ? std::nullopt : std::optional(viewports_.back().rect);
        const auto [dx, dy] = render::pintado::sticky_offset(*node.sticky, *rect, viewport);
        if (dx != 0.0 || dy != 0.0) {
          transforms_.push_back({end, current_});
          current_ = current_ * Affine::translate(dx, dy);
          local_point_.reset();
        }
      }
      if (node.clip) viewports_.push_back({end, *rect});
      if (node.transform || node.translate_fraction) {
        if (const auto own = render::pintado::resolve_node_transform(
                node.transform, node.translate_fraction, node.transform_origin, *rect)) {
          transforms_.push_back({end, current_});
          current_ = current_ * *own;
          local_point_.reset();
        }
      }

      double px = x_, py = y_;
      if (!transforms_.empty()) {
        if (std::abs(current_.determinant()) < kSingular) {
          i = end - 1;
          continue;
        }
        // The point in local space, mapped again only when the transform changed.
        if (!local_point_) local_point_ = current_.inverse() * dravel_scene::Point{px, py};
        const dravel_scene::Point local = *local_point_;
        px = local.x;
        py = local.y;
      }
      const bool contains = rect->x <= px && px < double(rect->x) + rect->w && rect->y <= py &&
                            py < double(rect->y) + rect->h;
      if (node.clip && !contains) {
        i = end - 1;
        continue;
      }
      visit(i, node, contains, i < over_end_);
    }
  }

 private:
  struct TransformEntry {
    size_t end;
    Affine saved;
  };
  struct ViewportEntry {
    size_t end;
    LayoutRect rect;
  };

  Nodes nodes_;
  const Layout& layout_;
  double x_, y_;
  Affine current_ = Affine::identity();
  std::optional<dravel_scene::Point> local_point_;  // the point under the current transform
  size_t over_end_ = 0;
  std::vector<TransformEntry> transforms_;
  std::vector<ViewportEntry> viewports_;
};

// The last plain match, unless some match lies in an over region: then the last such one.
template <typename Predicate>
std::optional<size_t> topmost(Nodes nodes, const Layout& layout, float x, float y,
                              Predicate&& predicate) {
  std::optional<size_t> plain, over;
  Walk(nodes, layout, x, y)
      .run([&](size_t i, const MountedNode& node, bool contains, bool in_over) {
        if (contains && predicate(node)) (in_over ? over : plain) = i;
      });
  return over ? over : plain;
}

#define AYLLU_HIT_TEST(name, condition)                                                  \
  std::optional<size_t> name(Nodes nodes, const Layout& layout, float x, float y) {      \
    return topmost(nodes, layout, x, y, [](const MountedNode& n) { return condition; }); \
  }

}  // namespace

AYLLU_HIT_TEST(hit_test_drop, bool(n.on_drop))
AYLLU_HIT_TEST(hit_test_click, n.on_click || n.on_click_at || n.on_click_screen || n.draggable ||
                                   n.draggable_at || n.draggable_velocity)
AYLLU_HIT_TEST(hit_test_hover, n.hover_fill.has_value())
AYLLU_HIT_TEST(hit_test_scale, bool(n.on_scale))
AYLLU_HIT_TEST(hit_test_ripple, n.ripple.has_value())
AYLLU_HIT_TEST(hit_test_rotate, bool(n.on_rotate))
AYLLU_HIT_TEST(hit_test_double_tap, n.on_double_tap || n.on_double_tap_at)
AYLLU_HIT_TEST(hit_test_long_press, n.on_long_press || n.on_long_press_at)
AYLLU_HIT_TEST(hit_test_selectable, n.selectable.has_value())
AYLLU_HIT_TEST(hit_test_right_click,
               n.on_right_click || n.on_right_click_at || n.on_right_click_screen)
AYLLU_HIT_TEST(hit_test_middle_click, n.on_middle_click.has_value())
AYLLU_HIT_TEST(hit_test_pointer_move, bool(n.on_pointer_move))

#undef AYLLU_HIT_TEST

std::optional<size_t> hit_test_pred(Nodes nodes, const Layout& layout, float x, float y,
                                    bool (*predicate)(const MountedNode&)) {
  return topmost(nodes, layout, x, y, predicate);
}

uint8_t hit_test_cursor(Nodes nodes, const Layout& layout, float x, float y) {
  const auto found =
      topmost(nodes, layout, x, y, [](const MountedNode& n) { return n.cursor != kCursorNone; });
  return found ? nodes[*found].cursor : kCursorNone;
}

std::optional<uint64_t> hit_test_focusable(Nodes nodes, const Layout& layout, float x, float y) {
  const auto found =
      topmost(nodes, layout, x, y, [](const MountedNode& n) { return n.focus_key.has_value(); });
  if (!found) return std::nullopt;
  return nodes[*found].focus_key;
}

std::vector<size_t> hit_test_scroll_chain(Nodes nodes, const Layout& layout, float x, float y) {
  std::vector<size_t> chain;
  Walk(nodes, layout, x, y).run([&](size_t i, const MountedNode& node, bool contains, bool) {
    if (contains && (node.on_scroll || node.on_scroll_rest)) chain.push_back(i);
  });
  std::reverse(chain.begin(), chain.end());
  return chain;
}

float clamp_rest(float leftover, float remaining) {
  if (remaining >= 0.0f) return std::clamp(leftover, 0.0f, remaining);
  if (remaining < 0.0f) return std::clamp(leftover, remaining, 0.0f);
  return remaining;  // not a number: it stays one
}

std::vector<Message> consume_scroll_chain(Nodes nodes, std::span<const size_t> chain, float dx,
                                          float dy) {
  std::vector<Message> messages;
  for (size_t index : chain) {
    if (std::abs(dx) <= kScrollEpsilon && std::abs(dy) <= kScrollEpsilon) break;
    const MountedNode& node = nodes[index];
    // A row that only scrolls sideways takes the plain wheel's travel sideways.
    const bool sideways =
        node.scroll_sideways || (node.scroll_area && node.scroll_area->horizontal);
    const bool turned = sideways && std::abs(dx) <= kScrollEpsilon;
    const float offered_dx = turned ? dy : dx;
    const float offered_dy = turned ? 0.0f : dy;
    if (node.on_scroll_rest) {
      ScrollRest rest = (*node.on_scroll_rest)(offered_dx, offered_dy);
      if (rest.message) messages.push_back(std::move(*rest.message));
      if (turned) {
        dy = clamp_rest(rest.rest_dx, dy);
      } else {
        dx = clamp_rest(rest.rest_dx, dx);
        dy = clamp_rest(rest.rest_dy, dy);
      }
    } else if (node.on_scroll) {
      if (auto message = (*node.on_scroll)(offered_dx, offered_dy)) {
        messages.push_back(std::move(*message));
        break;
      }
    }
  }
  return messages;
}

namespace {

// The travel along one axis that brings [start, end) inside [lo, hi), clear of both ends by
// the reveal margin where there is room for it.
float travel_into(float start, float end, float lo, float hi) {
  const float margin =
      std::min(scroll::kRevealMargin, std::max(0.0f, ((hi - lo) - (end - start)) / 2.0f));
  if (start - margin < lo || end - start + 2.0f * margin > hi - lo) return start - margin - lo;
  if (end + margin > hi) return end + margin - hi;
  return 0.0f;
}

// The ancestors of `target`, innermost first: the nodes before it whose subtree holds it.
std::vector<size_t> ancestors_of(Nodes nodes, size_t target) {
  std::vector<size_t> ancestors;
  for_each_ancestor(nodes, target, [&](size_t j) {
    ancestors.push_back(j);
    return true;
  });
  return ancestors;
}

// Whether the application scrolls `node` through its own handlers; the runtime's scroll areas
// reveal what they hold themselves (`scroll::ScrollRegistry`).
bool app_scroller(const MountedNode& node) {
  return !node.scroll_area && (node.on_scroll_rest || node.on_scroll);
}

// The rectangle of the nearest clipping node among `ancestors` from the k-th outwards.
std::optional<dravel_layout::Rect> clip_from(Nodes nodes, const Layout& layout,
                                             std::span<const size_t> ancestors, size_t k) {
  for (size_t j = k; j < ancestors.size(); ++j)
    if (nodes[ancestors[j]].clip)
      if (std::optional<dravel_layout::Rect> clip = layout.get(nodes[ancestors[j]].layout_node))
        return clip;
  return std::nullopt;
}

}  // namespace

std::vector<Message> scroll_into_view(Nodes nodes, const Layout& layout, size_t target) {
  std::vector<Message> messages;
  if (target >= nodes.size()) return messages;
  std::optional<dravel_layout::Rect> rect = layout.get(nodes[target].layout_node);
  if (!rect) return messages;
  const std::vector<size_t> ancestors = ancestors_of(nodes, target);
  for (size_t k = 0; k < ancestors.size(); ++k) {
    const MountedNode& node = nodes[ancestors[k]];
    if (!app_scroller(node)) continue;
    const std::optional<dravel_layout::Rect> clip = clip_from(nodes, layout, ancestors, k);
    if (!clip) continue;
    const float dx = travel_into(rect->x, rect->x + rect->w, clip->x, clip->x + clip->w);
    const float dy = travel_into(rect->y, rect->y + rect->h, clip->y, clip->y + clip->h);
    if (std::abs(dx) <= kScrollEpsilon && std::abs(dy) <= kScrollEpsilon) continue;
    float used_dx = dx;
    float used_dy = dy;
    if (node.on_scroll_rest) {
      ScrollRest rest = (*node.on_scroll_rest)(dx / kPixelsPerLine, dy / kPixelsPerLine);
      if (rest.message) messages.push_back(std::move(*rest.message));
      used_dx = dx - clamp_rest(rest.rest_dx * kPixelsPerLine, dx);
      used_dy = dy - clamp_rest(rest.rest_dy * kPixelsPerLine, dy);
    } else if (auto message = (*node.on_scroll)(dx / kPixelsPerLine, dy / kPixelsPerLine)) {
      messages.push_back(std::move(*message));
    }
    rect->x -= used_dx;
    rect->y -= used_dy;
  }
  return messages;
}

std::vector<uint64_t> focus_order(Nodes nodes, const Layout& layout) {
  std::vector<uint64_t> order;
  for (const MountedNode& node : nodes)
    if (node.focus_key && layout.get(node.layout_node)) order.push_back(*node.focus_key);
  return order;
}

std::optional<uint64_t> next_focus(std::span<const uint64_t> order, std::optional<uint64_t> current,
                                   bool backwards) {
  if (order.empty()) return std::nullopt;
  // Each key at its first position: stepping from a repeated key then always moves on.
  std::vector<uint64_t> distinct;
  distinct.reserve(order.size());
  std::unordered_set<uint64_t> seen;
  for (uint64_t key : order)
    if (seen.insert(key).second) distinct.push_back(key);
  const size_t n = distinct.size();
  const auto at = current ? std::find(distinct.begin(), distinct.end(), *current) : distinct.end();
  if (at == distinct.end()) return backwards ? distinct.back() : distinct.front();
  const size_t i = size_t(at - distinct.begin());
  return backwards ? distinct[(i + n - 1) % n] : distinct[(i + 1) % n];
}

namespace {

// The innermost ancestor of `target` with a scroll handler that the runtime does not keep,
// with the rectangle of its nearest clipping node at or above it.
std::optional<std::pair<size_t, dravel_layout::Rect>> scroller_de(Nodes nodes, const Layout& layout,
                                                                  size_t target) {
  const std::vector<size_t> ancestors = ancestors_of(nodes, target);
  for (size_t k = 0; k < ancestors.size(); ++k) {
    if (!app_scroller(nodes[ancestors[k]])) continue;
    if (std::optional<dravel_layout::Rect> clip = clip_from(nodes, layout, ancestors, k))
      return std::pair{ancestors[k], *clip};
    return std::nullopt;
  }
  return std::nullopt;
}

bool en_vista(const Layout& layout, const MountedNode& node, const dravel_layout::Rect& clip) {
  const std::optional<dravel_layout::Rect> r = layout.get(node.layout_node);
  return r && r->x < clip.x + clip.w && r->x + r->w > clip.x && r->y < clip.y + clip.h &&
         r->y + r->h > clip.y;
}

}  // namespace

namespace {

// The outermost focus row around node `i`, when there is one.
std::optional<size_t> row_around(Nodes nodes, size_t i) {
  std::optional<size_t> row;
  for_each_ancestor(nodes, i, [&](size_t j) {
    if (nodes[j].focus_row) row = j;
    return true;
  });
  return row;
}

bool focusable(Nodes nodes, const Layout& layout, size_t i) {
  return nodes[i].focus_key && layout.get(nodes[i].layout_node).has_value();
}

// The rectangle of the nearest clipping node at or above `i`.
std::optional<dravel_layout::Rect> clip_at_or_above(Nodes nodes, const Layout& layout, size_t i) {
  if (nodes[i].clip)
    if (std::optional<dravel_layout::Rect> r = layout.get(nodes[i].layout_node)) return r;
  std::optional<dravel_layout::Rect> clip;
  for_each_ancestor(nodes, i, [&](size_t j) {
    if (nodes[j].clip) clip = layout.get(nodes[j].layout_node);
    return !clip;
  });
  return clip;
}

bool whole_inside(const dravel_layout::Rect& r, const dravel_layout::Rect& clip) {
  return r.x >= clip.x && r.y >= clip.y && r.x + r.w <= clip.x + clip.w &&
         r.y + r.h <= clip.y + clip.h;
}

// The controls of focus row `row`: each key of its subtree with the first node carrying it.
std::vector<std::pair<uint64_t, size_t>> row_controls(Nodes nodes, const Layout& layout,
                                                      size_t row) {
  std::vector<std::pair<uint64_t, size_t>> controls;
  std::unordered_set<uint64_t> seen;
  for (size_t i = row + 1; i < nodes[row].subtree_end && i < nodes.size(); ++i)
    if (focusable(nodes, layout, i) && seen.insert(*nodes[i].focus_key).second)
      controls.emplace_back(*nodes[i].focus_key, i);
  return controls;
}

// Where Tab enters focus row `row`: at its entry, else at its first control in sight, else
// at its first control; none when it has no control.
std::optional<std::pair<uint64_t, size_t>> row_entry(
    Nodes nodes, const Layout& layout, size_t row,
    std::span<const std::pair<uint64_t, size_t>> controls) {
  if (controls.empty()) return std::nullopt;
  const std::optional<uint64_t> entry = nodes[row].focus_row->entry;
  for (const auto& control : controls)
    if (control.first == entry) return control;
  if (const std::optional<dravel_layout::Rect> clip = clip_at_or_above(nodes, layout, row))
    for (const auto& control : controls)
      if (en_vista(layout, nodes[control.second], *clip)) return control;
  return controls.front();
}

}  // namespace

std::optional<uint64_t> tab_focus(Nodes nodes, const Layout& layout,
                                  std::optional<uint64_t> current, bool backwards) {
  // The stops in pre-order, each key once with the first node carrying it; a focus row is
  // one stop, where Tab enters it, and `current` anywhere inside it stands on that stop.
  std::vector<uint64_t> order;
  std::vector<size_t> nodo;
  std::vector<bool> of_row;
  std::optional<size_t> here;
  std::unordered_set<uint64_t> seen;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].focus_row) {
      const auto controls = row_controls(nodes, layout, i);
      const auto entry = row_entry(nodes, layout, i, controls);
      if (entry && seen.insert(entry->first).second) {
        const bool inside =
            current && std::any_of(controls.begin(), controls.end(),
                                   [&](const auto& control) { return control.first == *current; });
        if (inside && !here) here = order.size();
        order.push_back(entry->first);
        nodo.push_back(entry->second);
        of_row.push_back(true);
      }
      i = std::max(i, nodes[i].subtree_end - 1);
      continue;
    }
    if (focusable(nodes, layout, i) && seen.insert(*nodes[i].focus_key).second) {
      if (current == nodes[i].focus_key && !here) here = order.size();
      order.push_back(*nodes[i].focus_key);
      nodo.push_back(i);
      of_row.push_back(false);
    }
  }
  if (order.empty()) return std::nullopt;
  const size_t n = order.size();
  const size_t destino = !here       ? (backwards ? n - 1 : 0)
                         : backwards ? (*here + n - 1) % n
                                     : (*here + 1) % n;
  if (of_row[destino]) return order[destino];
  const auto scroller = scroller_de(nodes, layout, nodo[destino]);
  if (!scroller) return order[destino];
  const auto& [raiz, clip] = *scroller;
  const auto dentro = [&](size_t k) {
    return k < nodo.size() && !of_row[k] && nodo[k] > raiz && nodo[k] < nodes[raiz].subtree_end;
  };
  if (here && dentro(*here)) return order[destino];
  // Entering from outside: the first node in sight on the way (the last, backwards).
  for (size_t k = destino; dentro(k); k = backwards ? k - 1 : k + 1) {
    if (en_vista(layout, nodes[nodo[k]], clip)) return order[k];
    if (backwards && k == 0) break;
  }
  return order[destino];
}

std::optional<uint64_t> row_focus(Nodes nodes, const Layout& layout, uint64_t current,
                                  RowStep step) {
  std::optional<size_t> at;
  for (size_t i = 0; i < nodes.size() && !at; ++i)
    if (nodes[i].focus_key == current && focusable(nodes, layout, i)) at = i;
  if (!at) return std::nullopt;
  const std::optional<size_t> row = row_around(nodes, *at);
  if (!row) return std::nullopt;
  if (step == RowStep::Up || step == RowStep::Down) {
    if (nodes[*row].focus_row->arrows != RowArrows::Both) return std::nullopt;
    step = step == RowStep::Up ? RowStep::Previous : RowStep::Next;
  }
  const auto controls = row_controls(nodes, layout, *row);
  const auto it = std::find_if(controls.begin(), controls.end(),
                               [&](const auto& control) { return control.first == current; });
  if (it == controls.end()) return std::nullopt;
  const size_t pos = static_cast<size_t>(it - controls.begin());
  const size_t last = controls.size() - 1;
  size_t page = 0;
  if (const std::optional<dravel_layout::Rect> clip = clip_at_or_above(nodes, layout, *row))
    for (const auto& control : controls)
      if (whole_inside(*layout.get(nodes[control.second].layout_node), *clip)) ++page;
  page = std::max<size_t>(page, 1);
  size_t target = pos;
  switch (step) {
    case RowStep::Previous:
      target = pos == 0 ? 0 : pos - 1;
      break;
    case RowStep::Next:
      target = std::min(last, pos + 1);
      break;
    case RowStep::First:
      target = 0;
      break;
    case RowStep::Last:
      target = last;
      break;
    case RowStep::PageBack:
      target = pos < page ? 0 : pos - page;
      break;
    case RowStep::PageForward:
      target = std::min(last, pos + page);
      break;
    case RowStep::Up:
    case RowStep::Down:
      break;
  }
  return controls[target].first;
}

}  // namespace dravel_compositor::hit
