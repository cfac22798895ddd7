// The seams through which the runtime reaches what lies outside it: the window shell, the
// GPU objects, the accessibility bridge, the clipboard, the clock, the frame pipeline and the
// view layer's scroll chains. `servicios_del_sistema` (sistema.h) wires the real ones; tests
// give fakes.
//
// Thread-safety: all of it is used on the UI thread, but for the accessibility adapter's
// handlers, which post through their proxy from any thread.
#pragma once

#include <dravel_compositor/mounted.h>
#include <dravel_hal/surface.h>
#include <dravel_layout/layout.h>
#include <dravel_scene/scene.h>
#include <dravel_text/typesetter.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dravel_ui/shell.h"

namespace dravel_ui {

struct ArbolDeHits;
struct EntornoDeCuadro;
struct EstadoCuadro;
struct RenderCache;

// A GPU pass over a rendered frame, in frame pixels: a backdrop blur, a colour filter, or a
// view's GPU painter over its node's rectangle.
struct PaseGpu {
  struct Blur {
    dravel_layout::Rect rect;
    float sigma = 0.0f;
  };
  struct FiltroColor {
    dravel_layout::Rect rect;
    std::array<float, 20> matrix{};
  };
  struct Pintor {
    dravel_compositor::GpuPainter painter;
    dravel_compositor::PaintRect rect;
  };
  std::variant<Blur, FiltroColor, Pintor> pase;
};

// A frame's over-layers, painted into a scene of their own: rendered into the stack's scratch
// texture of `width` × `height`, unless the scratch already holds this very scene, and
// composited onto the frame over the region (x, y, w, h).
struct CapaSuperior {
  const dravel_scene::Scene& scene;
  // The scene's fingerprint (none: it is rendered every frame), and the fingerprint of what
  // the scratch holds from an earlier frame.
  std::optional<uint64_t> huella;
  std::optional<uint64_t> guardada;
  uint32_t width = 0;
  uint32_t height = 0;
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  // Told, before the scratch is rendered, whether it was kept and whether it holds the scene
  // already (for the diagnostics); none: nothing is told.
  std::function<void(bool reusa, bool acierto)> al_decidir;
};

// One finished frame of a window: its scene over the base colour, the GPU passes over the
// rendered scene in their order, and the over-layers on top of it all.
struct CuadroGpu {
  const dravel_scene::Scene& scene;
  dravel_scene::Color base;
  std::vector<PaseGpu> pases;
  std::optional<CapaSuperior> over;
  // The window whose shell is told that a present follows; none: nothing is told.
  Window* ventana = nullptr;
  // A failed render of the scene drops the frame unpresented with `descartar_si_falla`;
  // otherwise it is told on a diagnostic line that starts with `aviso_de_render` and the frame
  // goes on.
  bool descartar_si_falla = false;
  std::string_view aviso_de_render = "render error: ";
  // Read the clock as the frame's steps end (for the performance report).
  bool medir = false;
};

// What drawing a finished frame did, and when its steps ended (read only with `medir`).
struct HechoDelCuadro {
  bool presentado = false;   // false: dropped after a failed render
  bool renderizado = false;  // the scene's render succeeded
  // The over-layers' scratch: kept from an earlier frame, holding the scene already, and the
  // fingerprint of what it holds now.
  bool reusa = false;
  bool acierto = false;
  std::optional<uint64_t> guardada;
  using Marca = std::optional<std::chrono::steady_clock::time_point>;
  Marca fin_render, inicio_over, inicio_raster_over, fin_raster_over, inicio_envio, fin_envio,
      fin_present;
};

// Where a window's finished frames are drawn: a window surface with its frame acquired, the
// stack's vector renderer and GPU passes. `dibujar` takes one finished frame and does, in
// order: the render of the scene, each pass, the over-layers' scratch (rendered unless it
// holds the scene already) and its composite, the submit of the frame's one command encoder
// when a pass or a composite recorded into it, the window's notice and the present. Each
// surface gives the steps; the order is `dibujar`'s alone.
class DestinoDeCuadros {
 public:
  virtual ~DestinoDeCuadros() = default;
  HechoDelCuadro dibujar(const CuadroGpu& cuadro);
  // Drops the acquired frame without presenting it.
  virtual void descartar() = 0;

 private:
  // Draws the scene into the acquired frame over the base colour.
  virtual std::expected<void, ErrorGpu> render(const dravel_scene::Scene& scene,
                                               dravel_scene::Color base) = 0;
  // The passes over the acquired frame, in frame pixels.
  virtual void blur(const dravel_layout::Rect&, float /*sigma*/) {}
  virtual void filtro_color(const dravel_layout::Rect&, const std::array<float, 20>&) {}
  virtual void gpu_painter(const dravel_compositor::GpuPainter& painter,
                           dravel_compositor::PaintRect rect) = 0;
  // The over-layer scratch: true when one of exactly that size is kept, else a new one is
  // made in place of the old.
  virtual bool scratch(uint32_t /*width*/, uint32_t /*height*/) { return false; }
  virtual std::expected<void, ErrorGpu> render_scratch(const dravel_scene::Scene&) { return {}; }
  virtual void componer_scratch(float /*x*/, float /*y*/, float /*width*/, float /*height*/) {}
  // Finishes the frame's command encoder and submits it.
  virtual void enviar() = 0;
  virtual void presentar() = 0;
};

// A secondary window's surface, made with a resume's device; it draws with that resume's
// renderer and is used only while the stack that made it lives. Its frames carry GPU
// painters only, recorded into the frame's one command encoder ("dravel-ui-sec-gpu"). After a
// rebuild of the stack, a surface of the old device answers every `adquirir` with DeviceLost.
class SurfaceSecundaria : public DestinoDeCuadros {
 public:
  virtual void resize(PhysicalSize size) = 0;
  // The size the surface is configured at.
  virtual PhysicalSize configurada() const = 0;
  // A frame of the surface; its size.
  virtual std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() = 0;
};

// The GPU objects of one resume, built in the resume's order: the device for the window,
// its surface, the vector renderer, then the compositing passes (which the system's stack
// compiles at their first use). Releasing it releases them all. An error names the step that
// failed and carries the GPU layer's text. A frame of the main window goes: `adquirir`, then
// `dibujar` of the finished frame (or `descartar`).
class PilaGpu : public DestinoDeCuadros {
 public:
  // Starts making the device on a thread of its own, before the window is made, so that the
  // window and the first frame are made meanwhile; `crear_hal` then waits for it and gives
  // its result. False, with nothing started, from a stack that makes its device in
  // `crear_hal`. Nothing but the device is made on that thread: the window's surface, which
  // speaks to the window's display, is made by `crear_surface` on the UI thread.
  virtual bool empezar_hal() { return false; }
  virtual std::expected<void, ErrorGpu> crear_hal(Window& window) = 0;
  virtual std::expected<void, ErrorGpu> crear_surface(Window& window) = 0;
  virtual std::expected<void, ErrorGpu> crear_renderer() = 0;
  virtual void crear_pases() = 0;
  // A surface for a secondary window, made with this resume's device.
  virtual std::expected<std::unique_ptr<SurfaceSecundaria>, ErrorGpu> surface_secundaria(
      Window& window) = 0;

  // ---- The main window's frames ----
  virtual void resize(PhysicalSize size) = 0;
  // A frame of the main surface; its size.
  virtual std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() = 0;
  // Rasterises a scene ahead of its frame, while the device is still being made: the next
  // render of the very same scene at that size takes these pixels.
  virtual void adelantar(const dravel_scene::Scene&, uint32_t /*width*/, uint32_t /*height*/,
                         dravel_scene::Color /*base*/) {}

  // ---- Rebuild after a device loss ----
  // Releases the main surface's platform surface; its `adquirir` calls then answer DeviceLost.
  virtual void soltar_vk_surface() = 0;
  // A new device, main surface, renderer and passes for the window, replacing the old ones
  // (the old device last); on failure the old objects stay, and the error's step is the device
  // (with its surface) or the renderer.
  virtual std::expected<void, ErrorGpu> rehacer(Window& window) = 0;

  // How many scenes the renderer rasterised so far (for benchmarks).
  virtual uint64_t rasterizados() const { return 0; }
};

// The accessibility adapter of the main window. It is created before the window is first
// shown; its handlers post what the platform asks as the user event `Accessibility`.
class AdaptadorAccesible {
 public:
  virtual ~AdaptadorAccesible() = default;
  // Each takes the render cache of the last full frame (none: there is none yet).
  // Publishes its tree, with the focused node and the window's title; its texts are laid out
  // with the frame's typesetter, as they were painted.
  virtual void publicar(const RenderCache* cache, std::optional<uint64_t> foco,
                        const std::string& titulo, dravel_text::Typesetter& typesetter) = 0;
  // The message of an action on a node of a grafted external subtree.
  virtual std::optional<Message> accion_externa(const RenderCache* cache, AccionAccesible accion,
                                                uint64_t target) = 0;
  // The mounted node an id names, if any.
  virtual std::optional<size_t> mounted_idx_for(const RenderCache* cache, uint64_t target) = 0;
  // The message of a click, collapse or expand on a mounted node.
  virtual std::optional<Message> accion_propia(const RenderCache* cache, size_t node,
                                               AccionAccesible accion) = 0;
  // Hands a key of the main window to assistive technology before the application sees it;
  // true when the reader consumed it (one of its own commands), and the key then goes no
  // further. A reader that starts reading the window meanwhile waits for its tree, which
  // `publicar_arbol` then publishes from the key's wait.
  virtual bool tecla_para_lectores(const window_event::KeyboardInput&,
                                   const std::function<void()>& /*publicar_arbol*/) {
    return false;
  }
  // The main window gained or lost the keyboard focus.
  virtual void ventana_activa(bool) {}
};

class Portapapeles {
 public:
  virtual ~Portapapeles() = default;
  virtual std::optional<std::string> leer() = 0;
  virtual void escribir(const std::string& texto) = 0;
};

// Where the frame pipeline plugs in: what a redraw request of the main window does with what
// a frame works with and the pipeline's own state, and what a resize does to the window's
// GPU stack.
class CanalDeCuadros {
 public:
  virtual ~CanalDeCuadros() = default;
  virtual void redraw(EntornoDeCuadro& entorno, EstadoCuadro& cuadro) = 0;
  virtual void resized(PilaGpu& gpu, PhysicalSize size) = 0;
};

// The view layer's wheel services over the render cache of the last full frame.
struct CadenasDeScroll {
  using Nodes = std::span<const dravel_compositor::MountedNode>;
  // The nodes under the point that take part in scrolling, in the order they get the travel.
  std::function<std::vector<size_t>(Nodes, const dravel_layout::ComputedLayout&, float x, float y)>
      hit_test_scroll_chain;
  // The travel (in lines) shared out along the chain, as the messages it produced.
  std::function<std::vector<Message>(Nodes, std::span<const size_t>, float dx, float dy)>
      consume_scroll_chain;
  // The zoomable node at the point of the pointer's tree, with the point relative to it.
  struct Zoom {
    size_t node = 0;
    float x = 0.0f;
    float y = 0.0f;
  };
  std::function<std::optional<Zoom>(const ArbolDeHits&, float x, float y)> scale_hit_from_cache;
};

struct Servicios {
  std::function<std::expected<std::unique_ptr<EventLoop>, ErrorShell>()> crear_event_loop;
  std::function<std::unique_ptr<PilaGpu>()> gpu;
  std::function<std::unique_ptr<AdaptadorAccesible>(Window&, EventLoopProxy, const std::string&)>
      accesibilidad;
  std::function<std::unique_ptr<dravel_text::Typesetter>()> tipografo;
  std::shared_ptr<Portapapeles> portapapeles;
  std::function<Instant()> reloj;
  std::shared_ptr<CanalDeCuadros> cuadros;
  CadenasDeScroll scroll;
};

}  // namespace dravel_ui
