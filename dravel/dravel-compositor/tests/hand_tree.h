// Mounted trees written out by hand for tests: each node with its rectangle (or none) and
// where its subtree ends, beside the layout that holds the rectangles; and the instants that
// animation tests inject.
#pragma once

#include <chrono>
#include <optional>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::testing {

struct HandTree {
  MountedNode& add(std::optional<dravel_layout::Rect> rect, size_t subtree_end) {
    MountedNode& node = mounted.nodes.emplace_back();
    node.layout_node = LayoutNodeId{uint32_t(mounted.nodes.size() + 10)};
    node.subtree_end = subtree_end;
    if (rect) layout.insert(node.layout_node, *rect);
    return node;
  }
  Mounted mounted;
  dravel_layout::ComputedLayout layout;
};

// An instant some way into the clock, and `ms` milliseconds after it.
inline const Instant kStart = Instant{} + std::chrono::seconds(100);
inline Instant at(int ms) { return kStart + std::chrono::milliseconds(ms); }

}  // namespace dravel_compositor::testing
