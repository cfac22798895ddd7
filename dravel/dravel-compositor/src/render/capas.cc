/*
 * Handles the drawing that is kept apart from the main tree's pass: over-layer subtrees,
 * over-painter callbacks and GPU painters. The has_ functions tell from the nodes alone whether
 * there may be such work, over_bbox gives the area the over content covers, and the paint
 * functions do the drawing and report whether they did anything. The over passes take an offset
 * (ox, oy) that they subtract from layout positions, so the target scene can have its origin
 * elsewhere than the layout's.
 */
#include "dravel_compositor/render/capas.h"

#include <base/entorno.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "dravel_compositor/render/rango.h"

namespace dravel_compositor::render::capas {

namespace {

using LayoutRect = dravel_layout::Rect;

// The rectangle with what its shadow covers: three deviations and the spread beyond its
// offset edges.
OverBox widened(const LayoutRect& rect, const std::optional<Shadow>& shadow) {
  // Taking the minimum and maximum with the plain edges keeps the node itself inside, however far
  // the shadow is shifted. For x 10, width 100, blur 4, spread 2 and offset 3, k is 14: the left
  // edge becomes 10 + 3 - 14 = -1 and the right one 110 + 3 + 14 = 127.
  OverBox box{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
  if (!shadow) return box;
  const float k = static_cast<float>(3.0 * shadow->blur + shadow->spread);
  const auto dx = static_cast<float>(shadow->offset_x);
  const auto dy = static_cast<float>(shadow->offset_y);
  return {std::min(box.x0, box.x0 + dx - k), std::min(box.y0, box.y0 + dy - k),
          std::max(box.x1, box.x1 + dx + k), std::max(box.y1, box.y1 + dy + k)};
}

void print_line(std::string_view line) {
  fmt::print(stderr, "{}\n", line);
  std::fflush(stderr);
}

}  // namespace

// Returns nothing when no over content has a rectangle, which callers must tell apart from an
// empty box.
std::optional<OverBox> over_bbox(const Mounted& mounted,
                                 const dravel_layout::ComputedLayout& layout) {
  const std::vector<MountedNode>& nodes = mounted.nodes;
  std::optional<OverBox> box;
  const auto add = [&](const MountedNode& node) {
    const std::optional<LayoutRect> rect = layout.get(node.layout_node);
    if (!rect) return;
    const OverBox b = widened(*rect, node.shadow);
    if (!box) {
      box = b;
      return;
    }
    box = OverBox{std::min(box->x0, b.x0), std::min(box->y0, b.y0), std::max(box->x1, b.x1),
                  std::max(box->y1, b.y1)};
  };
  for (size_t i = 0; i < nodes.size();) {
    const MountedNode& node = nodes[i];
    if (node.over_layer) {
      const size_t end = std::min(node.subtree_end, nodes.size());
      // Descendants are added one by one because a child's rectangle or shadow may reach beyond
      // its parent's.
      for (size_t k = i; k < end; ++k) add(nodes[k]);
      // Steps past the subtree so nested over-layers are not counted twice, and moves on by at
      // least one node even if subtree_end is not beyond i, so the loop ends.
      i = std::max(i + 1, node.subtree_end);
      continue;
    }
    if (node.over_painter) add(node);
    ++i;
  }
  if (!box) return std::nullopt;
  return OverBox{box->x0 - 8.0f, box->y0 - 8.0f, box->x1 + 8.0f, box->y1 + 8.0f};
}

// Paints the outermost over-layers in tree order, so later ones land on top. The result says that
// a layer was reached, not that it had a rectangle. With a null trace no message is formatted.
bool paint_over_layers_at(Scene& scene, const Mounted& mounted,
                          const dravel_layout::ComputedLayout& layout,
                          dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                          std::optional<size_t> drop_target, float ox, float oy,
                          const TraceSink* trace) {
  const std::vector<MountedNode>& nodes = mounted.nodes;
  size_t painted = 0;
  for (size_t i = 0; i < nodes.size();) {
    const MountedNode& node = nodes[i];
    if (!node.over_layer) {
      ++i;
      continue;
    }
    if (trace) {
      const std::optional<LayoutRect> rect = layout.get(node.layout_node);
      (*trace)(fmt::format("[over] capa #{} idx={} subtree_end={} rect={}", painted, i,
                           node.subtree_end,
                           rect ? "Some(" + dravel_layout::debug_string(*rect) + ")" : "None"));
    }
    // Made anew for each layer, so each starts from the same shift: with an offset of (100, 50), a
    // node at (120, 60) lands at (20, 10).
    Affine origin = Affine::translate(-ox, -oy);
    rango::paint_range(scene, mounted, layout, typesetter, hover, drop_target, i, node.subtree_end,
                       origin);
    ++painted;
    i = std::max(i + 1, node.subtree_end);
  }
  if (trace)
    (*trace)(fmt::format("[over] total capas over pintadas: {} (nodos={})", painted, nodes.size()));
  return painted > 0;
}

bool paint_over_layers_at(Scene& scene, const Mounted& mounted,
                          const dravel_layout::ComputedLayout& layout,
                          dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                          std::optional<size_t> drop_target, float ox, float oy) {
  // Static so that the pointer passed below stays valid and the sink is built only once.
  static const TraceSink standard_error = print_line;
  return paint_over_layers_at(scene, mounted, layout, typesetter, hover, drop_target, ox, oy,
                              debug_over_enabled() ? &standard_error : nullptr);
}

// The callback gets its rectangle already shifted, as no transform is handed to it. Nodes without
// a rectangle are skipped, so the result can be false although painters exist.
bool paint_over_at(Scene& scene, std::span<const MountedNode> nodes,
                   const dravel_layout::ComputedLayout& layout, dravel_text::Typesetter& typesetter,
                   float ox, float oy) {
  bool ran = false;
  for (const MountedNode& node : nodes) {
    if (!node.over_painter) continue;
    const std::optional<LayoutRect> rect = layout.get(node.layout_node);
    if (!rect) continue;
    (*node.over_painter)(scene, typesetter,
                         PaintRect{rect->x - ox, rect->y - oy, rect->w, rect->h});
    ran = true;
  }
  return ran;
}

// Unlike the over passes, this one hands out rectangles in layout coordinates, with no offset;
// width and height go through to each painter unchanged.
bool paint_gpu(std::span<const MountedNode> nodes, const dravel_layout::ComputedLayout& layout,
               GpuPaintTarget& target, uint32_t width, uint32_t height) {
  bool ran = false;
  for (const MountedNode& node : nodes) {
    if (!node.gpu_painter) continue;
    const std::optional<LayoutRect> rect = layout.get(node.layout_node);
    if (!rect) continue;
    (*node.gpu_painter)(target, PaintRect{rect->x, rect->y, rect->w, rect->h}, width, height);
    ran = true;
  }
  return ran;
}

// Also true for over-layers, so a true result calls for both over passes, not just paint_over_at.
bool has_over_painter(std::span<const MountedNode> nodes) {
  return std::any_of(nodes.begin(), nodes.end(), [](const MountedNode& node) {
    return node.over_painter != nullptr || node.over_layer;
  });
}

bool has_gpu_painter(std::span<const MountedNode> nodes) {
  return std::any_of(nodes.begin(), nodes.end(),
                     [](const MountedNode& node) { return node.gpu_painter != nullptr; });
}

bool debug_over_enabled() {
  // Read on the first call and kept, so setting the variable later has no effect while the process
  // runs. Its value is not examined here, only its presence.
  static const bool enabled = base::entorno::variable("DRAVEL_DEBUG_OVER").has_value();
  return enabled;
}

}  // namespace dravel_compositor::render::capas
