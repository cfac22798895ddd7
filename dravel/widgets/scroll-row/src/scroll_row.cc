/*
 * Turns the width and sample sizes that layout reports into a scroll position and a list of item
 * indices, then into nodes placed in pixels. Each step of the placement feeds the next: item width
 * sets the range, the range bounds the offset, and the offset decides which items are built. The
 * track pairs the caller's nodes with that list by position, so both must keep the same order.
 * Nothing is remembered between calls.
 */
#include "dravel_widget_scroll_row/scroll_row.h"

#include <algorithm>
#include <cmath>

namespace dravel_widget_scroll_row {

using dravel_flex::Length;

float Metrics::item_width(const Constraints& c) const {
  float widest = 0.0f;
  for (const auto& [w, h] : c.children) widest = std::max(widest, w);
  // Samples 50, 180.3 and 90 wide with a padding of 12 give 204.3, rounded up to 205.
  return std::max(min_item_width, std::ceil(widest + 2 * label_padding));
}

float Metrics::track_width(float width, size_t count) const {
  // Each step carries a gap after its item, so the last one's is taken off; with no items there is
  // none.
  return count == 0 ? 2 * padding : 2 * padding + static_cast<float>(count) * step(width) - gap;
}

float Metrics::item_start(float width, size_t index) const {
  return padding + static_cast<float>(index) * step(width);
}

namespace {

// The offset the caller keeps, moved the least that brings item `kept` into sight when asked,
// within the row's range.
double offset_of(const Metrics& metrics, float width, double offset, double max_offset,
                 std::optional<size_t> kept, Reveal reveal, float item_width) {
  double x = std::clamp(offset, 0.0, max_offset);
  if (reveal == Reveal::Kept && kept) {
    // The span takes in the padding on both sides, so the item rests that far from the row's edge:
    // item 5000, 150 wide at a step of 158 with a padding of 14, spans 790000 to 790178.
    const double start = static_cast<double>(*kept) * metrics.step(item_width);
    const double end = start + item_width + 2 * metrics.padding;
    if (end - x > width) x = end - width;
    // Tested last, so an item wider than the row shows its start.
    if (start < x) x = start;
  }
  return std::clamp(x, 0.0, max_offset);
}

// The items in sight and a page and two past either edge, with the first, the last and the
// kept one, ascending.
std::vector<size_t> built(const Metrics& metrics, size_t count, float width, double offset,
                          std::optional<size_t> kept, float item_width) {
  const double step = metrics.step(item_width);
  const auto first = static_cast<size_t>(std::max(0.0, (offset - metrics.padding) / step));
  // One past the last item in sight: offset 790000, width 950 and step 158 give 5007, and a margin
  // of 8 then builds 4991 to 5014.
  const auto last = static_cast<size_t>(std::max(0.0, (offset + width) / step)) + 1;
  // A page, as a focus row's page keys count it: the items whole in sight.
  const auto page = static_cast<size_t>(std::max(1.0, std::floor(width / step)));
  const size_t margin = page + 2;
  std::vector<size_t> indices;
  // The comparison keeps the unsigned subtraction from wrapping near the start.
  for (size_t i = first > margin ? first - margin : 0; i < std::min(count, last + margin); ++i)
    indices.push_back(i);
  if (count > 0) {
    indices.push_back(0);
    indices.push_back(count - 1);
    if (kept && *kept < count) indices.push_back(*kept);
  }
  std::sort(indices.begin(), indices.end());
  // The ends and the kept item may already lie in the window; a repeat would build one twice.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

}  // namespace

Placement place(const Metrics& metrics, size_t count, const Constraints& c, double offset,
                std::optional<size_t> kept, Reveal reveal) {
  Placement p;
  p.item_width = metrics.item_width(c);
  p.max_offset =
      std::max(0.0, static_cast<double>(metrics.track_width(p.item_width, count) - c.width));
  p.offset = offset_of(metrics, c.width, offset, p.max_offset, kept, reveal, p.item_width);
  p.built = built(metrics, count, c.width, p.offset, kept, p.item_width);
  return p;
}

Travel travel(double offset, double max_offset, float dx, float dy) {
  constexpr double kLine = dravel_compositor::hit::kPixelsPerLine;
  Travel t;
  t.offset = std::clamp(offset + dx * kLine, 0.0, max_offset);
  // Only the distance moved after clamping counts as used: at 20 pixels a line, -10 lines from
  // offset 100 stop at 0, use -5 and pass on -5.
  t.rest_dx = dx - static_cast<float>((t.offset - offset) / kLine);
  t.rest_dy = dy;
  return t;
}

namespace detail {

void style_row(dravel_compositor::ViewNode& row, const Metrics& metrics) {
  for (dravel_compositor::ViewNode& sample : row.children)
    sample.style.position = dravel_flex::Position::Absolute;
  row.style.size = {Length::percent(1.0f), Length::px(metrics.height())};
  row.style.flex_shrink = 0.0f;
  row.clip = true;
}

dravel_compositor::ViewNode track(const Metrics& metrics, size_t count, const Placement& placement,
                                  float width, Color thumb,
                                  std::vector<dravel_compositor::ViewNode> items) {
  const double x = placement.offset;
  const double max_offset = placement.max_offset;
  const float total = metrics.track_width(placement.item_width, count);
  dravel_compositor::ViewNode track;
  track.style.position = dravel_flex::Position::Absolute;
  track.style.inset.left = Length::px(static_cast<float>(-x));
  track.style.inset.top = Length::px(0.0f);
  track.style.size = {Length::px(total), Length::px(metrics.height())};
  track.children.reserve(items.size() + 1);
  for (size_t k = 0; k < items.size(); ++k) {
    dravel_compositor::ViewNode& item = items[k];
    item.style.position = dravel_flex::Position::Absolute;
    item.style.inset.left =
        Length::px(metrics.item_start(placement.item_width, placement.built[k]));
    item.style.inset.top = Length::px(kItemTop);
    track.children.push_back(std::move(item));
  }
  // The thumb, as the scroll areas draw theirs: as long as the visible part is of the whole.
  const float run = width - 2 * kThumbMargin;
  // The first test also keeps the division by `max_offset` from zero, the second keeps the clamp's
  // bounds in order.
  if (max_offset > 0.5 && run > kThumbMinimum) {
    const float length = std::clamp(run * width / total, kThumbMinimum, run);
    dravel_compositor::ViewNode bar;
    bar.style.position = dravel_flex::Position::Absolute;
    // The track holding the thumb is shifted left by `x`, so `x` is added back to place the thumb
    // relative to the row.
    bar.style.inset.left = Length::px(
        static_cast<float>(x + kThumbMargin + (run - length) * static_cast<float>(x / max_offset)));
    bar.style.inset.top = Length::px(metrics.height() - kThumbMargin - kBarThickness);
    bar.style.size = {Length::px(length), Length::px(kBarThickness)};
    bar.radius = kBarThickness / 2;
    bar.fill = thumb;
    track.children.push_back(std::move(bar));
  }
  return track;
}

}  // namespace detail
}  // namespace dravel_widget_scroll_row
