// Where each keyed view ended up: after every full frame the runtime publishes the
// rectangles of the nodes that carry a geometry key, numbered by frame, and any thread can
// take a shared snapshot and look a rectangle up by key. And the publication hooks towards a
// desktop shell, which do nothing on this build.
//
// Thread-safety: written on the UI thread; read from any thread.
#pragma once

#include <dravel_compositor/mounted.h>
#include <dravel_layout/layout.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dravel_ui::geometria {

struct Medido {
  dravel_layout::Rect rect;
  uint64_t key = 0;
  uint32_t index = 0;
};

struct Geometria {
  std::vector<Medido> medidos;  // in pre-order of their nodes
  uint64_t cuadro = 0;
  // The rectangle of the first entry with the key.
  std::optional<dravel_layout::Rect> rect(uint64_t key) const;
};

// Publications so far.
uint64_t cuadro();
// The keyed rectangles of a frame; nothing when there are none and nothing was ever published.
void publicar_de(std::span<const dravel_compositor::MountedNode> nodes,
                 const dravel_layout::ComputedLayout& layout);
void publicar_geometria(std::vector<Medido> medidos);
std::shared_ptr<const Geometria> geometria();

}  // namespace dravel_ui::geometria

namespace dravel_plaza {
struct Verbo {};
struct Artefacto {};
}  // namespace dravel_plaza

namespace dravel_ui::plaza {
inline void publicar() {}
inline void publicar_presencia(std::vector<dravel_plaza::Artefacto> artefactos, const void*,
                               const void*) {
  artefactos.clear();
}
}  // namespace dravel_ui::plaza
