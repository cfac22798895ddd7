// The runtime's reactions to the loop's resume, suspension and window events.
#include "runtime.h"

#include <dravel_compositor/hit.h>
#include <fmt/format.h>

#include <cmath>
#include <future>

#include "eventloop/input.h"
#include "eventloop/maquina.h"
#include "eventloop/perf.h"
#include "eventloop/redraw.h"
#include "eventloop/timing.h"
#include "eventloop/vigia.h"
#include "fatal.h"
#include "rueda.h"

namespace dravel_ui {

using eventloop::timing_hito;

namespace {

constexpr LogicalSize kTamanoInicial{1040.0, 680.0};

template <typename T, typename E>
T esperado(std::expected<T, E> valor, std::string_view que) {
  if (!valor) fatal(fmt::format("{}: {}", que, display(valor.error())));
  return std::move(*valor);
}

void esperado(std::expected<void, ErrorGpu> valor, std::string_view que) {
  if (!valor) fatal(fmt::format("{}: {}", que, display(valor.error())));
}

// The stack's device, surface, renderer and passes, in the resume's order; a failure is fatal.
// A surface that cannot be made because the window is gone (destroyed from outside while
// the start went on) is no failure of the program but the window's close: false, and the
// caller ends the loop. A window that is still there keeps its surface's failure fatal.
bool completar(PilaGpu& gpu, Window& window) {
  esperado(gpu.crear_hal(window), "hal");
  timing_hito("resumed:Hal-listo");
  if (std::expected<void, ErrorGpu> surface = gpu.crear_surface(window); !surface) {
    if (!window.exists()) return false;
    fatal(fmt::format("surface: {}", display(surface.error())));
  }
  esperado(gpu.crear_renderer(), "renderer");
  timing_hito("resumed:renderer-listo");
  gpu.crear_pases();
  return true;
}

}  // namespace

bool terminar_pila(PilaGpu& gpu, bool& pendiente, Window& window) {
  if (!pendiente) return true;
  pendiente = false;
  return completar(gpu, window);
}

bool terminar_pila(RuntimeState& s) {
  if (terminar_pila(*s.gpu, s.gpu_pendiente, *s.window)) return true;
  s.ventana_ida = true;
  return false;
}

void Runtime::resumed(ActiveLoop& loop) {
  if (state) return;
  timing_hito("resumed:entrada");
  if (!handle || handle->variante() == AnyHandle::Variante::Discard)
    fatal("resumed sin event loop real");
  if (handle->variante() == AnyHandle::Variante::Callback)
    fatal("el runtime nunca corre con un handle lifteado");

  // The device is made on a thread of its own from here, while the window, the
  // accessibility adapter, the fonts, the model and the first frame are made here; that
  // frame finishes the stack, the window's surface included, on this thread and after the
  // window was shown. A stack that cannot start early is made here in full.
  std::unique_ptr<PilaGpu> gpu = servicios_.gpu();
  const bool pendiente = gpu->empezar_hal();

  WindowAttributes attributes;
  attributes.title = app_.title();
  attributes.inner_size = kTamanoInicial;
  attributes.transparent = false;
  attributes.visible = false;
  std::shared_ptr<Window> window = esperado(loop.create_window(attributes), "create window");

  // The adapter must see the window before it was ever shown.
  if (window->is_visible())
    fatal("el adaptador de accesibilidad necesita una ventana que nunca fue visible");
  std::unique_ptr<AdaptadorAccesible> accesible =
      servicios_.accesibilidad(*window, *handle->proxy(), attributes.title);
  window->set_visible(true);

  timing_hito("resumed:antes-de-Hal");
  // The fonts load, and the default face is opened by a first layout: here while the device
  // is made on its thread, else on a thread of their own while the device is made here.
  auto hacer_tipografo = [crear = servicios_.tipografo] {
    std::unique_ptr<dravel_text::Typesetter> t = crear();
    (void)t->layout("Aa", 15.0f, 100.0f, dravel_compositor::kAlignStart, 1.2f, false, {}, 400.0f,
                    false, false, 0.0f, 0.0f);
    return t;
  };
  std::unique_ptr<dravel_text::Typesetter> typesetter;
  if (pendiente) {
    typesetter = hacer_tipografo();
  } else {
    std::future<std::unique_ptr<dravel_text::Typesetter>> tipografo =
        std::async(std::launch::async, hacer_tipografo);
    const bool completa = completar(*gpu, *window);
    typesetter = tipografo.get();
    if (!completa) {
      // The window went away before its surface was made: a close, before anything ran.
      loop.exit();
      return;
    }
  }
  timing_hito("resumed:tipografo-listo");

  window->request_redraw();

  ModelBox model =
      parked_model ? std::move(parked_model) : eventloop::vigia::aplicar_init(app_, *handle);

  RuntimeState nuevo;
  nuevo.window = std::move(window);
  nuevo.title = attributes.title;
  nuevo.accesible = std::move(accesible);
  nuevo.gpu = std::move(gpu);
  nuevo.gpu_pendiente = pendiente;
  nuevo.typesetter = std::move(typesetter);
  nuevo.model = std::move(model);
  nuevo.cuadro = std::make_unique<EstadoCuadro>(eventloop::perf::boundary_hint().has_value());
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
  // Event handling outside frames is booked for the performance report.
  std::optional<eventloop::perf::CronometroOtros> cronometro;
  if (!std::holds_alternative<window_event::RedrawRequested>(event)) cronometro.emplace();
  for (size_t i = 0; i < secondaries.size(); ++i) {
    if (secondaries[i].window->id() != window) continue;
    handle_secondary_event(i, std::move(event));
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

namespace {

uint8_t fase_de_gesto(window_event::GesturePhase phase) {
  switch (phase) {
    case window_event::GesturePhase::Started:
      return 0;
    case window_event::GesturePhase::Changed:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

void Runtime::cursor_moved(RuntimeState& s, double px, double py) {
  const float x = static_cast<float>(px);
  const float y = static_cast<float>(py);
  s.cursor_pos = std::pair{x, y};
  // The selection follows the pointer while the button holds it.
  if (s.selection && s.selection->arrastrando && s.render_cache) {
    if (std::optional<eventloop::helpers::Seleccionable> nodo =
            eventloop::helpers::selectable_by_key(*s.render_cache, s.selection->key)) {
      const eventloop::helpers::TextoColocado t =
          eventloop::helpers::colocar_texto(*s.typesetter, nodo->text, nodo->rect);
      s.selection->focus =
          eventloop::helpers::cursor_en_punto(t.layout, nodo->text.content, x - t.x, y - t.y);
      publicar_seleccion(eventloop::helpers::texto_de_seleccion(*s.render_cache, *s.selection));
      s.invalidar_render();
      s.window->request_redraw();
    }
  }
  // What the motion rules out.
  auto lejos = [&](std::pair<double, double> desde, double limite) {
    return std::hypot(px - desde.first, py - desde.second) > limite;
  };
  if (s.long_press && lejos(s.long_press->inicio, kPulsacionLargaDistancia)) s.long_press.reset();
  if (s.pending_click && lejos(s.pending_click->posicion, kClicDistancia)) s.pending_click.reset();
  if (s.pending_right_click && lejos(s.pending_right_click->posicion, kClicDistancia))
    s.pending_right_click.reset();

  if (s.drag) {
    drag_move(s, px, py);
  } else if (std::optional<std::optional<size_t>> hit =
                 eventloop::input::MaquinaDeEntrada(s).hover(x, y)) {
    const ArbolDeHits arbol = s.render_cache->del_puntero();
    // The leave message is the one the node had when it became hovered: the index may name
    // another node by now.
    std::optional<Message> leave = std::move(s.hovered_leave);
    std::optional<Message> enter;
    s.hovered_leave.reset();
    if (*hit) {
      enter = arbol.nodes[**hit].on_pointer_enter;
      s.hovered_leave = arbol.nodes[**hit].on_pointer_leave;
    }
    const uint8_t kind = dravel_compositor::hit::hit_test_cursor(arbol.nodes, *arbol.layout, x, y);
    s.window->set_cursor(kind < kCursorKinds ? kind : 0);
    s.invalidar_render();
    s.window->request_redraw();
    if (leave) despachar(s, std::move(*leave));
    if (enter) despachar(s, std::move(*enter));
  }
  if (!s.render_cache) return;
  if (std::optional<Message> message =
          eventloop::input::mensaje_de_movimiento(s.render_cache->del_puntero(), x, y))
    despachar(s, std::move(*message));
}

void Runtime::handle_primary_window_event(ActiveLoop& loop, RuntimeState& s, WindowEvent event) {
  // A key is held, if at all, once the screen reader has heard it (`handle_keyboard_input`).
  if (!std::holds_alternative<window_event::KeyboardInput>(event)) {
    RuntimeState::Retenida retenida(std::move(event));
    if (retener(s, retenida)) return;
    event = std::move(std::get<WindowEvent>(retenida));
  }
  tomar_de_ventana(loop, s, std::move(event));
}

void Runtime::tomar_de_ventana(ActiveLoop& loop, RuntimeState& s, WindowEvent event) {
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, window_event::CloseRequested>) {
          loop.exit();
        } else if constexpr (std::is_same_v<T, window_event::RedrawRequested>) {
          if (!s.ventana_ida) redraw(s);
          if (state && state->device_lost && !state->ventana_ida) rebuild_gpu_after_device_loss();
          // A window destroyed from outside under its frames ends the loop as its close does.
          if (state && state->ventana_ida) loop.exit();
        } else if constexpr (std::is_same_v<T, window_event::Resized>) {
          servicios_.cuadros->resized(*s.gpu, e.size);
          const bool fullscreen = s.window->is_fullscreen();
          if (fullscreen != s.fullscreen) s.fullscreen = fullscreen;
          s.window->request_redraw();
        } else if constexpr (std::is_same_v<T, window_event::ScaleFactorChanged>) {
          s.window->request_redraw();
        } else if constexpr (std::is_same_v<T, window_event::CursorMoved>) {
          cursor_moved(s, e.x, e.y);
        } else if constexpr (std::is_same_v<T, window_event::MouseWheel>) {
          wheel_event(s, e);
        } else if constexpr (std::is_same_v<T, window_event::ModifiersChanged>) {
          s.modifiers = e.modifiers;
        } else if constexpr (std::is_same_v<T, window_event::KeyboardInput>) {
          handle_keyboard_input(s, e);
        } else if constexpr (std::is_same_v<T, window_event::Focused>) {
          if (!e.focused) focus_lost(s);
          if (s.accesible) s.accesible->ventana_activa(e.focused);
        } else if constexpr (std::is_same_v<T, window_event::MouseInput>) {
          using window_event::Button;
          if (e.button == Button::Left)
            e.pressed ? handle_left_press(s) : handle_left_release(s);
          else if (e.button == Button::Right)
            e.pressed ? handle_right_press(s) : handle_right_release(s);
          else if (e.button == Button::Middle && e.pressed)
            handle_middle_press(s);
        } else if constexpr (std::is_same_v<T, window_event::PinchGesture>) {
          const uint8_t fase = fase_de_gesto(e.phase);
          float scale = 1.0f;
          if (fase == 1) scale = std::isfinite(e.delta) ? static_cast<float>(e.delta + 1.0) : 1.0f;
          if (!s.render_cache || !s.cursor_pos || !servicios_.scroll.scale_hit_from_cache) return;
          auto zoom = servicios_.scroll.scale_hit_from_cache(
              s.render_cache->del_puntero(), s.cursor_pos->first, s.cursor_pos->second);
          if (!zoom) return;
          const ArbolDeHits arbol = s.render_cache->del_puntero();
          if (zoom->node >= arbol.nodes.size() || !arbol.nodes[zoom->node].on_scale) return;
          std::optional<Message> message = (*arbol.nodes[zoom->node].on_scale)(
              static_cast<dravel_compositor::GesturePhase>(fase), scale, zoom->x, zoom->y);
          if (message) despachar(s, std::move(*message));
        } else if constexpr (std::is_same_v<T, window_event::RotationGesture>) {
          const uint8_t fase = fase_de_gesto(e.phase);
          float angle = 0.0f;
          if (fase == 1) angle = std::isfinite(e.delta) ? e.delta * 0.017453292f : 0.0f;
          if (!s.render_cache) return;
          const auto [x, y] = s.cursor_pos.value_or(std::pair{0.0f, 0.0f});
          std::optional<Message> message;
          {
            const ArbolDeHits arbol = s.render_cache->del_puntero();
            const std::optional<size_t> node =
                dravel_compositor::hit::hit_test_rotate(arbol.nodes, *arbol.layout, x, y);
            if (!node || !arbol.nodes[*node].on_rotate) return;
            std::optional<dravel_layout::Rect> rect = arbol.rect(*node);
            message = (*arbol.nodes[*node].on_rotate)(
                static_cast<dravel_compositor::GesturePhase>(fase), angle,
                rect ? x - rect->x : 0.0f, rect ? y - rect->y : 0.0f);
          }
          if (message) despachar(s, std::move(*message));
        }
        // Dropped files reach the application as a user event; focus gained and the cursor
        // leaving the window do nothing here.
      },
      event);
}

void Runtime::redraw(RuntimeState& s) {
  EntornoDeCuadro entorno{app_,
                          s.model,
                          servicios_.reloj,
                          s,
                          s,
                          s.title,
                          s.titulo_propio,
                          *s.gpu,
                          s.gpu_pendiente,
                          *s.typesetter,
                          [&s] {
                            s.accesible->publicar(s.render_cache ? &*s.render_cache : nullptr,
                                                  s.focus, s.title, *s.typesetter);
                          },
                          s.device_lost,
                          s.ventana_ida,
                          [this, &s](float dx, float dy) { process_wheel(s, dx, dy); }};
  servicios_.cuadros->redraw(entorno, *s.cuadro);
}

void Runtime::soltar() {
  handle.reset();
  state.reset();
  secondaries.clear();
  parked_model = ModelBox();
}

Instant Runtime::ahora() const { return servicios_.reloj(); }

}  // namespace dravel_ui
