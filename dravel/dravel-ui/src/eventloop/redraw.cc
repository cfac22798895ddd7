// The main window's frame: the retained-scene shortcut, the full frame's building, painting,
// GPU passes, over-layers, submit and present, and what the frame leaves behind.
#include "eventloop/redraw.h"

#include <base/entorno.h>
#include <dravel_compositor/hit.h>
#include <dravel_compositor/layout_builder.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/pintado.h>
#include <dravel_compositor/render/rango.h>
#include <dravel_raster/huella.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "eventloop/aviso.h"
#include "eventloop/input.h"
#include "eventloop/perf.h"
#include "eventloop/timing.h"
#include "eventloop/vigia.h"
#include "fatal.h"
#include "geometria.h"

namespace dravel_ui::eventloop {

namespace {

std::optional<std::string_view> vista(const std::optional<std::string>& texto) {
  return texto ? std::optional<std::string_view>(*texto) : std::nullopt;
}

bool pacing(const char* nombre) {
  return interruptor_pacing(vista(base::entorno::variable(nombre)));
}

}  // namespace

bool interruptor_pacing(std::optional<std::string_view> valor) {
  if (!valor) return true;
  return !(*valor == "0" || *valor == "no" || *valor == "off");
}

bool modo_vsync_activo() {
  static const bool activo = pacing("DRAVEL_VSYNC_FRAMES");
  return activo;
}

void notificar_present(Window& window) {
  static const bool activo = pacing("DRAVEL_FRAME_CALLBACK");
  if (activo) window.pre_present_notify();
}

namespace helpers {

OverlayCache mount_overlay(RuntimeState& s, ViewNode view, float width, float height) {
  s.layout_overlay->clear();
  Mounted om = dravel_compositor::render::montaje::mount(*s.layout_overlay, std::move(view));
  auto ol = s.layout_overlay->compute_with_measure_reciclando(
      om.root, width, height, dravel_compositor::render::medicion::MeasureNodes(*s.typesetter, om),
      dravel_layout::ComputedLayout{});
  if (!ol) fatal(fmt::format("layout: {}", dravel_layout::display(ol.error())));
  return OverlayCache{std::move(om), std::move(*ol)};
}

ViewNode resolve_layout_builders(AppBridge& app, const ModelBox& model, float width, float height,
                                 dravel_text::Typesetter& typesetter) {
  ViewNode first = vigia::aplicar_view(app, model);
  if (!dravel_compositor::layout_builder::has_layout_builder(first)) return first;
  const std::vector<dravel_compositor::Constraints> constraints =
      dravel_compositor::layout_builder::first_pass(typesetter, std::move(first), width, height);
  size_t cursor = 0;
  return dravel_compositor::layout_builder::expand_rec(vigia::aplicar_view(app, model), constraints,
                                                       cursor);
}

}  // namespace helpers

namespace redraw {

namespace cm = dravel_compositor;
namespace capas = dravel_compositor::render::capas;
using Clock = std::chrono::steady_clock;
using dravel_hal::SurfaceError;

namespace {

bool over(const char* nombre) { return interruptor_over(vista(base::entorno::variable(nombre))); }

struct Paso {
  const Traza* traza;
  void operator()(std::string_view nombre) const {
    if (traza != nullptr && *traza) (*traza)(nombre);
  }
};

// A clock reading taken only while the report is on.
struct Reloj {
  bool activo = false;
  std::optional<Clock::time_point> marca() const {
    return activo ? std::optional(Clock::now()) : std::nullopt;
  }
};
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

struct TiemposOver {
  std::optional<Clock::time_point> inicio, fin_paint, inicio_raster, fin_raster;
  bool acierto = false;
  bool compuso = false;
};

// The over-layer pass, after the other GPU passes and before the submit.
TiemposOver pase_over(RuntimeState& s, const Reloj& reloj, const cm::Mounted& mounted,
                      const dravel_layout::ComputedLayout& layout, const OverlayCache* overlay,
                      std::optional<size_t> hover, std::optional<size_t> drop,
                      std::optional<size_t> hover_overlay, uint32_t W, uint32_t H,
                      const Paso& paso) {
  TiemposOver t;
  const bool hay = lleva_over(mounted.nodes) || (overlay && lleva_over(overlay->mounted.nodes));
  if (!hay || over_off()) return t;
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
  dravel_scene::Scene escena;
  capas::paint_over_at(escena, mounted.nodes, layout, *s.typesetter, region.x, region.y);
  if (capas_con_area(mounted, layout))
    capas::paint_over_layers_at(escena, mounted, layout, *s.typesetter, hover, drop, region.x,
                                region.y);
  if (overlay) {
    capas::paint_over_at(escena, overlay->mounted.nodes, overlay->layout, *s.typesetter, region.x,
                         region.y);
    if (capas_con_area(overlay->mounted, overlay->layout))
      capas::paint_over_layers_at(escena, overlay->mounted, overlay->layout, *s.typesetter,
                                  hover_overlay, std::nullopt, region.x, region.y);
  }
  t.fin_paint = reloj.marca();
  if (escena.encoding().empty()) return t;

  const uint32_t tw = saturar_u32(std::max(region.width, 1.0f));
  const uint32_t th = saturar_u32(std::max(region.height, 1.0f));
  const std::optional<uint64_t> huella =
      over_nocache() ? std::nullopt : dravel_raster::huella::huella_escena(escena);
  const bool reusa = s.gpu->scratch(tw, th);
  if (!reusa) s.huella_over.reset();
  t.acierto = reusa && huella && s.huella_over && *huella == *s.huella_over;

  if (over_debug()) {
    const dravel_raster::huella::PorTramo tramos = dravel_raster::huella::huella_por_tramo(escena);
    std::string cambios;
    for (size_t i = 0; i < tramos.size(); ++i) {
      if (tramos[i].second == s.tramos_over[i]) continue;
      if (!cambios.empty()) cambios += ',';
      cambios += tramos[i].first;
    }
    for (size_t i = 0; i < tramos.size(); ++i) s.tramos_over[i] = tramos[i].second;
    std::vector<float> coords = dravel_raster::huella::coords_de_paths(escena);
    std::string coordenadas;
    int escritas = 0;
    for (size_t i = 0; i < std::min(coords.size(), s.coords_over.size()) && escritas < 6; ++i) {
      const float antes = s.coords_over[i];
      const float ahora = coords[i];
      if (antes == ahora) continue;  // a NaN never equals
      if (escritas++ > 0) coordenadas += ' ';
      coordenadas += fmt::format("[{}] {}→{}", i, antes, ahora);
    }
    s.coords_over = std::move(coords);
    aviso_error(fmt::format("[over] {} scratch {}x{} reusa={} cambió: {} | {}",
                            t.acierto ? "ACIERTO" : "falla  ", tw, th, reusa,
                            cambios.empty() ? "nada" : cambios, coordenadas));
  }

  t.inicio_raster = reloj.marca();
  if (!t.acierto) {
    if (auto hecho = s.gpu->render_scratch(escena); hecho) {
      s.huella_over = huella;
    } else {
      aviso_error(fmt::format("render over-layer error: {}", hecho.error()));
      s.huella_over.reset();
    }
  }
  t.fin_raster = reloj.marca();
  s.gpu->componer_scratch(region.x, region.y, region.width, region.height);
  t.compuso = true;
  return t;
}

// What the frame is drawn over.
constexpr dravel_scene::Color kBase = dravel_scene::Color::rgba(0, 0, 0, 1);

// Whether an acquire failed because the window is gone (destroyed from outside, its
// destruction not yet read by the loop): there is no surface to draw on any more, so instead
// of the failure policy the frame ends and `ventana_ida` has the loop end as at a close.
bool ventana_se_fue(RuntimeState& s) {
  if (s.window->exists()) return false;
  s.ventana_ida = true;
  return true;
}

// The acquire of a full frame with its failure policy; the frame size, or nothing when the
// frame ends here.
std::optional<PhysicalSize> acquire_completo(RuntimeState& s) {
  std::expected<PhysicalSize, SurfaceError> frame = s.gpu->adquirir();
  if (frame) {
    s.acquire_fallos = 0;
    return *frame;
  }
  if (ventana_se_fue(s)) return std::nullopt;
  switch (frame.error().kind) {
    case SurfaceError::Kind::Occluded:
      perf::OCLUIDOS.fetch_add(1);
      return std::nullopt;
    case SurfaceError::Kind::DeviceLost:
      s.device_lost = true;
      return std::nullopt;
    default:
      break;
  }
  constexpr uint32_t kLimite = 8;
  const uint32_t n = ++s.acquire_fallos;
  const std::string error = dravel_hal::depuracion(frame.error());
  if (n < 4)
    aviso_error(
        fmt::format("dravel-ui: acquire falló ({}), salteo el frame ({}/{})", error, n, kLimite));
  if (n < kLimite) {
    s.window->request_redraw();
    return std::nullopt;
  }
  aviso_error(fmt::format(
      "dravel-ui: {} acquire fallidos seguidos (último: {}) → rehago el stack GPU", n, error));
  s.acquire_fallos = 0;
  s.device_lost = true;
  return std::nullopt;
}

// The retained scene presented again; false when the full frame must run instead.
bool atajo(RuntimeState& s, const Paso& paso) {
  if (!s.render_cache || !s.ultimo_cuadro || s.long_press || s.drag) return false;
  const ResumenCuadro& u = *s.ultimo_cuadro;
  if (u.animating || u.ripples || u.overlay || u.pases != PasesGpu::No) return false;
  const PhysicalSize size = s.window->inner_size();
  if (size.width != u.width || size.height != u.height) return false;

  paso("retenido");
  s.huella.reset();
  perf::RETENIDOS.fetch_add(1);
  std::expected<PhysicalSize, SurfaceError> frame = s.gpu->adquirir();
  if (!frame) {
    if (ventana_se_fue(s)) return true;
    if (frame.error().kind == SurfaceError::Kind::DeviceLost) {
      s.device_lost = true;
      return true;
    }
    return false;
  }
  if (!s.gpu->render(s.scene, kBase)) {
    s.gpu->descartar();
    return false;
  }
  notificar_present(*s.window);
  s.gpu->presentar();
  timing_primer_present();
  paso("present");
  if (perf::interval()) perf::sellar_fin();
  if (modo_vsync_activo() && !s.model) fatal("model");
  return true;
}

// The clock readings and allocation counts at a full frame's phase boundaries, for the
// performance report.
struct Marcas {
  double entre_us = 0.0;
  std::optional<Clock::time_point> frame, acquired, view, mount, layout, paint, painted, gpu,
      submit, submitted, presented;
  Cuenta a_view, a_mount, a_layout, a_paint, a_painted;
};

// The view of the model at the frame's size, with what the frame takes from it before it is
// mounted: its size animations, the overlay's view and the memo builders.
struct VistaDelCuadro {
  ViewNode view;
  Instant now;  // the frame's time, read once the view is built
  std::optional<ViewNode> overlay;
  std::vector<cm::render::memo::MemoBuilderRecord> memos;
  bool size_animating = false;
};

// What a new mount and layout may recycle: the trees the last frame left, else the render
// cache's.
struct Reciclaje {
  std::optional<dravel_layout::ComputedLayout> layout;
  std::optional<Mounted> mounted;
};

// What the pointer stands on in the new trees.
struct Punteros {
  std::optional<size_t> hover;
  std::optional<size_t> hover_overlay;
  std::optional<size_t> drop;  // only while a drag carries a drop payload
};

// The frame's acquire, after the model's check and the gap since the last frame; the frame
// size, or nothing when the frame ends here. While the stack's device is still being made,
// the window's size: the frame is acquired once it is painted.
std::optional<PhysicalSize> adquirir_cuadro(RuntimeState& s, const Reloj& reloj, Marcas& m,
                                            const Paso& paso) {
  if (!s.model) fatal("model");
  m.entre_us = reloj.activo ? perf::hueco() : 0.0;
  m.frame = reloj.marca();
  if (s.gpu_pendiente) return s.window->inner_size();
  paso("acquire");
  const std::optional<PhysicalSize> size = acquire_completo(s);
  if (size) m.acquired = reloj.marca();
  return size;
}

// The application's view at the frame's size with the scroll areas' offsets applied, the
// frame's time, its size animations, the overlay's view and the memo builders; and the census
// of the views, once per process.
VistaDelCuadro construir_vista(Runtime& runtime, RuntimeState& s, float width, float height,
                               const Reloj& reloj, Marcas& m, const Paso& paso) {
  if (reloj.activo) perf::set_tam_view(sizeof(ViewNode));
  m.view = reloj.marca();
  m.a_view = Cuenta::ahora();
  paso("view");
  AppBridge& app = runtime.app();
  VistaDelCuadro vista;
  vista.view = helpers::resolve_layout_builders(app, s.model, width, height, *s.typesetter);
  s.scrolls.apply(vista.view);
  vista.now = runtime.servicios().reloj();
  vista.size_animating = cm::anim::reconcile_size_anim(vista.view, s.size_anims, vista.now);
  vista.overlay = vigia::aplicar_view_overlay(app, s.model);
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

Reciclaje tomar_reciclaje(RuntimeState& s) {
  Reciclaje r{std::move(s.spare_layout), std::move(s.previous_mount)};
  s.spare_layout.reset();
  s.previous_mount.reset();
  if (!r.mounted && s.render_cache) {
    RenderCache cache = std::move(*s.render_cache);
    s.render_cache.reset();
    r.layout = std::move(cache.layout);
    r.mounted = std::move(cache.mounted);
  }
  return r;
}

// Mounts the view against the retained tree, recycling the last mount.
cm::render::retenido::RetainedMount montar(RuntimeState& s, ViewNode view,
                                           std::optional<Mounted> reciclado, const Reloj& reloj,
                                           Marcas& m, const Paso& paso) {
  paso("mount");
  cm::render::retenido::RetainedMount montado = cm::render::retenido::mount_incremental_reciclando(
      *s.layout_main, std::move(view), std::move(s.retained_layout), std::move(reciclado));
  s.retained_layout = std::move(montado.retained);
  m.layout = reloj.marca();
  m.a_layout = Cuenta::ahora();
  return montado;
}

// Lays the mounted tree out at the frame's size, recycling the last layout, then splices the
// memoised subtrees in.
dravel_layout::ComputedLayout disponer(RuntimeState& s, Mounted& mounted,
                                       std::optional<dravel_layout::ComputedLayout> reciclado,
                                       std::vector<cm::render::memo::MemoBuilderRecord>& memos,
                                       float width, float height, const Paso& paso) {
  paso("layout");
  auto computed = s.layout_main->compute_with_measure_reciclando(
      mounted.root, width, height, cm::render::medicion::MeasureNodes(*s.typesetter, mounted),
      reciclado ? std::move(*reciclado) : dravel_layout::ComputedLayout{});
  if (!computed) fatal(fmt::format("layout: {}", dravel_layout::display(computed.error())));
  dravel_layout::ComputedLayout layout = std::move(*computed);
  if (!memos.empty()) {
    paso("splice");
    cm::render::memo::splice_memos(mounted.nodes, layout, memos, s.memo, *s.typesetter);
  }
  return layout;
}

// The scroll areas' ranges, and the focus brought into view when it moved (a click, the
// application); true when an offset changed, which shows right on the next frame.
bool medir_desplazamientos(RuntimeState& s, const Mounted& mounted,
                           const dravel_layout::ComputedLayout& layout) {
  bool desplazado = s.scrolls.measure(mounted.nodes, layout);
  if (s.focus != s.focus_revealed) {
    s.focus_revealed = s.focus;
    for (size_t i = 0; s.focus && i < mounted.nodes.size(); ++i)
      if (mounted.nodes[i].focus_key == s.focus) {
        desplazado |= s.scrolls.reveal(mounted.nodes, layout, i);
        break;
      }
  }
  return desplazado;
}

Punteros buscar_punteros(const RuntimeState& s, const Mounted& mounted,
                         const dravel_layout::ComputedLayout& layout,
                         const std::optional<OverlayCache>& overlay, const Paso& paso) {
  paso("hits");
  Punteros p;
  if (s.cursor_pos) {
    p.hover =
        cm::hit::hit_test_hover(mounted.nodes, layout, s.cursor_pos->first, s.cursor_pos->second);
    if (overlay)
      p.hover_overlay = cm::hit::hit_test_hover(overlay->mounted.nodes, overlay->layout,
                                                s.cursor_pos->first, s.cursor_pos->second);
  }
  if (s.drag && s.drag->payload && s.cursor_pos)
    p.drop =
        cm::hit::hit_test_drop(mounted.nodes, layout, s.cursor_pos->first, s.cursor_pos->second);
  return p;
}

// The snapshots of the nodes leaving with an exit animation, painted while they still stand
// in the tree.
void fotografiar_salidas(RuntimeState& s, Mounted& mounted,
                         const dravel_layout::ComputedLayout& layout, Instant now) {
  for (const cm::anim::LiveExitNode& exit : s.anims.live_exit_nodes(mounted.nodes, now)) {
    cm::MountedNode& node = mounted.nodes[exit.index];
    if (!node.anim) fatal("nodo exit lleva anim");
    std::optional<dravel_layout::Rect> rect = layout.get(node.layout_node);
    const float cx = rect ? rect->x + rect->w / 2 : 0.0f;
    const float cy = rect ? rect->y + rect->h / 2 : 0.0f;
    std::shared_ptr<const cm::Scene> apartada = std::move(node.cached_scene);
    node.cached_scene.reset();
    dravel_scene::Scene foto;
    cm::Affine identidad = cm::Affine::identity();
    cm::render::rango::paint_range(foto, mounted, layout, *s.typesetter, std::nullopt, std::nullopt,
                                   exit.index, exit.end, identidad);
    mounted.nodes[exit.index].cached_scene = std::move(apartada);
    s.anims.store_live_exit_en(exit.key, std::move(foto), cx, cy, *mounted.nodes[exit.index].anim,
                               now);
  }
}

// The title names what the window shows: a new title is a new screen, into which the focus
// moves so that a reader tells it. Then the focus follows the new tree and its ring is drawn.
void seguir_titulo_y_foco(Runtime& runtime, RuntimeState& s, const Mounted& mounted,
                          const dravel_layout::ComputedLayout& layout, const Paso& paso) {
  paso("foco");
  bool pantalla = false;
  if (std::optional<std::string> titulo = runtime.app().titulo(s.model);
      titulo && *titulo != s.title) {
    pantalla = std::exchange(s.titulo_propio, true);
    s.title = std::move(*titulo);
    s.window->set_title(s.title);
  }
  // The window opens with its first focusable node focused, so that a reader tells where the
  // user stands from the start.
  if (!s.foco_de_apertura && !s.focus) pantalla = true;
  input::seguir_foco(s.focus, s.lugar_del_foco, mounted.nodes, layout, pantalla);
  if (s.focus) s.foco_de_apertura = true;
  input::pintar_foco(s.scene, mounted.nodes, layout, s.focus);
}

// Paints the frame's scene: the tree through the repaint cache, the boundary detector, the
// exit snapshots and ghosts, the selection, the ripples, the scroll bars, the focus, the
// overlay and the ghost of a drag that carries a record, over everything else. True while
// ripples are running.
bool pintar_escena(Runtime& runtime, RuntimeState& s, Mounted& mounted,
                   const dravel_layout::ComputedLayout& layout,
                   const std::optional<OverlayCache>& overlay, const Punteros& p, float width,
                   float height, Instant now, const Paso& paso) {
  paso("paint");
  s.scene.reset();
  cm::render::cache::paint_cached(s.scene, mounted, layout, *s.typesetter, p.hover, p.drop,
                                  s.repaint_cache);
  if (s.detector) {
    paso("detector");
    perf::reportar_boundaries(s.detector->observar(mounted, layout, p.hover, p.drop));
  }
  fotografiar_salidas(s, mounted, layout, now);
  s.anims.replay_ghosts(s.scene, now, width, height);
  if (s.selection) {
    paso("seleccion");
    input::pintar_seleccion(s.scene, *s.typesetter, mounted.nodes, layout, *s.selection);
  }
  paso("ripples");
  const bool ripples = s.ripples.paint(s.scene, mounted, layout, now);
  s.scrolls.paint(s.scene, mounted.nodes, layout);
  seguir_titulo_y_foco(runtime, s, mounted, layout, paso);
  if (overlay) {
    cm::Affine identidad = cm::Affine::identity();
    cm::render::rango::paint_range(s.scene, overlay->mounted, overlay->layout, *s.typesetter,
                                   p.hover_overlay, std::nullopt, 0, overlay->mounted.nodes.size(),
                                   identidad);
  }
  if (s.drag && s.drag->carga && s.cursor_pos) {
    paso("fantasma");
    fantasma::pintar(s.scene, *s.typesetter, *s.drag->carga, s.cursor_pos->first,
                     s.cursor_pos->second, width, height);
  }
  return ripples;
}

// Takes the scene's fingerprint and renders the scene into the frame.
void renderizar(RuntimeState& s, uint32_t W, uint32_t H, const Paso& paso) {
  std::optional<uint64_t> huella = dravel_raster::huella::huella_escena(s.scene);
  if (skip_habilitado() && huella && s.huella) {
    // A match changes nothing: the frame is rendered and presented as usual.
  }
  s.huella = huella ? std::optional(HuellaGuardada{*huella, W, H}) : std::nullopt;
  paso("render");
  if (auto hecho = s.gpu->render(s.scene, kBase); !hecho) {
    aviso_error(fmt::format("render error: {}", hecho.error()));
    s.huella.reset();
  }
}

// The backdrop blurs, the filters and the GPU painters of both trees over the rendered frame;
// true when one ran.
bool pases_gpu(RuntimeState& s, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
               const std::optional<OverlayCache>& overlay, const Paso& paso) {
  bool pases = false;
  for (const auto& blur : cm::render::pintado::gather_backdrop_blurs(mounted.nodes, layout)) {
    paso("blur");
    s.gpu->blur(blur.rect, blur.sigma);
    pases = true;
  }
  for (const auto& pass : cm::render::pintado::gather_filter_passes(mounted.nodes, layout)) {
    if (const auto* b = std::get_if<cm::FilterBlur>(&pass.op)) {
      paso("filtro");
      s.gpu->blur(pass.rect, b->sigma);
      pases = true;
    } else if (const auto* m = std::get_if<cm::FilterColorMatrix>(&pass.op)) {
      paso("filtro");
      s.gpu->filtro_color(pass.rect, m->matrix);
      pases = true;
    }
  }
  auto pintores = [&](const Mounted& tree, const dravel_layout::ComputedLayout& l) {
    for (const cm::MountedNode& node : tree.nodes) {
      if (!node.gpu_painter) continue;
      std::optional<dravel_layout::Rect> rect = l.get(node.layout_node);
      if (!rect) continue;
      paso("gpu-painter");
      s.gpu->gpu_painter(node.gpu_painter, cm::PaintRect{rect->x, rect->y, rect->w, rect->h});
      pases = true;
    }
  };
  pintores(mounted, layout);
  if (overlay) pintores(overlay->mounted, overlay->layout);
  return pases;
}

// Submits the frame's GPU work when there was some, and presents the frame.
void enviar_y_presentar(RuntimeState& s, bool pases, const Reloj& reloj, Marcas& m,
                        const Paso& paso) {
  m.submit = reloj.marca();
  if (pases) {
    paso("submit");
    s.gpu->enviar();
  }
  m.submitted = reloj.marca();
  notificar_present(*s.window);
  paso("present");
  s.gpu->presentar();
  timing_primer_present();
  m.presented = reloj.marca();
}

// The frame's sample for the performance report.
void informar(const Marcas& t, const TiemposOver& t_over, const RuntimeState& s, size_t nodos,
              bool pases, bool layout_reusado, bool mount_reciclado, bool layout_reciclado) {
  perf::FrameSample m;
  const double otros = perf::tomar_otros();
  perf::sellar_fin();
  const Cuenta a_fin = Cuenta::ahora();
  m.view_us = entre(t.view, t.mount);
  m.mount_us = entre(t.mount, t.layout);
  m.layout_us = entre(t.layout, t.paint);
  m.paint_us = entre(t.paint, t.painted);
  m.raster_us = entre(t.painted, t.gpu);
  m.gpu_us = entre(t.gpu, t.submitted);
  m.over_paint_us = entre(t_over.inicio, t_over.fin_paint);
  m.over_tex_us = entre(t_over.fin_paint, t_over.inicio_raster);
  m.over_raster_us = entre(t_over.inicio_raster, t_over.fin_raster);
  m.submit_us = pases ? entre(t.submit, t.submitted) : 0.0;
  m.present_us = entre(t.submitted, t.presented);
  m.acquire_us = entre(t.frame, t.acquired);
  m.entre_us = t.entre_us;
  m.otros_us = otros;
  m.total_us = entre(t.view, t.presented);
  m.nodos = nodos;
  m.boundary_hits = s.repaint_cache.hits;
  m.boundary_miss = s.repaint_cache.misses;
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
void dejar_atras(Runtime& runtime, RuntimeState& s, Mounted mounted,
                 dravel_layout::ComputedLayout layout, std::optional<OverlayCache> overlay,
                 std::optional<size_t> drop, uint32_t W, uint32_t H, bool animando, bool ripples,
                 bool pases, bool desplazado, const Paso& paso) {
  if (ripples || animando) s.window->request_redraw();
  s.ultimo_cuadro = ResumenCuadro{
      W, H, animando, ripples, overlay.has_value(), pases ? PasesGpu::Si : PasesGpu::No};
  paso("geometria");
  geometria::publicar_de(mounted.nodes, layout);
  RenderCache cache;
  cache.drop_target = drop;
  cache.overlay = std::move(overlay);
  cache.mounted = std::move(mounted);
  cache.layout = std::move(layout);
  s.render_cache = std::move(cache);
  // A frame whose scroll offsets moved is laid out again at once: its tree would tell a
  // reader places (and what is in sight) that the screen never shows, so the next frame's is
  // published instead.
  paso("a11y");
  if (!desplazado) s.accesible->publicar(s);
  if (s.pending_wheel) {
    paso("rueda");
    auto [dx, dy] = *s.pending_wheel;
    s.pending_wheel.reset();
    runtime.process_wheel(s, dx, dy);
  }
  if (desplazado) {
    s.invalidar_render();
    s.window->request_redraw();
  }
}

void full_frame(Runtime& runtime, RuntimeState& s, const Paso& paso) {
  const bool tras_update = timing_hubo_update();
  const Reloj reloj{perf::interval().has_value()};
  Marcas marcas;
  const std::optional<PhysicalSize> size = adquirir_cuadro(s, reloj, marcas, paso);
  if (!size) return;
  const uint32_t W = size->width;
  const uint32_t H = size->height;
  const float width = static_cast<float>(W);
  const float height = static_cast<float>(H);
  VistaDelCuadro vista = construir_vista(runtime, s, width, height, reloj, marcas, paso);
  const Instant now = vista.now;

  Reciclaje reciclaje = tomar_reciclaje(s);
  const bool mount_reciclado = reciclaje.mounted.has_value();
  const bool layout_reciclado = reciclaje.layout.has_value();
  cm::render::retenido::RetainedMount montado =
      montar(s, std::move(vista.view), std::move(reciclaje.mounted), reloj, marcas, paso);
  Mounted mounted = std::move(montado.mounted);
  dravel_layout::ComputedLayout layout =
      disponer(s, mounted, std::move(reciclaje.layout), vista.memos, width, height, paso);
  const bool desplazado = medir_desplazamientos(s, mounted, layout);
  // The overlay view, in a layout tree of its own.
  std::optional<OverlayCache> overlay;
  if (vista.overlay) overlay = helpers::mount_overlay(s, std::move(*vista.overlay), width, height);

  marcas.paint = reloj.marca();
  marcas.a_paint = Cuenta::ahora();
  paso("anim");
  const bool animating = s.anims.reconcile(mounted, now);
  s.anims.prepare_underlays(mounted, now);
  const bool hero = s.heroes.reconcile(mounted, layout, now);
  const Punteros punteros = buscar_punteros(s, mounted, layout, overlay, paso);
  const bool ripples =
      pintar_escena(runtime, s, mounted, layout, overlay, punteros, width, height, now, paso);
  marcas.painted = reloj.marca();
  marcas.a_painted = Cuenta::ahora();

  // The first frame of a resume was built while the device was being made: its scene is
  // rasterised before the stack is finished, and the frame acquired after.
  if (s.gpu_pendiente) {
    s.gpu->adelantar(s.scene, W, H, kBase);
    if (!terminar_pila(s)) return;
    paso("acquire");
    const std::optional<PhysicalSize> adquirido = acquire_completo(s);
    if (!adquirido) return;
    if (adquirido->width != W || adquirido->height != H) s.window->request_redraw();
  }
  renderizar(s, W, H, paso);
  marcas.gpu = reloj.marca();
  bool pases = pases_gpu(s, mounted, layout, overlay, paso);
  const TiemposOver t_over =
      pase_over(s, reloj, mounted, layout, overlay ? &*overlay : nullptr, punteros.hover,
                punteros.drop, punteros.hover_overlay, W, H, paso);
  pases |= t_over.compuso;
  enviar_y_presentar(s, pases, reloj, marcas, paso);
  if (tras_update) timing_present_tras_update();
  if (reloj.activo)
    informar(marcas, t_over, s, mounted.nodes.size(), pases, montado.reused, mount_reciclado,
             layout_reciclado);
  if (modo_vsync_activo() && !s.model) fatal("model");

  dejar_atras(runtime, s, std::move(mounted), std::move(layout), std::move(overlay), punteros.drop,
              W, H, vista.size_animating || animating || hero, ripples, pases, desplazado, paso);
}

}  // namespace

bool interruptor_over(std::optional<std::string_view> valor) { return valor.has_value(); }
bool over_off() {
  static const bool on = over("DRAVEL_OVER_OFF");
  return on;
}
bool over_fullframe() {
  static const bool on = over("DRAVEL_OVER_FULLFRAME");
  return on;
}
bool over_nocache() {
  static const bool on = over("DRAVEL_OVER_NOCACHE");
  return on;
}
bool over_debug() {
  static const bool on = over("DRAVEL_DEBUG_OVER");
  return on;
}
bool skip_habilitado() {
  static const bool on = over("DRAVEL_SKIP");
  return on;
}

uint32_t saturar_u32(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

RegionOver region_over(std::optional<capas::OverBox> box, uint32_t W, uint32_t H, bool fullframe) {
  const RegionOver entero{0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H), false};
  if (fullframe || !box) return entero;
  const float x0 = std::max(std::floor(box->x0 / 32.0f) * 32.0f, 0.0f);
  const float y0 = std::max(std::floor(box->y0 / 32.0f) * 32.0f, 0.0f);
  const float x1 = std::min(std::ceil(box->x1 / 32.0f) * 32.0f, static_cast<float>(W));
  const float y1 = std::min(std::ceil(box->y1 / 32.0f) * 32.0f, static_cast<float>(H));
  if (!(x1 > x0 && y1 > y0)) return entero;
  return {x0, y0, x1 - x0, y1 - y0, true};
}

void handle_redraw(Runtime& runtime, RuntimeState& s, const Traza* traza) {
  const Paso paso{traza};
  if (atajo(s, paso)) return;
  full_frame(runtime, s, paso);
}

std::unique_ptr<EstadoCuadro> Cuadros::crear_estado() { return std::make_unique<EstadoCuadro>(); }

void Cuadros::redraw(Runtime& runtime, RuntimeState& state) {
  handle_redraw(runtime, state, &traza_);
}

void Cuadros::resized(RuntimeState& state, PhysicalSize size) { state.gpu->resize(size); }

}  // namespace redraw
}  // namespace dravel_ui::eventloop
