/*
 * Turns a frame's keyed nodes into an immutable, numbered snapshot that replaces the previous one
 * under a mutex. Readers copy the shared pointer under the same lock and can then search it
 * without locking, even after a newer one is published. The pointer is null until the first
 * publication.
 */
#include "geometria.h"

#include <mutex>

namespace dravel_ui::geometria {

namespace {
std::mutex GEOMETRIA_MUTEX;
std::shared_ptr<const Geometria> GEOMETRIA;
std::atomic<uint64_t> CUADRO{0};
}  // namespace

std::optional<dravel_layout::Rect> Geometria::rect(uint64_t key) const {
  for (const Medido& m : medidos)
    if (m.key == key) return m.rect;
  return std::nullopt;
}

uint64_t cuadro() { return CUADRO.load(); }

void publicar_de(std::span<const dravel_compositor::MountedNode> nodes,
                 const dravel_layout::ComputedLayout& layout) {
  std::vector<Medido> medidos;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].geometry_key) continue;
    std::optional<dravel_layout::Rect> rect = layout.get(nodes[i].layout_node);
    if (!rect) continue;
    medidos.push_back({*rect, *nodes[i].geometry_key, static_cast<uint32_t>(i)});
  }
  // Once anything was published, a frame without keyed nodes is published too, so old rectangles
  // do not linger.
  if (medidos.empty() && CUADRO.load() == 0) return;
  publicar_geometria(std::move(medidos));
}

void publicar_geometria(std::vector<Medido> medidos) {
  // The first publication gets number 1. The counter moves before the snapshot is swapped, so
  // cuadro() can briefly run ahead of geometria().
  const uint64_t numero = CUADRO.fetch_add(1) + 1;
  auto nueva = std::make_shared<const Geometria>(Geometria{std::move(medidos), numero});
  std::lock_guard lock(GEOMETRIA_MUTEX);
  GEOMETRIA = std::move(nueva);
}

std::shared_ptr<const Geometria> geometria() {
  std::lock_guard lock(GEOMETRIA_MUTEX);
  return GEOMETRIA;
}

}  // namespace dravel_ui::geometria
