// Over-layers: content kept out of the main scene and painted into a scene of its own, which
// the runtime rasterises into a small texture and composites over the frame. A node marked
// `over_layer` brings its whole subtree; a node may also carry an over painter (drawn in the
// over-layer) or a GPU painter (recording its own GPU commands).
//
// With `DRAVEL_DEBUG_OVER` set, to anything, painting the over-layers traces each subtree to
// standard error.
//
// Thread-safety: the UI thread paints; `debug_over_enabled` may be asked from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::capas {

// A box by its corners, in layout coordinates.
struct OverBox {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  bool operator==(const OverBox&) const = default;
};

// The area the over-layer needs: every rectangle of the over-layer subtrees and of the nodes
// with an over painter, widened for their shadows, grown by 8 on every side. Nothing when the
// tree has no over content.
std::optional<OverBox> over_bbox(const Mounted& mounted,
                                 const dravel_layout::ComputedLayout& layout);

// Receives each trace line without its end.
using TraceSink = std::function<void(std::string_view line)>;

// Paints every over-layer subtree into `scene`, relative to the origin (ox, oy); true when
// at least one was painted.
bool paint_over_layers_at(Scene& scene, const Mounted& mounted,
                          const dravel_layout::ComputedLayout& layout,
                          dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                          std::optional<size_t> drop_target, float ox, float oy);
// The same, tracing to `trace` when it is given, whatever the environment says.
bool paint_over_layers_at(Scene& scene, const Mounted& mounted,
                          const dravel_layout::ComputedLayout& layout,
                          dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                          std::optional<size_t> drop_target, float ox, float oy,
                          const TraceSink* trace);

// Runs every over painter of a node with a rectangle, given that rectangle relative to the
// origin; true when at least one ran.
bool paint_over_at(Scene& scene, std::span<const MountedNode> nodes,
                   const dravel_layout::ComputedLayout& layout, dravel_text::Typesetter& typesetter,
                   float ox, float oy);

// Runs every GPU painter of a node with a rectangle, with the target of `width` × `height`
// pixels; true when at least one ran.
bool paint_gpu(std::span<const MountedNode> nodes, const dravel_layout::ComputedLayout& layout,
               GpuPaintTarget& target, uint32_t width, uint32_t height);

// Some node has an over painter or belongs to the over-layer.
bool has_over_painter(std::span<const MountedNode> nodes);
// Some node has a GPU painter.
bool has_gpu_painter(std::span<const MountedNode> nodes);

// Whether `DRAVEL_DEBUG_OVER` is set to valid UTF-8, read once.
bool debug_over_enabled();

}  // namespace dravel_compositor::render::capas
