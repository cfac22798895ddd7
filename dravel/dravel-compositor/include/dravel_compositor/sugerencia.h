// The repaint-boundary detector: a diagnostic that watches the mounted tree frame after
// frame and names the subtrees a repaint boundary would pay off for: at least `min_nodes`
// nodes that the repaint cache could keep and whose painted content has not changed for at
// least `min_frames` consecutive frames. A subtree is known by its index range, so one that
// shifts in the node list starts counting again.
//
// Thread-safety: none; the runtime keeps it with the window and calls it on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::sugerencia {

struct SugerenciaBoundary {
  std::optional<std::string> label;  // the first text of the subtree, in pre-order
  size_t index = 0;                  // the subtree's root
  size_t node_count = 0;
  dravel_layout::Rect rect;  // the root's rectangle, all 0 without one
  uint32_t frames = 0;       // consecutive unchanged frames
};

// Hashes a subtree's index range with a seed drawn for every map.
struct SeededRangeHash {
  size_t operator()(const std::pair<size_t, size_t>& range) const noexcept;
  SeededKeyHash keys;
};

class DetectorBoundaries {
 public:
  struct Watched {
    uint64_t hash = 0;
    uint32_t frames = 0;
  };
  using Map = std::unordered_map<std::pair<size_t, size_t>, Watched, SeededRangeHash>;

  static DetectorBoundaries con(size_t min_nodes, uint32_t min_frames);
  DetectorBoundaries() = default;  // con(16, 30)

  void clear();
  // This frame's suggestions, in walk order; what is suggested is not looked into further.
  std::vector<SugerenciaBoundary> observar(const Mounted& mounted,
                                           const dravel_layout::ComputedLayout& layout,
                                           std::optional<size_t> hover,
                                           std::optional<size_t> drop_target);

  Map previous;
  Map current;
  size_t min_nodes = 16;
  uint32_t min_frames = 30;

 private:
  std::vector<size_t> layered_;
  std::vector<size_t> covered_;
};

// "  nodo 4 · 20 nodos · (10,20 300×200) · 30 cuadros quieto «Miembros»", the label cut to
// its first 28 characters.
std::string describir(const SugerenciaBoundary& suggestion);

}  // namespace dravel_compositor::sugerencia
