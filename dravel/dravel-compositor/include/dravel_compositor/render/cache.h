// The repaint cache: the main tree painted with its repaint boundaries taken, when nothing
// they paint has changed, from sub-scenes kept by key, and everything else painted directly;
// the result is what one paint of the whole tree gives. A boundary's sub-scene is kept
// relative to its origin, so a boundary that only moves is reused where it now lies.
//
// A boundary is reused only when the hash of everything painting reads from its subtree is
// unchanged, positions taken relative to the boundary. Boundaries under a layered ancestor
// (one that clips, transforms, blends, fades, masks, sticks or belongs to the over-layer) are
// never cached, because a sub-scene is appended outside its ancestors' layers; nor are those
// whose subtree holds the hovered node or the drop target, or something that draws by itself
// (a painter, a GPU or over-layer painter, a mask, an animation, a hero or a ripple).
//
// Thread-safety: none; the runtime owns the cache and lends it to the UI thread's paint.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::cache {

struct CachedBoundary {
  Scene scene;  // painted with the boundary's top-left corner at the origin
  uint64_t hash = 0;
};

class RepaintCache {
 public:
  RepaintCache() = default;

  void begin_frame() { seen.clear(); }
  // Keeps only the entries used this frame.
  void gc();
  // Drops every entry; the counters stay.
  void clear();

  KeyMap<CachedBoundary> entries;
  KeySet seen;
  uint64_t hits = 0;
  uint64_t misses = 0;
};

// Paints the whole mounted tree through the cache.
void paint_cached(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                  dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                  std::optional<size_t> drop_target, RepaintCache& cache);

// A hash, fixed for the run, of everything painting reads from the nodes start ≤ j < end,
// their rectangles taken relative to (origin_x, origin_y). `count` is the node count.
uint64_t boundary_hash(std::span<const MountedNode> nodes, size_t count,
                       const dravel_layout::ComputedLayout& layout, size_t start, size_t end,
                       float origin_x, float origin_y);

// Whether painting opens a layer, a transform or a viewport for the node, or paints it apart.
bool is_layered(const MountedNode& node);
// Whether something in the nodes start ≤ j < end draws what no attribute says.
bool is_dynamic(std::span<const MountedNode> nodes, size_t start, size_t end);

}  // namespace dravel_compositor::render::cache
