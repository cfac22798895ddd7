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
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dravel_ui/shell.h"

namespace dravel_ui {

class Runtime;
struct RuntimeState;

// What a GPU-stack rebuild met: the step that failed and the GPU layer's text.
struct FalloRehacer {
  enum class Paso : uint8_t { Hal, Renderer };
  Paso paso = Paso::Hal;
  std::string texto;
};

// A secondary window's surface, made with a resume's device; it draws with that resume's
// renderer and is used only while the stack that made it lives. A frame goes: `adquirir`,
// `render` of the window's scene, the GPU painters recorded into the frame's one command
// encoder ("dravel-ui-sec-gpu"), `enviar` when a painter ran, `presentar`. After a rebuild of
// the stack, a surface of the old device answers every `adquirir` with DeviceLost.
class SurfaceSecundaria {
 public:
  virtual ~SurfaceSecundaria() = default;
  virtual void resize(PhysicalSize size) = 0;
  // The size the surface is configured at.
  virtual PhysicalSize configurada() const = 0;
  // A frame of the surface; its size.
  virtual std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() = 0;
  virtual std::expected<void, std::string> render(const dravel_scene::Scene& scene,
                                                  dravel_scene::Color base) = 0;
  virtual void gpu_painter(const dravel_compositor::GpuPainter& painter,
                           dravel_compositor::PaintRect rect) = 0;
  virtual void enviar() = 0;
  virtual void presentar() = 0;
};

// The GPU objects of one resume, built in the resume's order: the device for the window,
// its surface, the vector renderer, then the compositing passes (which the system's stack
// compiles at their first use). Releasing it releases them all. An error is the GPU layer's
// error text.
//
// A frame goes: `adquirir`, `render` of the scene into the frame (or `descartar`), the GPU
// passes recorded into the frame's one command encoder, `enviar` when a pass ran, `presentar`.
class PilaGpu {
 public:
  virtual ~PilaGpu() = default;
  // Starts making the device on a thread of its own, before the window is made, so that the
  // window and the first frame are made meanwhile; `crear_hal` then waits for it and gives
  // its result. False, with nothing started, from a stack that makes its device in
  // `crear_hal`.
  virtual bool empezar_hal() { return false; }
  // The window, once made, to a stack that started its device: it makes the window's
  // surface on the device's thread.
  virtual void dar_ventana(Window&) {}
  virtual std::expected<void, std::string> crear_hal(Window& window) = 0;
  virtual std::expected<void, std::string> crear_surface(Window& window) = 0;
  virtual std::expected<void, std::string> crear_renderer() = 0;
  virtual void crear_pases() = 0;
  // A surface for a secondary window, made with this resume's device.
  virtual std::expected<std::unique_ptr<SurfaceSecundaria>, std::string> surface_secundaria(
      Window& window) = 0;

  // ---- The main window's frames ----
  virtual void resize(PhysicalSize size) = 0;
  // A frame of the main surface; its size.
  virtual std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() = 0;
  // Draws the scene into the acquired frame over the base colour.
  virtual std::expected<void, std::string> render(const dravel_scene::Scene& scene,
                                                  dravel_scene::Color base) = 0;
  // Rasterises a scene ahead of its frame, while the device is still being made: the next
  // `render` of the very same scene at that size takes these pixels.
  virtual void adelantar(const dravel_scene::Scene&, uint32_t /*width*/, uint32_t /*height*/,
                         dravel_scene::Color /*base*/) {}
  // Drops the acquired frame without presenting it.
  virtual void descartar() = 0;
  // The passes over the acquired frame, in frame pixels.
  virtual void blur(const dravel_layout::Rect& rect, float sigma) = 0;
  virtual void filtro_color(const dravel_layout::Rect& rect,
                            const std::array<float, 20>& matrix) = 0;
  virtual void gpu_painter(const dravel_compositor::GpuPainter& painter,
                           dravel_compositor::PaintRect rect) = 0;
  // The over-layer scratch: true when one of exactly that size is kept, else a new one is
  // made in place of the old.
  virtual bool scratch(uint32_t width, uint32_t height) = 0;
  virtual std::expected<void, std::string> render_scratch(const dravel_scene::Scene& scene) = 0;
  virtual void componer_scratch(float x, float y, float width, float height) = 0;
  virtual void soltar_scratch() = 0;
  // Finishes the frame's command encoder and submits it.
  virtual void enviar() = 0;
  virtual void presentar() = 0;

  // ---- Rebuild after a device loss ----
  // Releases the main surface's platform surface; its `adquirir` calls then answer DeviceLost.
  virtual void soltar_vk_surface() = 0;
  // A new device, main surface, renderer and passes for the window, replacing the old ones
  // (the old device last); on failure the old objects stay.
  virtual std::expected<void, FalloRehacer> rehacer(Window& window) = 0;

  // How many scenes the renderer rasterised so far (for benchmarks).
  virtual uint64_t rasterizados() const { return 0; }
};

// The accessibility adapter of the main window. It is created before the window is first
// shown; its handlers post what the platform asks as the user event `Accessibility`.
class AdaptadorAccesible {
 public:
  virtual ~AdaptadorAccesible() = default;
  // Publishes the tree of the last full frame.
  virtual void publicar(RuntimeState& state) = 0;
  // The message of an action on a node of a grafted external subtree.
  virtual std::optional<Message> accion_externa(RuntimeState& state, AccionAccesible accion,
                                                uint64_t target) = 0;
  // The mounted node an id names, if any.
  virtual std::optional<size_t> mounted_idx_for(const RuntimeState& state, uint64_t target) = 0;
  // The message of a click, collapse or expand on a mounted node.
  virtual std::optional<Message> accion_propia(RuntimeState& state, size_t node,
                                               AccionAccesible accion) = 0;
  // Hands a key of the main window to assistive technology before the application sees it;
  // true when the reader consumed it (one of its own commands), and the key then goes no
  // further.
  virtual bool tecla_para_lectores(const window_event::KeyboardInput&) { return false; }
  // The main window gained or lost the keyboard focus.
  virtual void ventana_activa(bool) {}
};

class Portapapeles {
 public:
  virtual ~Portapapeles() = default;
  virtual std::optional<std::string> leer() = 0;
  virtual void escribir(const std::string& texto) = 0;
};

// Where the frame pipeline plugs in: what a redraw request of the main window does, and what
// a resize does to the window surface.
class CanalDeCuadros {
 public:
  virtual ~CanalDeCuadros() = default;
  virtual void redraw(Runtime& runtime, RuntimeState& state) = 0;
  virtual void resized(RuntimeState& state, PhysicalSize size) = 0;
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
  // The zoomable node at the point, with the point relative to it.
  struct Zoom {
    size_t node = 0;
    float x = 0.0f;
    float y = 0.0f;
  };
  std::function<std::optional<Zoom>(const RuntimeState&, float x, float y)> scale_hit_from_cache;
};

struct Servicios {
  std::function<std::expected<std::unique_ptr<EventLoop>, std::string>()> crear_event_loop;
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
