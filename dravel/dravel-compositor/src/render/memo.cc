#include "dravel_compositor/render/memo.h"

#include <base/fatal.h>

#include <limits>
#include <string>
#include <utility>

#include "dravel_compositor/render/medicion.h"
#include "dravel_compositor/render/montaje.h"

namespace dravel_compositor::render::memo {
namespace {

// Spliced nodes are known only by the rectangles inserted under these ids, which no layout
// tree ever hands out. They count down from the largest id the rectangle map can hold (its
// slots keep the index plus one, so the very largest would read as an empty slot).
constexpr uint32_t kFirstSyntheticId = std::numeric_limits<uint32_t>::max() - 1;

// Builds the content afresh into the entry's tree, reusing the old entry's storage.
MemoEntry rebuild(const MemoBuilderRecord& record, float width, float height, MemoEntry* old,
                  dravel_text::Typesetter& typesetter) {
  ViewNode wrapper;
  wrapper.style = record.style;
  wrapper.children.push_back((*record.builder)());

  MemoEntry entry;
  if (old) {
    entry.tree = std::move(old->tree);
    entry.nodes = std::move(old->nodes);
    entry.rects = std::move(old->rects);
  }
  entry.tree.clear();
  Mounted mounted = montaje::mount(entry.tree, std::move(wrapper));
  medicion::MeasureNodes measure(typesetter, mounted, medicion::Intrinsic::Skip);
  auto layout = entry.tree.compute_with_measure_reciclando(mounted.root, width, height, measure);
  if (!layout) base::fatal("layout memo: " + dravel_layout::debug_string(layout.error()));

  const auto origin = layout->get(mounted.nodes[0].layout_node);
  const float ox = origin ? origin->x : 0.0f;
  const float oy = origin ? origin->y : 0.0f;
  entry.rects.clear();
  entry.rects.reserve(mounted.nodes.size());
  for (const MountedNode& node : mounted.nodes) {
    if (const auto rect = layout->get(node.layout_node))
      entry.rects.push_back({rect->x - ox, rect->y - oy, rect->w, rect->h});
    else
      entry.rects.push_back({-ox, -oy, 0.0f, 0.0f});
  }
  entry.nodes = std::move(mounted.nodes);
  entry.deps = record.deps;
  entry.width = width;
  entry.height = height;
  return entry;
}

// Splices the entry's content (all but the wrapper) after frame node m.
void splice(std::vector<MountedNode>& nodes, dravel_layout::ComputedLayout& layout, size_t m,
            const dravel_layout::Rect& at, const MemoEntry& entry, uint32_t& next_id) {
  const size_t count = entry.nodes.size() - 1;
  std::vector<MountedNode> clones;
  clones.reserve(count);
  for (size_t k = 1; k < entry.nodes.size(); ++k) {
    MountedNode& clone = clones.emplace_back(entry.nodes[k]);
    clone.subtree_end = m + entry.nodes[k].subtree_end;
    clone.layout_node = LayoutNodeId{next_id--};
    const dravel_layout::Rect& rect = entry.rects[k];
    layout.insert(clone.layout_node, {at.x + rect.x, at.y + rect.y, rect.w, rect.h});
  }
  for (MountedNode& node : nodes)
    if (node.subtree_end > m) node.subtree_end += count;
  nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(m + 1),
               std::make_move_iterator(clones.begin()), std::make_move_iterator(clones.end()));
}

}  // namespace

void take_memo_builders(ViewNode& view, std::vector<MemoBuilderRecord>& out) {
  if (view.rare && view.rare->memo && view.rare->memo->builder) {
    MemoNode& memo = *view.rare->memo;
    out.push_back({std::move(memo.builder), memo.key, memo.deps, view.style});
    memo.builder = nullptr;
  }
  for (ViewNode& child : view.children) take_memo_builders(child, out);
}

void splice_memos(std::vector<MountedNode>& nodes, dravel_layout::ComputedLayout& layout,
                  std::span<const MemoBuilderRecord> records, MemoRegistry& registry,
                  dravel_text::Typesetter& typesetter) {
  registry.seen.clear();
  uint32_t next_id = kFirstSyntheticId;
  for (const MemoBuilderRecord& record : records) {
    registry.seen.insert(record.key);
    size_t m = 0;
    while (m < nodes.size() && nodes[m].memo_key != record.key) ++m;
    if (m == nodes.size()) continue;
    const auto at = layout.get(nodes[m].layout_node);
    if (!at) continue;

    auto found = registry.entries.find(record.key);
    // Compared exactly: a NaN never equals, and any change of size rebuilds.
    const bool reuse = found != registry.entries.end() && found->second.deps == record.deps &&
                       found->second.width == at->w && found->second.height == at->h;
    if (!reuse) {
      MemoEntry* old = found != registry.entries.end() ? &found->second : nullptr;
      MemoEntry fresh = rebuild(record, at->w, at->h, old, typesetter);
      found = registry.entries.insert_or_assign(record.key, std::move(fresh)).first;
    }
    if (found->second.nodes.size() > 1) splice(nodes, layout, m, *at, found->second, next_id);
  }
  std::erase_if(registry.entries,
                [&](const auto& entry) { return !registry.seen.contains(entry.first); });
}

}  // namespace dravel_compositor::render::memo
