// Internal declarations shared by the tree and the layout algorithms.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "dravel_flex/tree.h"

namespace dravel_flex {

using OptionalSize = Size<std::optional<float>>;

enum class RunMode : uint8_t { ComputeSize, PerformLayout };

// Whether a node's own size properties apply (the usual case) or are set aside to find the
// size of its content alone, as a flex item's automatic minimum size needs.
enum class SizingMode : uint8_t { InherentSize, ContentSize };

// Which dimensions of the answer the caller will read. A caller after a width alone lets the
// cache treat questions that differ only in the space offered for the height as one.
enum class RequestedAxis : uint8_t { Both, Width, Height };

// What a parent asks of a child: its size alone, or its size and the layout of its subtree.
struct LayoutInput {
  RunMode mode = RunMode::PerformLayout;
  OptionalSize known{};        // border-box dimensions already fixed by the parent
  OptionalSize parent_size{};  // the containing block, for percentages
  Size<AvailableSpace> available{};
  SizingMode sizing = SizingMode::InherentSize;
  RequestedAxis axis = RequestedAxis::Both;
  // Whether the caller reads the first baseline. Finding it can take a full layout of a box
  // whose size is already known, so size questions leave it out unless asked.
  bool baseline = false;
  // Whether a known height is the box's used height only, not a definite one: percentages
  // inside the box then treat its height as indefinite, as CSS does for an auto height that
  // its parent's layout happened to find.
  bool indefinite_height = false;

  // Everything but the mode decides the answer, so the mode is not part of a cache key. An
  // answer with a baseline also answers the same question without one.
  bool answers(const LayoutInput& question) const {
    return known == question.known && parent_size == question.parent_size &&
           available == question.available && sizing == question.sizing && axis == question.axis &&
           indefinite_height == question.indefinite_height && (baseline || !question.baseline);
  }
};

struct LayoutOutput {
  Size<float> size{};
  // Distance from the top of the border box to the first baseline, when the box has one.
  std::optional<float> first_baseline;
};

struct CacheEntry {
  LayoutInput input{};
  LayoutOutput output{};
};

// Answers remembered since the node was last dirtied. Size questions fill a small ring; the
// last full layout is kept apart because the stored layouts of the subtree belong to it.
struct Cache {
  static constexpr size_t kSizeSlots = 8;
  std::optional<CacheEntry> final_layout;
  std::array<CacheEntry, kSizeSlots> sizes{};
  uint8_t size_count = 0;
  uint8_t next_slot = 0;

  void clear() {
    final_layout.reset();
    size_count = 0;
    next_slot = 0;
  }
};

struct Tree::Node {
  Style style;
  std::vector<NodeId> children;
  std::optional<NodeId> parent;
  Layout unrounded{};
  Layout rounded{};
  Cache cache{};
  bool dirty = true;
  uint32_t computed_pass = 0;
  // Whether the style has percentages (which read the parent's size) or its own size limits
  // (which the content-size mode sets aside); without them, questions that differ only
  // there have the same answer and share a cache entry.
  bool reads_parent_size = false;
  bool has_own_sizes = false;
};

// Sets the two flags above from the node's style.
void classify_style(Tree::Node& node);

// Small helpers over optional floats.
inline std::optional<float> opt_sub(std::optional<float> a, float b) {
  if (a) return *a - b;
  return std::nullopt;
}
inline std::optional<float> opt_add(std::optional<float> a, float b) {
  if (a) return *a + b;
  return std::nullopt;
}
inline float clamp_opt(float value, std::optional<float> minimum, std::optional<float> maximum) {
  // A minimum wins over a maximum, as CSS has min-width win over max-width.
  if (maximum && value > *maximum) value = *maximum;
  if (minimum && value < *minimum) value = *minimum;
  return value;
}
inline std::optional<float> clamp_opt(std::optional<float> value, std::optional<float> minimum,
                                      std::optional<float> maximum) {
  if (!value) return std::nullopt;
  return clamp_opt(*value, minimum, maximum);
}
inline AvailableSpace space_sub(AvailableSpace space, float amount) {
  if (space.is_definite()) return AvailableSpace::definite(std::max(0.0f, space.value - amount));
  return space;
}

inline Edges<float> resolve_edges(const Edges<Length>& edges, std::optional<float> reference) {
  return {edges.left.resolve_or_zero(reference), edges.right.resolve_or_zero(reference),
          edges.top.resolve_or_zero(reference), edges.bottom.resolve_or_zero(reference)};
}
inline float horizontal(const Edges<float>& edges) { return edges.left + edges.right; }
inline float vertical(const Edges<float>& edges) { return edges.top + edges.bottom; }

// A box's padding plus border per axis; percentages refer to the containing block's width.
inline Size<float> padding_and_border(const Style& style, std::optional<float> reference) {
  const Edges<float> padding = resolve_edges(style.padding, reference);
  const Edges<float> border = resolve_edges(style.border, reference);
  return {horizontal(padding) + horizontal(border), vertical(padding) + vertical(border)};
}

inline OptionalSize resolve_size(const Size<Length>& size, const OptionalSize& reference) {
  return {size.width.resolve(reference.width), size.height.resolve(reference.height)};
}

// A border-box size never leaves room for less than the box's padding and border.
inline std::optional<float> floor_at(std::optional<float> size, float edges) {
  if (size) return std::max(*size, edges);
  return std::nullopt;
}
inline void floor_sizes(OptionalSize& size, Size<float> edges) {
  size.width = floor_at(size.width, edges.width);
  size.height = floor_at(size.height, edges.height);
}

// A node's own size, minimum and maximum, or none of them when its content alone is asked for.
struct OwnSizes {
  OptionalSize size;
  OptionalSize minimum;
  OptionalSize maximum;
};
inline OwnSizes own_sizes(const Style& style, const LayoutInput& input) {
  if (input.sizing == SizingMode::ContentSize) return {};
  return {resolve_size(style.size, input.parent_size),
          resolve_size(style.min_size, input.parent_size),
          resolve_size(style.max_size, input.parent_size)};
}

// What a container resolves before laying out its children: its padding and border,
// their sums per side and per axis, its own limits, the sizes already known (the caller's,
// else its own clamped, never below padding and border) and those sizes less the edges.
struct ContainerBox {
  Edges<float> padding;
  Edges<float> border;
  Edges<float> padding_border;
  Size<float> edges;
  OptionalSize minimum;
  OptionalSize maximum;
  OptionalSize known;
  OptionalSize inner_known;
  // What percentages inside the box refer to: the inner sizes that are definite.
  OptionalSize definite;
};
inline ContainerBox container_box(const Style& style, const LayoutInput& input) {
  ContainerBox box;
  box.padding = resolve_edges(style.padding, input.parent_size.width);
  box.border = resolve_edges(style.border, input.parent_size.width);
  box.padding_border = {box.padding.left + box.border.left, box.padding.right + box.border.right,
                        box.padding.top + box.border.top, box.padding.bottom + box.border.bottom};
  box.edges = {horizontal(box.padding_border), vertical(box.padding_border)};
  const OwnSizes own = own_sizes(style, input);
  box.minimum = own.minimum;
  box.maximum = own.maximum;
  box.known = {input.known.width ? input.known.width
                                 : clamp_opt(own.size.width, own.minimum.width, own.maximum.width),
               input.known.height
                   ? input.known.height
                   : clamp_opt(own.size.height, own.minimum.height, own.maximum.height)};
  if (box.known.width) box.known.width = std::max(*box.known.width, box.edges.width);
  if (box.known.height) box.known.height = std::max(*box.known.height, box.edges.height);
  box.inner_known = {opt_sub(box.known.width, box.edges.width),
                     opt_sub(box.known.height, box.edges.height)};
  box.definite = box.inner_known;
  if (input.indefinite_height && input.known.height) box.definite.height.reset();
  return box;
}

// How far relative positioning shifts a box, whose insets' percentages refer to `reference`:
// a set left inset wins over a right one and a set top inset over a bottom one.
inline Point<float> relative_offset(const Edges<Length>& inset, const OptionalSize& reference) {
  Point<float> offset;
  if (auto left = inset.left.resolve(reference.width))
    offset.x = *left;
  else if (auto right = inset.right.resolve(reference.width))
    offset.x = -*right;
  if (auto top = inset.top.resolve(reference.height))
    offset.y = *top;
  else if (auto bottom = inset.bottom.resolve(reference.height))
    offset.y = -*bottom;
  return offset;
}

// Everything a layout algorithm needs from the tree during one computation.
class Tree::Engine {
 public:
  Engine(std::vector<Node>& nodes, std::optional<MeasureFunction> measure, uint32_t pass)
      : nodes_(nodes), measure_(measure), pass_(pass) {}

  // Lays out the root in the available space and returns its box.
  Layout compute_root(NodeId root, Size<AvailableSpace> available);
  // Lays out or sizes a child, answering from its caches when it can.
  LayoutOutput compute(NodeId node, const LayoutInput& input);
  void set_layout(NodeId node, Layout layout) { nodes_[node.index].unrounded = layout; }
  const Style& style(NodeId node) const { return nodes_[node.index].style; }
  std::span<const NodeId> children(NodeId node) const { return nodes_[node.index].children; }
  bool reads_parent_size(NodeId node) const { return nodes_[node.index].reads_parent_size; }

  // Sets a hidden subtree's boxes to zero.
  void hide(NodeId node);

 private:
  LayoutOutput compute_leaf(NodeId node, const LayoutInput& input);

  std::vector<Node>& nodes_;
  std::optional<MeasureFunction> measure_;
  uint32_t pass_;
};

// The one walk over a container's children that flex and grid layout share: hidden children
// get empty boxes, absolutely positioned ones are collected into `absolute` for the end, and
// `in_flow` is called with each of the rest, in order.
template <typename InFlow>
void sort_children(Tree::Engine& engine, NodeId node, std::vector<NodeId>& absolute,
                   InFlow&& in_flow) {
  for (NodeId child : engine.children(node)) {
    const Style& child_style = engine.style(child);
    if (child_style.display == Display::None) {
      engine.hide(child);
    } else if (child_style.position == Position::Absolute) {
      absolute.push_back(child);
    } else {
      in_flow(child, child_style);
    }
  }
}

LayoutOutput compute_flexbox(Tree::Engine& engine, NodeId node, const LayoutInput& input);
LayoutOutput compute_grid(Tree::Engine& engine, NodeId node, const LayoutInput& input);

// Where an absolutely positioned box goes, per physical axis (0 horizontal, 1 vertical), all
// relative to its container's border box: its containing block, and for an axis where both
// of its insets are `auto` the static-position rectangle and the box's alignment there.
enum class Place : uint8_t { Start, Center, End };
struct AbsoluteFrame {
  float block_start[2] = {0.0f, 0.0f};
  float block_end[2] = {0.0f, 0.0f};
  // The container's padding box, which an aligned box that overflows its room shifts back into.
  float padding_start[2] = {0.0f, 0.0f};
  float padding_end[2] = {0.0f, 0.0f};
  float static_start[2] = {0.0f, 0.0f};
  float static_end[2] = {0.0f, 0.0f};
  Place static_place[2] = {Place::Start, Place::Start};
};

// Sizes, lays out and places one absolutely positioned child.
void layout_absolute_child(Tree::Engine& engine, NodeId child, const AbsoluteFrame& frame);

}  // namespace dravel_flex
