// The scroll row: a row of equally wide items, one line of them, that scrolls sideways. It
// may hold thousands: it builds, once layout gives it its width, only the items in sight and
// more than a page past either edge, the first, the last and one item the caller keeps (the
// one that is chosen), so that the keys of a focus row find where to go. Its items are as
// wide as the widest of the sample views the caller hands it, which the first layout pass
// measures, and never narrower than the caller's least width. Under them runs a scroll bar's
// thumb; the wheel moves the row sideways (the plain wheel too) within its range and passes
// on what it cannot use.
//
// The widget is a plain function of what the caller gives it: the caller keeps the offset
// (and sets it from the widget's message), and says when the kept item is to be brought
// into sight. It knows nothing of what the items are; the caller builds each one.
//
// Thread-safety: builds views on the calling thread; the layout builder it installs runs on
// the thread that expands the view, within the frame whose view holds it.
#pragma once

#include <dravel_compositor/hit.h>
#include <dravel_compositor/view.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace dravel_widget_scroll_row {

using dravel_compositor::Color;
using dravel_compositor::Constraints;

// Room above the items for the focus ring, then the items, a gap, the bar and a margin.
inline constexpr float kItemTop = 3.0f;
inline constexpr float kBarGap = 3.0f;
inline constexpr float kBarThickness = 6.0f;
inline constexpr float kBarBottom = 2.0f;
// The thumb keeps this clear of the row's ends and is never shorter than its least length.
inline constexpr float kThumbMargin = 2.0f;
inline constexpr float kThumbMinimum = 24.0f;

// The row's measures, in pixels.
struct Metrics {
  float min_item_width = 0.0f;  // an item is never narrower
  float label_padding = 0.0f;   // what the widest sample keeps clear of an item's edges
  float gap = 0.0f;             // between two items
  float padding = 0.0f;         // before the first item and after the last
  float item_height = 0.0f;

  // The row's height: its items with the room above them and the bar below.
  float height() const { return kItemTop + item_height + kBarGap + kBarThickness + kBarBottom; }
  // Every item's width: the widest of the sizes the first pass gave the samples (`c`'s
  // children), with its padding, in whole pixels, at least the least width.
  float item_width(const Constraints& c) const;
  // The distance from one item's start to the next one's.
  float step(float item_width) const { return item_width + gap; }
  // The track's width: every item with the padding at either end.
  float track_width(float item_width, size_t count) const;
  // Where item `index` starts along the track.
  float item_start(float item_width, size_t index) const;
};

// Whether the row moves the least that brings the kept item into sight.
enum class Reveal : bool { No, Kept };

// Where the row stands once its width is known.
struct Placement {
  float item_width = 0.0f;
  double offset = 0.0;        // how far the track is scrolled, within 0 and `max_offset`
  double max_offset = 0.0;    // the track's width beyond the row's, 0 when it fits
  std::vector<size_t> built;  // the items built, ascending
};

// The placement of `count` items at the size layout gave the row: the offset the caller
// keeps, moved the least that brings item `kept` into sight when `reveal` says so, held
// within the row's range; then the items to build: those in sight, more than a page (the
// items wholly in sight, at least one) plus two past either edge, the first, the last and
// `kept`.
Placement place(const Metrics& metrics, size_t count, const Constraints& c, double offset,
                std::optional<size_t> kept, Reveal reveal);

// Where a wheel's travel (`dx`, `dy` in lines) leaves a row scrolled to `offset` of
// `max_offset`: the sideways travel moves it within its range, and what it cannot use, with
// all of `dy`, is passed on, in lines.
struct Travel {
  double offset = 0.0;
  float rest_dx = 0.0f;
  float rest_dy = 0.0f;
};
Travel travel(double offset, double max_offset, float dx, float dy);

// What the caller gives the row.
template <typename Msg>
struct ScrollRow {
  size_t count = 0;
  Metrics metrics;
  // Views the first layout pass measures, each on its own line: the widest sets every
  // item's width. They are laid out out of the flow and never shown.
  std::vector<dravel_compositor::View<Msg>> samples;
  double offset = 0.0;  // where the caller last scrolled the row to
  // An item always built wherever the row stands (the chosen one); an index past the items
  // is no item.
  std::optional<size_t> kept;
  Reveal reveal = Reveal::No;
  // The focus key of the item at which Tab enters the row.
  std::optional<uint64_t> entry;
  Color thumb{};
  // Item `index`, `width` wide; the row places it. It is called while the view is expanded,
  // so whatever it refers to must live until then.
  std::function<dravel_compositor::View<Msg>(size_t index, float width)> item;
  // The message that scrolls the row to an offset.
  std::function<Msg(double offset)> scrolled;
};

namespace detail {
// The row's own node around the samples: as wide as its parent, clipping, not shrinking; the
// samples out of the flow.
void style_row(dravel_compositor::ViewNode& row, const Metrics& metrics);
// The track at its place, holding `items` (item `placement.built[k]` at position k) at their
// places, and the thumb.
dravel_compositor::ViewNode track(const Metrics& metrics, size_t count, const Placement& placement,
                                  float width, Color thumb,
                                  std::vector<dravel_compositor::ViewNode> items);
}  // namespace detail

// The row: a focus row whose content a layout builder makes from the width layout gives it.
template <typename Msg>
dravel_compositor::View<Msg> scroll_row(ScrollRow<Msg> row) {
  using V = dravel_compositor::View<Msg>;
  V view = V().children(std::move(row.samples));
  detail::style_row(view, row.metrics);
  view = std::move(view).focus_row(row.entry);
  // The builder keeps what it places by, not the samples, which the view holds.
  return std::move(view).layout_builder([count = row.count, metrics = row.metrics,
                                         offset = row.offset, kept = row.kept, reveal = row.reveal,
                                         thumb = row.thumb, item = std::move(row.item),
                                         scrolled = std::move(row.scrolled)](Constraints c) {
    const Placement placement = place(metrics, count, c, offset, kept, reveal);
    std::vector<dravel_compositor::ViewNode> items;
    items.reserve(placement.built.size());
    for (size_t i : placement.built) items.push_back(item(i, placement.item_width));
    V track(detail::track(metrics, count, placement, c.width, thumb, std::move(items)));
    track.raro().on_scroll_rest =
        std::make_shared<const dravel_compositor::ScrollRestHandler::element_type>(
            [from = placement.offset, max_offset = placement.max_offset, scrolled](float dx,
                                                                                   float dy) {
              const Travel moved = travel(from, max_offset, dx, dy);
              dravel_compositor::ScrollRest rest;
              rest.rest_dx = moved.rest_dx;
              rest.rest_dy = moved.rest_dy;
              if (moved.offset != from)
                rest.message = dravel_compositor::Message(scrolled(moved.offset));
              return rest;
            });
    return std::move(track).scroll_sideways();
  });
}

}  // namespace dravel_widget_scroll_row
