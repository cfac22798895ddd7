// Absolutely positioned boxes: sized and placed against their container's padding box.

#include "engine.h"

namespace dravel_flex {

void layout_absolute_child(Tree::Engine& engine, NodeId child, Size<float> container_size,
                           const Edges<float>& border, StaticPosition static_position) {
  const Style& style = engine.style(child);
  const Size<float> block{std::max(0.0f, container_size.width - horizontal(border)),
                          std::max(0.0f, container_size.height - vertical(border))};
  const OptionalSize reference{block.width, block.height};

  Edges<float> margin = resolve_edges(style.margin, block.width);
  const Edges<bool> margin_auto{style.margin.left.is_auto(), style.margin.right.is_auto(),
                                style.margin.top.is_auto(), style.margin.bottom.is_auto()};
  const Edges<float> padding = resolve_edges(style.padding, block.width);
  const Edges<float> child_border = resolve_edges(style.border, block.width);
  const Size<float> edges{horizontal(padding) + horizontal(child_border),
                          vertical(padding) + vertical(child_border)};
  const std::optional<float> left = style.inset.left.resolve(block.width);
  const std::optional<float> right = style.inset.right.resolve(block.width);
  const std::optional<float> top = style.inset.top.resolve(block.height);
  const std::optional<float> bottom = style.inset.bottom.resolve(block.height);
  const OptionalSize minimum = resolve_size(style.min_size, reference);
  const OptionalSize maximum = resolve_size(style.max_size, reference);
  OptionalSize known = resolve_size(style.size, reference);
  known.width = clamp_opt(known.width, minimum.width, maximum.width);
  known.height = clamp_opt(known.height, minimum.height, maximum.height);
  // With both insets of an axis set, an automatic size fills the space between them.
  if (!known.width && left && right)
    known.width =
        clamp_opt(block.width - *left - *right - horizontal(margin), minimum.width, maximum.width);
  if (!known.height && top && bottom)
    known.height =
        clamp_opt(block.height - *top - *bottom - vertical(margin), minimum.height, maximum.height);
  if (known.width) known.width = std::max(*known.width, edges.width);
  if (known.height) known.height = std::max(*known.height, edges.height);

  // Otherwise the box shrinks to fit the room its insets leave; the room includes its
  // margins, which the box takes off itself.
  const Size<AvailableSpace> available{
      AvailableSpace::definite(
          std::max(0.0f, block.width - left.value_or(0.0f) - right.value_or(0.0f))),
      AvailableSpace::definite(
          std::max(0.0f, block.height - top.value_or(0.0f) - bottom.value_or(0.0f)))};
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

  // Automatic margins between two set insets share the leftover room; when it is negative
  // the end margin takes it all.
  auto resolve_auto = [](std::optional<float> start_inset, std::optional<float> end_inset,
                         float room, float extent, float& start_margin, float& end_margin,
                         bool start_auto, bool end_auto) {
    if (!start_inset || !end_inset || (!start_auto && !end_auto)) return;
    float free = room - *start_inset - *end_inset - extent - (start_auto ? 0.0f : start_margin) -
                 (end_auto ? 0.0f : end_margin);
    if (start_auto && end_auto) {
      if (free < 0.0f) {
        start_margin = 0.0f;
        end_margin = free;
      } else {
        start_margin = end_margin = free / 2.0f;
      }
    } else if (start_auto) {
      start_margin = free;
    } else {
      end_margin = free;
    }
  };
  resolve_auto(left, right, block.width, size.width, margin.left, margin.right, margin_auto.left,
               margin_auto.right);
  resolve_auto(top, bottom, block.height, size.height, margin.top, margin.bottom, margin_auto.top,
               margin_auto.bottom);

  Edges<float> static_margin = margin;
  if (margin_auto.left && !(left && right)) static_margin.left = margin.left = 0.0f;
  if (margin_auto.right && !(left && right)) static_margin.right = margin.right = 0.0f;
  if (margin_auto.top && !(top && bottom)) static_margin.top = margin.top = 0.0f;
  if (margin_auto.bottom && !(top && bottom)) static_margin.bottom = margin.bottom = 0.0f;
  Point<float> fallback{};
  if ((!left && !right) || (!top && !bottom)) fallback = static_position(size, static_margin);

  Point<float> position;
  if (left)
    position.x = border.left + *left + margin.left;
  else if (right)
    position.x = border.left + block.width - *right - margin.right - size.width;
  else
    position.x = fallback.x;
  if (top)
    position.y = border.top + *top + margin.top;
  else if (bottom)
    position.y = border.top + block.height - *bottom - margin.bottom - size.height;
  else
    position.y = fallback.y;
  engine.set_layout(child, Layout{position, size});
}

}  // namespace dravel_flex
