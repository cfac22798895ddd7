// The flexbox layout algorithm of CSS Flexible Box Layout, section 9, for one container.

#include <limits>

#include "engine.h"

namespace dravel_flex {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Reads and writes the main and cross components of sizes and edges.
struct Axes {
  bool row = true;

  template <typename T>
  T main(const Size<T>& size) const {
    return row ? size.width : size.height;
  }
  template <typename T>
  T cross(const Size<T>& size) const {
    return row ? size.height : size.width;
  }
  template <typename T>
  Size<T> size(T main_value, T cross_value) const {
    return row ? Size<T>{main_value, cross_value} : Size<T>{cross_value, main_value};
  }
  template <typename T>
  T main_start(const Edges<T>& edges) const {
    return row ? edges.left : edges.top;
  }
  template <typename T>
  T main_end(const Edges<T>& edges) const {
    return row ? edges.right : edges.bottom;
  }
  template <typename T>
  T cross_start(const Edges<T>& edges) const {
    return row ? edges.top : edges.left;
  }
  template <typename T>
  T cross_end(const Edges<T>& edges) const {
    return row ? edges.bottom : edges.right;
  }
  template <typename T>
  T main_sum(const Edges<T>& edges) const {
    return main_start(edges) + main_end(edges);
  }
  template <typename T>
  T cross_sum(const Edges<T>& edges) const {
    return cross_start(edges) + cross_end(edges);
  }
};

struct Item {
  NodeId node;
  const Style* style = nullptr;
  OptionalSize size;
  OptionalSize minimum;
  OptionalSize maximum;
  Edges<float> margin;
  Edges<bool> margin_auto;
  Size<float> edges;  // padding plus border, per axis
  AlignItems align = AlignItems::Stretch;
  bool stretches = false;                // stretch-aligned with an automatic cross size and margins
  std::optional<float> preferred_main;   // the main size property, before min and max
  std::optional<float> fit_cross;        // a column item's fit-content width, once asked
  std::optional<float> content_main[2];  // its min-content and max-content main sizes
  float grow = 0.0f;  // flex factors; negative (and NaN) ones count as zero, as CSS rejects them
  float shrink = 0.0f;

  float flex_basis = 0.0f;
  float inner_flex_basis = 0.0f;
  bool content_basis = false;
  std::optional<float> min_main;  // resolved lazily: the automatic minimum costs a measure
  std::optional<float> max_main;
  float hypothetical_main = 0.0f;
  float target_main = 0.0f;
  bool frozen = false;
  float violation = 0.0f;

  float hypothetical_cross = 0.0f;
  float target_cross = 0.0f;
  float baseline = 0.0f;
  bool has_baseline = false;

  float offset_main = 0.0f;   // from the line's main-start edge to the margin box
  float offset_cross = 0.0f;  // from the line's physical top or left edge to the margin box
};

struct Line {
  size_t begin = 0;
  size_t end = 0;
  float cross = 0.0f;
  float offset = 0.0f;      // from the container's cross-start content edge
  float max_ascent = 0.0f;  // of its baseline-aligned items, above and below the baseline
  float max_descent = 0.0f;
};

// Leading space and space between items for a distribution of `free` space over `count`
// subjects, as justify-content and align-content do.
std::pair<float, float> distribute(AlignContent mode, float free, size_t count) {
  switch (mode) {
    case AlignContent::FlexEnd:
      return {free, 0.0f};
    case AlignContent::Center:
      return {free / 2.0f, 0.0f};
    case AlignContent::SpaceBetween:
      if (free <= 0.0f || count < 2) return {0.0f, 0.0f};
      return {0.0f, free / static_cast<float>(count - 1)};
    // The distributed values fall back to a safe centre: an overflowing line starts at the
    // start edge.
    case AlignContent::SpaceAround:
      if (free <= 0.0f) return {0.0f, 0.0f};
      if (count < 2) return {free / 2.0f, 0.0f};
      return {free / static_cast<float>(count) / 2.0f, free / static_cast<float>(count)};
    case AlignContent::SpaceEvenly:
      if (free <= 0.0f) return {0.0f, 0.0f};
      if (count < 2) return {free / 2.0f, 0.0f};
      return {free / static_cast<float>(count + 1), free / static_cast<float>(count + 1)};
    default:
      return {0.0f, 0.0f};
  }
}

// Space-around and space-evenly fall back to `start` when the content overflows, which in a
// reversed axis is the flex-end side.
AlignContent overflow_start(AlignContent mode, float free, bool reversed) {
  if (free < 0.0f && reversed &&
      (mode == AlignContent::SpaceAround || mode == AlignContent::SpaceEvenly))
    return AlignContent::FlexEnd;
  return mode;
}

// Maps `start` and `end`, which follow the writing mode, onto the flex-relative values for
// an axis whose direction may be reversed.
AlignContent flex_relative(AlignContent mode, bool reversed) {
  if (mode == AlignContent::Start)
    return reversed ? AlignContent::FlexEnd : AlignContent::FlexStart;
  if (mode == AlignContent::End) return reversed ? AlignContent::FlexStart : AlignContent::FlexEnd;
  if (mode == AlignContent::Stretch) return AlignContent::FlexStart;
  return mode;
}

// One container's flex layout: what it resolves from its own style and the question asked,
// then the items and lines that the steps of the algorithm fill in, in order.
class FlexContainer {
 public:
  FlexContainer(Tree::Engine& engine, NodeId node, const LayoutInput& input)
      : engine_(engine),
        node_(node),
        input_(input),
        style_(engine.style(node)),
        axes_{style_.flex_direction == FlexDirection::Row ||
              style_.flex_direction == FlexDirection::RowReverse},
        main_reversed_(style_.flex_direction == FlexDirection::RowReverse ||
                       style_.flex_direction == FlexDirection::ColumnReverse),
        wrap_(style_.flex_wrap != FlexWrap::NoWrap),
        cross_reversed_(style_.flex_wrap == FlexWrap::WrapReverse),
        box_(container_box(style_, input)) {}

  LayoutOutput run();

 private:
  // The steps, named after the sections of the flex layout algorithm.
  void determine_available_space();                 // 2
  void generate_items();                            // 1
  void determine_flex_base_sizes();                 // 3
  void collect_lines();                             // 5
  void determine_main_size();                       // 4
  void resolve_flexible_lengths(const Line& line);  // 6
  void determine_hypothetical_cross_sizes();        // 7
  void determine_line_cross_sizes();                // 8, 9 and 15's stretch
  void determine_used_cross_sizes();                // 11
  void distribute_main_space();                     // 12
  void align_lines_and_items();                     // 13 and 14 and 15
  const Line& baseline_line() const;
  size_t baseline_item() const;
  LayoutInput item_input(RunMode mode, const Item& item) const;
  float first_baseline(std::optional<float> own) const;
  std::optional<float> lay_out_items();
  void lay_out_absolute_children();

  // Helpers the steps share.
  bool cross_margins_auto(const Item& item) const {
    return axes_.cross_start(item.margin_auto) || axes_.cross_end(item.margin_auto);
  }
  std::optional<float> early_cross(Item& item);
  float fit_width(const Item& item, AvailableSpace room);
  bool definite_height(const Item& item) const;
  float measure_main(Item& item, AvailableSpace main_space);
  float min_main(Item& item);
  float main_contribution(Item& item, AvailableSpace mode);
  float outer_main(const Item& item, float main) const {
    return main + axes_.main_sum(item.margin);
  }
  Point<float> item_position(const Line& line, const Item& item) const;

  Tree::Engine& engine_;
  NodeId node_;
  const LayoutInput& input_;
  const Style& style_;
  const Axes axes_;
  const bool main_reversed_;
  const bool wrap_;
  const bool cross_reversed_;
  const ContainerBox box_;

  Size<AvailableSpace> inner_available_{};
  OptionalSize inner_minimum_{};
  OptionalSize inner_maximum_{};
  float main_gap_ = 0.0f;
  float cross_gap_ = 0.0f;
  std::optional<float> known_main_;
  std::optional<float> definite_main_;
  std::optional<float> known_cross_;
  AvailableSpace available_main_{};
  AvailableSpace available_cross_{};
  AlignItems container_align_ = AlignItems::Stretch;
  AlignContent align_content_ = AlignContent::Stretch;
  AlignContent justify_ = AlignContent::FlexStart;

  std::vector<Item> items_;
  std::vector<NodeId> absolute_;
  std::vector<Line> lines_;
  float inner_main_ = 0.0f;
  float lines_total_ = 0.0f;
  float inner_cross_ = 0.0f;
  Size<float> outer_size_{};
};

// The cross size an item is given before its line is sized: its own, or the container's
// when a single line stretches it. In a column the cross size is a width, which the item's
// content needs before its height: there it is otherwise the item's fit-content width.
std::optional<float> FlexContainer::early_cross(Item& item) {
  if (auto own = axes_.cross(item.size)) return own;
  if (!wrap_ && known_cross_ && item.stretches)
    return clamp_opt(
        std::max(*known_cross_ - axes_.cross_sum(item.margin), axes_.cross(item.edges)),
        axes_.cross(item.minimum), axes_.cross(item.maximum));
  if (axes_.row) return std::nullopt;
  if (!item.fit_cross) item.fit_cross = fit_width(item, available_cross_);
  return item.fit_cross;
}

// A column item's fit-content width in `room`, which includes its margins, within its limits.
float FlexContainer::fit_width(const Item& item, AvailableSpace room) {
  LayoutOutput output = engine_.compute(item.node, {RunMode::ComputeSize,
                                                    {},
                                                    box_.definite,
                                                    {room, AvailableSpace::max_content()},
                                                    SizingMode::InherentSize,
                                                    RequestedAxis::Width});
  return std::max(clamp_opt(output.size.width, item.minimum.width, item.maximum.width),
                  item.edges.width);
}

// The main size of an item's content. Its own main size properties are set aside (a flex
// base size is not clamped, and an automatic minimum looks at the content alone), while its
// cross size limits still bound the room the content gets.
float FlexContainer::measure_main(Item& item, AvailableSpace main_space) {
  // The steps ask for the same two content sizes more than once; keep them with the item.
  std::optional<float>& memo =
      item.content_main[main_space.kind == AvailableSpace::Kind::MinContent ? 0 : 1];
  if (!main_space.is_definite() && memo) return *memo;
  std::optional<float> cross = early_cross(item);
  OptionalSize child_known = axes_.size<std::optional<float>>(std::nullopt, cross);
  AvailableSpace cross_space = available_cross_;
  // The space offered includes the item's margins, which the item takes off itself.
  const float cross_margins = axes_.cross_sum(item.margin);
  if (cross_space.is_definite()) {
    cross_space.value = clamp_opt(std::max(0.0f, cross_space.value - cross_margins),
                                  axes_.cross(item.minimum), axes_.cross(item.maximum)) +
                        cross_margins;
  } else if (auto limit = axes_.cross(item.maximum)) {
    cross_space = AvailableSpace::definite(*limit + cross_margins);
  }
  Size<AvailableSpace> space = axes_.size(main_space, cross_space);
  LayoutOutput output = engine_.compute(item.node, {RunMode::ComputeSize, child_known,
                                                    box_.definite, space, SizingMode::ContentSize});
  if (!main_space.is_definite()) memo = axes_.main(output.size);
  return axes_.main(output.size);
}

// The automatic minimum size of an item: its content's min-content size, capped by its
// specified and maximum sizes.
float FlexContainer::min_main(Item& item) {
  if (!item.min_main) {
    float content = measure_main(item, AvailableSpace::min_content());
    if (item.max_main) content = std::min(content, *item.max_main);
    if (auto specified = axes_.main(item.size)) content = std::min(content, *specified);
    item.min_main = content;
  }
  return std::max(*item.min_main, axes_.main(item.edges));
}

void FlexContainer::determine_available_space() {
  const Edges<float> margin = resolve_edges(style_.margin, input_.parent_size.width);
  const OptionalSize& inner_known = box_.inner_known;
  inner_available_ = {
      inner_known.width ? AvailableSpace::definite(*inner_known.width)
                        : space_sub(input_.available.width, horizontal(margin) + box_.edges.width),
      inner_known.height
          ? AvailableSpace::definite(*inner_known.height)
          : space_sub(input_.available.height, vertical(margin) + box_.edges.height)};
  inner_minimum_ = {opt_sub(box_.minimum.width, box_.edges.width),
                    opt_sub(box_.minimum.height, box_.edges.height)};
  inner_maximum_ = {opt_sub(box_.maximum.width, box_.edges.width),
                    opt_sub(box_.maximum.height, box_.edges.height)};
  // Percentage gaps of an indefinite height are zero.
  const OptionalSize& definite = box_.definite;
  main_gap_ = axes_.row ? style_.gap.width.resolve_or_zero(definite.width)
                        : style_.gap.height.resolve_or_zero(definite.height);
  cross_gap_ = axes_.row ? style_.gap.height.resolve_or_zero(definite.height)
                         : style_.gap.width.resolve_or_zero(definite.width);
  definite_main_ = axes_.main(definite);
  known_main_ = axes_.main(inner_known);
  known_cross_ = axes_.cross(inner_known);
  available_main_ = axes_.main(inner_available_);
  available_cross_ = axes_.cross(inner_available_);
  container_align_ = style_.align_items.value_or(AlignItems::Stretch);
  align_content_ = style_.align_content.value_or(AlignContent::Stretch);
  justify_ =
      flex_relative(style_.justify_content.value_or(AlignContent::FlexStart), main_reversed_);
}

void FlexContainer::generate_items() {
  const OptionalSize& inner_known = box_.definite;
  items_.reserve(engine_.children(node_).size());
  sort_children(engine_, node_, absolute_, [&](NodeId child, const Style& child_style) {
    Item item;
    item.node = child;
    item.style = &child_style;
    item.size = resolve_size(child_style.size, inner_known);
    item.minimum = resolve_size(child_style.min_size, inner_known);
    item.maximum = resolve_size(child_style.max_size, inner_known);
    item.margin = resolve_edges(child_style.margin, inner_known.width);
    item.margin_auto = {child_style.margin.left.is_auto(), child_style.margin.right.is_auto(),
                        child_style.margin.top.is_auto(), child_style.margin.bottom.is_auto()};
    Edges<float> child_padding = resolve_edges(child_style.padding, inner_known.width);
    Edges<float> child_border = resolve_edges(child_style.border, inner_known.width);
    item.edges = {horizontal(child_padding) + horizontal(child_border),
                  vertical(child_padding) + vertical(child_border)};
    item.align = child_style.align_self.value_or(container_align_);
    item.grow = std::max(0.0f, child_style.flex_grow);
    item.shrink = std::max(0.0f, child_style.flex_shrink);
    floor_sizes(item.minimum, item.edges);
    floor_sizes(item.maximum, item.edges);
    // Only an automatic cross size stretches; a percentage of an indefinite size does not.
    item.stretches = item.align == AlignItems::Stretch && axes_.cross(child_style.size).is_auto() &&
                     !cross_margins_auto(item);
    item.preferred_main = floor_at(axes_.main(item.size), axes_.main(item.edges));
    item.size.width = clamp_opt(item.size.width, item.minimum.width, item.maximum.width);
    item.size.height = clamp_opt(item.size.height, item.minimum.height, item.maximum.height);
    floor_sizes(item.size, item.edges);
    items_.push_back(item);
  });
}

// The flex base size and hypothetical main size of each item.
void FlexContainer::determine_flex_base_sizes() {
  const AvailableSpace content_space = available_main_.kind == AvailableSpace::Kind::MinContent
                                           ? AvailableSpace::min_content()
                                           : AvailableSpace::max_content();
  for (Item& item : items_) {
    std::optional<float> basis = item.style->flex_basis.resolve(definite_main_);
    // An automatic basis, and a percentage of an indefinite width, is the main size property
    // as it stands: only the hypothetical main size is clamped.
    if (!basis && (item.style->flex_basis.is_auto() ||
                   (axes_.row && item.style->flex_basis.unit == Length::Unit::Percent)))
      basis = item.preferred_main;
    if (basis) {
      item.flex_basis = *basis;
    } else {
      item.content_basis = true;
      item.flex_basis = measure_main(item, content_space);
    }
    item.flex_basis = std::max(item.flex_basis, axes_.main(item.edges));
    item.inner_flex_basis = item.flex_basis - axes_.main(item.edges);
    item.max_main = axes_.main(item.maximum);
    if (auto explicit_min = axes_.main(item.minimum)) item.min_main = *explicit_min;
    // A percentage minimum of an indefinite size is zero, not automatic.
    if (!axes_.main(item.style->min_size).is_auto() && !item.min_main) item.min_main = 0.0f;
  }
  for (Item& item : items_) {
    // A content-based basis is at least the min-content size, so the automatic minimum
    // cannot raise it; it is resolved later only if the item has to shrink.
    float lower =
        item.content_basis && !axes_.main(item.minimum) ? axes_.main(item.edges) : min_main(item);
    item.hypothetical_main =
        std::max(clamp_opt(item.flex_basis, std::nullopt, item.max_main), lower);
  }
}

void FlexContainer::collect_lines() {
  float break_length = kInfinity;
  // Lines break at a definite main size only.
  if (definite_main_) {
    break_length = *definite_main_;
  } else if (axes_.row && available_main_.is_definite()) {
    break_length = available_main_.value;
  } else if (axes_.row && available_main_.kind == AvailableSpace::Kind::MinContent) {
    break_length = 0.0f;
  }
  if (!definite_main_ && axes_.main(inner_maximum_))
    break_length = std::min(break_length, *axes_.main(inner_maximum_));
  // Asked for the size of its content alone, or given a height its parent found but does not
  // count as definite, a wrapping column still breaks its lines at its own definite height.
  if (wrap_ && !axes_.row && !definite_main_) {
    LayoutInput inherent = input_;
    inherent.sizing = SizingMode::InherentSize;
    const OwnSizes own = own_sizes(style_, inherent);
    std::optional<float> limit = own.size.height ? own.size.height : own.maximum.height;
    if (limit) {
      limit = clamp_opt(limit, own.minimum.height, own.maximum.height);
      break_length = std::min(
          break_length, std::max(0.0f, std::max(*limit, box_.edges.height) - box_.edges.height));
    }
  }
  Line line;
  float used = 0.0f;
  for (size_t i = 0; i < items_.size(); ++i) {
    float outer = outer_main(items_[i], items_[i].hypothetical_main);
    if (wrap_ && i > line.begin && used + main_gap_ + outer > break_length + 0.001f) {
      line.end = i;
      lines_.push_back(line);
      line = Line{i, i};
      used = 0.0f;
    }
    used += (i > line.begin ? main_gap_ : 0.0f) + outer;
  }
  line.end = items_.size();
  if (!items_.empty()) lines_.push_back(line);
}

// An item's outer contribution to the container's min-content or max-content main size: its
// own size or its content's size in that mode, within its limits, held at its hypothetical
// main size from above when it cannot grow and from below when it cannot shrink.
float FlexContainer::main_contribution(Item& item, AvailableSpace mode) {
  float size = axes_.main(item.size) ? *axes_.main(item.size) : measure_main(item, mode);
  size = std::max(clamp_opt(size, axes_.main(item.minimum), item.max_main), axes_.main(item.edges));
  // A content-based basis is itself the content's size in each mode, and holds nothing.
  if (!item.content_basis) {
    // An item of a wrapping row takes a line of its own rather than be held below its
    // min-content contribution.
    const bool held = !wrap_ || mode.kind != AvailableSpace::Kind::MinContent;
    if (held && item.grow == 0.0f) size = std::min(size, item.hypothetical_main);
    if (held && item.shrink == 0.0f) size = std::max(size, item.hypothetical_main);
  }
  return outer_main(item, size);
}

// The container's inner main size: a column's follows its lines; a row's is its min-content,
// max-content or fit-content size, from the items' contributions.
void FlexContainer::determine_main_size() {
  if (known_main_) {
    inner_main_ = *known_main_;
    return;
  }
  if (!axes_.row) {
    float longest = 0.0f;
    for (const Line& line : lines_) {
      float used = 0.0f;
      for (size_t i = line.begin; i < line.end; ++i)
        used += outer_main(items_[i], items_[i].hypothetical_main) +
                (i > line.begin ? main_gap_ : 0.0f);
      longest = std::max(longest, used);
    }
    inner_main_ = longest;
  } else {
    auto largest_contribution = [&](AvailableSpace mode) {
      float largest = 0.0f;
      for (Item& item : items_) largest = std::max(largest, main_contribution(item, mode));
      return largest;
    };
    auto content_size = [&](AvailableSpace mode) {
      float sum = 0.0f;
      float largest = 0.0f;
      for (size_t i = 0; i < items_.size(); ++i) {
        float contribution = main_contribution(items_[i], mode);
        sum += contribution + (i > 0 ? main_gap_ : 0.0f);
        largest = std::max(largest, contribution);
      }
      // A wrapping row can put every item on a line of its own, and its max-content size is
      // never below that min-content size.
      if (!wrap_) return sum;
      if (mode.kind == AvailableSpace::Kind::MinContent) return largest;
      return std::max(sum, largest_contribution(AvailableSpace::min_content()));
    };
    if (available_main_.is_definite()) {
      float max_content = content_size(AvailableSpace::max_content());
      inner_main_ =
          max_content <= available_main_.value
              ? max_content
              : std::max(content_size(AvailableSpace::min_content()), available_main_.value);
    } else if (available_main_.kind == AvailableSpace::Kind::MaxContent) {
      inner_main_ = content_size(AvailableSpace::max_content());
    } else {
      inner_main_ = content_size(AvailableSpace::min_content());
    }
  }
  inner_main_ = std::max(
      0.0f, clamp_opt(inner_main_, axes_.main(inner_minimum_), axes_.main(inner_maximum_)));
}

void FlexContainer::resolve_flexible_lengths(const Line& line) {
  const size_t count = line.end - line.begin;
  float used = main_gap_ * static_cast<float>(count > 0 ? count - 1 : 0);
  for (size_t i = line.begin; i < line.end; ++i)
    used += outer_main(items_[i], items_[i].hypothetical_main);
  const bool growing = used < inner_main_;
  for (size_t i = line.begin; i < line.end; ++i) {
    Item& item = items_[i];
    item.target_main = item.hypothetical_main;
    float factor = growing ? item.grow : item.shrink;
    item.frozen = factor == 0.0f || (growing && item.flex_basis > item.hypothetical_main) ||
                  (!growing && item.flex_basis < item.hypothetical_main);
    if (!item.frozen && !growing) min_main(item);
  }
  auto remaining_space = [&] {
    float sum = main_gap_ * static_cast<float>(count > 0 ? count - 1 : 0);
    for (size_t i = line.begin; i < line.end; ++i)
      sum += outer_main(items_[i], items_[i].frozen ? items_[i].target_main : items_[i].flex_basis);
    return inner_main_ - sum;
  };
  const float initial_free = remaining_space();
  for (size_t round = 0; round <= count; ++round) {
    bool all_frozen = true;
    float factors = 0.0f;
    for (size_t i = line.begin; i < line.end; ++i) {
      if (items_[i].frozen) continue;
      all_frozen = false;
      factors += growing ? items_[i].grow : items_[i].shrink;
    }
    if (all_frozen) break;
    float free = remaining_space();
    if (factors < 1.0f && std::abs(initial_free * factors) < std::abs(free))
      free = initial_free * factors;
    if (std::isfinite(free) && free != 0.0f) {
      if (growing) {
        for (size_t i = line.begin; i < line.end; ++i) {
          Item& item = items_[i];
          if (!item.frozen) item.target_main = item.flex_basis + free * item.grow / factors;
        }
      } else {
        float scaled_total = 0.0f;
        for (size_t i = line.begin; i < line.end; ++i)
          if (!items_[i].frozen) scaled_total += items_[i].shrink * items_[i].inner_flex_basis;
        for (size_t i = line.begin; i < line.end; ++i) {
          Item& item = items_[i];
          if (item.frozen) continue;
          float scaled = item.shrink * item.inner_flex_basis;
          item.target_main = scaled_total > 0.0f ? item.flex_basis + free * scaled / scaled_total
                                                 : item.flex_basis;
        }
      }
    } else {
      for (size_t i = line.begin; i < line.end; ++i)
        if (!items_[i].frozen) items_[i].target_main = items_[i].flex_basis;
    }
    float total_violation = 0.0f;
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& item = items_[i];
      if (item.frozen) continue;
      float clamped =
          std::max(clamp_opt(item.target_main, std::nullopt, item.max_main), min_main(item));
      item.violation = clamped - item.target_main;
      item.target_main = clamped;
      total_violation += item.violation;
    }
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& item = items_[i];
      if (item.frozen) continue;
      if (total_violation == 0.0f || (total_violation > 0.0f && item.violation > 0.0f) ||
          (total_violation < 0.0f && item.violation < 0.0f))
        item.frozen = true;
    }
  }
}

// Hypothetical cross sizes and baselines.
void FlexContainer::determine_hypothetical_cross_sizes() {
  for (Item& item : items_) {
    std::optional<float> cross = early_cross(item);
    OptionalSize child_known = axes_.size<std::optional<float>>(item.target_main, cross);
    Size<AvailableSpace> space =
        axes_.size(AvailableSpace::definite(item.target_main), available_cross_);
    bool needs_baseline = axes_.row && item.align == AlignItems::Baseline;
    if (cross && !needs_baseline) {
      item.hypothetical_cross = *cross;
    } else {
      LayoutInput question{RunMode::ComputeSize, child_known, box_.definite, space};
      question.baseline = needs_baseline;
      question.indefinite_height = !axes_.row && !definite_height(item);
      LayoutOutput output = engine_.compute(item.node, question);
      item.hypothetical_cross =
          cross ? *cross
                : std::max(clamp_opt(axes_.cross(output.size), axes_.cross(item.minimum),
                                     axes_.cross(item.maximum)),
                           axes_.cross(item.edges));
      item.baseline = output.first_baseline.value_or(item.hypothetical_cross);
      item.has_baseline = true;
    }
    // A column's items have no baseline across it: theirs is the cross-start border edge.
    if (!axes_.row && item.align == AlignItems::Baseline) {
      item.baseline = 0.0f;
      item.has_baseline = true;
    }
  }
}

// The cross size of each line, stretched lines included, and the container's inner cross size.
void FlexContainer::determine_line_cross_sizes() {
  for (Line& line : lines_) {
    // Baseline-aligned items share their baseline; the line spans their highest ascent and
    // deepest descent, either of which can be negative.
    bool baselines = false;
    float max_ascent = -kInfinity;
    float max_descent = -kInfinity;
    float widest_baseline = 0.0f;
    for (size_t i = line.begin; i < line.end; ++i) {
      const Item& item = items_[i];
      float outer = item.hypothetical_cross + axes_.cross_sum(item.margin);
      if (item.align == AlignItems::Baseline && !cross_margins_auto(item)) {
        float ascent = item.baseline + axes_.cross_start(item.margin);
        baselines = true;
        max_ascent = std::max(max_ascent, ascent);
        max_descent = std::max(max_descent, outer - ascent);
        widest_baseline = std::max(widest_baseline, outer);
      } else {
        line.cross = std::max(line.cross, outer);
      }
    }
    if (baselines) {
      line.max_ascent = max_ascent;
      line.max_descent = max_descent;
      // A column's line is as wide as its widest item: the shifts of the shared baseline
      // overflow it.
      line.cross = std::max(line.cross, axes_.row ? max_ascent + max_descent : widest_baseline);
    }
    if (!wrap_ && known_cross_) {
      line.cross = *known_cross_;
    } else {
      if (!wrap_)
        line.cross = std::max(
            0.0f, clamp_opt(line.cross, axes_.cross(inner_minimum_), axes_.cross(inner_maximum_)));
    }
  }
  lines_total_ = cross_gap_ * static_cast<float>(lines_.empty() ? 0 : lines_.size() - 1);
  for (const Line& line : lines_) lines_total_ += line.cross;
  float content_cross = lines_total_;
  // The narrowest a wrapping column can be is its widest item's line.
  if (!axes_.row && wrap_) {
    float widest = 0.0f;
    for (const Line& line : lines_) widest = std::max(widest, line.cross);
    if (available_cross_.kind == AvailableSpace::Kind::MinContent) content_cross = widest;
    // Offered a definite width, a wrapping column fits its lines into it as far as its
    // widest line allows.
    else if (available_cross_.is_definite() && content_cross > available_cross_.value)
      content_cross = std::max(widest, available_cross_.value);
  }
  inner_cross_ = known_cross_ ? *known_cross_
                              : std::max(0.0f, clamp_opt(content_cross, axes_.cross(inner_minimum_),
                                                         axes_.cross(inner_maximum_)));
  // Stretched lines share what the container's cross size leaves, its limits included.
  if (wrap_ && align_content_ == AlignContent::Stretch && !lines_.empty() &&
      lines_total_ < inner_cross_) {
    float extra = (inner_cross_ - lines_total_) / static_cast<float>(lines_.size());
    for (Line& line : lines_) line.cross += extra;
    lines_total_ = inner_cross_;
  }
}

// Used cross sizes: stretched items fill their line.
void FlexContainer::determine_used_cross_sizes() {
  for (const Line& line : lines_) {
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& item = items_[i];
      item.target_cross = item.hypothetical_cross;
      // An unstretched item of a wrapping column with an automatic width fits its content
      // into its line's width, which a wider item may have made more than the container's.
      if (!axes_.row && wrap_ && !item.stretches && !item.size.width &&
          line.cross > item.hypothetical_cross + axes_.cross_sum(item.margin) &&
          (!available_cross_.is_definite() || line.cross > available_cross_.value))
        item.target_cross = fit_width(item, AvailableSpace::definite(line.cross));
      if (item.stretches)
        item.target_cross =
            std::max(clamp_opt(line.cross - axes_.cross_sum(item.margin), axes_.cross(item.minimum),
                               axes_.cross(item.maximum)),
                     axes_.cross(item.edges));
    }
  }
}

// Main-axis alignment: auto margins first, then justify-content.
void FlexContainer::distribute_main_space() {
  for (Line& line : lines_) {
    const size_t count = line.end - line.begin;
    float used = main_gap_ * static_cast<float>(count - 1);
    size_t auto_margins = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
      used += outer_main(items_[i], items_[i].target_main);
      auto_margins +=
          axes_.main_start(items_[i].margin_auto) + axes_.main_end(items_[i].margin_auto);
    }
    float free = inner_main_ - used;
    if (auto_margins > 0) {
      // Automatic margins take positive free space only; in an overflowing line they are
      // zero and justify-content places the items.
      float share = free > 0.0f ? free / static_cast<float>(auto_margins) : 0.0f;
      for (size_t i = line.begin; i < line.end; ++i) {
        Item& item = items_[i];
        if (axes_.main_start(item.margin_auto))
          (axes_.row ? item.margin.left : item.margin.top) = share;
        if (axes_.main_end(item.margin_auto))
          (axes_.row ? item.margin.right : item.margin.bottom) = share;
      }
      if (free > 0.0f) free = 0.0f;
    }
    auto [leading, between] =
        distribute(overflow_start(justify_, free, main_reversed_), free, count);
    float position = leading;
    for (size_t i = line.begin; i < line.end; ++i) {
      items_[i].offset_main = position;
      position += outer_main(items_[i], items_[i].target_main) + main_gap_ + between;
    }
  }
}

// Cross-axis alignment: lines within the container, items within their lines.
void FlexContainer::align_lines_and_items() {
  if (wrap_) {
    AlignContent mode = flex_relative(align_content_, cross_reversed_);
    const float free = inner_cross_ - lines_total_;
    auto [leading, between] =
        distribute(overflow_start(mode, free, cross_reversed_), free, lines_.size());
    float position = leading;
    for (Line& line : lines_) {
      line.offset = position;
      position += line.cross + cross_gap_ + between;
    }
  }
  for (const Line& line : lines_) {
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& item = items_[i];
      float outer = item.target_cross + axes_.cross_sum(item.margin);
      float free = line.cross - outer;
      bool start_auto = axes_.cross_start(item.margin_auto);
      bool end_auto = axes_.cross_end(item.margin_auto);
      if (start_auto || end_auto) {
        float room = std::max(0.0f, free);
        float start = start_auto && end_auto ? room / 2.0f : start_auto ? room : 0.0f;
        float end = room - start;
        if (start_auto) (axes_.row ? item.margin.top : item.margin.left) = start;
        if (end_auto) (axes_.row ? item.margin.bottom : item.margin.right) = end;
        item.offset_cross = 0.0f;
        continue;
      }
      switch (item.align) {
        case AlignItems::Start:
          item.offset_cross = 0.0f;
          break;
        case AlignItems::End:
          item.offset_cross = free;
          break;
        case AlignItems::Center:
          item.offset_cross = free / 2.0f;
          break;
        case AlignItems::FlexEnd:
          item.offset_cross = cross_reversed_ ? 0.0f : free;
          break;
        case AlignItems::Baseline:
          // In a reversed cross axis the shared baseline sits as near the cross-start edge,
          // the bottom, as the deepest descent allows.
          if (cross_reversed_)
            item.offset_cross =
                line.cross - line.max_descent - item.baseline - axes_.cross_start(item.margin);
          else
            item.offset_cross = line.max_ascent - item.baseline - axes_.cross_start(item.margin);
          break;
        default:  // flex-start and stretch
          item.offset_cross = cross_reversed_ ? free : 0.0f;
          break;
      }
    }
  }
}

// Physical border-box position of an item, relative to the container's border box, once the
// container's outer size is known.
Point<float> FlexContainer::item_position(const Line& line, const Item& item) const {
  const Size<float> outer = outer_size_;
  const float container_main = axes_.main(outer);
  const float container_cross = axes_.cross(outer);
  const Edges<float>& padding_border = box_.padding_border;
  float main_position;
  if (!main_reversed_) {
    main_position =
        axes_.main_start(padding_border) + item.offset_main + axes_.main_start(item.margin);
  } else {
    float margin_box_end = container_main - axes_.main_end(padding_border) - item.offset_main;
    main_position =
        margin_box_end - outer_main(item, item.target_main) + axes_.main_start(item.margin);
  }
  float line_start =
      cross_reversed_ ? container_cross - axes_.cross_end(padding_border) - line.offset - line.cross
                      : axes_.cross_start(padding_border) + line.offset;
  float cross_position = line_start + item.offset_cross + axes_.cross_start(item.margin);
  return axes_.row ? Point<float>{main_position, cross_position}
                   : Point<float>{cross_position, main_position};
}

// The line that gives the container its first baseline: the first, or in wrap-reverse, where
// lines stack from the bottom or the right, the last, which sits topmost or leftmost.
const Line& FlexContainer::baseline_line() const {
  return cross_reversed_ ? lines_.back() : lines_.front();
}

// The item whose first baseline is the container's: the first baseline-aligned item of the
// baseline line, or else that line's startmost item, which in a reversed direction is its last.
size_t FlexContainer::baseline_item() const {
  const Line& first = baseline_line();
  for (size_t i = first.begin; i < first.end; ++i)
    if (axes_.row && items_[i].align == AlignItems::Baseline) return i;
  return main_reversed_ ? first.end - 1 : first.begin;
}

// The question that lays out or sizes an item at its used size.
LayoutInput FlexContainer::item_input(RunMode mode, const Item& item) const {
  Size<float> size = axes_.size(item.target_main, item.target_cross);
  LayoutInput input{mode,
                    {size.width, size.height},
                    box_.definite,
                    {AvailableSpace::definite(size.width), AvailableSpace::definite(size.height)}};
  input.indefinite_height = !definite_height(item);
  return input;
}

// The container's first baseline: its baseline item's own first baseline (`own`, or the one
// its line was aligned with), or else that item's bottom border edge.
float FlexContainer::first_baseline(std::optional<float> own) const {
  const Item& item = items_[baseline_item()];
  float baseline;
  if (axes_.row && item.align == AlignItems::Baseline && item.has_baseline)
    baseline = item.baseline;
  else
    baseline = own.value_or(axes_.row ? item.target_cross : item.target_main);
  return item_position(baseline_line(), item).y + baseline;
}

// Whether an item's used height is definite for the percentages inside it: in a row, when it
// has a definite height or is stretched; in a column, when the container's height, the item's
// flex basis or, with an automatic basis, its height is definite.
bool FlexContainer::definite_height(const Item& item) const {
  if (axes_.row) return item.size.height || item.stretches;
  // A column item's height is its flex basis's: its height property only counts when the
  // basis is automatic.
  if (item.size.height && item.style->flex_basis.is_auto()) return true;
  return definite_main_ || item.style->flex_basis.resolve(definite_main_);
}

std::optional<float> FlexContainer::lay_out_items() {
  const OptionalSize& inner_known = box_.definite;
  const size_t baseline_index =
      lines_.empty() || !input_.baseline ? items_.size() : baseline_item();
  std::optional<float> baseline;
  for (const Line& line : lines_) {
    for (size_t i = line.begin; i < line.end; ++i) {
      const Item& item = items_[i];
      const Size<float> size = axes_.size(item.target_main, item.target_cross);
      LayoutInput input = item_input(RunMode::PerformLayout, item);
      input.baseline = i == baseline_index;
      LayoutOutput output = engine_.compute(item.node, input);
      if (i == baseline_index) baseline = output.first_baseline;
      // Relative positioning shifts the box after layout without moving its siblings.
      Point<float> position = item_position(line, item);
      const Point<float> offset = relative_offset(item.style->inset, inner_known);
      position.x += offset.x;
      position.y += offset.y;
      engine_.set_layout(item.node, Layout{position, size});
    }
  }
  return baseline;
}

// An absolutely positioned child's containing block is the container's padding box; without
// insets in an axis it sits where a sole flex item would, in the content box.
void FlexContainer::lay_out_absolute_children() {
  const Size<float> outer = outer_size_;
  AbsoluteFrame frame;
  frame.block_start[0] = box_.border.left;
  frame.block_start[1] = box_.border.top;
  frame.block_end[0] = outer.width - box_.border.right;
  frame.block_end[1] = outer.height - box_.border.bottom;
  for (int axis = 0; axis < 2; ++axis) {
    frame.padding_start[axis] = frame.block_start[axis];
    frame.padding_end[axis] = frame.block_end[axis];
  }
  frame.static_start[0] = box_.padding_border.left;
  frame.static_start[1] = box_.padding_border.top;
  frame.static_end[0] = outer.width - box_.padding_border.right;
  frame.static_end[1] = outer.height - box_.padding_border.bottom;
  const int main = axes_.row ? 0 : 1;
  // The main axis follows justify-content, as for a sole item of a line.
  Place main_place = main_reversed_ ? Place::End : Place::Start;
  if (justify_ == AlignContent::FlexEnd) main_place = main_reversed_ ? Place::Start : Place::End;
  if (justify_ == AlignContent::Center || justify_ == AlignContent::SpaceAround ||
      justify_ == AlignContent::SpaceEvenly)
    main_place = Place::Center;
  frame.static_place[main] = main_place;
  for (NodeId child : absolute_) {
    Place cross_place = cross_reversed_ ? Place::End : Place::Start;
    switch (engine_.style(child).align_self.value_or(container_align_)) {
      // A lone box has no baseline to share: it sits at the start, whatever wrap-reverse does.
      case AlignItems::Baseline:
      case AlignItems::Start:
        cross_place = Place::Start;
        break;
      case AlignItems::End:
        cross_place = Place::End;
        break;
      case AlignItems::Center:
        cross_place = Place::Center;
        break;
      case AlignItems::FlexEnd:
        cross_place = cross_reversed_ ? Place::Start : Place::End;
        break;
      default:
        break;
    }
    frame.static_place[1 - main] = cross_place;
    layout_absolute_child(engine_, child, frame);
  }
}

LayoutOutput FlexContainer::run() {
  const OptionalSize& known = box_.known;
  if (input_.mode == RunMode::ComputeSize && !input_.baseline && known.width && known.height)
    return {{*known.width, *known.height}};
  determine_available_space();
  generate_items();
  determine_flex_base_sizes();
  collect_lines();
  determine_main_size();
  for (const Line& line : lines_) resolve_flexible_lengths(line);
  determine_hypothetical_cross_sizes();
  determine_line_cross_sizes();
  determine_used_cross_sizes();
  distribute_main_space();
  align_lines_and_items();

  const Size<float> inner = axes_.size(inner_main_, inner_cross_);
  outer_size_ = {known.width ? *known.width : inner.width + box_.edges.width,
                 known.height ? *known.height : inner.height + box_.edges.height};
  LayoutOutput output{outer_size_, std::nullopt};
  if (input_.mode == RunMode::ComputeSize) {
    if (input_.baseline && !lines_.empty()) {
      const Item& item = items_[baseline_item()];
      LayoutInput question = item_input(RunMode::ComputeSize, item);
      question.baseline = true;
      output.first_baseline = first_baseline(engine_.compute(item.node, question).first_baseline);
    }
    return output;
  }
  std::optional<float> baseline = lay_out_items();
  if (input_.baseline && !lines_.empty()) output.first_baseline = first_baseline(baseline);
  lay_out_absolute_children();
  return output;
}

}  // namespace

LayoutOutput compute_flexbox(Tree::Engine& engine, NodeId node, const LayoutInput& input) {
  return FlexContainer(engine, node, input).run();
}

}  // namespace dravel_flex
