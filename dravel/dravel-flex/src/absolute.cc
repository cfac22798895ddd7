// Absolutely positioned boxes: sized and placed in their containing block, by their insets,
// or where both insets of an axis are `auto`, at their static position.

#include "engine.h"

namespace dravel_flex {
namespace {

// A self-alignment value as it places an absolutely positioned box between two set insets;
// nothing for `normal`, which fills that room when the size is automatic. `stretch` fills it
// too, but like every explicit alignment keeps an overflowing box inside.
std::optional<Place> self_place(std::optional<AlignItems> value) {
  if (!value) return std::nullopt;
  switch (*value) {
    case AlignItems::Stretch:
    case AlignItems::Start:
    case AlignItems::FlexStart:
    case AlignItems::Baseline:
      return Place::Start;
    case AlignItems::End:
    case AlignItems::FlexEnd:
      return Place::End;
    case AlignItems::Center:
      return Place::Center;
  }
  return std::nullopt;
}

// One axis of the box: its insets, margins and the room it is sized in.
struct AxisSetup {
  std::optional<float> start_inset;
  std::optional<float> end_inset;
  float margin_start = 0.0f;
  float margin_end = 0.0f;
  bool auto_start = false;
  bool auto_end = false;
  std::optional<Place> place;  // the self-alignment between two set insets
  float block_start = 0.0f;
  float block_end = 0.0f;
  bool stretch = false;  // whether that alignment is `stretch`

  bool both() const { return start_inset && end_inset; }
  float block() const { return block_end - block_start; }
  float margins() const { return margin_start + margin_end; }
};

// The room an automatic size shrinks to fit, margins included: between the insets, from one
// inset to the far edge of the containing block, or from the static position to the edge of
// the containing block it is aligned towards.
float room(const AxisSetup& axis, const AbsoluteFrame& frame, int index) {
  if (axis.start_inset || axis.end_inset)
    return std::max(0.0f,
                    axis.block() - axis.start_inset.value_or(0.0f) - axis.end_inset.value_or(0.0f));
  switch (frame.static_place[index]) {
    case Place::Start:
      return axis.block_end - frame.static_start[index];
    case Place::End:
      return frame.static_end[index] - axis.block_start;
    case Place::Center: {
      float centre = (frame.static_start[index] + frame.static_end[index]) / 2.0f;
      return 2.0f * std::min(centre - axis.block_start, axis.block_end - centre);
    }
  }
  return axis.block();
}

// The border-box start of the box in one axis.
float place_box(AxisSetup& axis, const AbsoluteFrame& frame, int index, float size) {
  if (!axis.start_inset && !axis.end_inset) {
    if (axis.auto_start) axis.margin_start = 0.0f;
    if (axis.auto_end) axis.margin_end = 0.0f;
    float outer = size + axis.margins();
    switch (frame.static_place[index]) {
      case Place::Start:
        return frame.static_start[index] + axis.margin_start;
      case Place::End:
        return frame.static_end[index] - outer + axis.margin_start;
      case Place::Center:
        return (frame.static_start[index] + frame.static_end[index] - outer) / 2.0f +
               axis.margin_start;
    }
  }
  if (!axis.both()) {
    if (axis.auto_start) axis.margin_start = 0.0f;
    if (axis.auto_end) axis.margin_end = 0.0f;
    if (axis.start_inset) return axis.block_start + *axis.start_inset + axis.margin_start;
    return axis.block_end - *axis.end_inset - axis.margin_end - size;
  }
  // Both insets set: the inset-modified containing block, never of negative size.
  const float start = axis.block_start + *axis.start_inset;
  const float end = std::max(start, axis.block_end - *axis.end_inset);
  if (axis.auto_start || axis.auto_end) {
    // Automatic margins share the leftover room; horizontally, when it is negative, the end
    // margin takes it all.
    float free = end - start - size - (axis.auto_start ? 0.0f : axis.margin_start) -
                 (axis.auto_end ? 0.0f : axis.margin_end);
    if (axis.auto_start && axis.auto_end) {
      const bool start_zero = free < 0.0f && index == 0;
      axis.margin_start = start_zero ? 0.0f : free / 2.0f;
      axis.margin_end = start_zero ? free : free / 2.0f;
    } else if (axis.auto_start) {
      axis.margin_start = free;
    } else {
      axis.margin_end = free;
    }
    return start + axis.margin_start;
  }
  const float outer = size + axis.margins();
  float position = start;
  if (axis.place == Place::End) position = end - outer;
  if (axis.place == Place::Center) position = start + (end - start - outer) / 2.0f;
  if (axis.place && outer > end - start) {
    // An explicitly aligned box that overflows its room shifts back into the container's
    // padding box, its start edge first, but no further than to line up with an edge of its
    // room.
    position =
        std::max(frame.padding_start[index], std::min(position, frame.padding_end[index] - outer));
    position = std::clamp(position, std::min(start, end - outer), std::max(start, end - outer));
  }
  return position + axis.margin_start;
}

}  // namespace

void layout_absolute_child(Tree::Engine& engine, NodeId child, const AbsoluteFrame& frame) {
  const Style& style = engine.style(child);
  const Size<float> block{std::max(0.0f, frame.block_end[0] - frame.block_start[0]),
                          std::max(0.0f, frame.block_end[1] - frame.block_start[1])};
  const OptionalSize reference{block.width, block.height};

  const Size<float> edges = padding_and_border(style, block.width);
  // One axis from its insets, margins and self-alignment, percentages of the block's width
  // for margins and of the axis's own extent for insets.
  auto setup = [&](const Length& start_inset, const Length& end_inset, const Length& start_margin,
                   const Length& end_margin, std::optional<AlignItems> alignment, int index) {
    const float extent = index == 0 ? block.width : block.height;
    AxisSetup axis;
    axis.start_inset = start_inset.resolve(extent);
    axis.end_inset = end_inset.resolve(extent);
    axis.auto_start = start_margin.is_auto();
    axis.auto_end = end_margin.is_auto();
    axis.margin_start = start_margin.resolve_or_zero(block.width);
    axis.margin_end = end_margin.resolve_or_zero(block.width);
    axis.place = self_place(alignment);
    axis.stretch = alignment == AlignItems::Stretch;
    axis.block_start = frame.block_start[index];
    axis.block_end = frame.block_start[index] + extent;
    return axis;
  };
  AxisSetup axes[2] = {setup(style.inset.left, style.inset.right, style.margin.left,
                             style.margin.right, style.justify_self, 0),
                       setup(style.inset.top, style.inset.bottom, style.margin.top,
                             style.margin.bottom, style.align_self, 1)};

  OptionalSize minimum = resolve_size(style.min_size, reference);
  OptionalSize maximum = resolve_size(style.max_size, reference);
  floor_sizes(minimum, edges);
  floor_sizes(maximum, edges);
  OptionalSize known = resolve_size(style.size, reference);
  known.width = clamp_opt(known.width, minimum.width, maximum.width);
  known.height = clamp_opt(known.height, minimum.height, maximum.height);
  // Between two set insets an automatic size fills the room, unless the box is aligned there.
  if (!known.width && axes[0].both() && (!axes[0].place || axes[0].stretch))
    known.width =
        clamp_opt(room(axes[0], frame, 0) - axes[0].margins(), minimum.width, maximum.width);
  if (!known.height && axes[1].both() && (!axes[1].place || axes[1].stretch))
    known.height =
        clamp_opt(room(axes[1], frame, 1) - axes[1].margins(), minimum.height, maximum.height);
  floor_sizes(known, edges);

  // Otherwise the box shrinks to fit its room; the room includes its margins, which the box
  // takes off itself.
  const Size<AvailableSpace> available{
      AvailableSpace::definite(std::max(0.0f, room(axes[0], frame, 0))),
      AvailableSpace::definite(std::max(0.0f, room(axes[1], frame, 1)))};
  Size<float> size;
  if (known.width) {
    size.width = *known.width;
  } else {
    LayoutOutput measured = engine.compute(
        child, {RunMode::ComputeSize, {std::nullopt, known.height}, reference, available});
    size.width =
        std::max(clamp_opt(measured.size.width, minimum.width, maximum.width), edges.width);
  }
  if (known.height) {
    size.height = *known.height;
  } else {
    LayoutOutput measured = engine.compute(
        child, {RunMode::ComputeSize, {size.width, std::nullopt}, reference, available});
    size.height =
        std::max(clamp_opt(measured.size.height, minimum.height, maximum.height), edges.height);
  }
  // A height that shrank to fit the content is not definite for percentages inside.
  LayoutInput input{RunMode::PerformLayout,
                    {size.width, size.height},
                    reference,
                    {AvailableSpace::definite(size.width), AvailableSpace::definite(size.height)}};
  input.indefinite_height = !known.height;
  engine.compute(child, input);

  const Point<float> position{place_box(axes[0], frame, 0, size.width),
                              place_box(axes[1], frame, 1, size.height)};
  engine.set_layout(child, Layout{position, size});
}

}  // namespace dravel_flex
