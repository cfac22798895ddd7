// The mounted tree: one frame's view tree flattened into a list of nodes in pre-order, each
// with the layout-engine node made for it, and the records that layout measurement needs.
// Layout, painting, hit testing, accessibility and animations all address nodes by their
// index in this list; a node's subtree is the index range from the node up to its
// `subtree_end`.
//
// Copying a `MountedNode` clones it deeply: shared closures and payloads gain a reference,
// messages are cloned, texts and lists are copied.
//
// Thread-safety: plain values, used on the UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dravel_compositor/view.h"

namespace dravel_compositor {

using LayoutNodeId = dravel_layout::NodeId;

struct MountedNode : CommonAttributes, RareAttributes {
  // The node's own.
  LayoutNodeId layout_node{};
  size_t subtree_end = 0;            // one past the node's last descendant
  std::optional<uint64_t> memo_key;  // a memo node is mounted without children
  bool has_layout_builder = false;
  // A text node's padding in pixels (left, top, right, bottom): its text is measured inside
  // it, and painted, selected and read there too. A percentage padding counts for nothing.
  std::array<float, 4> text_inset{};
  std::shared_ptr<const Scene> cached_scene;  // absent after mounting; painted when present
};

// Calls `f(j)` for each ancestor `j` of node `index` (the nodes whose subtree holds it),
// innermost first, until `f` returns false.
template <typename F>
void for_each_ancestor(std::span<const MountedNode> nodes, size_t index, F&& f) {
  for (size_t j = index; j-- > 0;)
    if (nodes[j].subtree_end > index && !f(j)) return;
}

// What measuring a text node needs of its text: the `TextSpec` without colour and runs.
struct TextMeasure : TextLayoutParams {
  static TextMeasure of(const TextSpec& text) { return {text}; }
};

// Hashes layout node ids with a seed drawn at random for every map.
struct SeededNodeHash {
  SeededNodeHash();
  size_t operator()(LayoutNodeId id) const noexcept;
  uint64_t seed;
};

template <typename T>
using NodeMap = std::unordered_map<LayoutNodeId, T, SeededNodeHash>;

// Hashes 64-bit keys (memo, boundary and animation keys) with a seed drawn for every table.
struct SeededKeyHash {
  SeededKeyHash();
  size_t operator()(uint64_t key) const noexcept;
  uint64_t seed;
};
template <typename T>
using KeyMap = std::unordered_map<uint64_t, T, SeededKeyHash>;
using KeySet = std::unordered_set<uint64_t, SeededKeyHash>;

struct Mounted {
  std::vector<MountedNode> nodes;      // pre-order; the root is node 0
  NodeMap<TextMeasure> text_measures;  // one per leaf with a plain text
  NodeMap<IntrinsicSize> intrinsic;    // one per leaf whose view has an intrinsic size
  LayoutNodeId root{};
};

}  // namespace dravel_compositor
