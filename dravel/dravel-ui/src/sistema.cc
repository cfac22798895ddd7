// The wiring of the system's services, above the event loop it hands them to: the shell on
// SDL's X11 driver, the GPU stack, the accessibility bridge, the clipboard, the view layer's
// hit tests and the frame pipeline; and the minimal services, whose GPU objects and bridge do
// nothing.
#include "dravel_ui/sistema.h"

#include <dravel_compositor/hit.h>

#include "a11y/adaptador.h"
#include "a11y/arbol.h"
#include "eventloop/aviso.h"
#include "eventloop/redraw.h"
#include "eventloop/vigia.h"
#include "fatal.h"
#include "gpu.h"
#include "runtime.h"
#include "shell/sdl.h"

namespace dravel_ui {

namespace {

// GPU objects that draw nothing: every frame is acquired at the window's size and presented
// nowhere.
class SurfaceSinGpu final : public SurfaceSecundaria {
 public:
  // Keeps a reference, so the window must outlive this surface.
  explicit SurfaceSinGpu(Window& window) : window_(window) {}
  void resize(PhysicalSize) override {}
  // Asked of the window on each call, which is why `resize` has nothing to store.
  PhysicalSize configurada() const override { return window_.inner_size(); }
  std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() override {
    return window_.inner_size();
  }
  void descartar() override {}

 private:
  std::expected<void, ErrorGpu> render(const dravel_scene::Scene&, dravel_scene::Color) override {
    return {};
  }
  void gpu_painter(const dravel_compositor::GpuPainter&, dravel_compositor::PaintRect) override {}
  void enviar() override {}
  void presentar() override {}

  Window& window_;
};

// Stands in for the whole GPU stack: the creation steps and `render` report success without doing
// any work, so a caller goes through its usual sequence. The one state it keeps is the window,
// borrowed from `crear_hal`.
class PilaSinGpu final : public PilaGpu {
 public:
  std::expected<void, ErrorGpu> crear_hal(Window& window) override {
    window_ = &window;
    return {};
  }
  std::expected<void, ErrorGpu> crear_surface(Window&) override { return {}; }
  std::expected<void, ErrorGpu> crear_renderer() override { return {}; }
  void crear_pases() override {}
  std::expected<std::unique_ptr<SurfaceSecundaria>, ErrorGpu> surface_secundaria(
      Window& window) override {
    // Tied to the window passed here, not to `window_`, so each secondary surface reports its own
    // window's size.
    return std::make_unique<SurfaceSinGpu>(window);
  }
  void resize(PhysicalSize) override {}
  std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() override {
    // `window_` is null until `crear_hal` runs, so that call has to come before the first frame is
    // acquired.
    return window_->inner_size();
  }
  void descartar() override {}
  void soltar_vk_surface() override {}
  std::expected<void, ErrorGpu> rehacer(Window&) override { return {}; }

 private:
  std::expected<void, ErrorGpu> render(const dravel_scene::Scene&, dravel_scene::Color) override {
    return {};
  }
  void gpu_painter(const dravel_compositor::GpuPainter&, dravel_compositor::PaintRect) override {}
  void enviar() override {}
  void presentar() override {}

  Window* window_ = nullptr;
};

// Drops every published tree and answers every action with no message, so nothing asked through it
// reaches the application.
class PuenteMudo final : public AdaptadorAccesible {
 public:
  void publicar(const RenderCache*, std::optional<uint64_t>, const std::string&,
                dravel_text::Typesetter&) override {}
  std::optional<Message> accion_externa(const RenderCache*, AccionAccesible, uint64_t) override {
    return std::nullopt;
  }
  std::optional<size_t> mounted_idx_for(const RenderCache*, uint64_t) override {
    return std::nullopt;
  }
  std::optional<Message> accion_propia(const RenderCache*, size_t, AccionAccesible) override {
    return std::nullopt;
  }
};

}  // namespace

// Fills in everything but `crear_event_loop` and `portapapeles`, which stay as `Servicios` leaves
// them. The GPU stack, bridge and typesetter are factories: each call builds a new object that the
// caller owns.
Servicios servicios_minimos() {
  Servicios s;
  s.gpu = [] { return std::make_unique<PilaSinGpu>(); };
  s.accesibilidad = [](Window&, EventLoopProxy, const std::string&) {
    return std::make_unique<PuenteMudo>();
  };
  s.tipografo = [] { return std::make_unique<dravel_text::Typesetter>(); };
  s.reloj = [] { return std::chrono::steady_clock::now(); };
  // Built once here, unlike the factories above: copies of the returned `Servicios` share this one
  // object.
  s.cuadros = std::make_shared<eventloop::redraw::Cuadros>();
  s.scroll.hit_test_scroll_chain = &dravel_compositor::hit::hit_test_scroll_chain;
  s.scroll.consume_scroll_chain = &dravel_compositor::hit::consume_scroll_chain;
  // Gives the node under the point and the point measured from that node's top-left corner: (130,
  // 80) over a rectangle at (100, 50) gives (30, 30). Empty when no node is hit or the node has no
  // rectangle. `arbol.layout` is dereferenced unchecked, so it must be set.
  s.scroll.scale_hit_from_cache = [](const ArbolDeHits& arbol, float x,
                                     float y) -> std::optional<CadenasDeScroll::Zoom> {
    std::optional<size_t> node =
        dravel_compositor::hit::hit_test_scale(arbol.nodes, *arbol.layout, x, y);
    if (!node) return std::nullopt;
    std::optional<dravel_layout::Rect> rect = arbol.rect(*node);
    if (!rect) return std::nullopt;
    return CadenasDeScroll::Zoom{*node, x - rect->x, y - rect->y};
  };
  return s;
}

// Starts from the minimal set and replaces the GPU stack and the bridge, so the typesetter, clock,
// frames and scroll functions are the same in both. A service added to the minimal set reaches
// this one too.
Servicios servicios_del_sistema() {
  Servicios s = servicios_minimos();
  s.crear_event_loop = [] { return sdl::crear_event_loop(); };
  s.gpu = [] { return gpu::pila_real(); };
  // Runs right away, while the loop, GPU stack and bridge wait until their factories are called;
  // the clipboard object therefore exists before this function's caller can create the loop.
  s.portapapeles = sdl::portapapeles();
  s.accesibilidad = [](Window& window, EventLoopProxy proxy, const std::string& titulo) {
    return a11y::crear_adaptador_atk(window, std::move(proxy), titulo);
  };
  return s;
}

}  // namespace dravel_ui
