// The services of this build: the real shell and the view layer's hit tests, and the seams
// whose real parts are still to come (GPU objects, accessibility bridge) answered by parts
// that do nothing.
#include "dravel_ui/servicios.h"

#include <dravel_compositor/hit.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>

#include "dravel_ui/eventloop/aviso.h"
#include "dravel_ui/eventloop/vigia.h"
#include "dravel_ui/fatal.h"
#include "dravel_ui/runtime.h"
#include "dravel_ui/sdl_shell.h"

namespace dravel_ui {

namespace {

// Each step reports success without making anything, so a caller that checks the results carries
// on as if the stack were complete. A secondary surface is a null pointer inside a successful
// result: success here does not mean there is an object to use.
class PilaSinGpu final : public PilaGpu {
 public:
  std::expected<void, std::string> crear_hal(Window&) override { return {}; }
  std::expected<void, std::string> crear_surface(Window&) override { return {}; }
  std::expected<void, std::string> crear_renderer() override { return {}; }
  void crear_pases() override {}
  std::expected<std::shared_ptr<void>, std::string> surface_secundaria(Window&) override {
    return std::shared_ptr<void>();
  }
};

// Publishes nothing and answers every action and node lookup with none, so no message for the
// model ever comes from this adapter.
class PuenteMudo final : public AdaptadorAccesible {
 public:
  void publicar(RuntimeState&) override {}
  std::optional<Message> accion_externa(RuntimeState&, AccionAccesible, uint64_t) override {
    return std::nullopt;
  }
  std::optional<size_t> mounted_idx_for(const RuntimeState&, uint64_t) override {
    return std::nullopt;
  }
  std::optional<Message> accion_propia(RuntimeState&, size_t, AccionAccesible) override {
    return std::nullopt;
  }
};

// The frame pipeline's first stage: the view is built, mounted and laid out at the window's
// size and kept as the render cache, so that input finds its nodes; nothing is painted or
// presented yet.
class CuadroSinPintar final : public CanalDeCuadros {
 public:
  std::unique_ptr<EstadoCuadro> crear_estado() override { return std::make_unique<EstadoCuadro>(); }

  void redraw(Runtime& runtime, RuntimeState& s) override {
    // The model is out of the state while `update` runs, so a redraw entered from inside an update
    // ends the program here instead of building a view from nothing.
    if (!s.model) fatal("model");
    namespace montaje = dravel_compositor::render::montaje;
    namespace medicion = dravel_compositor::render::medicion;
    const PhysicalSize size = s.window->inner_size();
    const float width = static_cast<float>(size.width);
    const float height = static_cast<float>(size.height);

    // Shared by the main view and the overlay, each with its own tree. The order matters: the tree
    // is emptied, the mount fills it and yields the root, and the measurer is built from the
    // mounted nodes, which are moved out only once the layout is done. A failed layout is reported
    // and gives none.
    auto montar = [&](dravel_layout::LayoutTree& tree, dravel_compositor::ViewNode view,
                      dravel_layout::ComputedLayout recycled)
        -> std::optional<std::pair<Mounted, dravel_layout::ComputedLayout>> {
      tree.clear();
      Mounted mounted = montaje::mount(tree, std::move(view));
      medicion::MeasureNodes measure(*s.typesetter, mounted);
      auto layout = tree.compute_with_measure_reciclando(mounted.root, width, height, measure,
                                                         std::move(recycled));
      if (!layout) {
        eventloop::aviso_error("render error: " + dravel_layout::display(layout.error()));
        return std::nullopt;
      }
      return std::pair{std::move(mounted), std::move(*layout)};
    };

    auto& app = runtime.app();
    auto main =
        montar(*s.layout_main, eventloop::vigia::aplicar_view(app, s.model),
               s.spare_layout ? std::move(*s.spare_layout) : dravel_layout::ComputedLayout{});
    // Moving the layout out leaves the optional engaged with a moved-from value, so it is reset to
    // keep the next frame from recycling it.
    s.spare_layout.reset();
    s.previous_mount.reset();
    // On a failed main layout the earlier render cache stays in place and the pending wheel travel
    // waits for a later frame.
    if (!main) return;
    RenderCache cache;
    cache.mounted = std::move(main->first);
    cache.layout = std::move(main->second);
    if (std::optional<dravel_compositor::ViewNode> overlay =
            eventloop::vigia::aplicar_view_overlay(app, s.model)) {
      // The overlay starts from an empty layout, since the spare one went to the main view. If its
      // layout fails, the cache is still stored, with no overlay.
      if (auto mounted = montar(*s.layout_overlay, std::move(*overlay), {}))
        cache.overlay = OverlayCache{std::move(mounted->first), std::move(mounted->second)};
    }
    // Stored before the wheel is handled, because the zoom hit test reads the state's cache and
    // would otherwise look at the previous frame's nodes.
    s.render_cache = std::move(cache);
    if (s.pending_wheel) {
      auto [dx, dy] = *s.pending_wheel;
      // Cleared before the call, so this travel is not applied twice and anything the call keeps
      // for a later frame is not wiped.
      s.pending_wheel.reset();
      runtime.process_wheel(s, dx, dy);
    }
  }

  // Nothing to do: each redraw reads the window's inner size afresh.
  void resized(RuntimeState&, PhysicalSize) override {}
};

}  // namespace

// Fills in what needs no real shell. The event loop factory, which `ejecutar` calls first, is not
// set here; `del_sistema` adds it.
Servicios Servicios::minimos() {
  Servicios s;
  s.gpu = [] { return std::make_unique<PilaSinGpu>(); };
  s.accesibilidad = [](Window&, EventLoopProxy) { return std::make_unique<PuenteMudo>(); };
  s.tipografo = [] { return std::make_unique<dravel_text::Typesetter>(); };
  s.reloj = [] { return std::chrono::steady_clock::now(); };
  s.cuadros = std::make_shared<CuadroSinPintar>();
  s.scroll.hit_test_scroll_chain = &dravel_compositor::hit::hit_test_scroll_chain;
  s.scroll.consume_scroll_chain = &dravel_compositor::hit::consume_scroll_chain;
  s.scroll.scale_hit_from_cache = [](const RuntimeState& state, float x,
                                     float y) -> std::optional<CadenasDeScroll::Zoom> {
    if (!state.render_cache) return std::nullopt;
    const RenderCache& cache = *state.render_cache;
    // With an overlay present only its nodes are tested, so a point that misses them does not zoom
    // the main view beneath. Nodes and layout must come from the same side, as the node index is
    // used to find its rectangle.
    const Mounted& mounted = cache.overlay ? cache.overlay->mounted : cache.mounted;
    const auto& layout = cache.overlay ? cache.overlay->layout : cache.layout;
    std::optional<size_t> node =
        dravel_compositor::hit::hit_test_scale(mounted.nodes, layout, x, y);
    if (!node) return std::nullopt;
    std::optional<dravel_layout::Rect> rect = layout.get(mounted.nodes[*node].layout_node);
    if (!rect) return std::nullopt;
    // The point is given relative to the node: x 130 over a node that starts at 100 becomes 30.
    return CadenasDeScroll::Zoom{*node, x - rect->x, y - rect->y};
  };
  return s;
}

Servicios Servicios::del_sistema() {
  // Starts from the minimal set and adds the SDL event loop and clipboard, so the GPU stack and
  // accessibility adapter remain the ones that do nothing.
  Servicios s = minimos();
  s.crear_event_loop = [] { return sdl::crear_event_loop(); };
  s.portapapeles = sdl::portapapeles();
  return s;
}

}  // namespace dravel_ui
