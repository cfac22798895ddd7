// CSS grid layout for one container: placement of the items (explicit lines, spans and the
// auto-placement algorithm, sparse or dense, by rows or columns), the track sizing
// algorithm (intrinsic, flexible and stretched tracks), and the alignment of tracks and of
// items in their areas.

#include <limits>

#include "engine.h"

namespace dravel_flex {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kColumns = 0;
constexpr int kRows = 1;

using Kind = TrackBreadth::Kind;

struct Track {
  TrackSize sizing;
  float base = 0.0f;
  float limit = 0.0f;
  // Whether the limit was still infinite when a spanning item reached the track: such a
  // track takes the item's growth before tracks whose items set a limit.
  bool growable = false;
};

struct GridItem {
  NodeId node;
  const Style* style = nullptr;
  int start[2] = {0, 0};  // first track, per axis
  int end[2] = {0, 0};    // one past the last track
  OptionalSize size;
  OptionalSize minimum;
  OptionalSize maximum;
  Edges<float> margin;
  Edges<bool> margin_auto;
  Size<float> edges;  // padding plus border, per axis
  AlignItems justify = AlignItems::Stretch;
  AlignItems align = AlignItems::Stretch;
  std::optional<float> min_content_width;
  std::optional<float> max_content_width;
  float width = 0.0f;  // the used border-box width, once the columns are sized
  float area_width = 0.0f;
  bool area_known = false;  // whether `area_width` is the area's width yet
  bool reads_area = false;  // whether the item's style has percentages
  std::optional<float> height_contribution;
  float ascent = 0.0f;         // from the margin box's top to the first baseline
  float baseline_shim = 0.0f;  // how far its row's shared baseline moves it down

  int span(int axis) const { return end[axis] - start[axis]; }
};

// A placement resolved against the explicit grid: definite lines (0-based, possibly outside
// the explicit grid) or an automatic position with a span.
struct AxisPlacement {
  bool definite = false;
  int start = 0;
  int end = 0;
  int span = 1;
};

// Line numbers and spans are limited, as browsers limit them, so that a stray value cannot
// make the grid allocate millions of tracks.
constexpr int kMaxLine = 1000;

AxisPlacement resolve_placement(const GridLine& line, int explicit_tracks) {
  auto line_index = [&](const GridPlacement& placement) -> std::optional<int> {
    if (placement.kind != GridPlacement::Kind::Line || placement.value == 0) return std::nullopt;
    int value = std::clamp<int>(placement.value, -kMaxLine, kMaxLine);
    if (value > 0) return value - 1;
    return explicit_tracks + 1 + value;
  };
  auto span_of = [](const GridPlacement& placement) {
    return placement.kind == GridPlacement::Kind::Span
               ? std::clamp<int>(placement.value, 1, kMaxLine)
               : 1;
  };
  std::optional<int> start = line_index(line.start);
  std::optional<int> end = line_index(line.end);
  AxisPlacement result;
  if (start && end) {
    if (*end < *start) std::swap(start, end);
    if (*end == *start) end = *start + 1;
    return {true, *start, *end, *end - *start};
  }
  if (start) {
    int span = line.end.kind == GridPlacement::Kind::Span ? span_of(line.end) : 1;
    return {true, *start, *start + span, span};
  }
  if (end) {
    int span = line.start.kind == GridPlacement::Kind::Span ? span_of(line.start) : 1;
    return {true, *end - span, *end, span};
  }
  result.span =
      line.start.kind == GridPlacement::Kind::Span ? span_of(line.start) : span_of(line.end);
  return result;
}

// The explicit tracks of a template, at most as many as there are lines to place items on.
std::vector<TrackSize> expand(const std::vector<TrackEntry>& entries) {
  std::vector<TrackSize> tracks;
  for (const TrackEntry& entry : entries)
    for (int i = 0; i < entry.repetitions; ++i)
      for (const TrackSize& track : entry.tracks) {
        if (tracks.size() >= static_cast<size_t>(kMaxLine)) return tracks;
        tracks.push_back(track);
      }
  return tracks;
}

// Which cells are taken, indexed by the flow's growing axis and then its fixed one.
class Occupancy {
 public:
  explicit Occupancy(int across) : across_(across) {}
  bool free(int along, int across_start, int across_end, int along_span) const {
    if (across_start < 0 || across_end > across_) return false;
    for (int a = along; a < along + along_span; ++a) {
      if (a < 0) return false;
      if (static_cast<size_t>(a) >= cells_.size()) continue;
      for (int c = across_start; c < across_end; ++c)
        if (cells_[a][c]) return false;
    }
    return true;
  }
  int across() const { return across_; }
  // Adds tracks across, as an item locked to a lane past the last one does.
  void widen(int across) {
    if (across <= across_) return;
    across_ = across;
    for (auto& lane : cells_) lane.resize(across_, false);
  }
  void take(int along, int along_end, int across_start, int across_end) {
    if (along_end > static_cast<int>(cells_.size()))
      cells_.resize(along_end, std::vector<bool>(across_, false));
    for (int a = std::max(0, along); a < along_end; ++a)
      for (int c = std::max(0, across_start); c < std::min(across_end, across_); ++c)
        cells_[a][c] = true;
  }

 private:
  int across_;
  std::vector<std::vector<bool>> cells_;
};

std::optional<float> resolve_breadth(const TrackBreadth& breadth, std::optional<float> reference) {
  if (breadth.kind != Kind::Length) return std::nullopt;
  return breadth.length.resolve(reference);
}

bool intrinsic_min(const Track& track, std::optional<float> reference) {
  return !resolve_breadth(track.sizing.min, reference);
}
bool intrinsic_max(const Track& track, std::optional<float> reference) {
  Kind kind = track.sizing.max.kind;
  if (kind == Kind::Fraction) return false;
  if (kind == Kind::Length) return !track.sizing.max.length.resolve(reference);
  return true;
}
bool flexible(const Track& track) { return track.sizing.max.kind == Kind::Fraction; }

// Adds `extra` to the given sizes in equal shares, first only up to each one's limit, then
// beyond it when every size has reached its limit.
void distribute_equally(std::vector<float*>& sizes, const std::vector<float>& limits, float extra,
                        const std::vector<bool>* final_caps = nullptr) {
  std::vector<bool> capped(sizes.size(), false);
  for (size_t round = 0; round <= sizes.size() && extra > 0.0001f; ++round) {
    size_t open = 0;
    for (size_t i = 0; i < sizes.size(); ++i) open += !capped[i];
    if (open == 0) break;
    float share = extra / static_cast<float>(open);
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (capped[i]) continue;
      float room = limits[i] - *sizes[i];
      float given = std::min(share, std::max(0.0f, room));
      *sizes[i] += given;
      extra -= given;
      if (given < share) capped[i] = true;
    }
  }
  // Beyond the limits, sizes capped for good (fit-content arguments) take no more.
  if (extra > 0.0001f && !sizes.empty()) {
    size_t open = 0;
    for (size_t i = 0; i < sizes.size(); ++i) open += !final_caps || !(*final_caps)[i];
    if (open == 0) return;
    for (size_t i = 0; i < sizes.size(); ++i)
      if (!final_caps || !(*final_caps)[i]) *sizes[i] += extra / static_cast<float>(open);
  }
}

struct Contributions {
  float minimum = 0.0f;  // the min-content contribution
  float maximum = 0.0f;  // the max-content contribution
};

// One grid container's layout: what it resolves from its own style and the question asked,
// then the items and tracks that placement, track sizing and alignment fill in, in order.
class GridContainer {
 public:
  GridContainer(Tree::Engine& engine, NodeId node, const LayoutInput& input)
      : engine_(engine),
        node_(node),
        input_(input),
        style_(engine.style(node)),
        box_(container_box(style_, input)),
        reference_{box_.definite.width, box_.definite.height},
        gap_{style_.gap.width.resolve_or_zero(box_.definite.width),
             style_.gap.height.resolve_or_zero(box_.definite.height)} {}

  LayoutOutput run();

 private:
  // Placement.
  void generate_items();
  void place_items();
  void create_tracks();
  void resolve_item_styles();
  // Track sizing.
  float width_contribution(GridItem& item, AvailableSpace space);
  Contributions contributions(GridItem& item, int axis);
  bool baseline_item(const GridItem& item) const;
  bool spans_flexible(const GridItem& item, int axis) const;
  float size_tracks(int axis, AvailableSpace space, bool overflow = false);
  void initialize_tracks(int axis);
  float minimum_contribution(GridItem& item, int axis);
  void resolve_intrinsic_track_sizes(int axis, AvailableSpace space);
  float used_space(int axis) const;
  void maximize_tracks(int axis, AvailableSpace space);
  void expand_flexible_tracks(int axis, AvailableSpace space);
  void stretch_auto_tracks(int axis, AvailableSpace space);
  void size_columns();
  void resolve_item_widths();
  void size_rows();
  // Alignment.
  void align_tracks(int axis, float inner, std::vector<float>& starts) const;
  std::pair<float, float> area(const GridItem& item, int axis,
                               const std::vector<float>& starts) const;
  float used_width(GridItem& item, float area_width);
  struct ItemBox {
    Point<float> position;
    Size<float> size;
    Size<float> area;
    bool definite_height = true;
  };
  ItemBox item_box(GridItem& item);
  LayoutInput item_input(RunMode mode, const ItemBox& box) const;
  void align_baselines(std::vector<ItemBox>& boxes);
  std::optional<float> first_baseline(const std::vector<ItemBox>& boxes);
  std::vector<ItemBox> item_boxes();
  void lay_out_items(const std::vector<ItemBox>& boxes);
  void lay_out_absolute_children();

  Tree::Engine& engine_;
  NodeId node_;
  const LayoutInput& input_;
  const Style& style_;
  const ContainerBox box_;
  std::optional<float> reference_[2];
  float gap_[2];

  std::vector<TrackSize> explicit_tracks_[2];
  int explicit_count_[2] = {0, 0};
  std::vector<GridItem> items_;
  std::vector<NodeId> absolute_;
  std::vector<std::array<AxisPlacement, 2>> placements_;
  int offset_[2] = {0, 0};
  int count_[2] = {0, 0};
  std::vector<Track> tracks_[2];
  bool reads_height_ = false;  // whether a row or the row gap is a percentage
  bool shims_ = false;         // whether row contributions include the baseline shims
  float inner_width_ = 0.0f;
  float inner_height_ = 0.0f;
  std::vector<float> column_starts_;
  std::vector<float> row_starts_;
  Size<float> outer_size_{};
};

void GridContainer::generate_items() {
  explicit_tracks_[kColumns] = expand(style_.grid_template_columns);
  explicit_tracks_[kRows] = expand(style_.grid_template_rows);
  for (int axis = 0; axis < 2; ++axis)
    explicit_count_[axis] = static_cast<int>(explicit_tracks_[axis].size());
  sort_children(engine_, node_, absolute_, [&](NodeId child, const Style& child_style) {
    GridItem item;
    item.node = child;
    item.style = &child_style;
    placements_.push_back({resolve_placement(child_style.grid_column, explicit_count_[kColumns]),
                           resolve_placement(child_style.grid_row, explicit_count_[kRows])});
    items_.push_back(item);
  });
}

void GridContainer::place_items() {
  const bool by_columns = style_.grid_auto_flow == GridAutoFlow::Column ||
                          style_.grid_auto_flow == GridAutoFlow::ColumnDense;
  const bool dense = style_.grid_auto_flow == GridAutoFlow::RowDense ||
                     style_.grid_auto_flow == GridAutoFlow::ColumnDense;
  const int along = by_columns ? kColumns : kRows;  // the axis the flow adds tracks to
  const int across = 1 - along;

  // Implicit tracks before the explicit grid come from negative lines; shift everything so
  // that the first track of the whole grid has index 0.
  count_[0] = explicit_count_[0];
  count_[1] = explicit_count_[1];
  for (const auto& placement : placements_) {
    for (int axis = 0; axis < 2; ++axis) {
      if (placement[axis].definite) {
        offset_[axis] = std::max(offset_[axis], -placement[axis].start);
        count_[axis] = std::max(count_[axis], placement[axis].end);
      }
    }
  }
  int across_count = count_[across] + offset_[across];
  for (const auto& placement : placements_)
    if (!placement[across].definite) across_count = std::max(across_count, placement[across].span);

  Occupancy occupancy(across_count);
  auto place = [&](size_t i, int along_start, int across_start) {
    const auto& placement = placements_[i];
    GridItem& item = items_[i];
    item.start[along] = along_start;
    item.end[along] = along_start + placement[along].span;
    item.start[across] = across_start;
    item.end[across] = across_start + placement[across].span;
    occupancy.take(item.start[along], item.end[along], item.start[across], item.end[across]);
  };
  for (auto& placement : placements_)
    for (int axis = 0; axis < 2; ++axis)
      if (placement[axis].definite) {
        placement[axis].start += offset_[axis];
        placement[axis].end += offset_[axis];
      }
  // 1. Items with definite positions in both axes.
  for (size_t i = 0; i < items_.size(); ++i)
    if (placements_[i][0].definite && placements_[i][1].definite)
      place(i, placements_[i][along].start, placements_[i][across].start);
  // 2. Items locked to a track of the growing axis.
  std::vector<int> lane_cursor;
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto& placement = placements_[i];
    if (!placement[along].definite || placement[across].definite) continue;
    int lane = placement[along].start;
    if (static_cast<size_t>(lane) >= lane_cursor.size()) lane_cursor.resize(lane + 1, 0);
    int column = dense ? 0 : lane_cursor[lane];
    int span = placement[across].span;
    // A lane with no room left gets implicit tracks across for the item.
    for (;;) {
      occupancy.widen(column + span);
      if (occupancy.free(lane, column, column + span, placement[along].span)) break;
      ++column;
    }
    place(i, lane, column);
    lane_cursor[lane] = column + placement[across].span;
  }
  // 3. The rest, with the auto-placement cursor.
  across_count = occupancy.across();
  int cursor_along = 0;
  int cursor_across = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto& placement = placements_[i];
    if (placement[along].definite) continue;
    if (dense) cursor_along = cursor_across = 0;
    if (placement[across].definite) {
      int column = placement[across].start;
      if (!dense && column < cursor_across) ++cursor_along;
      cursor_across = column;
      while (!occupancy.free(cursor_along, column, column + placement[across].span,
                             placement[along].span))
        ++cursor_along;
      place(i, cursor_along, column);
      continue;
    }
    int span = placement[across].span;
    for (;;) {
      if (cursor_across + span > across_count) {
        ++cursor_along;
        cursor_across = 0;
        continue;
      }
      if (occupancy.free(cursor_along, cursor_across, cursor_across + span, placement[along].span))
        break;
      ++cursor_across;
    }
    place(i, cursor_along, cursor_across);
  }
}

// The tracks of the whole grid: implicit ones take the auto track sizes in turn.
void GridContainer::create_tracks() {
  reads_height_ = style_.gap.height.unit == Length::Unit::Percent;
  for (int axis = 0; axis < 2; ++axis) {
    // Without explicit tracks in an axis, the grid there ends with its items, even before the
    // line 1 it starts from when every item lies before it.
    int total = explicit_count_[axis] == 0 ? 0 : count_[axis] + offset_[axis];
    for (const GridItem& item : items_) total = std::max(total, item.end[axis]);
    const std::vector<TrackSize>& automatic =
        axis == kColumns ? style_.grid_auto_columns : style_.grid_auto_rows;
    for (int t = 0; t < total; ++t) {
      int explicit_index = t - offset_[axis];
      TrackSize sizing;
      if (explicit_index >= 0 && explicit_index < explicit_count_[axis]) {
        sizing = explicit_tracks_[axis][explicit_index];
      } else if (!automatic.empty()) {
        int n = static_cast<int>(automatic.size());
        int k = explicit_index >= explicit_count_[axis]
                    ? (explicit_index - explicit_count_[axis]) % n
                    : ((explicit_index % n) + n) % n;
        sizing = automatic[k];
      } else {
        sizing = TrackSize::single(TrackBreadth::automatic());
      }
      tracks_[axis].push_back(Track{sizing});
      if (axis == kRows && (sizing.min.length.unit == Length::Unit::Percent ||
                            sizing.max.length.unit == Length::Unit::Percent))
        reads_height_ = true;
    }
  }
}

// Resolve what the items need from their own styles, against the grid's content box.
void GridContainer::resolve_item_styles() {
  for (GridItem& item : items_) {
    const Style& child = *item.style;
    // Percentages refer to the grid area, which the track sizing is about to find: until
    // then they count as automatic.
    item.size = resolve_size(child.size, {});
    item.minimum = resolve_size(child.min_size, {});
    item.maximum = resolve_size(child.max_size, {});
    item.reads_area = engine_.reads_parent_size(item.node);
    item.edges = padding_and_border(child, std::nullopt);
    floor_sizes(item.minimum, item.edges);
    floor_sizes(item.maximum, item.edges);
    item.size.width = clamp_opt(item.size.width, item.minimum.width, item.maximum.width);
    item.size.height = clamp_opt(item.size.height, item.minimum.height, item.maximum.height);
    floor_sizes(item.size, item.edges);
    item.margin = resolve_edges(child.margin, std::nullopt);
    item.margin_auto = {child.margin.left.is_auto(), child.margin.right.is_auto(),
                        child.margin.top.is_auto(), child.margin.bottom.is_auto()};
    item.justify = child.justify_self.value_or(style_.justify_items.value_or(AlignItems::Stretch));
    item.align = child.align_self.value_or(style_.align_items.value_or(AlignItems::Stretch));
  }
}

float GridContainer::width_contribution(GridItem& item, AvailableSpace space) {
  std::optional<float>& slot = space.kind == AvailableSpace::Kind::MinContent
                                   ? item.min_content_width
                                   : item.max_content_width;
  if (!slot) {
    float width;
    if (item.size.width) {
      width = *item.size.width;
    } else {
      // Percentages inside refer to the area once the columns have found it.
      OptionalSize area;
      if (item.area_known) area.width = item.area_width;
      LayoutOutput output = engine_.compute(item.node, {RunMode::ComputeSize,
                                                        {std::nullopt, item.size.height},
                                                        area,
                                                        {space, AvailableSpace::max_content()},
                                                        SizingMode::InherentSize,
                                                        RequestedAxis::Width});
      width = output.size.width;
    }
    slot = width + horizontal(item.margin);
  }
  return *slot;
}

Contributions GridContainer::contributions(GridItem& item, int axis) {
  if (axis == kColumns)
    return {width_contribution(item, AvailableSpace::min_content()),
            width_contribution(item, AvailableSpace::max_content())};
  if (!item.height_contribution) {
    float height;
    std::optional<float> baseline;
    const bool shares_baseline = baseline_item(item);
    if (item.size.height && !shares_baseline) {
      height = *item.size.height;
    } else {
      LayoutInput question{RunMode::ComputeSize,
                           {item.width, item.size.height},
                           {item.area_width, std::nullopt},
                           {AvailableSpace::definite(item.width), AvailableSpace::max_content()}};
      question.baseline = shares_baseline;
      LayoutOutput output = engine_.compute(item.node, question);
      height = output.size.height;
      baseline = output.first_baseline;
    }
    item.height_contribution = height + vertical(item.margin);
    item.ascent = item.margin.top + baseline.value_or(height);
  }
  // While the rows are sized, a baseline-aligned item also needs the room its row's shared
  // baseline moves it down by.
  const float shim = shims_ ? item.baseline_shim : 0.0f;
  return {*item.height_contribution + shim, *item.height_contribution + shim};
}

// Whether an item takes part in its row's baseline alignment.
bool GridContainer::baseline_item(const GridItem& item) const {
  if (item.align != AlignItems::Baseline || item.margin_auto.top || item.margin_auto.bottom)
    return false;
  // An item without content to give it a baseline, whose height depends through a percentage
  // on the height of an intrinsically sized row it spans, keeps to the start of its area.
  const Style& child = *item.style;
  if (!engine_.children(item.node).empty() ||
      (child.size.height.unit != Length::Unit::Percent &&
       child.min_size.height.unit != Length::Unit::Percent &&
       child.max_size.height.unit != Length::Unit::Percent))
    return true;
  bool intrinsic = false;
  for (int t = item.start[kRows]; t < item.end[kRows]; ++t)
    intrinsic |= intrinsic_min(tracks_[kRows][t], reference_[kRows]) ||
                 intrinsic_max(tracks_[kRows][t], reference_[kRows]);
  if (!intrinsic) return true;
  // Whether a leaf's content has a baseline does not depend on its size.
  LayoutInput question{
      RunMode::ComputeSize, {}, {}, {AvailableSpace::max_content(), AvailableSpace::max_content()}};
  question.baseline = true;
  return engine_.compute(item.node, question).first_baseline.has_value();
}

bool GridContainer::spans_flexible(const GridItem& item, int axis) const {
  for (int t = item.start[axis]; t < item.end[axis]; ++t)
    if (flexible(tracks_[axis][t])) return true;
  return false;
}

float GridContainer::used_space(int axis) const {
  const std::vector<Track>& list = tracks_[axis];
  float sum = gap_[axis] * static_cast<float>(list.empty() ? 0 : list.size() - 1);
  for (const Track& track : list) sum += track.base;
  return sum;
}

void GridContainer::initialize_tracks(int axis) {
  const std::optional<float> percent_base = reference_[axis];
  for (Track& track : tracks_[axis]) {
    track.growable = false;
    track.base = resolve_breadth(track.sizing.min, percent_base).value_or(0.0f);
    if (track.sizing.max.kind == Kind::Length && track.sizing.max.length.resolve(percent_base))
      track.limit = *track.sizing.max.length.resolve(percent_base);
    else
      track.limit = kInfinity;
    track.limit = std::max(track.limit, track.base);
  }
}

// An item's minimum contribution: the outer size its specified minimum gives it, its own size
// when it has one, or else its automatic minimum. That is its min-content contribution (capped by
// the fixed maximums of its tracks when they all have one) when it spans a track with an automatic
// minimum and, if it spans several, none of them flexible; otherwise nothing beyond its padding and
// border.
float GridContainer::minimum_contribution(GridItem& item, int axis) {
  const bool columns = axis == kColumns;
  const float margins = columns ? horizontal(item.margin) : vertical(item.margin);
  const float floor = (columns ? item.edges.width : item.edges.height) + margins;
  // An item with its own size contributes that size.
  if (columns ? item.size.width : item.size.height) return contributions(item, axis).minimum;
  const Length& specified = columns ? item.style->min_size.width : item.style->min_size.height;
  // A percentage of the area, not known yet, counts as zero.
  std::optional<float> minimum = columns ? item.minimum.width : item.minimum.height;
  if (!specified.is_auto()) return std::max(floor, minimum.value_or(0.0f) + margins);
  const std::vector<Track>& list = tracks_[axis];
  bool auto_minimum = false;
  bool all_fixed = true;
  float fixed_sum = gap_[axis] * static_cast<float>(item.span(axis) - 1);
  for (int t = item.start[axis]; t < item.end[axis]; ++t) {
    auto_minimum |= list[t].sizing.min.kind == Kind::Auto;
    std::optional<float> fixed = resolve_breadth(list[t].sizing.max, reference_[axis]);
    all_fixed &= fixed.has_value();
    fixed_sum += fixed.value_or(0.0f);
  }
  if (!auto_minimum || (item.span(axis) > 1 && spans_flexible(item, axis))) return floor;
  float content = contributions(item, axis).minimum;
  if (all_fixed) content = std::min(content, fixed_sum);
  return std::max(floor, content);
}

// Intrinsic sizes: single-track items first, then wider spans in increasing order, then the
// items that cross flexible tracks.
void GridContainer::resolve_intrinsic_track_sizes(int axis, AvailableSpace space) {
  std::vector<Track>& list = tracks_[axis];
  const std::optional<float> percent_base = reference_[axis];
  int widest = 1;
  for (GridItem& item : items_) {
    widest = std::max(widest, item.span(axis));
    if (item.span(axis) != 1 || spans_flexible(item, axis)) continue;
    Track& track = list[item.start[axis]];
    if (!intrinsic_min(track, percent_base) && !intrinsic_max(track, percent_base)) continue;
    Contributions c = contributions(item, axis);
    Kind min_kind = track.sizing.min.kind;
    if (min_kind == Kind::MaxContent) {
      track.base = std::max(track.base, c.maximum);
    } else if (min_kind == Kind::MinContent) {
      track.base = std::max(track.base, c.minimum);
    } else if (intrinsic_min(track, percent_base)) {
      // An automatic minimum takes the minimum contribution; sizing under a content
      // constraint takes the min-content contribution, limited by a fixed maximum, unless the
      // item sets its own minimum size.
      float minimum = minimum_contribution(item, axis);
      const Length& own_minimum =
          axis == kColumns ? item.style->min_size.width : item.style->min_size.height;
      if (!space.is_definite() && own_minimum.is_auto()) {
        float limited = c.minimum;
        if (auto fixed = resolve_breadth(track.sizing.max, percent_base))
          limited = std::min(limited, *fixed);
        if (track.sizing.max.kind == Kind::FitContent)
          if (auto argument = track.sizing.max.length.resolve(percent_base))
            limited = std::min(limited, *argument);
        minimum = std::max(minimum, limited);
      }
      track.base = std::max(track.base, minimum);
    }
    if (intrinsic_max(track, percent_base)) {
      float grown = track.limit == kInfinity ? 0.0f : track.limit;
      Kind max_kind = track.sizing.max.kind;
      float wanted = max_kind == Kind::MinContent ? c.minimum : c.maximum;
      if (max_kind == Kind::FitContent) {
        float cap = track.sizing.max.length.resolve(percent_base).value_or(kInfinity);
        wanted = std::min(c.maximum, cap);
      }
      track.limit = std::max(grown, wanted);
    }
    track.limit = std::max(track.limit, track.base);
  }
  // One item's share of a distribution, worked out on copies: each track keeps the largest
  // increase any item of the span asks of it, and all of them apply together.
  std::vector<float> planned(list.size());
  auto plan = [&](const std::vector<int>& indices, bool limits, const std::vector<float>& caps,
                  float extra, const std::vector<bool>* final_caps) {
    std::vector<float> values;
    for (int t : indices) values.push_back(limits ? list[t].limit : list[t].base);
    const std::vector<float> original = values;
    std::vector<float*> pointers;
    for (float& value : values) pointers.push_back(&value);
    distribute_equally(pointers, caps, extra, final_caps);
    for (size_t k = 0; k < indices.size(); ++k)
      planned[indices[k]] = std::max(planned[indices[k]], values[k] - original[k]);
  };
  auto apply = [&](bool limits) {
    for (size_t t = 0; t < list.size(); ++t) (limits ? list[t].limit : list[t].base) += planned[t];
    std::fill(planned.begin(), planned.end(), 0.0f);
  };
  for (int span = 2; span <= widest; ++span) {
    const float gaps = gap_[axis] * static_cast<float>(span - 1);
    auto in_span = [&](const GridItem& item) {
      return item.span(axis) == span && !spans_flexible(item, axis);
    };
    // The items of one span grow the base sizes before any of them sets a growth limit:
    // minimum contributions go to tracks with an intrinsic minimum, then min-content
    // contributions to those with a content-sized one and max-content contributions to those
    // with a max-content one.
    for (int phase = 0; phase < 3; ++phase) {
      for (GridItem& item : items_) {
        if (!in_span(item)) continue;
        float bases = gaps;
        std::vector<int> targets;
        std::vector<float> caps;
        // Past their limits, only the targets with an intrinsic maximum (a max-content one
        // for max-content contributions) grow, or all of them when none has one.
        std::vector<bool> held;
        bool any_open = false;
        for (int t = item.start[axis]; t < item.end[axis]; ++t) {
          Track& track = list[t];
          bases += track.base;
          Kind kind = track.sizing.min.kind;
          if (phase == 0   ? intrinsic_min(track, percent_base)
              : phase == 1 ? kind == Kind::MinContent || kind == Kind::MaxContent
                           : kind == Kind::MaxContent) {
            targets.push_back(t);
            caps.push_back(track.limit);
            Kind max_kind = track.sizing.max.kind;
            bool open = phase < 2 ? intrinsic_max(track, percent_base)
                                  : max_kind == Kind::MaxContent || max_kind == Kind::Auto;
            held.push_back(!open);
            any_open |= open;
          }
        }
        float wanted = phase == 0   ? minimum_contribution(item, axis)
                       : phase == 1 ? contributions(item, axis).minimum
                                    : contributions(item, axis).maximum;
        plan(targets, false, caps, wanted - bases, any_open ? &held : nullptr);
      }
      apply(false);
    }
    // Growth limits start from the base sizes; only those that were infinite when this span
    // began are infinitely growable.
    for (Track& track : list) track.growable = false;
    for (GridItem& item : items_) {
      if (!in_span(item)) continue;
      for (int t = item.start[axis]; t < item.end[axis]; ++t) {
        Track& track = list[t];
        if (track.limit == kInfinity && intrinsic_max(track, percent_base)) {
          track.limit = track.base;
          track.growable = true;
        } else if (track.limit < track.base) {
          track.limit = track.base;
        }
      }
    }
    // Min-content contributions grow every intrinsic maximum; max-content ones only the
    // max-content, automatic and fit-content maximums, the last no further than their limit.
    for (bool max_content : {false, true}) {
      for (GridItem& item : items_) {
        if (!in_span(item)) continue;
        Contributions c = contributions(item, axis);
        float limits = gaps;
        std::vector<int> targets;
        std::vector<float> caps;
        std::vector<bool> final_caps;
        for (int t = item.start[axis]; t < item.end[axis]; ++t) {
          Track& track = list[t];
          limits += track.limit;
          Kind kind = track.sizing.max.kind;
          bool target = max_content ? kind == Kind::MaxContent || kind == Kind::Auto ||
                                          kind == Kind::FitContent
                                    : intrinsic_max(track, percent_base);
          if (!target) continue;
          targets.push_back(t);
          final_caps.push_back(max_content && kind == Kind::FitContent);
          float cap =
              max_content && kind == Kind::FitContent
                  ? std::max(track.limit,
                             track.sizing.max.length.resolve(percent_base).value_or(kInfinity))
                  : kInfinity;
          caps.push_back(track.growable ? cap : track.limit);
        }
        plan(targets, true, caps, (max_content ? c.maximum : c.minimum) - limits, &final_caps);
      }
      apply(true);
    }
  }
  // Items that cross flexible tracks make room there only, shared by flex factor: their
  // minimum contributions in tracks with an intrinsic minimum, their min-content ones in
  // tracks with a content-sized minimum and their max-content ones in tracks with a
  // max-content minimum. All of them are considered together: each track grows by the
  // largest increase an item asks of it.
  std::vector<float> increases(list.size());
  for (int step = 0; step < 3; ++step) {
    std::fill(increases.begin(), increases.end(), 0.0f);
    auto target = [&](const Track& track) {
      if (!flexible(track)) return false;
      Kind kind = track.sizing.min.kind;
      if (step == 0) return intrinsic_min(track, percent_base);
      if (step == 1) return kind == Kind::MinContent || kind == Kind::MaxContent;
      return kind == Kind::MaxContent;
    };
    for (GridItem& item : items_) {
      if (!spans_flexible(item, axis)) continue;
      float bases = gap_[axis] * static_cast<float>(item.span(axis) - 1);
      float factors = 0.0f;
      size_t targets = 0;
      for (int t = item.start[axis]; t < item.end[axis]; ++t) {
        bases += list[t].base;
        if (target(list[t])) {
          factors += list[t].sizing.max.fraction;
          ++targets;
        }
      }
      if (targets == 0) continue;
      float wanted = step == 0   ? minimum_contribution(item, axis)
                     : step == 1 ? contributions(item, axis).minimum
                                 : contributions(item, axis).maximum;
      float extra = wanted - bases;
      if (extra <= 0.0f) continue;
      for (int t = item.start[axis]; t < item.end[axis]; ++t) {
        if (!target(list[t])) continue;
        float share = factors > 0.0f ? extra * list[t].sizing.max.fraction / factors
                                     : extra / static_cast<float>(targets);
        increases[t] = std::max(increases[t], share);
      }
    }
    for (size_t t = 0; t < list.size(); ++t) list[t].base += increases[t];
  }
  for (Track& track : list) {
    if (track.limit == kInfinity) track.limit = track.base;
    track.limit = std::max(track.limit, track.base);
  }
}

// Maximise: grow every track towards its limit.
void GridContainer::maximize_tracks(int axis, AvailableSpace space) {
  std::vector<Track>& list = tracks_[axis];
  if (space.is_definite()) {
    float free = space.value - used_space(axis);
    if (free > 0.0f) {
      // Growth stops at each limit; whatever is left stays free.
      float left = free;
      for (size_t round = 0; round <= list.size() && left > 0.0001f; ++round) {
        size_t open = 0;
        for (const Track& track : list) open += track.base < track.limit;
        if (open == 0) break;
        float share = left / static_cast<float>(open);
        for (Track& track : list) {
          if (track.base >= track.limit) continue;
          float given = std::min(share, track.limit - track.base);
          track.base += given;
          left -= given;
        }
      }
    }
  } else if (space.kind == AvailableSpace::Kind::MaxContent) {
    for (Track& track : list) track.base = track.limit;
  }
}

// Flexible tracks share what is left as fractions of the space.
void GridContainer::expand_flexible_tracks(int axis, AvailableSpace space) {
  std::vector<Track>& list = tracks_[axis];
  const float gaps = gap_[axis] * static_cast<float>(list.empty() ? 0 : list.size() - 1);
  float flex_total = 0.0f;
  for (const Track& track : list)
    if (flexible(track)) flex_total += track.sizing.max.fraction;
  // Under a min-content constraint the flex fraction is zero.
  if (flex_total <= 0.0f || space.kind == AvailableSpace::Kind::MinContent) return;
  float fraction = 0.0f;
  if (space.is_definite()) {
    std::vector<bool> inflexible(list.size(), false);
    for (size_t round = 0; round <= list.size(); ++round) {
      float leftover = space.value - gaps;
      float factors = 0.0f;
      for (size_t t = 0; t < list.size(); ++t) {
        if (flexible(list[t]) && !inflexible[t])
          factors += list[t].sizing.max.fraction;
        else
          leftover -= list[t].base;
      }
      fraction = std::max(0.0f, leftover) / std::max(1.0f, factors);
      bool changed = false;
      for (size_t t = 0; t < list.size(); ++t) {
        if (flexible(list[t]) && !inflexible[t] &&
            list[t].base > fraction * list[t].sizing.max.fraction) {
          inflexible[t] = true;
          changed = true;
        }
      }
      if (!changed) break;
    }
  } else {
    for (const Track& track : list)
      if (flexible(track))
        fraction = std::max(fraction, track.base / std::max(1.0f, track.sizing.max.fraction));
    for (GridItem& item : items_) {
      if (!spans_flexible(item, axis)) continue;
      float space_needed =
          contributions(item, axis).maximum - gap_[axis] * static_cast<float>(item.span(axis) - 1);
      float factors = 0.0f;
      for (int t = item.start[axis]; t < item.end[axis]; ++t) {
        if (flexible(list[t]))
          factors += list[t].sizing.max.fraction;
        else
          space_needed -= list[t].base;
      }
      fraction = std::max(fraction, space_needed / std::max(1.0f, factors));
    }
  }
  for (Track& track : list)
    if (flexible(track)) track.base = std::max(track.base, fraction * track.sizing.max.fraction);
}

// Stretch tracks with an automatic maximum into the space still free.
void GridContainer::stretch_auto_tracks(int axis, AvailableSpace space) {
  std::vector<Track>& list = tracks_[axis];
  const std::optional<AlignContent> distribution =
      axis == kColumns ? style_.justify_content : style_.align_content;
  if (!space.is_definite() || (distribution && *distribution != AlignContent::Stretch)) return;
  float free = space.value - used_space(axis);
  size_t automatic = 0;
  for (const Track& track : list) automatic += track.sizing.max.kind == Kind::Auto;
  if (free > 0.0f && automatic > 0)
    for (Track& track : list)
      if (track.sizing.max.kind == Kind::Auto) track.base += free / static_cast<float>(automatic);
}

// The track sizing algorithm for one axis, given the space for the grid's content box. A grid
// whose content overflows its maximum size still grows its tracks to their limits (`overflow`)
// and fits only its flexible tracks into that size.
float GridContainer::size_tracks(int axis, AvailableSpace space, bool overflow) {
  initialize_tracks(axis);
  resolve_intrinsic_track_sizes(axis, space);
  maximize_tracks(axis, overflow ? AvailableSpace::max_content() : space);
  expand_flexible_tracks(axis, space);
  stretch_auto_tracks(axis, space);
  return used_space(axis);
}

// Columns first; the items' widths in their areas then give the rows their heights.
void GridContainer::size_columns() {
  const OptionalSize& inner_known = box_.inner_known;
  AvailableSpace column_space = inner_known.width ? AvailableSpace::definite(*inner_known.width)
                                : input_.available.width.kind == AvailableSpace::Kind::MinContent
                                    ? AvailableSpace::min_content()
                                    : AvailableSpace::max_content();
  float content_width = size_tracks(kColumns, column_space);
  // Offered a definite width, a grid of automatic width fits its content into it: its
  // max-content width unless that overflows, and never below its min-content width.
  if (!inner_known.width && input_.available.width.is_definite()) {
    const Edges<float> margin = resolve_edges(style_.margin, input_.parent_size.width);
    const float room =
        std::max(0.0f, input_.available.width.value - horizontal(margin) - box_.edges.width);
    if (content_width > room)
      content_width = std::max(size_tracks(kColumns, AvailableSpace::min_content()), room);
  }
  inner_width_ =
      inner_known.width
          ? *inner_known.width
          : std::max(0.0f, clamp_opt(content_width, opt_sub(box_.minimum.width, box_.edges.width),
                                     opt_sub(box_.maximum.width, box_.edges.width)));
  if (!inner_known.width && inner_width_ != content_width)
    size_tracks(kColumns, AvailableSpace::definite(inner_width_));
  align_tracks(kColumns, inner_width_, column_starts_);
}

float GridContainer::used_width(GridItem& item, float area_width) {
  if (item.size.width) return *item.size.width;
  float room = std::max(0.0f, area_width - horizontal(item.margin));
  float width;
  if (item.justify == AlignItems::Stretch && !item.margin_auto.left && !item.margin_auto.right) {
    width = room;
  } else {
    float low = width_contribution(item, AvailableSpace::min_content()) - horizontal(item.margin);
    float high = width_contribution(item, AvailableSpace::max_content()) - horizontal(item.margin);
    width = std::min(high, std::max(low, room));
  }
  return std::max(clamp_opt(width, item.minimum.width, item.maximum.width), item.edges.width);
}

// An item's percentages refer to its grid area, known now in the inline axis.
void GridContainer::resolve_item_widths() {
  for (GridItem& item : items_) {
    const Style& child = *item.style;
    float area_width = area(item, kColumns, column_starts_).second;
    item.area_width = area_width;
    item.area_known = true;
    if (item.reads_area) {
      item.margin = resolve_edges(child.margin, area_width);
      item.edges = padding_and_border(child, area_width);
      item.minimum.width = floor_at(child.min_size.width.resolve(area_width), item.edges.width);
      item.maximum.width = floor_at(child.max_size.width.resolve(area_width), item.edges.width);
      item.size.width = floor_at(
          clamp_opt(child.size.width.resolve(area_width), item.minimum.width, item.maximum.width),
          item.edges.width);
      // Percentage padding now known keeps the heights above it too.
      floor_sizes(item.minimum, item.edges);
      floor_sizes(item.maximum, item.edges);
      floor_sizes(item.size, item.edges);
      item.min_content_width.reset();
      item.max_content_width.reset();
      item.height_contribution.reset();
    }
    item.width = used_width(item, area_width);
  }
}

void GridContainer::size_rows() {
  const OptionalSize& inner_known = box_.inner_known;
  // Baseline-aligned items of a row move down to its lowest ascent.
  std::vector<float> ascents(tracks_[kRows].size(), 0.0f);
  for (GridItem& item : items_) {
    item.baseline_shim = 0.0f;
    if (!baseline_item(item)) continue;
    contributions(item, kRows);
    ascents[item.start[kRows]] = std::max(ascents[item.start[kRows]], item.ascent);
  }
  for (GridItem& item : items_)
    if (baseline_item(item)) item.baseline_shim = ascents[item.start[kRows]] - item.ascent;
  shims_ = true;
  // A height the parent found without it being definite (a stretch in an automatic height)
  // is fitted like a height limit: the rows are first sized by their content.
  const bool definite = inner_known.height && box_.definite.height;
  AvailableSpace row_space =
      definite ? AvailableSpace::definite(*inner_known.height) : AvailableSpace::max_content();
  float content_height = size_tracks(kRows, row_space);
  inner_height_ = inner_known.height
                      ? *inner_known.height
                      : std::max(0.0f, clamp_opt(content_height,
                                                 opt_sub(box_.minimum.height, box_.edges.height),
                                                 opt_sub(box_.maximum.height, box_.edges.height)));
  // Flexible rows share the height they found as the fractions of a definite height would:
  // sized again in that height, they take their share of it.
  bool flexible_rows = false;
  for (const Track& track : tracks_[kRows]) flexible_rows |= flexible(track);
  if (!definite && (inner_height_ != content_height || flexible_rows))
    size_tracks(kRows, AvailableSpace::definite(inner_height_), inner_height_ < content_height);
  // Percentage rows and row gaps of an indefinite height count as automatic (and zero) to
  // find the grid's height, and then resolve against that height to lay the grid out, the
  // rows still holding their baseline shifts.
  if (!reference_[kRows] && (input_.mode == RunMode::PerformLayout || input_.baseline) &&
      reads_height_) {
    reference_[kRows] = inner_height_;
    gap_[kRows] = style_.gap.height.resolve_or_zero(inner_height_);
    size_tracks(kRows, AvailableSpace::definite(inner_height_));
  }
  shims_ = false;
  align_tracks(kRows, inner_height_, row_starts_);
  for (GridItem& item : items_) {
    if (!item.reads_area) continue;
    const Style& child = *item.style;
    float area_height = area(item, kRows, row_starts_).second;
    item.minimum.height = floor_at(child.min_size.height.resolve(area_height), item.edges.height);
    item.maximum.height = floor_at(child.max_size.height.resolve(area_height), item.edges.height);
    item.size.height = floor_at(
        clamp_opt(child.size.height.resolve(area_height), item.minimum.height, item.maximum.height),
        item.edges.height);
  }
}

// The start of every track and the end of the last, after justify-content or align-content.
void GridContainer::align_tracks(int axis, float inner, std::vector<float>& starts) const {
  const std::vector<Track>& list = tracks_[axis];
  float used = gap_[axis] * static_cast<float>(list.empty() ? 0 : list.size() - 1);
  for (const Track& track : list) used += track.base;
  AlignContent mode = (axis == kColumns ? style_.justify_content : style_.align_content)
                          .value_or(AlignContent::Start);
  float free = inner - used;
  float leading = 0.0f;
  float between = 0.0f;
  size_t n = list.size();
  switch (mode) {
    case AlignContent::End:
    case AlignContent::FlexEnd:
      leading = free;
      break;
    case AlignContent::Center:
      leading = free / 2.0f;
      break;
    case AlignContent::SpaceBetween:
      if (free > 0.0f && n > 1) between = free / static_cast<float>(n - 1);
      break;
    // The distributed values fall back to start when the tracks overflow.
    case AlignContent::SpaceAround:
      if (free > 0.0f && n > 0) {
        between = free / static_cast<float>(n);
        leading = between / 2.0f;
      }
      break;
    case AlignContent::SpaceEvenly:
      if (free > 0.0f) {
        between = free / static_cast<float>(n + 1);
        leading = between;
      }
      break;
    default:
      break;
  }
  starts.clear();
  float position = leading;
  for (const Track& track : list) {
    starts.push_back(position);
    position += track.base + gap_[axis] + between;
  }
  starts.push_back(list.empty() ? position : position - gap_[axis] - between);
}

std::pair<float, float> GridContainer::area(const GridItem& item, int axis,
                                            const std::vector<float>& starts) const {
  float start = starts[item.start[axis]];
  float end = starts[item.end[axis] - 1] + tracks_[axis][item.end[axis] - 1].base;
  return {start, end - start};
}

// An item's border box and area once the tracks are sized: its used size, its position after
// self-alignment (relative to the grid's border box, before relative offsets) and whether its
// height is definite for the percentages inside it, which only its own or a stretched height is.
GridContainer::ItemBox GridContainer::item_box(GridItem& item) {
  ItemBox box;
  auto [x, area_width] = area(item, kColumns, column_starts_);
  auto [y, area_height] = area(item, kRows, row_starts_);
  box.area = {area_width, area_height};
  box.size.width = item.width;
  if (item.size.height) {
    box.size.height = *item.size.height;
  } else if (item.align == AlignItems::Stretch && !item.margin_auto.top &&
             !item.margin_auto.bottom) {
    box.size.height = std::max(
        clamp_opt(area_height - vertical(item.margin), item.minimum.height, item.maximum.height),
        item.edges.height);
  } else {
    box.definite_height = false;
    item.height_contribution.reset();
    float height = contributions(item, kRows).maximum - vertical(item.margin);
    box.size.height =
        std::max(clamp_opt(height, item.minimum.height, item.maximum.height), item.edges.height);
  }
  auto align_in = [](AlignItems mode, float start, float room, float extent, float margin_start,
                     float margin_end, bool auto_start, bool auto_end) {
    float free = room - extent - margin_start - margin_end;
    if (auto_start || auto_end) {
      float space = std::max(0.0f, free);
      if (auto_start && auto_end) return start + margin_start + space / 2.0f;
      return start + margin_start + (auto_start ? space : 0.0f);
    }
    switch (mode) {
      case AlignItems::End:
      case AlignItems::FlexEnd:
        return start + margin_start + free;
      case AlignItems::Center:
        return start + margin_start + free / 2.0f;
      default:
        return start + margin_start;
    }
  };
  const Edges<float>& m = item.margin;
  const Edges<float>& padding_border = box_.padding_border;
  box.position.x = padding_border.left + align_in(item.justify, x, area_width, box.size.width,
                                                  item.margin_auto.left ? 0.0f : m.left,
                                                  item.margin_auto.right ? 0.0f : m.right,
                                                  item.margin_auto.left, item.margin_auto.right);
  box.position.y = padding_border.top + align_in(item.align, y, area_height, box.size.height,
                                                 item.margin_auto.top ? 0.0f : m.top,
                                                 item.margin_auto.bottom ? 0.0f : m.bottom,
                                                 item.margin_auto.top, item.margin_auto.bottom);
  return box;
}

LayoutInput GridContainer::item_input(RunMode mode, const ItemBox& box) const {
  LayoutInput input{
      mode,
      {box.size.width, box.size.height},
      {box.area.width, box.area.height},
      {AvailableSpace::definite(box.size.width), AvailableSpace::definite(box.size.height)}};
  input.indefinite_height = !box.definite_height;
  return input;
}

// Baseline-aligned items of a row share the baseline of the one reaching lowest.
void GridContainer::align_baselines(std::vector<ItemBox>& boxes) {
  std::vector<float> baselines(items_.size(), 0.0f);
  std::vector<float> lowest(tracks_[kRows].size(), -kInfinity);
  for (size_t i = 0; i < items_.size(); ++i) {
    GridItem& item = items_[i];
    if (!baseline_item(item)) continue;
    LayoutInput question = item_input(RunMode::ComputeSize, boxes[i]);
    question.baseline = true;
    baselines[i] =
        engine_.compute(item.node, question).first_baseline.value_or(boxes[i].size.height);
    float& row = lowest[item.start[kRows]];
    row = std::max(row, boxes[i].position.y + baselines[i]);
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    const GridItem& item = items_[i];
    if (!baseline_item(item)) continue;
    boxes[i].position.y = lowest[item.start[kRows]] - baselines[i];
  }
}

// The grid's first baseline: that of its first item in the first row holding any, or else
// that item's bottom edge.
std::optional<float> GridContainer::first_baseline(const std::vector<ItemBox>& boxes) {
  size_t first = items_.size();
  for (size_t i = 0; i < items_.size(); ++i) {
    const GridItem& item = items_[i];
    if (first == items_.size() || item.start[kRows] < items_[first].start[kRows] ||
        (item.start[kRows] == items_[first].start[kRows] &&
         item.start[kColumns] < items_[first].start[kColumns]))
      first = i;
  }
  if (first == items_.size()) return std::nullopt;
  LayoutInput question = item_input(RunMode::ComputeSize, boxes[first]);
  question.baseline = true;
  std::optional<float> own = engine_.compute(items_[first].node, question).first_baseline;
  return boxes[first].position.y + own.value_or(boxes[first].size.height);
}

std::vector<GridContainer::ItemBox> GridContainer::item_boxes() {
  std::vector<ItemBox> boxes;
  boxes.reserve(items_.size());
  bool baselines = false;
  for (GridItem& item : items_) {
    boxes.push_back(item_box(item));
    baselines |= item.align == AlignItems::Baseline;
  }
  if (baselines) align_baselines(boxes);
  return boxes;
}

// Lay each item out in its area, shifted by its relative offsets.
void GridContainer::lay_out_items(const std::vector<ItemBox>& boxes) {
  for (size_t i = 0; i < items_.size(); ++i) {
    GridItem& item = items_[i];
    const ItemBox& box = boxes[i];
    engine_.compute(item.node, item_input(RunMode::PerformLayout, box));
    Point<float> position = box.position;
    const Point<float> offset =
        relative_offset(item.style->inset, {box.area.width, box.area.height});
    position.x += offset.x;
    position.y += offset.y;
    engine_.set_layout(item.node, Layout{position, box.size});
  }
}

// An absolutely positioned child's containing block is the grid area its lines name; a line
// that is `auto`, or not one of the grid's, stands for the padding box's edge. Without insets
// in an axis the child is aligned in that area by justify-self or align-self.
void GridContainer::lay_out_absolute_children() {
  const Edges<float>& border = box_.border;
  const float padding_start[2] = {border.left, border.top};
  const float padding_end[2] = {outer_size_.width - border.right,
                                outer_size_.height - border.bottom};
  const float content_start[2] = {box_.padding_border.left, box_.padding_border.top};
  const std::vector<float>* starts[2] = {&column_starts_, &row_starts_};
  for (NodeId child : absolute_) {
    const Style& child_style = engine_.style(child);
    AbsoluteFrame frame;
    for (int axis = 0; axis < 2; ++axis) {
      const GridLine& lines = axis == kColumns ? child_style.grid_column : child_style.grid_row;
      const int track_count = static_cast<int>(tracks_[axis].size());
      // A line's index among the grid's lines, counting the implicit ones before it.
      auto line_index = [&](const GridPlacement& placement) -> std::optional<int> {
        if (placement.kind != GridPlacement::Kind::Line || placement.value == 0)
          return std::nullopt;
        int value = std::clamp<int>(placement.value, -kMaxLine, kMaxLine);
        int index = (value > 0 ? value - 1 : explicit_count_[axis] + 1 + value) + offset_[axis];
        if (index < 0 || index > track_count || track_count == 0) return std::nullopt;
        return index;
      };
      std::optional<int> start = line_index(lines.start);
      std::optional<int> end = line_index(lines.end);
      // A span reaching past the grid's lines counts as automatic: the padding edge.
      if (start && !end && lines.end.kind == GridPlacement::Kind::Span) {
        const int reach = *start + std::clamp<int>(lines.end.value, 1, kMaxLine);
        if (reach <= track_count) end = reach;
      }
      if (end && !start && lines.start.kind == GridPlacement::Kind::Span) {
        const int reach = *end - std::clamp<int>(lines.start.value, 1, kMaxLine);
        if (reach >= 0) start = reach;
      }
      if (start && end && *end < *start) std::swap(start, end);
      const std::vector<float>& line_starts = *starts[axis];
      // The start of the track after a line, or the end of the track before it.
      auto start_of = [&](int line) {
        if (line < track_count) return content_start[axis] + line_starts[line];
        return content_start[axis] + line_starts[track_count];
      };
      auto end_of = [&](int line) {
        if (line == 0) return content_start[axis] + line_starts[0];
        return content_start[axis] + line_starts[line - 1] + tracks_[axis][line - 1].base;
      };
      frame.block_start[axis] = start ? start_of(*start) : padding_start[axis];
      frame.block_end[axis] = end ? end_of(*end) : padding_end[axis];
      if (frame.block_end[axis] < frame.block_start[axis])
        frame.block_end[axis] = frame.block_start[axis];
      frame.padding_start[axis] = padding_start[axis];
      frame.padding_end[axis] = padding_end[axis];
      frame.static_start[axis] = frame.block_start[axis];
      frame.static_end[axis] = frame.block_end[axis];
      std::optional<AlignItems> self = axis == kColumns ? child_style.justify_self.has_value()
                                                              ? child_style.justify_self
                                                              : style_.justify_items
                                       : child_style.align_self.has_value() ? child_style.align_self
                                                                            : style_.align_items;
      Place place = Place::Start;
      if (self == AlignItems::End || self == AlignItems::FlexEnd) place = Place::End;
      if (self == AlignItems::Center) place = Place::Center;
      frame.static_place[axis] = place;
    }
    layout_absolute_child(engine_, child, frame);
  }
}

LayoutOutput GridContainer::run() {
  const OptionalSize& known = box_.known;
  if (input_.mode == RunMode::ComputeSize && !input_.baseline && known.width && known.height)
    return {{*known.width, *known.height}};
  generate_items();
  place_items();
  create_tracks();
  resolve_item_styles();
  size_columns();
  resolve_item_widths();
  size_rows();
  outer_size_ = {inner_width_ + box_.edges.width, inner_height_ + box_.edges.height};
  LayoutOutput output{outer_size_, std::nullopt};
  if (input_.mode == RunMode::ComputeSize && !input_.baseline) return output;
  const std::vector<ItemBox> boxes = item_boxes();
  if (input_.baseline) output.first_baseline = first_baseline(boxes);
  if (input_.mode == RunMode::ComputeSize) return output;
  lay_out_items(boxes);
  lay_out_absolute_children();
  return output;
}

}  // namespace

LayoutOutput compute_grid(Tree::Engine& engine, NodeId node, const LayoutInput& input) {
  return GridContainer(engine, node, input).run();
}

}  // namespace dravel_flex
