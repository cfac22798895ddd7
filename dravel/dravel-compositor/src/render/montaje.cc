/*
 * Turns a view tree into a flat list of mounted nodes and matching nodes in the layout tree.
 * Mounted nodes are appended in pre-order, while layout nodes are created children first, since a
 * parent is built from its children's ids. Leaves with a text or an intrinsic size are also
 * entered in maps by layout id, for measuring later. Given retained ids, the walk creates no
 * layout nodes and restyles the existing ones instead. An error from the layout tree ends the
 * program.
 */
#include "dravel_compositor/render/montaje.h"

#include <base/fatal.h>

#include <string>
#include <utility>

namespace dravel_compositor::render::montaje {
namespace {

[[noreturn]] void layout_failed(std::string_view what, const dravel_layout::LayoutError& error) {
  base::fatal(std::string(what) + ": " + dravel_layout::debug_string(error));
}

// The layout error of an engine refusal, for the fatal message's debug form.
dravel_layout::LayoutError engine_error(const dravel_flex::Error& error) {
  return {dravel_layout::LayoutError::Kind::Engine, dravel_flex::display(error)};
}

// Gives a retained layout node the view's style, marking it (and its ancestors) dirty only
// when the style changed.
void restyle(dravel_layout::LayoutTree& tree, LayoutNodeId id, dravel_layout::Style style) {
  auto current = tree.engine().style(id);
  if (!current) layout_failed("layout node", engine_error(current.error()));
  if (current->get() == style) return;
  if (auto set = tree.engine().set_style(id, std::move(style)); !set)
    layout_failed("layout node", engine_error(set.error()));
}

}  // namespace

Mounted mount(dravel_layout::LayoutTree& tree, ViewNode view) {
  Mounted mounted;
  std::vector<LayoutNodeId> stack;
  mounted.root = mount_recursive(tree, std::move(view), mounted.nodes, mounted.text_measures,
                                 mounted.intrinsic, std::nullopt, stack);
  return mounted;
}

// Mounts a view with its descendants, consuming it, and returns its layout id. `retained` must
// list the ids in the same pre-order as `nodes`, because a node's index in one is used as its
// index in the other.
LayoutNodeId mount_recursive(dravel_layout::LayoutTree& tree, ViewNode&& view,
                             std::vector<MountedNode>& nodes, NodeMap<TextMeasure>& text_measures,
                             NodeMap<IntrinsicSize>& intrinsic,
                             std::optional<std::span<const LayoutNodeId>> retained,
                             std::vector<LayoutNodeId>& stack) {
  // A memo node is mounted as a leaf; its children are released with the view.
  std::unique_ptr<ViewRare> rare = std::move(view.rare);
  // This and the intrinsic size are read now because the record is emptied and released below.
  const bool with_children = lays_out_children(rare.get());
  std::optional<IntrinsicSize> intrinsic_size = rare ? rare->intrinsic_size : std::nullopt;

  // Children are appended to the same vector and may reallocate it, so the node is found again by
  // index after the recursion instead of through a reference kept across it.
  const size_t index = nodes.size();
  if (retained && nodes.capacity() < retained->size()) nodes.reserve(retained->size());
  {
    MountedNode& node = nodes.emplace_back();
    static_cast<CommonAttributes&>(node) = std::move(static_cast<CommonAttributes&>(view));
    if (rare) {
      // The record is consumed: its attributes move, none is copied.
      static_cast<RareAttributes&>(node) = std::move(static_cast<RareAttributes&>(*rare));
      if (rare->memo) node.memo_key = rare->memo->key;
      node.has_layout_builder = static_cast<bool>(rare->layout_builder);
      rare.reset();
    }
  }

  if (nodes[index].text) {
    // A text's inset is its padding in pixels: a percentage has no reference here.
    const auto& padding = view.style.padding;
    nodes[index].text_inset = {
        padding.left.resolve_or_zero(std::nullopt), padding.top.resolve_or_zero(std::nullopt),
        padding.right.resolve_or_zero(std::nullopt), padding.bottom.resolve_or_zero(std::nullopt)};
  }

  // All levels share one stack. Each call cuts it back to its own mark before returning, so what
  // lies above this mark is exactly the ids of this node's direct children.
  const size_t mark = stack.size();
  if (with_children) {
    for (ViewNode& child : view.children)
      stack.push_back(mount_recursive(tree, std::move(child), nodes, text_measures, intrinsic,
                                      retained, stack));
  }
  // A leaf is a node with no mounted children, whether the view had none or they were left out.
  const bool leaf = stack.size() == mark;

  LayoutNodeId id;
  if (retained) {
    id = (*retained)[index];
    restyle(tree, id, std::move(view.style));
  } else {
    id = new_layout_node(tree, std::move(view.style),
                         std::span<const LayoutNodeId>(stack).subspan(mark));
  }
  stack.resize(mark);

  MountedNode& node = nodes[index];
  node.layout_node = id;
  // One past the last descendant: a node at index 3 with two descendants gets 6, where a walk can
  // resume to skip the subtree.
  node.subtree_end = nodes.size();
  if (leaf) {
    if (intrinsic_size) intrinsic.insert_or_assign(id, *intrinsic_size);
    measure_leaf_text(text_measures, id, node.text);
  }
  return id;
}

LayoutNodeId new_layout_node(dravel_layout::LayoutTree& tree, dravel_layout::Style&& style,
                             std::span<const LayoutNodeId> children) {
  if (children.empty()) {
    auto created = tree.leaf(std::move(style));
    if (!created) layout_failed("layout leaf", created.error());
    return *created;
  }
  auto created = tree.node(std::move(style), children);
  if (!created) layout_failed("layout node", created.error());
  return *created;
}

void measure_leaf_text(NodeMap<TextMeasure>& text_measures, LayoutNodeId leaf,
                       const std::optional<TextSpec>& text) {
  // A text with `runs` gets no entry, so `MeasureNodes` does not lay it out.
  if (text && !text->runs) text_measures.insert_or_assign(leaf, TextMeasure::of(*text));
}

}  // namespace dravel_compositor::render::montaje
