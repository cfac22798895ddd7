// The retained re-mount: a frame whose view tree has the same shape as the last one mounts
// every view onto the layout node the view at its index had, so that the layout engine
// keeps its per-node caches and recomputes only what changed: a restyled node, or a leaf
// whose measured size may have changed (its text or its intrinsic size), with its
// ancestors. A tree of another shape clears the layout tree and mounts afresh.
//
// The caller keeps the `RetainedLayout` between calls and must not clear the layout tree,
// nor mount anything else into it, in between. Its lists alternate between current and
// spare, so a steady frame allocates no list storage.
//
// Thread-safety: none; the UI thread mounts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::retenido {

struct RetainedLayout {
  std::vector<LayoutNodeId> ids;              // the layout node of each node index
  std::vector<size_t> child_counts;           // the last view tree's, in pre-order
  std::vector<std::optional<uint64_t>> sigs;  // the last mount's measure signatures
  std::vector<size_t> spare_counts;
  std::vector<std::optional<uint64_t>> spare_sigs;
  std::vector<LayoutNodeId> stack;  // mounting's scratch stack, kept for its storage
  LayoutNodeId root{};
};

struct RetainedMount {
  Mounted mounted;
  RetainedLayout retained;
  bool reused = false;  // the shape was the same and the layout nodes were kept
};

// Mounts `view` into `tree` (the tree the previous call mounted into), onto the retained
// layout nodes when the shape is unchanged. `recycled` is an earlier frame's mount whose
// storage is reused.
RetainedMount mount_incremental_reciclando(dravel_layout::LayoutTree& tree, ViewNode view,
                                           std::optional<RetainedLayout> retained,
                                           std::optional<Mounted> recycled);

// A hash (fixed for the run) of everything that changes the node's measured size: its text's
// font parameters, and its intrinsic size. A node with neither, or whose text is drawn by
// runs, gives 0; a text with spans gives none: it cannot be summarised.
std::optional<uint64_t> measure_sig_of(const MountedNode& node,
                                       const std::optional<IntrinsicSize>& intrinsic);

// Appends the view's number of mounted children, then those of each child in pre-order. A
// memo view mounts none of its children, so it counts as childless.
void view_child_counts(const ViewNode& view, std::vector<size_t>& out);

// The new lists become current; the ones they replace become spares. The caller's lists are
// left empty.
void intercambiar_retenido(RetainedLayout& retained, std::vector<size_t>& counts,
                           std::vector<std::optional<uint64_t>>& sigs);

}  // namespace dravel_compositor::render::retenido
