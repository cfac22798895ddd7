// The main window's frame pipeline: the retained-scene shortcut, the full frame's building,
// painting, GPU passes, over-layers, submit and present, and what the frame leaves behind.
#include "eventloop/cuadro.h"

#include <dravel_compositor/hit.h>
#include <dravel_compositor/render/capas.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/pintado.h>
#include <dravel_compositor/render/rango.h>
#include <dravel_raster/huella.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "eventloop/aviso.h"
#include "eventloop/input.h"
#include "eventloop/perf.h"
#include "eventloop/redraw.h"
#include "eventloop/timing.h"
#include "eventloop/vigia.h"
#include "fatal.h"
#include "geometria.h"

namespace dravel_ui {

namespace cm = dravel_compositor;
namespace capas = dravel_compositor::render::capas;
namespace perf = eventloop::perf;
using Clock = std::chrono::steady_clock;
using dravel_hal::SurfaceError;
using eventloop::aviso_error;

namespace {

double entre(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
  return a && b ? perf::micros(*b - *a) : 0.0;
}

// Allocation counters at a phase boundary.
struct Cuenta {
  uint64_t asignaciones = 0;
  uint64_t bytes = 0;
  static Cuenta ahora() { return {perf::asignaciones(), perf::bytes_asignados()}; }
};
uint64_t menos(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

bool lleva_over(std::span<const cm::MountedNode> nodes) {
  return std::any_of(nodes.begin(), nodes.end(),
                     [](const cm::MountedNode& n) { return n.over_layer || n.over_painter; });
}

// Whether some over-layer subtree holds a node with an area: one without any, hidden or
// without rectangles, draws nothing.
bool capas_con_area(const cm::Mounted& mounted, const dravel_layout::ComputedLayout& layout) {
  const std::vector<cm::MountedNode>& nodes = mounted.nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].over_layer) continue;
    const size_t end = std::min(std::max(nodes[i].subtree_end, i + 1), nodes.size());
    for (size_t k = i; k < end; ++k) {
      const std::optional<dravel_layout::Rect> rect = layout.get(nodes[k].layout_node);
      if (rect && rect->w > 0.0f && rect->h > 0.0f) return true;
    }
    i = end - 1;
  }
  return false;
}

void unir(std::optional<capas::OverBox>& a, const std::optional<capas::OverBox>& b) {
  if (!b) return;
  if (!a) {
    a = b;
    return;
  }
  a->x0 = std::min(a->x0, b->x0);
  a->y0 = std::min(a->y0, b->y0);
  a->x1 = std::max(a->x1, b->x1);
  a->y1 = std::max(a->y1, b->y1);
}

// What the frame is drawn over.
constexpr dravel_scene::Color kBase = dravel_scene::Color::rgba(0, 0, 0, 1);

// Whether an acquire failed because the window is gone (destroyed from outside, its
// destruction not yet read by the loop): there is no surface to draw on any more, so instead
// of the failure policy the frame ends and `ventana_ida` has the loop end as at a close.
bool ventana_se_fue(EntornoDeCuadro& e) {
  if (e.ventana.window->exists()) return false;
  e.ventana_ida = true;
  return true;
}

}  // namespace

// A clock reading taken only while the report is on.
struct EstadoCuadro::Reloj {
  bool activo = false;
  std::optional<Clock::time_point> marca() const {
    return activo ? std::optional(Clock::now()) : std::nullopt;
  }
};

// The clock readings and allocation counts at a full frame's phase boundaries, for the
// performance report.
struct EstadoCuadro::Marcas {
  double entre_us = 0.0;
  std::optional<Clock::time_point> frame, acquired, view, mount, layout, paint, painted, huella,
      gpu;
  Cuenta a_view, a_mount, a_layout, a_paint, a_painted;
  HechoDelCuadro hecho;  // the stack's own readings
};

// The view of the model at the frame's size, with what the frame takes from it before it is
// mounted: its size animations, the overlay's view and the memo builders.
struct EstadoCuadro::VistaDelCuadro {
  ViewNode view;
  Instant now;  // the frame's time, read once the view is built
  std::optional<ViewNode> overlay;
  std::vector<cm::render::memo::MemoBuilderRecord> memos;
  bool size_animating = false;
};

// What a new mount and layout may recycle: the trees the last frame left, else the render
// cache's.
struct EstadoCuadro::Reciclaje {
  std::optional<dravel_layout::ComputedLayout> layout;
  std::optional<Mounted> mounted;
};

// What the pointer stands on in the new trees.
struct EstadoCuadro::Punteros {
  std::optional<size_t> hover;
  std::optional<size_t> hover_overlay;
  std::optional<size_t> drop;  // only while a drag carries a drop payload
};

// The over-layer painting's readings; the rest are the stack's.
struct EstadoCuadro::TiemposOver {
  std::optional<Clock::time_point> inicio, fin_paint, fin_huella;
  bool acierto = false;
};

EstadoCuadro::EstadoCuadro(bool con_detector)
    : layout_main(std::make_unique<dravel_layout::LayoutTree>()),
      layout_overlay(std::make_unique<dravel_layout::LayoutTree>()) {
  if (con_detector) detector.emplace();
}

void EstadoCuadro::devolver(RenderCache cache) {
  previous_mount = std::move(cache.mounted);
  spare_layout = std::move(cache.layout);
}

void EstadoCuadro::invalidar(std::optional<RenderCache>& cache) {
  if (!cache) return;
  RenderCache tomada = std::move(*cache);
  cache.reset();
  devolver(std::move(tomada));
}

OverlayCache EstadoCuadro::montar_overlay(ViewNode view, float width, float height,
                                          dravel_text::Typesetter& typesetter) {
  layout_overlay->clear();
  Mounted om = cm::render::montaje::mount(*layout_overlay, std::move(view));
  auto ol = layout_overlay->compute_with_measure_reciclando(
      om.root, width, height, cm::render::medicion::MeasureNodes(typesetter, om),
      dravel_layout::ComputedLayout{});
  if (!ol) fatal(fmt::format("layout: {}", dravel_layout::display(ol.error())));
  return OverlayCache{std::move(om), std::move(*ol)};
}

RenderCache EstadoCuadro::cache_de_hits(AppBridge& app, const ModelBox& model, PhysicalSize size,
                                        dravel_text::Typesetter& typesetter,
                                        std::optional<uint64_t> focus, bool& desplazado) {
  const float width = static_cast<float>(size.width);
  const float height = static_cast<float>(size.height);
  cm::ViewNode view =
      eventloop::helpers::resolve_layout_builders(app, model, width, height, typesetter);
  scrolls.apply(view);
  std::optional<cm::ViewNode> overlay_view = eventloop::vigia::aplicar_view_overlay(app, model);

  std::optional<Mounted> previous = std::move(previous_mount);
  previous_mount.reset();
  std::optional<dravel_layout::ComputedLayout> previous_layout = std::move(spare_layout);
  spare_layout.reset();
  cm::render::retenido::RetainedMount montado = cm::render::retenido::mount_incremental_reciclando(
      *layout_main, std::move(view), std::move(retained_layout), std::move(previous));
  retained_layout = std::move(montado.retained);
  Mounted mounted = std::move(montado.mounted);
  auto computed = layout_main->compute_with_measure_reciclando(
      mounted.root, width, height, cm::render::medicion::MeasureNodes(typesetter, mounted),
      previous_layout ? std::move(*previous_layout) : dravel_layout::ComputedLayout{});
  if (!computed) fatal("layout");
  // The scroll areas are measured and the focus brought into view as a frame does them.
  desplazado = medir_desplazamientos(focus, mounted, *computed);
  RenderCache cache;
  cache.mounted = std::move(mounted);
  cache.layout = std::move(*computed);
  if (overlay_view)
    cache.overlay = montar_overlay(std::move(*overlay_view), width, height, typesetter);
  ultimo_cuadro.reset();
  return cache;
}

// The over-layer pass's painting: the over-layers and over painters of both trees, in a scene
// of their own over the region they take, snapped out to tiles. None when there are none, the
// pass is switched off, or they draw nothing.
std::optional<CapaSuperior> EstadoCuadro::pintar_over(
    EntornoDeCuadro& e, const Reloj& reloj, const cm::Mounted& mounted,
    const dravel_layout::ComputedLayout& layout, const OverlayCache* overlay, const Punteros& p,
    uint32_t W, uint32_t H, dravel_scene::Scene& escena, TiemposOver& t, const Paso& paso) {
  using namespace eventloop::redraw;
  const bool hay = lleva_over(mounted.nodes) || (overlay && lleva_over(overlay->mounted.nodes));
  if (!hay || over_off()) return std::nullopt;
  paso("over");
  t.inicio = reloj.marca();

  std::optional<capas::OverBox> box = capas::over_bbox(mounted, layout);
  if (overlay) unir(box, capas::over_bbox(overlay->mounted, overlay->layout));
  const RegionOver region = region_over(box, W, H, over_fullframe());
  if (over_debug() && region.recortada)
    aviso_error(fmt::format("[over] recorte {}x{} en ({},{}) — {:.1f}% del frame {}x{}",
                            region.width, region.height, region.x, region.y,
                            100.0 * region.width * region.height / (double(W) * double(H)), W, H));

  // Painters that ran and subtrees that were walked count for nothing unless they drew.
  capas::paint_over_at(escena, mounted.nodes, layout, e.typesetter, region.x, region.y);
  if (capas_con_area(mounted, layout))
    capas::paint_over_layers_at(escena, mounted, layout, e.typesetter, p.hover, p.drop, region.x,
                                region.y);
  if (overlay) {
    capas::paint_over_at(escena, overlay->mounted.nodes, overlay->layout, e.typesetter, region.x,
                         region.y);
    if (capas_con_area(overlay->mounted, overlay->layout))
      capas::paint_over_layers_at(escena, overlay->mounted, overlay->layout, e.typesetter,
                                  p.hover_overlay, std::nullopt, region.x, region.y);
  }
  t.fin_paint = reloj.marca();
  if (escena.encoding().empty()) return std::nullopt;

  CapaSuperior capa{escena};
  capa.width = saturar_u32(std::max(region.width, 1.0f));
  capa.height = saturar_u32(std::max(region.height, 1.0f));
  capa.huella = over_nocache() ? std::nullopt : dravel_raster::huella::huella_escena(escena);
  capa.guardada = huella_over;
  capa.x = region.x;
  capa.y = region.y;
  capa.w = region.width;
  capa.h = region.height;
  if (over_debug())
    capa.al_decidir = [this, &escena, tw = capa.width, th = capa.height](bool reusa, bool acierto) {
      aviso_error(diagnostico_over(escena, tw, th, reusa, acierto));
    };
  t.fin_huella = reloj.marca();
  return capa;
}

// The over-layer diagnostic's second line: whether the scratch was kept and held the scene,
// and which of the scene's streams and path coordinates changed since the last over-layer
// scene.
std::string EstadoCuadro::diagnostico_over(const dravel_scene::Scene& escena, uint32_t tw,
                                           uint32_t th, bool reusa, bool acierto) {
  const dravel_raster::huella::PorTramo tramos = dravel_raster::huella::huella_por_tramo(escena);
  std::string cambios;
  for (size_t i = 0; i < tramos.size(); ++i) {
    if (tramos[i].second == tramos_over[i]) continue;
    if (!cambios.empty()) cambios += ',';
    cambios += tramos[i].first;
  }
  for (size_t i = 0; i < tramos.size(); ++i) tramos_over[i] = tramos[i].second;
  std::vector<float> coords = dravel_raster::huella::coords_de_paths(escena);
  std::string coordenadas;
  int escritas = 0;
  for (size_t i = 0; i < std::min(coords.size(), coords_over.size()) && escritas < 6; ++i) {
    const float antes = coords_over[i];
    const float ahora = coords[i];
    if (antes == ahora) continue;  // a NaN never equals
    if (escritas++ > 0) coordenadas += ' ';
    coordenadas += fmt::format("[{}] {}→{}", i, antes, ahora);
  }
  coords_over = std::move(coords);
  return fmt::format("[over] {} scratch {}x{} reusa={} cambió: {} | {}",
                     acierto ? "ACIERTO" : "falla  ", tw, th, reusa,
                     cambios.empty() ? "nada" : cambios, coordenadas);
}

std::optional<PhysicalSize> EstadoCuadro::acquire_completo(EntornoDeCuadro& e) {
  std::expected<PhysicalSize, SurfaceError> frame = e.gpu.adquirir();
  if (frame) {
    acquire_fallos = 0;
    return *frame;
  }
  if (ventana_se_fue(e)) return std::nullopt;
  switch (frame.error().kind) {
    case SurfaceError::Kind::Occluded:
      perf::OCLUIDOS.fetch_add(1);
      return std::nullopt;
    case SurfaceError::Kind::DeviceLost:
      e.device_lost = true;
      return std::nullopt;
    default:
      break;
  }
  constexpr uint32_t kLimite = 8;
  const uint32_t n = ++acquire_fallos;
  const std::string error = dravel_hal::depuracion(frame.error());
  if (n < 4)
    aviso_error(
        fmt::format("dravel-ui: acquire falló ({}), salteo el frame ({}/{})", error, n, kLimite));
  if (n < kLimite) {
    e.ventana.window->request_redraw();
    return std::nullopt;
  }
  aviso_error(fmt::format(
      "dravel-ui: {} acquire fallidos seguidos (último: {}) → rehago el stack GPU", n, error));
  acquire_fallos = 0;
  e.device_lost = true;
  return std::nullopt;
}

bool EstadoCuadro::atajo(EntornoDeCuadro& e, const Paso& paso) {
  using eventloop::modo_vsync_activo;
  if (!e.ventana.render_cache || !ultimo_cuadro || e.entrada.long_press || e.ventana.drag)
    return false;
  const ResumenCuadro& u = *ultimo_cuadro;
  if (u.animating || u.ripples || u.overlay || u.pases != PasesGpu::No) return false;
  const PhysicalSize size = e.ventana.window->inner_size();
  if (size.width != u.width || size.height != u.height) return false;

  paso("retenido");
  huella.reset();
  perf::RETENIDOS.fetch_add(1);
  std::expected<PhysicalSize, SurfaceError> frame = e.gpu.adquirir();
  if (!frame) {
    if (ventana_se_fue(e)) return true;
    if (frame.error().kind == SurfaceError::Kind::DeviceLost) {
      e.device_lost = true;
      return true;
    }
    return false;
  }
  CuadroGpu cuadro{scene, kBase};
  cuadro.ventana = e.ventana.window.get();
  cuadro.descartar_si_falla = true;
  if (!e.gpu.dibujar(cuadro).presentado) return false;
  eventloop::timing_primer_present();
  paso("present");
  if (perf::interval()) perf::sellar_fin();
  if (modo_vsync_activo() && !e.model) fatal("model");
  return true;
}

// The frame's acquire, after the model's check and the gap since the last frame; the frame
// size, or nothing when the frame ends here. While the stack's device is still being made,
// the window's size: the frame is acquired once it is painted.
std::optional<PhysicalSize> EstadoCuadro::adquirir(EntornoDeCuadro& e, const Reloj& reloj,
                                                   Marcas& m, const Paso& paso) {
  if (!e.model) fatal("model");
  m.entre_us = reloj.activo ? perf::hueco() : 0.0;
  m.frame = reloj.marca();
  if (e.gpu_pendiente) return e.ventana.window->inner_size();
  paso("acquire");
  const std::optional<PhysicalSize> size = acquire_completo(e);
  if (size) m.acquired = reloj.marca();
  return size;
}

// The application's view at the frame's size with the scroll areas' offsets applied, the
// frame's time, its size animations, the overlay's view and the memo builders; and the census
// of the views, once per process.
EstadoCuadro::VistaDelCuadro EstadoCuadro::construir_vista(EntornoDeCuadro& e, float width,
                                                           float height, const Reloj& reloj,
                                                           Marcas& m, const Paso& paso) {
  if (reloj.activo) perf::set_tam_view(sizeof(ViewNode));
  m.view = reloj.marca();
  m.a_view = Cuenta::ahora();
  paso("view");
  VistaDelCuadro vista;
  vista.view =
      eventloop::helpers::resolve_layout_builders(e.app, e.model, width, height, e.typesetter);
  scrolls.apply(vista.view);
  vista.now = e.reloj();
  vista.size_animating = cm::anim::reconcile_size_anim(vista.view, size_anims, vista.now);
  vista.overlay = eventloop::vigia::aplicar_view_overlay(e.app, e.model);
  cm::render::memo::take_memo_builders(vista.view, vista.memos);
  if (reloj.activo && perf::tomar_censo()) {
    paso("censo");
    cm::Census census;
    cm::censo_rec(vista.view, census);
    perf::set_censo(census.views, census.rares);
  }
  m.mount = reloj.marca();
  m.a_mount = Cuenta::ahora();
  return vista;
}

EstadoCuadro::Reciclaje EstadoCuadro::tomar_reciclaje(std::optional<RenderCache>& cache) {
  Reciclaje r{std::move(spare_layout), std::move(previous_mount)};
  spare_layout.reset();
  previous_mount.reset();
  if (!r.mounted && cache) {
    RenderCache tomada = std::move(*cache);
    cache.reset();
    r.layout = std::move(tomada.layout);
    r.mounted = std::move(tomada.mounted);
  }
  return r;
}

// Mounts the view against the retained tree, recycling the last mount.
cm::render::retenido::RetainedMount EstadoCuadro::montar(ViewNode view,
                                                         std::optional<Mounted> reciclado,
                                                         const Reloj& reloj, Marcas& m,
                                                         const Paso& paso) {
  paso("mount");
  cm::render::retenido::RetainedMount montado = cm::render::retenido::mount_incremental_reciclando(
      *layout_main, std::move(view), std::move(retained_layout), std::move(reciclado));
  retained_layout = std::move(montado.retained);
  m.layout = reloj.marca();
  m.a_layout = Cuenta::ahora();
  return montado;
}

// Lays the mounted tree out at the frame's size, recycling the last layout, then splices the
// memoised subtrees in.
dravel_layout::ComputedLayout EstadoCuadro::disponer(
    Mounted& mounted, std::optional<dravel_layout::ComputedLayout> reciclado,
    std::vector<cm::render::memo::MemoBuilderRecord>& memos, float width, float height,
    dravel_text::Typesetter& typesetter, const Paso& paso) {
  paso("layout");
  auto computed = layout_main->compute_with_measure_reciclando(
      mounted.root, width, height, cm::render::medicion::MeasureNodes(typesetter, mounted),
      reciclado ? std::move(*reciclado) : dravel_layout::ComputedLayout{});
  if (!computed) fatal(fmt::format("layout: {}", dravel_layout::display(computed.error())));
  dravel_layout::ComputedLayout layout = std::move(*computed);
  if (!memos.empty()) {
    paso("splice");
    cm::render::memo::splice_memos(mounted.nodes, layout, memos, memo, typesetter);
  }
  return layout;
}

// The scroll areas' ranges, the focus brought into view when it moved (a click, the
// application, a node that took its key where it lies elsewhere) or when an area's length
// changed (a resize), and each area's shown node kept in view; true when an offset changed,
// which shows right on the next frame.
bool EstadoCuadro::medir_desplazamientos(std::optional<uint64_t> focus, const Mounted& mounted,
                                         const dravel_layout::ComputedLayout& layout) {
  bool desplazado = scrolls.measure(mounted.nodes, layout);
  std::optional<size_t> enfocado;
  for (size_t i = 0; focus && i < mounted.nodes.size() && !enfocado; ++i)
    if (mounted.nodes[i].focus_key == focus) enfocado = i;
  // Where the focus lies in the scrolled content: a scroll leaves it there; the application
  // moves it, handing its key to a node elsewhere (a line that takes the pressed button's
  // place) or growing what lies before it.
  std::optional<std::pair<uint64_t, dravel_layout::Rect>> lugar;
  if (enfocado)
    if (const auto rect = scrolls.place(mounted.nodes, layout, *enfocado))
      lugar = {{*focus, *rect}};
  const bool movido = lugar && focus_place && focus_place->first == lugar->first &&
                      focus_place->second != lugar->second;
  focus_place = lugar;
  // A resize, or a part that came or went, may have left the focus outside its area.
  if (focus != focus_revealed || scrolls.extent_changed() || movido) {
    focus_revealed = focus;
    if (enfocado) desplazado |= scrolls.reveal(mounted.nodes, layout, *enfocado);
  }
  desplazado |= scrolls.keep_shown(mounted.nodes, layout, focus);
  return desplazado;
}

// What the pointer stands on in the new trees: the hover in both, the drop target in the
// main one while a drag carries a payload.
EstadoCuadro::Punteros EstadoCuadro::buscar_punteros(const EntornoDeCuadro& e,
                                                     const Mounted& mounted,
                                                     const dravel_layout::ComputedLayout& layout,
                                                     const std::optional<OverlayCache>& overlay,
                                                     const Paso& paso) {
  paso("hits");
  Punteros p;
  const std::optional<std::pair<float, float>>& cursor = e.entrada.cursor_pos;
  if (cursor) {
    p.hover = cm::hit::hit_test_hover(mounted.nodes, layout, cursor->first, cursor->second);
    if (overlay)
      p.hover_overlay = cm::hit::hit_test_hover(overlay->mounted.nodes, overlay->layout,
                                                cursor->first, cursor->second);
  }
  if (e.ventana.drag && e.ventana.drag->payload && cursor)
    p.drop = cm::hit::hit_test_drop(mounted.nodes, layout, cursor->first, cursor->second);
  return p;
}

// The snapshots of the nodes leaving with an exit animation, painted while they still stand
// in the tree.
void EstadoCuadro::fotografiar_salidas(Mounted& mounted,
                                       const dravel_layout::ComputedLayout& layout, Instant now,
                                       dravel_text::Typesetter& typesetter) {
  for (const cm::anim::LiveExitNode& exit : anims.live_exit_nodes(mounted.nodes, now)) {
    cm::MountedNode& node = mounted.nodes[exit.index];
    if (!node.anim) fatal("nodo exit lleva anim");
    std::optional<dravel_layout::Rect> rect = layout.get(node.layout_node);
    const float cx = rect ? rect->x + rect->w / 2 : 0.0f;
    const float cy = rect ? rect->y + rect->h / 2 : 0.0f;
    std::shared_ptr<const cm::Scene> apartada = std::move(node.cached_scene);
    node.cached_scene.reset();
    dravel_scene::Scene foto;
    cm::Affine identidad = cm::Affine::identity();
    cm::render::rango::paint_range(foto, mounted, layout, typesetter, std::nullopt, std::nullopt,
                                   exit.index, exit.end, identidad);
    mounted.nodes[exit.index].cached_scene = std::move(apartada);
    anims.store_live_exit_en(exit.key, std::move(foto), cx, cy, *mounted.nodes[exit.index].anim,
                             now);
  }
}

// The title and the focus follow the new tree, then the focus's ring is drawn.
void EstadoCuadro::seguir_titulo_y_foco(EntornoDeCuadro& e, const Mounted& mounted,
                                        const dravel_layout::ComputedLayout& layout,
                                        const Paso& paso) {
  paso("foco");
  eventloop::input::seguir_titulo_y_foco(e.app, e.model, e.title, e.titulo_propio,
                                         *e.ventana.window, e.entrada, mounted.nodes, layout);
  eventloop::input::pintar_foco(scene, mounted.nodes, layout, e.entrada.focus);
}

// Paints the frame's scene: the tree through the repaint cache, the boundary detector, the
// exit snapshots and ghosts, the selection, the ripples, the scroll bars, the focus, the
// overlay and the ghost of a drag that carries a record, over everything else. True while
// ripples are running.
bool EstadoCuadro::pintar_escena(EntornoDeCuadro& e, Mounted& mounted,
                                 const dravel_layout::ComputedLayout& layout,
                                 const std::optional<OverlayCache>& overlay, const Punteros& p,
                                 float width, float height, Instant now, const Paso& paso) {
  paso("paint");
  scene.reset();
  cm::render::cache::paint_cached(scene, mounted, layout, e.typesetter, p.hover, p.drop,
                                  repaint_cache);
  if (detector) {
    paso("detector");
    perf::reportar_boundaries(detector->observar(mounted, layout, p.hover, p.drop));
  }
  fotografiar_salidas(mounted, layout, now, e.typesetter);
  anims.replay_ghosts(scene, now, width, height);
  if (e.entrada.selection) {
    paso("seleccion");
    eventloop::input::pintar_seleccion(scene, e.typesetter, mounted.nodes, layout,
                                       *e.entrada.selection);
  }
  paso("ripples");
  const bool corren = ripples.paint(scene, mounted, layout, now);
  scrolls.paint(scene, mounted.nodes, layout);
  seguir_titulo_y_foco(e, mounted, layout, paso);
  if (overlay) {
    cm::Affine identidad = cm::Affine::identity();
    cm::render::rango::paint_range(scene, overlay->mounted, overlay->layout, e.typesetter,
                                   p.hover_overlay, std::nullopt, 0, overlay->mounted.nodes.size(),
                                   identidad);
  }
  const std::optional<DragState>& drag = e.ventana.drag;
  if (drag && drag->carga && e.entrada.cursor_pos) {
    paso("fantasma");
    fantasma::pintar(scene, e.typesetter, *drag->carga, e.entrada.cursor_pos->first,
                     e.entrada.cursor_pos->second, width, height);
  }
  return corren;
}

// The scene's fingerprint, with the frame's size.
void EstadoCuadro::tomar_huella(uint32_t W, uint32_t H) {
  std::optional<uint64_t> nueva = dravel_raster::huella::huella_escena(scene);
  if (eventloop::redraw::skip_habilitado() && nueva && huella) {
    // A match changes nothing: the frame is rendered and presented as usual.
  }
  huella = nueva ? std::optional(HuellaGuardada{*nueva, W, H}) : std::nullopt;
}

// The backdrop blurs, the filters and the GPU painters of both trees, in the order they run
// over the rendered frame, with the name of each step.
std::vector<PaseGpu> EstadoCuadro::juntar_pases(const Mounted& mounted,
                                                const dravel_layout::ComputedLayout& layout,
                                                const std::optional<OverlayCache>& overlay,
                                                std::vector<std::string_view>& nombres) {
  std::vector<PaseGpu> pases;
  for (const auto& blur : cm::render::pintado::gather_backdrop_blurs(mounted.nodes, layout)) {
    pases.push_back({PaseGpu::Blur{blur.rect, blur.sigma}});
    nombres.push_back("blur");
  }
  for (const auto& pass : cm::render::pintado::gather_filter_passes(mounted.nodes, layout)) {
    if (const auto* b = std::get_if<cm::FilterBlur>(&pass.op)) {
      pases.push_back({PaseGpu::Blur{pass.rect, b->sigma}});
      nombres.push_back("filtro");
    } else if (const auto* m = std::get_if<cm::FilterColorMatrix>(&pass.op)) {
      pases.push_back({PaseGpu::FiltroColor{pass.rect, m->matrix}});
      nombres.push_back("filtro");
    }
  }
  auto pintores = [&](const Mounted& tree, const dravel_layout::ComputedLayout& l) {
    for (const cm::MountedNode& node : tree.nodes) {
      if (!node.gpu_painter) continue;
      std::optional<dravel_layout::Rect> rect = l.get(node.layout_node);
      if (!rect) continue;
      pases.push_back(
          {PaseGpu::Pintor{node.gpu_painter, cm::PaintRect{rect->x, rect->y, rect->w, rect->h}}});
      nombres.push_back("gpu-painter");
    }
  };
  pintores(mounted, layout);
  if (overlay) pintores(overlay->mounted, overlay->layout);
  return pases;
}

// The finished frame: its fingerprint, its GPU passes and its over-layers, handed to the
// stack to be rendered, composited, submitted and presented; true when GPU work ran after the
// render.
bool EstadoCuadro::dibujar_cuadro(EntornoDeCuadro& e, const Mounted& mounted,
                                  const dravel_layout::ComputedLayout& layout,
                                  const std::optional<OverlayCache>& overlay, const Punteros& p,
                                  uint32_t W, uint32_t H, const Reloj& reloj, Marcas& m,
                                  TiemposOver& t_over, const Paso& paso) {
  tomar_huella(W, H);
  m.huella = reloj.marca();
  std::vector<std::string_view> nombres;
  CuadroGpu cuadro{scene, kBase, juntar_pases(mounted, layout, overlay, nombres)};
  dravel_scene::Scene escena_over;
  if (std::optional<CapaSuperior> capa =
          pintar_over(e, reloj, mounted, layout, overlay ? &*overlay : nullptr, p, W, H,
                      escena_over, t_over, paso))
    cuadro.over.emplace(std::move(*capa));
  cuadro.ventana = e.ventana.window.get();
  cuadro.medir = reloj.activo;
  const bool pases = !cuadro.pases.empty() || cuadro.over.has_value();

  m.gpu = reloj.marca();
  paso("render");
  const HechoDelCuadro hecho = e.gpu.dibujar(cuadro);
  if (!hecho.renderizado) huella.reset();
  if (cuadro.over) huella_over = hecho.guardada;
  for (std::string_view nombre : nombres) paso(nombre);
  if (pases) paso("submit");
  paso("present");
  eventloop::timing_primer_present();
  m.hecho = hecho;
  t_over.acierto = hecho.acierto;
  return pases;
}

// The frame's sample for the performance report.
void EstadoCuadro::informar(const Marcas& t, const TiemposOver& t_over, size_t nodos, bool pases,
                            bool layout_reusado, bool mount_reciclado,
                            bool layout_reciclado) const {
  perf::FrameSample m;
  const double otros = perf::tomar_otros();
  perf::sellar_fin();
  const Cuenta a_fin = Cuenta::ahora();
  m.view_us = entre(t.view, t.mount);
  m.mount_us = entre(t.mount, t.layout);
  m.layout_us = entre(t.layout, t.paint);
  m.paint_us = entre(t.paint, t.painted);
  // The stack ran the render, the passes, the over-layer's scratch, the submit and the present
  // in one call, after the frame had taken the scene's fingerprint, gathered the passes and
  // painted the over-layers: each figure adds up the parts of its phase.
  const HechoDelCuadro& g = t.hecho;
  m.raster_us = entre(t.painted, t.huella) + entre(t.gpu, g.fin_render);
  m.gpu_us = entre(t.huella, t.gpu) + entre(g.fin_render, g.fin_envio);
  m.over_paint_us = entre(t_over.inicio, t_over.fin_paint);
  m.over_tex_us =
      entre(t_over.fin_paint, t_over.fin_huella) + entre(g.inicio_over, g.inicio_raster_over);
  m.over_raster_us = entre(g.inicio_raster_over, g.fin_raster_over);
  m.submit_us = pases ? entre(g.inicio_envio, g.fin_envio) : 0.0;
  m.present_us = entre(g.fin_envio, g.fin_present);
  m.acquire_us = entre(t.frame, t.acquired);
  m.entre_us = t.entre_us;
  m.otros_us = otros;
  m.total_us = entre(t.view, g.fin_present);
  m.nodos = nodos;
  m.boundary_hits = repaint_cache.hits;
  m.boundary_miss = repaint_cache.misses;
  m.allocs_total = menos(a_fin.asignaciones, t.a_view.asignaciones);
  m.allocs_view = menos(t.a_mount.asignaciones, t.a_view.asignaciones);
  m.allocs_mount = menos(t.a_layout.asignaciones, t.a_mount.asignaciones);
  m.allocs_layout = menos(t.a_paint.asignaciones, t.a_layout.asignaciones);
  m.allocs_paint = menos(t.a_painted.asignaciones, t.a_paint.asignaciones);
  m.bytes_total = menos(a_fin.bytes, t.a_view.bytes);
  m.bytes_view = menos(t.a_mount.bytes, t.a_view.bytes);
  m.bytes_mount = menos(t.a_layout.bytes, t.a_mount.bytes);
  m.bytes_layout = menos(t.a_paint.bytes, t.a_layout.bytes);
  m.bytes_paint = menos(t.a_painted.bytes, t.a_paint.bytes);
  m.over_cache_hit = t_over.acierto;
  m.layout_reusado = layout_reusado;
  m.mount_reciclado = mount_reciclado;
  m.layout_reciclado = layout_reciclado;
  perf::submit(m);
}

// What the frame leaves behind: another frame while something moves, the summary the
// retained-scene shortcut reads, the published geometry, the render cache and the
// accessibility tree; then the wheel travel kept for this frame, and another frame when a
// scroll area moved.
void EstadoCuadro::dejar_atras(EntornoDeCuadro& e, Mounted mounted,
                               dravel_layout::ComputedLayout layout,
                               std::optional<OverlayCache> overlay, std::optional<size_t> drop,
                               uint32_t W, uint32_t H, bool animando, bool corren, bool pases,
                               bool desplazado, const Paso& paso) {
  if (corren || animando) e.ventana.window->request_redraw();
  ultimo_cuadro = ResumenCuadro{
      W, H, animando, corren, overlay.has_value(), pases ? PasesGpu::Si : PasesGpu::No};
  paso("geometria");
  geometria::publicar_de(mounted.nodes, layout);
  RenderCache cache;
  cache.drop_target = drop;
  cache.overlay = std::move(overlay);
  cache.mounted = std::move(mounted);
  cache.layout = std::move(layout);
  e.ventana.render_cache = std::move(cache);
  // A frame whose scroll offsets moved is laid out again at once: its tree would tell a
  // reader places (and what is in sight) that the screen never shows, so the next frame's is
  // published instead.
  paso("a11y");
  if (!desplazado) e.publicar_arbol();
  if (e.entrada.pending_wheel) {
    paso("rueda");
    auto [dx, dy] = *e.entrada.pending_wheel;
    e.entrada.pending_wheel.reset();
    e.rueda(dx, dy);
  }
  if (desplazado) {
    invalidar(e.ventana.render_cache);
    e.ventana.window->request_redraw();
  }
}

void EstadoCuadro::full_frame(EntornoDeCuadro& e, const Paso& paso) {
  const bool tras_update = eventloop::timing_hubo_update();
  const Reloj reloj{perf::interval().has_value()};
  Marcas marcas;
  const std::optional<PhysicalSize> size = adquirir(e, reloj, marcas, paso);
  if (!size) return;
  const uint32_t W = size->width;
  const uint32_t H = size->height;
  const float width = static_cast<float>(W);
  const float height = static_cast<float>(H);
  VistaDelCuadro vista = construir_vista(e, width, height, reloj, marcas, paso);
  const Instant now = vista.now;

  Reciclaje reciclaje = tomar_reciclaje(e.ventana.render_cache);
  const bool mount_reciclado = reciclaje.mounted.has_value();
  const bool layout_reciclado = reciclaje.layout.has_value();
  cm::render::retenido::RetainedMount montado =
      montar(std::move(vista.view), std::move(reciclaje.mounted), reloj, marcas, paso);
  Mounted mounted = std::move(montado.mounted);
  dravel_layout::ComputedLayout layout = disponer(mounted, std::move(reciclaje.layout), vista.memos,
                                                  width, height, e.typesetter, paso);
  const bool desplazado = medir_desplazamientos(e.entrada.focus, mounted, layout);
  // The overlay view, in a layout tree of its own.
  std::optional<OverlayCache> overlay;
  if (vista.overlay)
    overlay = montar_overlay(std::move(*vista.overlay), width, height, e.typesetter);

  marcas.paint = reloj.marca();
  marcas.a_paint = Cuenta::ahora();
  paso("anim");
  const bool animating = anims.reconcile(mounted, now);
  anims.prepare_underlays(mounted, now);
  const bool hero = heroes.reconcile(mounted, layout, now);
  const Punteros punteros = buscar_punteros(e, mounted, layout, overlay, paso);
  const bool corren =
      pintar_escena(e, mounted, layout, overlay, punteros, width, height, now, paso);
  marcas.painted = reloj.marca();
  marcas.a_painted = Cuenta::ahora();

  // The first frame of a resume was built while the device was being made: its scene is
  // rasterised before the stack is finished, and the frame acquired after.
  if (e.gpu_pendiente) {
    e.gpu.adelantar(scene, W, H, kBase);
    if (!terminar_pila(e.gpu, e.gpu_pendiente, *e.ventana.window)) {
      e.ventana_ida = true;
      return;
    }
    paso("acquire");
    const std::optional<PhysicalSize> adquirido = acquire_completo(e);
    if (!adquirido) return;
    if (adquirido->width != W || adquirido->height != H) e.ventana.window->request_redraw();
  }
  TiemposOver t_over;
  const bool pases =
      dibujar_cuadro(e, mounted, layout, overlay, punteros, W, H, reloj, marcas, t_over, paso);
  if (tras_update) eventloop::timing_present_tras_update();
  if (reloj.activo)
    informar(marcas, t_over, mounted.nodes.size(), pases, montado.reused, mount_reciclado,
             layout_reciclado);
  if (eventloop::modo_vsync_activo() && !e.model) fatal("model");

  dejar_atras(e, std::move(mounted), std::move(layout), std::move(overlay), punteros.drop, W, H,
              vista.size_animating || animating || hero, corren, pases, desplazado, paso);
}

}  // namespace dravel_ui
