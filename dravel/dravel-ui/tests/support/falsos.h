// Fakes of the runtime's seams: a shell whose windows and loop record what the runtime asks
// of them, GPU objects and an accessibility bridge that log their creation, a clock the test
// sets, and a frame pipeline that counts redraws. One `Registro` collects, in order, every
// step the fakes saw.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime.h"

namespace dravel_ui::prueba {

// The steps the fakes took, in order. The typesetter's fake notes its step on the thread the
// resume makes it on, beside the GPU stack's steps on the UI thread.
struct Registro {
  std::vector<std::string> pasos;
  void anotar(std::string paso) {
    std::lock_guard hold(mutex_);
    pasos.push_back(std::move(paso));
  }

 private:
  std::mutex mutex_;
};

class VentanaFalsa final : public Window {
 public:
  VentanaFalsa(WindowId id, WindowAttributes attributes, Registro& registro,
               std::shared_ptr<std::set<WindowId>> abiertas)
      : id_(id),
        attributes_(std::move(attributes)),
        visible_(attributes_.visible),
        registro_(registro),
        abiertas_(std::move(abiertas)) {
    abiertas_->insert(id_);
  }
  ~VentanaFalsa() override { abiertas_->erase(id_); }

  WindowId id() const override { return id_; }
  void set_visible(bool visible) override {
    visible_ = visible;
    registro_.anotar(visible ? "ventana visible" : "ventana oculta");
  }
  bool is_visible() const override { return visible_; }
  void request_redraw() override { ++redraws; }
  void set_minimized(bool minimized) override { minimizada = minimized; }
  void set_fullscreen(bool fullscreen) override { pantalla_completa = fullscreen; }
  void focus() override { ++enfocada; }
  PhysicalSize inner_size() const override {
    if (tamano) return *tamano;
    return {static_cast<uint32_t>(attributes_.inner_size.width),
            static_cast<uint32_t>(attributes_.inner_size.height)};
  }
  double scale_factor() const override { return 1.0; }
  void set_cursor(uint8_t kind) override { cursores.push_back(kind); }
  void pre_present_notify() override {
    ++avisos_de_present;
    if (avisos_en != nullptr) avisos_en->anotar("aviso de present");
  }
  X11Handles x11_handles() const override { return {}; }
  bool exists() const override { return !destruida; }

  const WindowAttributes& attributes() const { return attributes_; }
  int redraws = 0;
  int enfocada = 0;
  int avisos_de_present = 0;
  std::vector<uint8_t> cursores;
  std::optional<PhysicalSize> tamano;  // else the size the window was made with
  bool minimizada = false;
  bool pantalla_completa = false;
  bool destruida = false;         // by something outside the program
  Registro* avisos_en = nullptr;  // where its present notifications are noted, if anywhere

 private:
  WindowId id_;
  WindowAttributes attributes_;
  bool visible_;
  Registro& registro_;
  std::shared_ptr<std::set<WindowId>> abiertas_;
};

// Counts wake-ups; a test can wait for a number of them.
class DespertadorFalso final : public Despertador {
 public:
  void despertar() override {
    {
      std::lock_guard lock(mutex_);
      ++veces_;
    }
    cambio_.notify_all();
  }
  // Waits until `n` wake-ups were counted; false after 10 s.
  bool esperar(int n);
  int veces() {
    std::lock_guard lock(mutex_);
    return veces_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cambio_;
  int veces_ = 0;
};

// The loop: windows are made as asked; the test posts and pumps user events itself, or
// `run` follows a small script.
class LoopFalso final : public ActiveLoop, public EventLoop {
 public:
  explicit LoopFalso(Registro& registro);

  std::expected<std::shared_ptr<Window>, ErrorShell> create_window(
      const WindowAttributes& attributes) override;
  void exit() override { salida_pedida = true; }
  void set_control_flow(ControlFlow flow) override { control = flow; }
  EventLoopProxy proxy() override { return EventLoopProxy(canal_.first, despertador); }

  // The script of `run`: resume, then deliver one user event per wake-up; after
  // `cerrar_tras` events have been delivered (0: at once), a close request of the main
  // window; the loop ends when the handler asks to exit.
  std::expected<void, ErrorShell> run(Handler& handler) override;
  int cerrar_tras = 0;

  // Delivers every queued user event, one per wake-up counted so far.
  int bombear(Handler& handler);
  // The window made `n`-th (from 0).
  VentanaFalsa& ventana(size_t n) { return *ventanas_.at(n).lock(); }
  bool abierta(WindowId id) const { return abiertas_->contains(id); }
  // The id of the window made `n`-th, open or not.
  WindowId id_de(size_t n) const { return ids_.at(n); }
  size_t creadas() const { return ventanas_.size(); }

  std::shared_ptr<DespertadorFalso> despertador = std::make_shared<DespertadorFalso>();
  std::optional<std::string> fallo_de_ventana;  // the next window fails with it
  bool salida_pedida = false;
  ControlFlow control;

 private:
  Registro& registro_;
  std::pair<EmisorEventos, ReceptorEventos> canal_;
  std::vector<std::weak_ptr<VentanaFalsa>> ventanas_;
  std::vector<WindowId> ids_;
  std::shared_ptr<std::set<WindowId>> abiertas_ = std::make_shared<std::set<WindowId>>();
  int tomadas_ = 0;
  WindowId siguiente_ = 1;
};

struct Falsos {
  Registro registro;
  Instant ahora = Instant{} + std::chrono::hours(1);
  std::optional<std::string> fallo_hal, fallo_surface, fallo_renderer, fallo_surface_secundaria;
  // The stack's device is made on a thread started at the resume, as the system's stack does.
  bool hal_en_un_hilo = false;
  // The main window is destroyed from outside while its surface is made, which then fails.
  bool ventana_destruida_en_surface = false;
  int redraws = 0;
  bool adaptador_vio_ventana_visible = false;
  // The frame's GPU side: the size acquires hand out, the answers of the next acquires and
  // rebuilds, and a render failure.
  PhysicalSize tamano{1040, 680};
  std::deque<dravel_hal::SurfaceError> fallos_acquire;
  std::deque<ErrorGpu> fallos_rehacer;
  std::optional<std::string> fallo_render;
  // The secondary windows' GPU side: the answers of the next secondary surfaces made (none:
  // made), of their next acquires, and a render failure.
  std::deque<std::optional<std::string>> surfaces_secundarias;
  std::deque<dravel_hal::SurfaceError> fallos_acquire_secundario;
  std::optional<std::string> fallo_render_secundario;
  int surfaces_hechas = 0;
  // The services over these fakes, with the frame pipeline replaced by a counter unless
  // `cuadros_reales`.
  Servicios servicios(bool cuadros_reales = false);
};

// A secondary window's surface: each frame's steps are noted as "sec <step>"; its number
// tells the surfaces apart.
class SurfaceSecundariaFalsa final : public SurfaceSecundaria {
 public:
  SurfaceSecundariaFalsa(Falsos& f, Window& window, int numero)
      : numero(numero), f_(f), configurada_(window.inner_size()) {}
  void resize(PhysicalSize size) override;
  PhysicalSize configurada() const override { return configurada_; }
  std::expected<PhysicalSize, dravel_hal::SurfaceError> adquirir() override;
  void descartar() override { f_.registro.anotar("sec descartar"); }

  const int numero;
  std::string escena;  // the dump of the last scene rendered

 private:
  std::expected<void, ErrorGpu> render(const dravel_scene::Scene& scene,
                                       dravel_scene::Color base) override;
  void gpu_painter(const dravel_compositor::GpuPainter&,
                   dravel_compositor::PaintRect rect) override;
  void enviar() override { f_.registro.anotar("sec submit"); }
  void presentar() override { f_.registro.anotar("sec present"); }

  Falsos& f_;
  PhysicalSize configurada_;
};

// A key as the X shell sends it: with the X event's own word on the modifiers held once the
// key is taken. A test leaves out the releases a shell loses, or sends them in another order.
window_event::KeyboardInput tecla_x(ShellKey key, dravel_entrada::KeyState state,
                                    dravel_entrada::Modifiers modificadores,
                                    std::optional<std::string> texto = std::nullopt,
                                    bool repeat = false);

// A runtime for the application `A` over a fresh set of fakes.
template <App A>
struct RuntimeFalso {
  Falsos falsos;
  Servicios servicios;
  detail::AppAdapter<A> app;
  LoopFalso loop{falsos.registro};
  Runtime runtime;

  explicit RuntimeFalso(bool cuadros_reales = false)
      : servicios(falsos.servicios(cuadros_reales)),
        runtime(app, AnyHandle::proxy(loop.proxy()), servicios) {}
  typename A::Model& model() { return runtime.state->model.template get<typename A::Model>(); }
};

}  // namespace dravel_ui::prueba
