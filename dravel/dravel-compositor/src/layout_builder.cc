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

std::vector<Constraints> collect_builder_constraints(std::span<const MountedNode> nodes,
                                                     const dravel_layout::ComputedLayout& layout) {
  std::vector<Constraints> constraints;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const MountedNode& node = nodes[i];
    if (!node.has_layout_builder) continue;
    const auto rect = layout.get(node.layout_node);
    if (!rect) {
      constraints.emplace_back();
      continue;
    }
    Constraints c{rect->w, rect->h};
    // The direct children: each one's subtree ends where the next one starts.
    for (size_t j = i + 1; j < node.subtree_end && j < nodes.size(); j = nodes[j].subtree_end) {
      const auto child = layout.get(nodes[j].layout_node);
      c.children.push_back(child ? std::array{child->w, child->h} : std::array{0.0f, 0.0f});
      if (nodes[j].subtree_end <= j) break;
    }
    constraints.push_back(std::move(c));
  }
  return constraints;
}

std::vector<Constraints> first_pass(dravel_text::Typesetter& typesetter, ViewNode first,
                                    float width, float height) {
  dravel_layout::LayoutTree tree;
  const Mounted mounted = render::montaje::mount(tree, std::move(first));
  const render::medicion::MeasureNodes measure(typesetter, mounted,
                                               render::medicion::Intrinsic::Skip);
  auto layout = tree.compute_with_measure_reciclando(mounted.root, width, height, measure);
  if (!layout)
    base::fatal("layout layout_builder pasada 1: " + dravel_layout::debug_string(layout.error()));
  return collect_builder_constraints(mounted.nodes, *layout);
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
