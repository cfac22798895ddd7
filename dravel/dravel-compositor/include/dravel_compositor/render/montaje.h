// Mounting: a view tree consumed into the flat node list of a `Mounted`, one layout-engine
// node per view. Nodes are in pre-order, which is painting order; the children of node i are
// i + 1, then the node at the first child's `subtree_end`, and so on while below i's own
// `subtree_end`. Only leaves are measured: only they get text measures and intrinsic sizes.
//
// A layout-engine error while creating a node cannot be recovered from: the process stops
// with "layout leaf: " or "layout node: " and the error's debug form.
//
// Thread-safety: none; the UI thread mounts.
#pragma once

#include <span>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::montaje {

// Mounts `view` into `tree`, which the caller has cleared or keeps for retained mounts.
Mounted mount(dravel_layout::LayoutTree& tree, ViewNode view);

// Mounts one view and its subtree, appending to `nodes` and the two maps, and returns its
// layout node. With `retained` (the layout node of every node index of an earlier mount of a
// tree of the same shape into the same layout tree) each view reuses the node at its index,
// whose style is replaced, and the node marked dirty, only when it differs. `stack` is
// scratch space shared by the whole recursion.
LayoutNodeId mount_recursive(dravel_layout::LayoutTree& tree, ViewNode&& view,
                             std::vector<MountedNode>& nodes, NodeMap<TextMeasure>& text_measures,
                             NodeMap<IntrinsicSize>& intrinsic,
                             std::optional<std::span<const LayoutNodeId>> retained,
                             std::vector<LayoutNodeId>& stack);

// The steps of mounting that a pass laying out a view it only borrows takes as well, so that
// both lay a view out alike. Whether a view's children are laid out: a memo node is a leaf.
inline bool lays_out_children(const ViewRare* rare) { return !(rare && rare->memo); }
// A new layout node with `style`: a leaf when `children` is empty, else a node over them.
LayoutNodeId new_layout_node(dravel_layout::LayoutTree& tree, dravel_layout::Style&& style,
                             std::span<const LayoutNodeId> children);
// Records the measure of a leaf's plain text (one without runs), which layout asks for; nothing
// for a leaf without one.
void measure_leaf_text(NodeMap<TextMeasure>& text_measures, LayoutNodeId leaf,
                       const std::optional<TextSpec>& text);

}  // namespace dravel_compositor::render::montaje
