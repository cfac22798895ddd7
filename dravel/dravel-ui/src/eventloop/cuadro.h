// The main window's frame pipeline of one resume, and what its frames leave for the rest of
// the runtime.
//
// `EstadoCuadro` owns what the main window's frames carry from one to the next: the layout
// trees they mount into, the trees a frame hands back for the next one to recycle, the
// registries of animations, heroes, ripples, memoised subtrees and scroll areas, the repaint
// cache and the boundary detector, the retained scene with the summary that decides whether
// it can be presented again, the scene fingerprints and the acquire failures. Its methods are
// the full frame's steps, in the order `handle_redraw` runs them; what a frame reads outside
// the pipeline comes in an `EntornoDeCuadro` (redraw.h).
//
// `RenderCache` is what a full frame leaves for the pointer, the keyboard and the
// accessibility tree: the mounted trees and layouts it drew.
//
// Thread-safety: the UI thread only.
#pragma once

#include <dravel_compositor/anim.h>
#include <dravel_compositor/hero.h>
#include <dravel_compositor/mounted.h>
#include <dravel_compositor/render/cache.h>
#include <dravel_compositor/render/memo.h>
#include <dravel_compositor/render/retenido.h>
#include <dravel_compositor/ripple.h>
#include <dravel_compositor/scroll_area.h>
#include <dravel_compositor/sugerencia.h>
#include <dravel_layout/layout.h>
#include <dravel_scene/scene.h>
#include <dravel_text/typesetter.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravel_ui/app.h"
#include "dravel_ui/servicios.h"
#include "dravel_ui/shell.h"

namespace dravel_ui {

using dravel_compositor::Mounted;

// What the last full frame left: its mounted tree and layout, the overlay's, and the drop
// target of a drag.
struct OverlayCache {
  Mounted mounted;
  dravel_layout::ComputedLayout layout;
};
// A mounted tree with its layout, as the hit tests take it.
struct ArbolDeHits {
  std::span<const dravel_compositor::MountedNode> nodes;
  const dravel_layout::ComputedLayout* layout = nullptr;
  std::optional<dravel_layout::Rect> rect(size_t index) const {
    return layout->get(nodes[index].layout_node);
  }
};
struct RenderCache {
  std::optional<size_t> drop_target;
  std::optional<OverlayCache> overlay;
  Mounted mounted;
  dravel_layout::ComputedLayout layout;

  // The tree the pointer looks at (hover, cursor, clicks, focus, selection, gestures, the
  // wheel): the overlay's while one is shown, else the main one.
  ArbolDeHits del_puntero() const {
    if (overlay) return {overlay->mounted.nodes, &overlay->layout};
    return principal();
  }
  // The main tree, which drops are tested against.
  ArbolDeHits principal() const { return {mounted.nodes, &layout}; }
};

// Whether the last full frame ran GPU work after its vector render; `Forzado` when the
// pointer code rebuilt the render cache between frames, so that the next frame is a full one.
enum class PasesGpu : uint8_t { No, Si, Forzado };

// The inputs of the retained-scene shortcut, as the last full frame left them.
struct ResumenCuadro {
  uint32_t width = 0;
  uint32_t height = 0;
  bool animating = false;
  bool ripples = false;
  bool overlay = false;
  PasesGpu pases = PasesGpu::No;
};

// A scene fingerprint with the frame size it was taken at.
struct HuellaGuardada {
  uint64_t huella = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct EntornoDeCuadro;

namespace eventloop::redraw {
// Receives the name of each step of a frame as it runs (for tests).
using Traza = std::function<void(std::string_view paso)>;
// A frame's step, told to the trace when there is one.
struct Paso {
  const Traza* traza = nullptr;
  void operator()(std::string_view nombre) const {
    if (traza != nullptr && *traza) (*traza)(nombre);
  }
};
}  // namespace eventloop::redraw

struct EstadoCuadro {
  // The pipeline of a new resume; with `con_detector`, the repaint-boundary detector of the
  // performance report's hint.
  explicit EstadoCuadro(bool con_detector);

  // Keeps the trees of a render cache that was taken away, for the next full frame to
  // recycle.
  void devolver(RenderCache cache);
  // Takes the render cache away, keeping its trees (`RuntimeState::invalidar_render`).
  void invalidar(std::optional<RenderCache>& cache);
  // The render cache the input builds between frames: the view at `size` mounted against
  // the retained tree (recycling what the last frame handed back) and laid out, with the
  // overlay's; its scroll areas measured and `focus` brought into view as a frame does it
  // (`desplazado` when an offset changed, which shows in a tree built again); the next
  // redraw is then a full frame.
  RenderCache cache_de_hits(AppBridge& app, const ModelBox& model, PhysicalSize size,
                            dravel_text::Typesetter& typesetter, std::optional<uint64_t> focus,
                            bool& desplazado);
  // The overlay view mounted and laid out in the overlay's own layout tree; a layout error is
  // fatal.
  OverlayCache montar_overlay(ViewNode view, float width, float height,
                              dravel_text::Typesetter& typesetter);

  // ---- The frame's steps ----
  // The retained scene presented again; false when the full frame must run instead.
  bool atajo(EntornoDeCuadro& e, const eventloop::redraw::Paso& paso);
  void full_frame(EntornoDeCuadro& e, const eventloop::redraw::Paso& paso);

  // Layout trees: the main view's and the overlay's, reused from frame to frame.
  std::unique_ptr<dravel_layout::LayoutTree> layout_main;
  std::unique_ptr<dravel_layout::LayoutTree> layout_overlay;
  // What the last mount left for the next: its structure, and the trees a render cache that
  // was taken away handed back.
  std::optional<dravel_compositor::render::retenido::RetainedLayout> retained_layout;
  std::optional<Mounted> previous_mount;
  std::optional<dravel_layout::ComputedLayout> spare_layout;
  // Registries.
  dravel_compositor::render::memo::MemoRegistry memo;
  dravel_compositor::anim::AnimRegistry anims;
  dravel_compositor::anim::SizeAnimRegistry size_anims;
  dravel_compositor::hero::HeroRegistry heroes;
  dravel_compositor::ripple::RippleRegistry ripples;
  // The scroll areas' offsets, the focus key last brought into view in them, and where the
  // focused node lay in their content at the last layout.
  dravel_compositor::scroll::ScrollRegistry scrolls;
  std::optional<uint64_t> focus_revealed;
  std::optional<std::pair<uint64_t, dravel_layout::Rect>> focus_place;
  // Painting's caches.
  dravel_compositor::render::cache::RepaintCache repaint_cache;
  std::optional<dravel_compositor::sugerencia::DetectorBoundaries> detector;
  // The scene of the last full frame, presented again while nothing changes, and what that
  // depends on.
  dravel_scene::Scene scene;
  std::optional<ResumenCuadro> ultimo_cuadro;
  std::optional<HuellaGuardada> huella;
  uint32_t acquire_fallos = 0;
  // The over-layer pass: the fingerprint of what the scratch holds, and for its diagnostics
  // the last over-layer scene's stream fingerprints and path coordinates.
  std::optional<uint64_t> huella_over;
  std::array<uint64_t, 6> tramos_over{};
  std::vector<float> coords_over;

 private:
  using Paso = eventloop::redraw::Paso;
  // What the steps hand on to each other (cuadro.cc).
  struct Reloj;
  struct Marcas;
  struct VistaDelCuadro;
  struct Reciclaje;
  struct Punteros;
  struct TiemposOver;

  std::optional<PhysicalSize> acquire_completo(EntornoDeCuadro& e);
  std::optional<PhysicalSize> adquirir(EntornoDeCuadro& e, const Reloj& reloj, Marcas& m,
                                       const Paso& paso);
  VistaDelCuadro construir_vista(EntornoDeCuadro& e, float width, float height, const Reloj& reloj,
                                 Marcas& m, const Paso& paso);
  Reciclaje tomar_reciclaje(std::optional<RenderCache>& cache);
  dravel_compositor::render::retenido::RetainedMount montar(ViewNode view,
                                                            std::optional<Mounted> reciclado,
                                                            const Reloj& reloj, Marcas& m,
                                                            const Paso& paso);
  dravel_layout::ComputedLayout disponer(
      Mounted& mounted, std::optional<dravel_layout::ComputedLayout> reciclado,
      std::vector<dravel_compositor::render::memo::MemoBuilderRecord>& memos, float width,
      float height, dravel_text::Typesetter& typesetter, const Paso& paso);
  bool medir_desplazamientos(std::optional<uint64_t> focus, const Mounted& mounted,
                             const dravel_layout::ComputedLayout& layout);
  static Punteros buscar_punteros(const EntornoDeCuadro& e, const Mounted& mounted,
                                  const dravel_layout::ComputedLayout& layout,
                                  const std::optional<OverlayCache>& overlay, const Paso& paso);
  void fotografiar_salidas(Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                           Instant now, dravel_text::Typesetter& typesetter);
  void seguir_titulo_y_foco(EntornoDeCuadro& e, const Mounted& mounted,
                            const dravel_layout::ComputedLayout& layout, const Paso& paso);
  bool pintar_escena(EntornoDeCuadro& e, Mounted& mounted,
                     const dravel_layout::ComputedLayout& layout,
                     const std::optional<OverlayCache>& overlay, const Punteros& p, float width,
                     float height, Instant now, const Paso& paso);
  std::optional<CapaSuperior> pintar_over(EntornoDeCuadro& e, const Reloj& reloj,
                                          const Mounted& mounted,
                                          const dravel_layout::ComputedLayout& layout,
                                          const OverlayCache* overlay, const Punteros& p,
                                          uint32_t width, uint32_t height,
                                          dravel_scene::Scene& escena, TiemposOver& t,
                                          const Paso& paso);
  std::string diagnostico_over(const dravel_scene::Scene& escena, uint32_t width, uint32_t height,
                               bool reusa, bool acierto);
  void tomar_huella(uint32_t width, uint32_t height);
  static std::vector<PaseGpu> juntar_pases(const Mounted& mounted,
                                           const dravel_layout::ComputedLayout& layout,
                                           const std::optional<OverlayCache>& overlay,
                                           std::vector<std::string_view>& nombres);
  bool dibujar_cuadro(EntornoDeCuadro& e, const Mounted& mounted,
                      const dravel_layout::ComputedLayout& layout,
                      const std::optional<OverlayCache>& overlay, const Punteros& p, uint32_t width,
                      uint32_t height, const Reloj& reloj, Marcas& m, TiemposOver& t_over,
                      const Paso& paso);
  void informar(const Marcas& m, const TiemposOver& t_over, size_t nodos, bool pases,
                bool layout_reusado, bool mount_reciclado, bool layout_reciclado) const;
  void dejar_atras(EntornoDeCuadro& e, Mounted mounted, dravel_layout::ComputedLayout layout,
                   std::optional<OverlayCache> overlay, std::optional<size_t> drop, uint32_t width,
                   uint32_t height, bool animando, bool ripples, bool pases, bool desplazado,
                   const Paso& paso);
};

}  // namespace dravel_ui
