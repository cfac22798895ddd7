#include "dravel_compositor/layout_builder.h"

#include <base/fatal.h>

#include <string>

#include "dravel_compositor/render/medicion.h"
#include "dravel_compositor/render/montaje.h"

namespace dravel_compositor::layout_builder {

bool has_layout_builder(const ViewNode& view) {
  if (view.rare && view.rare->layout_builder) return true;
  for (const ViewNode& child : view.children)
    if (has_layout_builder(child)) return true;
  return false;
}

namespace {

// The constraints of a builder node laid out as `node` whose direct children are `children`.
Constraints constraints_of(const dravel_layout::ComputedLayout& layout, LayoutNodeId node,
                           std::span<const LayoutNodeId> children) {
  const auto rect = layout.get(node);
  if (!rect) return {};
  Constraints c{rect->w, rect->h};
  c.children.reserve(children.size());
  for (LayoutNodeId id : children) {
    const auto child = layout.get(id);
    c.children.push_back(child ? std::array{child->w, child->h} : std::array{0.0f, 0.0f});
  }
  return c;
}

// What the first pass lays out of a view it only borrows: one layout node per view with a
// copy of its style, the plain texts of the leaves to measure, and each builder node with its
// direct children, in pre-order; by mounting's own steps, so that a memo node is a leaf here
// too.
struct Borrowed {
  dravel_layout::LayoutTree& tree;
  Mounted measured;  // only its text measures: the first pass measures texts alone
  std::vector<std::pair<LayoutNodeId, std::vector<LayoutNodeId>>> builders;
  std::vector<LayoutNodeId> stack;

  LayoutNodeId lay_out(const ViewNode& view) {
    namespace montaje = render::montaje;
    const bool builder = view.rare && view.rare->layout_builder;
    const size_t slot = builders.size();
    if (builder) builders.emplace_back();
    const size_t mark = stack.size();
    if (montaje::lays_out_children(view.rare.get()))
      for (const ViewNode& child : view.children) stack.push_back(lay_out(child));
    const std::span<const LayoutNodeId> children = std::span(stack).subspan(mark);
    const LayoutNodeId id =
        montaje::new_layout_node(tree, dravel_layout::Style(view.style), children);
    if (children.empty()) montaje::measure_leaf_text(measured.text_measures, id, view.text);
    if (builder) builders[slot] = {id, std::vector<LayoutNodeId>(children.begin(), children.end())};
    stack.resize(mark);
    return id;
  }
};

}  // namespace

std::vector<Constraints> collect_builder_constraints(std::span<const MountedNode> nodes,
                                                     const dravel_layout::ComputedLayout& layout) {
  std::vector<Constraints> constraints;
  std::vector<LayoutNodeId> children;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const MountedNode& node = nodes[i];
    if (!node.has_layout_builder) continue;
    // The direct children: each one's subtree ends where the next one starts.
    children.clear();
    for (size_t j = i + 1; j < node.subtree_end && j < nodes.size(); j = nodes[j].subtree_end) {
      children.push_back(nodes[j].layout_node);
      if (nodes[j].subtree_end <= j) break;
    }
    constraints.push_back(constraints_of(layout, node.layout_node, children));
  }
  return constraints;
}

std::vector<Constraints> first_pass(dravel_text::Typesetter& typesetter, const ViewNode& first,
                                    float width, float height) {
  dravel_layout::LayoutTree tree;
  Borrowed borrowed{tree, {}, {}, {}};
  borrowed.measured.root = borrowed.lay_out(first);
  const render::medicion::MeasureNodes measure(typesetter, borrowed.measured,
                                               render::medicion::Intrinsic::Skip);
  auto layout =
      tree.compute_with_measure_reciclando(borrowed.measured.root, width, height, measure);
  if (!layout)
    base::fatal("layout layout_builder pasada 1: " + dravel_layout::debug_string(layout.error()));
  std::vector<Constraints> constraints;
  constraints.reserve(borrowed.builders.size());
  for (const auto& [node, children] : borrowed.builders)
    constraints.push_back(constraints_of(*layout, node, children));
  return constraints;
}

ViewNode expand_rec(ViewNode view, std::span<const Constraints> constraints, size_t& cursor) {
  if (view.rare && view.rare->layout_builder) {
    const LayoutBuilder builder = std::move(view.rare->layout_builder);
    const Constraints offered = cursor < constraints.size() ? constraints[cursor] : Constraints{};
    cursor += 1;
    view.children.clear();
    view.children.push_back((*builder)(offered));
    return view;
  }
  for (ViewNode& child : view.children) child = expand_rec(std::move(child), constraints, cursor);
  return view;
}

}  // namespace dravel_compositor::layout_builder
