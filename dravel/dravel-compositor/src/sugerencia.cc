/*
 * Finds subtrees that stay the same from frame to frame, as candidates for repaint boundaries.
 * `observar` walks the mounted nodes, hashes the eligible subtrees and compares them with the call
 * before through `previous` and `current`, so one detector must be kept and called once per frame
 * for its counts to mean frames. `describir` turns a finding into a line of text.
 */
#include "dravel_compositor/sugerencia.h"

#include <base/texto.h>
#include <fmt/format.h>

#include "dravel_compositor/render/cache.h"

namespace dravel_compositor::sugerencia {
namespace {

constexpr size_t kLabelCharacters = 28;

// The first `count` characters of UTF-8 text, by code point.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t i = 0;
  // Only bytes that start a character count, so none is split: for "añb" and a count of 2, the
  // third start, at byte 3, ends the loop and leaves "añ".
  for (size_t seen = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) break;
  }
  return text.substr(0, i);
}

std::optional<std::string> first_text(std::span<const MountedNode> nodes, size_t start,
                                      size_t end) {
  for (size_t i = start; i < end; ++i)
    if (nodes[i].text) return nodes[i].text->content;
  return std::nullopt;
}

}  // namespace

size_t SeededRangeHash::operator()(const std::pair<size_t, size_t>& range) const noexcept {
  return keys(uint64_t{range.first} * 0x9e3779b97f4a7c15 ^ uint64_t{range.second});
}

DetectorBoundaries DetectorBoundaries::con(size_t min_nodes, uint32_t min_frames) {
  DetectorBoundaries detector;
  detector.min_nodes = min_nodes;
  detector.min_frames = min_frames;
  return detector;
}

void DetectorBoundaries::clear() {
  previous.clear();
  current.clear();
}

std::vector<SugerenciaBoundary> DetectorBoundaries::observar(
    const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
    std::optional<size_t> hover, std::optional<size_t> drop_target) {
  current.clear();
  layered_.clear();
  covered_.clear();
  std::vector<SugerenciaBoundary> out;
  const std::vector<MountedNode>& nodes = mounted.nodes;
  const auto inside = [](std::optional<size_t> i, size_t start, size_t end) {
    return i && start <= *i && *i < end;
  };
  // Subtree ranges nest, so the innermost end is last on each stack, and popping the ends already
  // reached leaves just the ranges that still enclose i.
  for (size_t i = 0; i < nodes.size(); ++i) {
    while (!layered_.empty() && i >= layered_.back()) layered_.pop_back();
    while (!covered_.empty() && i >= covered_.back()) covered_.pop_back();
    const MountedNode& node = nodes[i];
    const size_t end = node.subtree_end;
    if (!covered_.empty()) {
      if (node.repaint_boundary) covered_.push_back(end);
    } else if (node.repaint_boundary) {
      covered_.push_back(end);
    } else if (layered_.empty() && end - i >= min_nodes && !inside(hover, i, end) &&
               !inside(drop_target, i, end) && !render::cache::is_dynamic(nodes, i, end)) {
      const auto rect = layout.get(node.layout_node);
      // Hashed relative to the subtree's own corner, so a subtree that only moves keeps its count.
      const uint64_t hash = render::cache::boundary_hash(
          nodes, nodes.size(), layout, i, end, rect ? rect->x : 0.0f, rect ? rect->y : 0.0f);
      // With `min_frames` 3, an unchanged hash gives 1, 2, 3 and is reported from the third call
      // on; a changed hash, or a range absent last time, starts again at 1.
      const auto seen = previous.find({i, end});
      const uint32_t frames =
          seen != previous.end() && seen->second.hash == hash ? seen->second.frames + 1 : 1;
      current.insert_or_assign({i, end}, Watched{hash, frames});
      if (frames >= min_frames) {
        out.push_back(
            {first_text(nodes, i, end), i, end - i, rect.value_or(dravel_layout::Rect{}), frames});
        covered_.push_back(end);
      }
    }
    // Pushed after the node's own check: a layered node can be suggested itself, its descendants
    // cannot.
    if (render::cache::is_layered(node)) layered_.push_back(end);
  }
  // Ranges not watched in this call drop out here, which ends their run.
  std::swap(previous, current);
  return out;
}

std::string describir(const SugerenciaBoundary& s) {
  const std::string label =
      s.label ? " " + base::texto::comillas(first_characters(*s.label, kLabelCharacters))
              : std::string();
  return fmt::format("  nodo {} · {} nodos · ({:.0f},{:.0f} {:.0f}×{:.0f}) · {} cuadros quieto{}",
                     s.index, s.node_count, s.rect.x, s.rect.y, s.rect.w, s.rect.h, s.frames,
                     label);
}

}  // namespace dravel_compositor::sugerencia
