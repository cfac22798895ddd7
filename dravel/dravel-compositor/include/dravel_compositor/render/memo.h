// Memoised subtrees: the content of a view with a `memo` is built, mounted and laid out only
// when its dependency hash or the size offered to it changes; on other frames the nodes and
// rectangles kept for its key are spliced into the frame in place of a fresh build.
//
// The runtime takes the builders out of the view tree before mounting (the memo node mounts
// as a leaf sized by its own style), lays the frame out, and then splices. A memo layout
// that the engine refuses stops the process with "layout memo: " and the error's debug form.
//
// Thread-safety: none; the UI thread owns the registry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::memo {

// One memo builder taken out of a view tree, with a copy of its view's style.
struct MemoBuilderRecord {
  MemoBuilder builder;
  uint64_t key = 0;
  uint64_t deps = 0;
  dravel_layout::Style style;
};

// A memo's content as last built: mounted under a wrapper node at index 0, its rectangles
// relative to the wrapper's origin.
struct MemoEntry {
  dravel_layout::LayoutTree tree;
  std::vector<MountedNode> nodes;
  std::vector<dravel_layout::Rect> rects;
  uint64_t deps = 0;
  float width = 0.0f;  // the size the content was laid out for
  float height = 0.0f;
};

// What the runtime keeps from frame to frame.
struct MemoRegistry {
  KeyMap<MemoEntry> entries;
  KeySet seen;  // the keys met this frame
};

// Walks the tree in pre-order, memo views' children included, and for every memo with a
// builder appends (builder, key, deps, the view's style), leaving the memo without builder.
void take_memo_builders(ViewNode& view, std::vector<MemoBuilderRecord>& out);

// Builds or reuses each record's content and splices it after its memo node: the clones
// get synthetic layout ids whose rectangles are inserted into `layout`, and every
// `subtree_end` that reaches past the memo node grows by the spliced count. Entries whose
// key no record carried are dropped.
void splice_memos(std::vector<MountedNode>& nodes, dravel_layout::ComputedLayout& layout,
                  std::span<const MemoBuilderRecord> records, MemoRegistry& registry,
                  dravel_text::Typesetter& typesetter);

}  // namespace dravel_compositor::render::memo
