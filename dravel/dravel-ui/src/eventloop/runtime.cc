// The runtime's reactions to the loop's resume, suspension and window events.
#include "dravel_ui/runtime.h"

#include <fmt/format.h>

#include "dravel_ui/eventloop/timing.h"
#include "dravel_ui/eventloop/vigia.h"
#include "dravel_ui/fatal.h"
#include "dravel_ui/rueda.h"

namespace dravel_ui {

using eventloop::timing_hito;

namespace {

constexpr LogicalSize kTamanoInicial{1040.0, 680.0};

template <typename T>
T esperado(std::expected<T, std::string> valor, std::string_view que) {
  if (!valor) fatal(fmt::format("{}: {}", que, valor.error()));
  return std::move(*valor);
}

void esperado(std::expected<void, std::string> valor, std::string_view que) {
  if (!valor) fatal(fmt::format("{}: {}", que, valor.error()));
}

}  // namespace

void Runtime::resumed(ActiveLoop& loop) {
  if (state) return;
  timing_hito("resumed:entrada");

  WindowAttributes attributes;
  attributes.title = app_.title();
  attributes.inner_size = kTamanoInicial;
  attributes.transparent = false;
  attributes.visible = false;
  std::shared_ptr<Window> window = esperado(loop.create_window(attributes), "create window");

  if (!handle || handle->variante() == AnyHandle::Variante::Discard)
    fatal("resumed sin event loop real");
  if (handle->variante() == AnyHandle::Variante::Callback)
    fatal("el runtime nunca corre con un handle lifteado");

  // The adapter must see the window before it was ever shown.
  if (window->is_visible())
    fatal("el adaptador de accesibilidad necesita una ventana que nunca fue visible");
  std::unique_ptr<AdaptadorAccesible> accesible =
      servicios_.accesibilidad(*window, *handle->proxy());
  window->set_visible(true);

  timing_hito("resumed:antes-de-Hal");
  std::unique_ptr<PilaGpu> gpu = servicios_.gpu();
  esperado(gpu->crear_hal(*window), "hal");
  timing_hito("resumed:Hal-listo");
  esperado(gpu->crear_surface(*window), "surface");
  esperado(gpu->crear_renderer(), "renderer");
  timing_hito("resumed:renderer-listo");
  gpu->crear_pases();
  std::unique_ptr<dravel_text::Typesetter> typesetter = servicios_.tipografo();

  window->request_redraw();

  ModelBox model =
      parked_model ? std::move(parked_model) : eventloop::vigia::aplicar_init(app_, *handle);

  RuntimeState nuevo;
  nuevo.window = std::move(window);
  nuevo.accesible = std::move(accesible);
  nuevo.gpu = std::move(gpu);
  nuevo.typesetter = std::move(typesetter);
  nuevo.model = std::move(model);
  nuevo.layout_main = std::make_unique<dravel_layout::LayoutTree>();
  nuevo.layout_overlay = std::make_unique<dravel_layout::LayoutTree>();
  nuevo.cuadro = servicios_.cuadros->crear_estado();
  state = std::move(nuevo);
}

void Runtime::suspended(ActiveLoop&) {
  if (state) {
    parked_model = std::move(state->model);
    state.reset();
  }
  secondaries.clear();
  active_touch.reset();
}

void Runtime::window_event(ActiveLoop& loop, WindowId window, WindowEvent event) {
  for (auto it = secondaries.begin(); it != secondaries.end(); ++it) {
    if (it->window->id() != window) continue;
    // The secondary windows' own events; a close request closes that window.
    if (std::holds_alternative<window_event::CloseRequested>(event)) secondaries.erase(it);
    return;
  }
  if (!state) {
    if (std::holds_alternative<window_event::CloseRequested>(event)) loop.exit();
    return;
  }
  if (const auto* touch = std::get_if<window_event::Touch>(&event)) {
    // One touch at a time becomes pointer events.
    using window_event::TouchPhase;
    const window_event::CursorMoved move{touch->x, touch->y};
    const bool fin = touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Cancelled;
    if (!active_touch) {
      if (touch->phase != TouchPhase::Started) return;
      active_touch = touch->id;
    } else if (*active_touch != touch->id) {
      return;
    }
    if (fin) active_touch.reset();
    handle_primary_window_event(loop, *state, move);
    if (touch->phase == TouchPhase::Moved || !state) return;
    handle_primary_window_event(loop, *state,
                                window_event::MouseInput{window_event::Button::Left, !fin});
    return;
  }
  handle_primary_window_event(loop, *state, std::move(event));
}

dravel_entrada::Key tecla_de_ventana(const ShellKey& key) { return key; }

void Runtime::handle_primary_window_event(ActiveLoop& loop, RuntimeState& s, WindowEvent event) {
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, window_event::CloseRequested>) {
          loop.exit();
        } else if constexpr (std::is_same_v<T, window_event::RedrawRequested>) {
          servicios_.cuadros->redraw(*this, s);
        } else if constexpr (std::is_same_v<T, window_event::Resized>) {
          servicios_.cuadros->resized(s, e.size);
          s.window->request_redraw();
        } else if constexpr (std::is_same_v<T, window_event::ScaleFactorChanged>) {
          s.window->request_redraw();
        } else if constexpr (std::is_same_v<T, window_event::CursorMoved>) {
          s.cursor_pos = std::pair{static_cast<float>(e.x), static_cast<float>(e.y)};
        } else if constexpr (std::is_same_v<T, window_event::MouseWheel>) {
          wheel_event(s, e);
        } else if constexpr (std::is_same_v<T, window_event::ModifiersChanged>) {
          s.modifiers = e.modifiers;
        } else if constexpr (std::is_same_v<T, window_event::KeyboardInput>) {
          // The keyboard path: the system's own repeat ends the runtime's; the key goes to
          // the application.
          if (e.repeat) {
            s.system_repeat_seen = true;
            s.key_repeat.reset();
          }
          dravel_entrada::KeyEvent key{tecla_de_ventana(e.key), e.text, s.modifiers, e.state,
                                       e.repeat};
          if (std::optional<Message> message = app_.on_key(s.model, key))
            despachar(s, std::move(*message));
        } else if constexpr (std::is_same_v<T, window_event::DroppedFile>) {
          if (std::optional<Message> message = app_.on_file_drop(s.model, std::move(e.ruta)))
            despachar(s, std::move(*message));
        }
      },
      event);
}

void Runtime::soltar() {
  handle.reset();
  state.reset();
  secondaries.clear();
  parked_model = ModelBox();
}

Instant Runtime::ahora() const { return servicios_.reloj(); }

namespace eventloop {
void aplicar_fullscreen_inicial(Runtime&) {}
}  // namespace eventloop

}  // namespace dravel_ui
