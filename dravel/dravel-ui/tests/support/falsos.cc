/*
 * Answers the runtime's requests for GPU work, accessibility, frames, windows and events from a
 * script the test writes into `Falsos`, and logs most steps in its `Registro`. `Falsos::servicios`
 * gives out factories whose products keep a reference to that same `Falsos`, so a failure set
 * between two calls takes effect on the next one. User events take another path: the proxy of
 * `LoopFalso` feeds a channel and a wake-up counter, and `bombear` takes at most one event per
 * wake-up counted. `Falsos` has to outlive everything made from it.
 */
#include "falsos.h"

#include <dravel_ui/sistema.h>
#include <fmt/format.h>

#include <chrono>

namespace dravel_ui::prueba {

namespace {

// The main window's GPU stack, without a device. Setup steps go through `paso`, which notes a step
// only when it succeeds; the frame's steps are noted first and may fail afterwards.
class PilaFalsa final : public PilaGpu {
 public:
  explicit PilaFalsa(Falsos& f) : f_(f) {}
  // Writes to the log while being destroyed, so the log must still exist when the runtime lets go
  // of the stack.
  ~PilaFalsa() override { f_.registro.anotar("gpu soltada"); }
  bool empezar_hal() override {
    if (!f_.hal_en_un_hilo) return false;
    f_.registro.anotar("hal empezado");
    return true;
  }
  std::expected<void, ErrorGpu> crear_hal(Window&) override {
    return paso(ErrorGpu::Paso::Hal, "hal", f_.fallo_hal);
  }
  std::expected<void, ErrorGpu> crear_surface(Window& window) override {
    // Takes precedence over `fallo_surface`. The window is marked destroyed before the error is
    // returned, so a caller that checks `exists()` on seeing the error already gets false. The
    // cast requires a window made by `LoopFalso`.
    if (f_.ventana_destruida_en_surface) {
      static_cast<VentanaFalsa&>(window).destruida = true;
      return paso(ErrorGpu::Paso::Surface, "surface",
                  "create_surface failed: la surface no ofrece ningún formato");
    }
    return paso(ErrorGpu::Paso::Surface, "surface", f_.fallo_surface);
  }
  std::expected<void, ErrorGpu> crear_renderer() override {
    return paso(ErrorGpu::Paso::Renderer, "renderer", f_.fallo_renderer);
  }
  void crear_pases() override { f_.registro.anotar("pases"); }
  std::expected<std::unique_ptr<SurfaceSecundaria>, ErrorGpu> surface_secundaria(
      Window& window) override {
    // A lasting failure: it is copied, so each call fails while it is set, and the queue below is
    // left untouched.
    if (f_.fallo_surface_secundaria)
      return std::unexpected(ErrorGpu{ErrorGpu::Paso::Surface, *f_.fallo_surface_secundaria});
    // One queued answer is used per call, and an empty optional means success. With {nullopt, "x"}
    // the first surface is made, the second fails with "x", and the third is made because the
    // queue has run out.
    if (!f_.surfaces_secundarias.empty()) {
      std::optional<std::string> fallo = std::move(f_.surfaces_secundarias.front());
      f_.surfaces_secundarias.pop_front();
      if (fallo) return std::unexpected(ErrorGpu{ErrorGpu::Paso::Surface, std::move(*fallo)});
    }
    f_.registro.anotar("surface secundaria");
    // The number grows only on success, so a failed attempt leaves no gap: the first surface made
    // is 1.
    return std::make_unique<SurfaceSecundariaFalsa>(f_, window, ++f_.surfaces_hechas);
  }

  void resize(PhysicalSize size) override {
    f_.tamano = size;
    f_.registro.anotar("resize");
  }
  // The attempt is noted even when it fails. Each queued failure is used once; after them comes
  // `tamano`, which `resize` overwrites and a test may also set directly.
  std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() override {
    f_.registro.anotar("acquire");
    if (!f_.fallos_acquire.empty()) {
      dravel_hal::SurfaceError fallo = f_.fallos_acquire.front();
      f_.fallos_acquire.pop_front();
      return std::unexpected(fallo);
    }
    return f_.tamano;
  }
  std::expected<void, ErrorGpu> render(const dravel_scene::Scene&, dravel_scene::Color) override {
    f_.registro.anotar("render");
    if (f_.fallo_render) return std::unexpected(ErrorGpu{ErrorGpu::Paso::Render, *f_.fallo_render});
    return {};
  }
  void adelantar(const dravel_scene::Scene&, uint32_t width, uint32_t height,
                 dravel_scene::Color) override {
    f_.registro.anotar(fmt::format("adelantar {}x{}", width, height));
  }
  void descartar() override { f_.registro.anotar("descartar"); }
  void blur(const dravel_layout::Rect&, float) override { f_.registro.anotar("blur"); }
  void filtro_color(const dravel_layout::Rect&, const std::array<float, 20>&) override {
    f_.registro.anotar("filtro color");
  }
  void gpu_painter(const dravel_compositor::GpuPainter&, dravel_compositor::PaintRect) override {
    f_.registro.anotar("pintor gpu");
  }
  // True only when the size equals that of the previous call. For 800x600, 800x600, 400x300 the
  // answers are false, true, false.
  bool scratch(uint32_t width, uint32_t height) override {
    f_.registro.anotar(fmt::format("scratch {}x{}", width, height));
    const bool reusa = scratch_ == std::pair{width, height};
    scratch_ = std::pair{width, height};
    return reusa;
  }
  std::expected<void, ErrorGpu> render_scratch(const dravel_scene::Scene&) override {
    f_.registro.anotar("render scratch");
    return {};
  }
  void componer_scratch(float x, float y, float width, float height) override {
    f_.registro.anotar(fmt::format("componer {} {} {} {}", x, y, width, height));
  }
  void enviar() override { f_.registro.anotar("submit"); }
  void presentar() override { f_.registro.anotar("present"); }
  void soltar_vk_surface() override { f_.registro.anotar("soltar vk surface"); }
  std::expected<void, ErrorGpu> rehacer(Window&) override {
    f_.registro.anotar("rehacer");
    if (!f_.fallos_rehacer.empty()) {
      ErrorGpu fallo = f_.fallos_rehacer.front();
      f_.fallos_rehacer.pop_front();
      return std::unexpected(fallo);
    }
    // After a successful rebuild the next `scratch` returns false whatever its size. A failed
    // rebuild returns earlier and keeps the remembered size.
    scratch_.reset();
    return {};
  }

 private:
  // The failure text is copied and stays set, so a retried step fails again until the test clears
  // it.
  std::expected<void, ErrorGpu> paso(ErrorGpu::Paso que, const char* nombre,
                                     const std::optional<std::string>& fallo) {
    if (fallo) return std::unexpected(ErrorGpu{que, *fallo});
    f_.registro.anotar(nombre);
    return {};
  }
  Falsos& f_;
  std::optional<std::pair<uint32_t, uint32_t>> scratch_;
};

class PuenteFalso final : public AdaptadorAccesible {
 public:
  explicit PuenteFalso(Falsos& f) : f_(f) {}
  void publicar(const RenderCache*, std::optional<uint64_t>, const std::string&,
                dravel_text::Typesetter&) override {
    f_.registro.anotar("arbol publicado");
  }
  std::optional<Message> accion_externa(const RenderCache*, AccionAccesible, uint64_t) override {
    return std::nullopt;
  }
  // Maps a target to the index of the same number, 7 to 7, without looking it up in the cache;
  // only a null cache gives no index.
  std::optional<size_t> mounted_idx_for(const RenderCache* cache, uint64_t target) override {
    if (!cache) return std::nullopt;
    return static_cast<size_t>(target);
  }
  std::optional<Message> accion_propia(const RenderCache*, size_t, AccionAccesible) override {
    return std::nullopt;
  }

 private:
  Falsos& f_;
};

// Counts redraws without touching the GPU stack or the log, so with it in place a redraw adds no
// acquire, render or present steps.
class CuadrosFalsos final : public CanalDeCuadros {
 public:
  explicit CuadrosFalsos(Falsos& f) : f_(f) {}
  void redraw(EntornoDeCuadro&, EstadoCuadro&) override { ++f_.redraws; }
  void resized(PilaGpu&, PhysicalSize) override {}

 private:
  Falsos& f_;
};

}  // namespace

void SurfaceSecundariaFalsa::resize(PhysicalSize size) {
  configurada_ = size;
  f_.registro.anotar(fmt::format("sec resize {}x{}", size.width, size.height));
}

std::expected<PhysicalSize, dravel_hal::SurfaceError> SurfaceSecundariaFalsa::adquirir() {
  f_.registro.anotar("sec acquire");
  // The queue belongs to `Falsos`, not to one surface: with several secondary windows, the failure
  // goes to whichever acquires next.
  if (!f_.fallos_acquire_secundario.empty()) {
    dravel_hal::SurfaceError fallo = f_.fallos_acquire_secundario.front();
    f_.fallos_acquire_secundario.pop_front();
    return std::unexpected(fallo);
  }
  return configurada_;
}

std::expected<void, ErrorGpu> SurfaceSecundariaFalsa::render(const dravel_scene::Scene& scene,
                                                             dravel_scene::Color) {
  f_.registro.anotar("sec render");
  // Dumped before the failure check, so a test can read the scene of a render that failed.
  escena = scene.dump();
  if (f_.fallo_render_secundario)
    return std::unexpected(ErrorGpu{ErrorGpu::Paso::Render, *f_.fallo_render_secundario});
  return {};
}

void SurfaceSecundariaFalsa::gpu_painter(const dravel_compositor::GpuPainter&,
                                         dravel_compositor::PaintRect rect) {
  f_.registro.anotar(
      fmt::format("sec pintor gpu {} {} {} {}", rect.x, rect.y, rect.width, rect.height));
}

bool DespertadorFalso::esperar(int n) {
  std::unique_lock lock(mutex_);
  // The count is cumulative, so wake-ups that came before the call satisfy it at once.
  return cambio_.wait_for(lock, std::chrono::seconds(10), [&] { return veces_ >= n; });
}

LoopFalso::LoopFalso(Registro& registro) : registro_(registro), canal_(Canal::crear()) {}

std::expected<std::shared_ptr<Window>, ErrorShell> LoopFalso::create_window(
    const WindowAttributes& attributes) {
  // Fails one window only. The reset is needed because a moved-from optional still holds a value.
  // No id is used up, so the next window gets the number this one would have had.
  if (fallo_de_ventana) {
    std::string fallo = std::move(*fallo_de_ventana);
    fallo_de_ventana.reset();
    return std::unexpected(ErrorShell{ErrorShell::Tipo::Ventana, std::move(fallo)});
  }
  registro_.anotar(attributes.visible ? "ventana creada" : "ventana creada oculta");
  auto window = std::make_shared<VentanaFalsa>(siguiente_++, attributes, registro_, abiertas_);
  // Kept as a weak pointer so that the loop doesn't hold the window open; the id is stored beside
  // it and outlives it.
  ventanas_.push_back(window);
  ids_.push_back(window->id());
  return window;
}

int LoopFalso::bombear(Handler& handler) {
  int entregados = 0;
  // `tomadas_` counts wake-ups used over the loop's whole life. With 3 counted and 1 used, two
  // turns run; if one finds the channel empty, the result is 1. The count is read again each turn,
  // so events posted by the handler itself are delivered in the same call.
  while (tomadas_ < despertador->veces()) {
    ++tomadas_;
    if (std::optional<UserEvent> evento = canal_.second.tomar()) {
      handler.user_event(*this, std::move(*evento));
      ++entregados;
    }
  }
  return entregados;
}

std::expected<void, ErrorShell> LoopFalso::run(Handler& handler) {
  handler.resumed(*this);
  int entregados = 0;
  while (!salida_pedida) {
    if (entregados >= cerrar_tras) {
      // Window 1 is the first one made, since ids start at 1. The request is repeated each turn
      // until the handler calls `exit`, so a handler under `run` must answer it that way.
      handler.window_event(*this, 1, window_event::CloseRequested{});
      continue;
    }
    // Waits for the first unused wake-up. If none comes in time, nothing is delivered, but
    // `about_to_wait` still runs and the loop goes round again.
    despertador->esperar(tomadas_ + 1);
    entregados += bombear(handler);
    handler.about_to_wait(*this);
  }
  canal_.second.cerrar();
  return {};
}

window_event::KeyboardInput tecla_x(ShellKey key, dravel_entrada::KeyState state,
                                    dravel_entrada::Modifiers modificadores,
                                    std::optional<std::string> texto, bool repeat) {
  window_event::TeclaNativa nativa;
  nativa.modificadores = modificadores;
  return {std::move(key), std::move(texto), state, repeat, std::move(nativa)};
}

Servicios Falsos::servicios(bool cuadros_reales) {
  Servicios s = servicios_minimos();
  // The factories capture `this`, so the `Falsos` must stay at the same address while the services
  // are in use.
  s.gpu = [this] {
    registro.anotar("gpu pedida");
    return std::make_unique<PilaFalsa>(*this);
  };
  s.accesibilidad = [this](Window& window, EventLoopProxy, const std::string&) {
    // Sampled when the adapter is made, so showing the window later doesn't change what the test
    // reads.
    adaptador_vio_ventana_visible = window.is_visible();
    registro.anotar("adaptador");
    return std::make_unique<PuenteFalso>(*this);
  };
  s.tipografo = [this] {
    registro.anotar("tipografo");
    return std::make_unique<dravel_text::Typesetter>(dravel_shape::SystemFonts::Skip);
  };
  // Reads `ahora` on each call; a test moves time forward by assigning to it.
  s.reloj = [this] { return ahora; };
  if (!cuadros_reales) s.cuadros = std::make_shared<CuadrosFalsos>(*this);
  return s;
}

}  // namespace dravel_ui::prueba
