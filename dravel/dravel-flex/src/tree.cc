#include <base/try.h>

#include <cmath>

#include "engine.h"
#include "fmt/format.h"

namespace dravel_flex {

std::string display(const Error& error) {
  switch (error.kind) {
    case ErrorKind::InvalidNode:
      return fmt::format("node {} is not in the tree", error.node.index);
    case ErrorKind::ChildIndexOutOfBounds:
      return fmt::format("child index {} is out of bounds for node {} with {} children",
                         error.child_index, error.node.index, error.child_count);
    case ErrorKind::ChildAlreadyHasParent:
      return fmt::format("node {} already has a parent", error.node.index);
  }
  return "unknown error";
}

Tree::Tree(size_t capacity) { nodes_.reserve(capacity); }
Tree::~Tree() = default;
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;

std::expected<void, Error> Tree::check(NodeId node) const {
  if (node.index >= nodes_.size()) return std::unexpected(Error{ErrorKind::InvalidNode, node});
  return {};
}

void classify_style(Tree::Node& node) {
  const Style& style = node.style;
  bool percent = false;
  auto check = [&](const Length& length) { percent |= length.unit == Length::Unit::Percent; };
  for (const Edges<Length>* edges : {&style.inset, &style.margin, &style.padding, &style.border}) {
    check(edges->left);
    check(edges->right);
    check(edges->top);
    check(edges->bottom);
  }
  for (const Size<Length>* size : {&style.size, &style.min_size, &style.max_size, &style.gap}) {
    check(size->width);
    check(size->height);
  }
  check(style.flex_basis);
  auto track_percent = [&](const TrackSize& track) {
    check(track.min.length);
    check(track.max.length);
  };
  for (const auto* entries : {&style.grid_template_rows, &style.grid_template_columns})
    for (const TrackEntry& entry : *entries)
      for (const TrackSize& track : entry.tracks) track_percent(track);
  for (const auto* tracks : {&style.grid_auto_rows, &style.grid_auto_columns})
    for (const TrackSize& track : *tracks) track_percent(track);
  node.reads_parent_size = percent;
  node.has_own_sizes = !style.size.width.is_auto() || !style.size.height.is_auto() ||
                       !style.min_size.width.is_auto() || !style.min_size.height.is_auto() ||
                       !style.max_size.width.is_auto() || !style.max_size.height.is_auto();
}

std::expected<NodeId, Error> Tree::new_leaf(Style style) {
  NodeId id{static_cast<uint32_t>(nodes_.size())};
  nodes_.push_back(Node{.style = std::move(style)});
  classify_style(nodes_.back());
  return id;
}

std::expected<NodeId, Error> Tree::new_with_children(Style style,
                                                     std::span<const NodeId> children) {
  // Check every child first so that a failure leaves the tree unchanged.
  for (size_t i = 0; i < children.size(); ++i) {
    TRY(check(children[i]));
    if (nodes_[children[i].index].parent)
      return std::unexpected(Error{ErrorKind::ChildAlreadyHasParent, children[i]});
    for (size_t j = 0; j < i; ++j)
      if (children[j] == children[i])
        return std::unexpected(Error{ErrorKind::ChildAlreadyHasParent, children[i]});
  }
  NodeId id{static_cast<uint32_t>(nodes_.size())};
  nodes_.push_back(Node{.style = std::move(style)});
  classify_style(nodes_.back());
  nodes_.back().children.assign(children.begin(), children.end());
  for (NodeId child : children) nodes_[child.index].parent = id;
  return id;
}

std::expected<void, Error> Tree::add_child(NodeId parent, NodeId child) {
  TRY(check(parent));
  TRY(check(child));
  if (nodes_[child.index].parent || child == parent)
    return std::unexpected(Error{ErrorKind::ChildAlreadyHasParent, child});
  nodes_[parent.index].children.push_back(child);
  nodes_[child.index].parent = parent;
  return mark_dirty(parent);
}

void Tree::clear() { nodes_.clear(); }
size_t Tree::node_count() const { return nodes_.size(); }

std::expected<std::reference_wrapper<const Style>, Error> Tree::style(NodeId node) const {
  TRY(check(node));
  return std::cref(nodes_[node.index].style);
}

std::expected<void, Error> Tree::set_style(NodeId node, Style style) {
  TRY(check(node));
  nodes_[node.index].style = std::move(style);
  classify_style(nodes_[node.index]);
  return mark_dirty(node);
}

std::expected<void, Error> Tree::mark_dirty(NodeId node) {
  TRY(check(node));
  // Walk all the way up: a node skipped by the last computation (under a hidden parent, say)
  // can be dirty while its ancestors are clean, so stopping at a dirty node is not safe.
  std::optional<NodeId> current = node;
  while (current) {
    Node& entry = nodes_[current->index];
    entry.dirty = true;
    entry.cache.clear();
    current = entry.parent;
  }
  return {};
}

std::expected<bool, Error> Tree::dirty(NodeId node) const {
  TRY(check(node));
  return nodes_[node.index].dirty;
}

std::expected<size_t, Error> Tree::child_count(NodeId node) const {
  TRY(check(node));
  return nodes_[node.index].children.size();
}

std::expected<NodeId, Error> Tree::child_at(NodeId node, size_t index) const {
  TRY(check(node));
  const auto& children = nodes_[node.index].children;
  if (index >= children.size())
    return std::unexpected(Error{ErrorKind::ChildIndexOutOfBounds, node, index, children.size()});
  return children[index];
}

std::expected<std::span<const NodeId>, Error> Tree::children(NodeId node) const {
  TRY(check(node));
  return std::span<const NodeId>(nodes_[node.index].children);
}

std::expected<std::optional<NodeId>, Error> Tree::parent(NodeId node) const {
  TRY(check(node));
  return nodes_[node.index].parent;
}

std::expected<std::reference_wrapper<const Layout>, Error> Tree::layout(NodeId node) const {
  TRY(check(node));
  const Node& entry = nodes_[node.index];
  return std::cref(rounding_ == Rounding::On ? entry.rounded : entry.unrounded);
}

std::expected<std::reference_wrapper<const Layout>, Error> Tree::unrounded_layout(
    NodeId node) const {
  TRY(check(node));
  return std::cref(nodes_[node.index].unrounded);
}

std::expected<bool, Error> Tree::recomputed_in_last_pass(NodeId node) const {
  TRY(check(node));
  return nodes_[node.index].computed_pass == pass_;
}

namespace {

// Snaps boxes to whole pixels by rounding their absolute edges, so that adjacent boxes
// neither overlap nor leave gaps, and stores positions relative to the rounded parent.
void round_subtree(std::vector<Tree::Node>& nodes, NodeId id, float parent_x, float parent_y) {
  Tree::Node& node = nodes[id.index];
  const Layout& exact = node.unrounded;
  float x = parent_x + exact.location.x;
  float y = parent_y + exact.location.y;
  node.rounded.location = {std::round(x) - std::round(parent_x),
                           std::round(y) - std::round(parent_y)};
  node.rounded.size = {std::round(x + exact.size.width) - std::round(x),
                       std::round(y + exact.size.height) - std::round(y)};
  for (NodeId child : node.children) round_subtree(nodes, child, x, y);
}

}  // namespace

std::expected<void, Error> Tree::compute_layout(NodeId root, Size<AvailableSpace> available) {
  TRY(check(root));
  ++pass_;
  Engine engine(nodes_, std::nullopt, pass_);
  Layout layout = engine.compute_root(root, available);
  nodes_[root.index].unrounded = layout;
  if (rounding_ == Rounding::On) round_subtree(nodes_, root, 0.0f, 0.0f);
  return {};
}

std::expected<void, Error> Tree::compute_layout(NodeId root, Size<AvailableSpace> available,
                                                MeasureFunction measure) {
  TRY(check(root));
  ++pass_;
  Engine engine(nodes_, measure, pass_);
  Layout layout = engine.compute_root(root, available);
  nodes_[root.index].unrounded = layout;
  if (rounding_ == Rounding::On) round_subtree(nodes_, root, 0.0f, 0.0f);
  return {};
}

Layout Tree::Engine::compute_root(NodeId root, Size<AvailableSpace> available) {
  const Style& style = nodes_[root.index].style;
  OptionalSize parent_size{available.width.as_optional(), available.height.as_optional()};
  Edges<float> margin = resolve_edges(style.margin, parent_size.width);
  Edges<float> padding = resolve_edges(style.padding, parent_size.width);
  Edges<float> border = resolve_edges(style.border, parent_size.width);
  OptionalSize minimum = resolve_size(style.min_size, parent_size);
  OptionalSize maximum = resolve_size(style.max_size, parent_size);
  OptionalSize known = resolve_size(style.size, parent_size);
  known.width = clamp_opt(known.width, minimum.width, maximum.width);
  known.height = clamp_opt(known.height, minimum.height, maximum.height);
  // The root behaves as a block-level box in a block of the available size: an automatic
  // width fills the available width, an automatic height follows the content.
  if (!known.width && available.width.is_definite() && style.display != Display::None)
    known.width =
        clamp_opt(available.width.value - horizontal(margin), minimum.width, maximum.width);
  if (known.width) known.width = std::max(*known.width, horizontal(padding) + horizontal(border));
  if (known.height) known.height = std::max(*known.height, vertical(padding) + vertical(border));
  LayoutOutput output =
      compute(root, LayoutInput{RunMode::PerformLayout, known, parent_size, available});
  // Automatic side margins of a block share the room its width leaves; vertical ones are zero.
  float x = style.margin.left.is_auto() ? 0.0f : margin.left;
  if (available.width.is_definite() &&
      (style.margin.left.is_auto() || style.margin.right.is_auto())) {
    float free = available.width.value - output.size.width -
                 (style.margin.left.is_auto() ? 0.0f : margin.left) -
                 (style.margin.right.is_auto() ? 0.0f : margin.right);
    if (style.margin.left.is_auto())
      x = style.margin.right.is_auto() ? std::max(0.0f, free) / 2.0f : std::max(0.0f, free);
  }
  return Layout{{x, style.margin.top.is_auto() ? 0.0f : margin.top}, output.size};
}

void Tree::Engine::hide(NodeId node) {
  Node& entry = nodes_[node.index];
  entry.unrounded = Layout{};
  entry.computed_pass = pass_;
  for (NodeId child : entry.children) hide(child);
}

LayoutOutput Tree::Engine::compute(NodeId id, const LayoutInput& question) {
  Node& node = nodes_[id.index];
  // Put the question in its canonical form, so that questions with the same answer meet the
  // same cache entry: the space offered in an axis whose size is known does not matter, nor
  // does the parent's size to a style without percentages.
  LayoutInput input = question;
  if (input.known.width) input.available.width = AvailableSpace::definite(*input.known.width);
  if (input.known.height) input.available.height = AvailableSpace::definite(*input.known.height);
  if (!node.reads_parent_size) input.parent_size = {};
  // Heights follow the content, so the min-content and max-content heights are one size.
  if (input.available.height.kind == AvailableSpace::Kind::MinContent)
    input.available.height = AvailableSpace::max_content();
  if (!node.has_own_sizes) input.sizing = SizingMode::InherentSize;
  // A width does not depend on the room offered for the height (lines break across the
  // width), so a question after the width alone forgets that room.
  if (input.mode == RunMode::ComputeSize && input.axis == RequestedAxis::Width &&
      !input.known.height)
    input.available.height = AvailableSpace::max_content();
  if (input.mode == RunMode::PerformLayout) input.axis = RequestedAxis::Both;
  // Only a known height of a box with children can be indefinite for percentages inside.
  if (!input.known.height || (node.children.empty() && node.style.display != Display::Grid))
    input.indefinite_height = false;
  Cache& cache = node.cache;
  // A question without a baseline must not see one, so that its answer is the same whichever
  // entry it comes from.
  // A baseline can cost a call to the measure function or a size question to an item, so it
  // is found only when asked for.
  auto answer = [&](LayoutOutput output) {
    if (!question.baseline) output.first_baseline.reset();
    return output;
  };
  if (cache.final_layout && cache.final_layout->input.answers(input))
    return answer(cache.final_layout->output);
  if (input.mode == RunMode::ComputeSize) {
    for (size_t i = 0; i < cache.size_count; ++i)
      if (cache.sizes[i].input.answers(input)) return answer(cache.sizes[i].output);
  }

  node.computed_pass = pass_;
  LayoutOutput output;
  if (node.style.display == Display::None) {
    hide(id);
  } else if (node.style.display == Display::Grid) {
    // A grid is sized by its tracks and gaps even without items.
    output = compute_grid(*this, id, input);
  } else if (node.children.empty()) {
    output = compute_leaf(id, input);
  } else {
    output = compute_flexbox(*this, id, input);
  }

  // The node array does not change during a computation, so `cache` is still valid.
  if (input.mode == RunMode::PerformLayout) {
    cache.final_layout = CacheEntry{input, output};
  } else {
    cache.sizes[cache.next_slot] = CacheEntry{input, output};
    cache.next_slot = static_cast<uint8_t>((cache.next_slot + 1) % Cache::kSizeSlots);
    cache.size_count =
        static_cast<uint8_t>(std::min<size_t>(cache.size_count + 1, Cache::kSizeSlots));
  }
  node.dirty = false;
  return answer(output);
}

LayoutOutput Tree::Engine::compute_leaf(NodeId id, const LayoutInput& input) {
  const Style& style = nodes_[id.index].style;
  Edges<float> padding = resolve_edges(style.padding, input.parent_size.width);
  Edges<float> border = resolve_edges(style.border, input.parent_size.width);
  Edges<float> margin = resolve_edges(style.margin, input.parent_size.width);
  Size<float> edges{horizontal(padding) + horizontal(border), vertical(padding) + vertical(border)};
  auto [styled, minimum, maximum] = own_sizes(style, input);
  OptionalSize known{
      input.known.width ? input.known.width : clamp_opt(styled.width, minimum.width, maximum.width),
      input.known.height ? input.known.height
                         : clamp_opt(styled.height, minimum.height, maximum.height)};
  if (known.width && known.height && !input.baseline)
    return {{std::max(*known.width, edges.width), std::max(*known.height, edges.height)}};

  auto measure_content = [&](OptionalSize border_box) -> Measurement {
    if (!measure_) return {};
    OptionalSize content{opt_sub(border_box.width, edges.width),
                         opt_sub(border_box.height, edges.height)};
    if (content.width) content.width = std::max(0.0f, *content.width);
    if (content.height) content.height = std::max(0.0f, *content.height);
    Size<AvailableSpace> space{
        content.width ? AvailableSpace::definite(*content.width)
                      : space_sub(input.available.width, horizontal(margin) + edges.width),
        content.height ? AvailableSpace::definite(*content.height)
                       : space_sub(input.available.height, vertical(margin) + edges.height)};
    // A measure function's answer is outside input to the layout: negative and NaN sizes
    // count as zero.
    Measurement measured = (*measure_)(content, space, id);
    measured.size = {std::max(0.0f, measured.size.width), std::max(0.0f, measured.size.height)};
    if (measured.first_baseline && !std::isfinite(*measured.first_baseline))
      measured.first_baseline.reset();
    return measured;
  };

  Measurement measured = measure_content(known);
  Size<float> content = measured.size;
  Size<float> size;
  size.width = known.width ? *known.width
                           : clamp_opt(content.width + edges.width, minimum.width, maximum.width);
  if (!known.width && !known.height && size.width != content.width + edges.width) {
    // A width clamped by min or max changes how the content wraps: measure it again there.
    measured = measure_content({size.width, std::nullopt});
    content = measured.size;
  }
  size.height = known.height
                    ? *known.height
                    : clamp_opt(content.height + edges.height, minimum.height, maximum.height);
  size.width = std::max(size.width, edges.width);
  size.height = std::max(size.height, edges.height);
  std::optional<float> baseline;
  if (measured.first_baseline) baseline = padding.top + border.top + *measured.first_baseline;
  return {size, baseline};
}

}  // namespace dravel_flex
