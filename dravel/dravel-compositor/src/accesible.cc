#include "dravel_compositor/accesible.h"

namespace dravel_compositor::accesible {
namespace {

bool clickable(const MountedNode& node) { return node.on_click || node.on_click_at; }

bool described(const MountedNode& node) {
  return node.semantics && node.semantics->role != kRoleGeneric;
}

}  // namespace

std::vector<size_t> direct_children(std::span<const MountedNode> nodes, size_t index) {
  std::vector<size_t> children;
  const size_t end = nodes[index].subtree_end;
  for (size_t child = index + 1; child < end; child = nodes[child].subtree_end) {
    const auto& semantics = nodes[child].semantics;
    if (!(semantics && semantics->hidden == true)) children.push_back(child);
  }
  return children;
}

std::optional<std::string> etiqueta(const MountedNode& node) {
  if (node.semantics && node.semantics->label) return *node.semantics->label;
  if (node.text) return node.text->content;
  if (node.semantics && node.alt_text) return *node.alt_text;
  return std::nullopt;
}

bool click_target(std::span<const MountedNode> nodes, size_t index) {
  if (index >= nodes.size()) return false;
  const MountedNode& node = nodes[index];
  if (clickable(node)) return true;
  if (!described(node)) return false;
  // The described node stands for the one clickable node inside it. A described descendant
  // is an accessible node of its own, offering its own action, so its whole subtree is
  // passed over.
  size_t found = 0;
  for (size_t j = index + 1; j < node.subtree_end;) {
    if (described(nodes[j])) {
      j = nodes[j].subtree_end;
      continue;
    }
    if (clickable(nodes[j]) && ++found > 1) return false;
    ++j;
  }
  return found == 1;
}

}  // namespace dravel_compositor::accesible
