// What the runtime's accessibility tree reads of mounted nodes: a node's accessible
// children, its label, and whether it offers a click action.
//
// Thread-safety: pure functions over the UI thread's mounted tree.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::accesible {

// The direct children of node `index` (which must be within `nodes`), leaving out those
// whose semantics say hidden, with their subtrees.
std::vector<size_t> direct_children(std::span<const MountedNode> nodes, size_t index);

// The node's accessible label: the semantic label, else its text, else (only for a node
// with semantics) its `alt_text`.
std::optional<std::string> etiqueta(const MountedNode& node);

// Whether the accessibility tree offers a click action on node `index`: it has a click
// message or handler itself, or it is a described node (semantics with a role) standing for
// exactly one clickable node inside it. A described descendant is an accessible node of its
// own, so its whole subtree is passed over.
bool click_target(std::span<const MountedNode> nodes, size_t index);

}  // namespace dravel_compositor::accesible
