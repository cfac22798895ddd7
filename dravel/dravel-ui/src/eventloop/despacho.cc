// Messages into the model, render invalidation, user events, wheel travel and the moment
// before the loop waits.
#include <dravel_compositor/hit.h>
#include <dravel_entrada/rueda.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "eventloop/aviso.h"
#include "eventloop/input.h"
#include "eventloop/maquina.h"
#include "eventloop/perf.h"
#include "eventloop/vigia.h"
#include "fatal.h"
#include "rueda.h"
#include "runtime.h"

namespace dravel_ui {

using eventloop::vigia::aplicar_update;

// The cache's trees go back to the frame state for recycling instead of being freed. Until a cache
// is built again, `render_cache` is empty and the code below takes its other paths: wheel travel
// is added up, and a reader's action builds a hit cache first.
void RuntimeState::invalidar_render() { cuadro->invalidar(render_cache); }

// The update runs first, so the redraw asked for at the end shows the new model. The render cache
// is gone on return: a caller must not go on using nodes, spans or layouts it took from it.
void Runtime::despachar(RuntimeState& s, Message message, std::source_location lugar) {
  if (!s.model) fatal("model");
  aplicar_update(app_, s.model, std::move(message), *handle, lugar);
  s.invalidar_render();
  s.window->request_redraw();
}

// Without a runtime state the message is dropped, as there is no model to apply it to.
void Runtime::despachar(Message message) {
  if (!state) return;
  despachar(*state, std::move(message));
}

void Runtime::wheel_event(RuntimeState& s, const window_event::MouseWheel& wheel) {
  auto [dx, dy] = rueda::en_lineas(wheel, dravel_entrada::politica_rueda());
  // Shift turns the wheel sideways, as desktop toolkits do; Ctrl keeps it for the zoom.
  if (s.modifiers.shift && !s.modifiers.ctrl) std::swap(dx, dy);
  if (s.render_cache) {
    process_wheel(s, dx, dy);
    return;
  }
  // With no tree to test against, the travel is summed rather than lost: two events of 1 and 2
  // lines leave 3 pending. A redraw is asked for along with it.
  std::pair<float, float> pendiente = s.pending_wheel.value_or(std::pair{0.0f, 0.0f});
  s.pending_wheel = std::pair{pendiente.first + dx, pendiente.second + dy};
  s.window->request_redraw();
}

// Tries the zoom first, then the chain of scroll areas under the pointer. A pointer position not
// yet known counts as (0, 0).
void Runtime::process_wheel(RuntimeState& s, float dx, float dy) {
  const auto [x, y] = s.cursor_pos.value_or(std::pair{0.0f, 0.0f});
  if (s.modifiers.ctrl && s.render_cache) {
    // Ctrl over a zoomable node zooms it; the wheel never scrolls then.
    const auto& hit = servicios_.scroll.scale_hit_from_cache;
    if (std::optional<CadenasDeScroll::Zoom> zoom =
            hit ? hit(s.render_cache->del_puntero(), x, y) : std::nullopt) {
      const ArbolDeHits arbol = s.render_cache->del_puntero();
      if (zoom->node < arbol.nodes.size() && arbol.nodes[zoom->node].on_scale) {
        // Equal travel up and down cancels out: dy = -1 gives 1.1, dy = 1 gives about 0.909, and
        // dy = 0 leaves the scale at 1.
        const float factor = std::pow(1.1f, -dy);
        std::optional<Message> message = (*arbol.nodes[zoom->node].on_scale)(
            dravel_compositor::GesturePhase::Change, factor, zoom->x, zoom->y);
        if (message) despachar(s, std::move(*message));
      }
      // The wheel is spent once a zoomable node was hit, even if its handler sent no message.
      return;
    }
  }
  if (!s.render_cache) return;
  const CadenasDeScroll& cadenas = servicios_.scroll;
  if (!cadenas.hit_test_scroll_chain || !cadenas.consume_scroll_chain) return;
  std::vector<Message> messages =
      eventloop::input::MaquinaDeEntrada(s).rueda(cadenas, x, y, dx, dy);
  // The scroll areas' own handlers move their offsets and send nothing.
  if (s.cuadro->scrolls.take_moved()) {
    // An offset can change without any message, and the cached layout would then no longer match
    // what must be shown.
    s.invalidar_render();
    s.window->request_redraw();
  }
  if (messages.empty()) return;
  if (!s.model) fatal("model");
  // The whole batch goes into the model before a single invalidation and redraw request; sending
  // each through `despachar` would repeat both per message.
  for (Message& message : messages) aplicar_update(app_, s.model, std::move(message), *handle);
  s.invalidar_render();
  s.window->request_redraw();
}

void Runtime::user_event(ActiveLoop& loop, UserEvent event) {
  const eventloop::perf::CronometroOtros cronometro;
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, user_event::Message>) {
          despachar(std::move(e.mensaje));
        } else if constexpr (std::is_same_v<T, user_event::Exit>) {
          loop.exit();
        } else if constexpr (std::is_same_v<T, user_event::OpenWindow>) {
          open_window(std::move(e), loop);
        } else if constexpr (std::is_same_v<T, user_event::CloseWindow>) {
          // A key with no open window is ignored, so closing twice does no harm.
          auto it = std::find_if(secondaries.begin(), secondaries.end(),
                                 [&](const SecondaryState& w) { return w.key == e.key; });
          if (it != secondaries.end()) secondaries.erase(it);
        } else if constexpr (std::is_same_v<T, user_event::SetMinimized>) {
          if (state) state->window->set_minimized(e.minimizada);
        } else if constexpr (std::is_same_v<T, user_event::SetFullscreen>) {
          if (state) state->window->set_fullscreen(e.pantalla_completa);
        } else if constexpr (std::is_same_v<T, user_event::Wake>) {
          // Only wakes the loop, so that the moment before waiting runs.
        } else if constexpr (std::is_same_v<T, user_event::Accessibility>) {
          accessibility(std::move(e.evento));
        } else if constexpr (std::is_same_v<T, user_event::FileDrop>) {
          aplicar_file_drop(std::move(e.ruta));
        } else if constexpr (std::is_same_v<T, user_event::PickFile>) {
          e.respuesta.responder(std::nullopt);
        }
      },
      event);
  // A job's result may be the one the held input waits for.
  if (state) tomar_retenidas(loop, *state);
}

// The key identifies a window: asking for one that is already open only focuses it, and the new
// title and size are ignored. A new window needs the main state, whose GPU makes its surface.
void Runtime::open_window(user_event::OpenWindow request, ActiveLoop& loop) {
  for (SecondaryState& open : secondaries) {
    if (open.key != request.key) continue;
    open.window->focus();
    return;
  }
  if (!state) return;
  WindowAttributes attributes;
  attributes.title = std::move(request.title);
  attributes.inner_size = {static_cast<double>(request.width), static_cast<double>(request.height)};
  auto window = loop.create_window(attributes);
  if (!window) {
    eventloop::aviso_error(
        fmt::format("open_window: no pude crear la ventana: {}", display(window.error())));
    return;
  }
  if (!terminar_pila(*state)) {
    // The main window went away before its surface was made: a close.
    loop.exit();
    return;
  }
  auto surface = state->gpu->surface_secundaria(**window);
  if (!surface) {
    eventloop::aviso_error(
        fmt::format("open_window: no pude crear la surface: {}", display(surface.error())));
    return;  // the new window closes as it is released
  }
  (*window)->request_redraw();
  // Only a window that has its surface gets into `secondaries`; the failures above return before
  // this point.
  secondaries.push_back(SecondaryState{request.key, std::move(*window), std::move(*surface)});
}

// A request for the initial tree is answered from the render cache, or asks for a redraw when
// there is none. An action goes through `retener` first and runs here only if it was not held.
void Runtime::accessibility(EventoAccesible evento) {
  if (!state) return;
  RuntimeState& s = *state;
  if (std::holds_alternative<a11y::InitialTreeRequested>(evento)) {
    if (s.render_cache)
      s.accesible->publicar(&*s.render_cache, s.focus, s.title, *s.typesetter);
    else
      s.window->request_redraw();
    return;
  }
  const auto* accion = std::get_if<a11y::ActionRequested>(&evento);
  if (accion == nullptr) return;
  RuntimeState::Retenida retenida(*accion);
  if (retener(s, retenida)) return;
  accion_del_lector(s, *accion);
}

// Clicks, expansions and external targets yield a message that is dispatched at the end; focus and
// scrolling act on the state directly and leave it empty.
void Runtime::accion_del_lector(RuntimeState& s, const a11y::ActionRequested& accion) {
  // An action that comes before the next frame is taken against the tree that frame would
  // draw, as a key is.
  if (!s.render_cache) eventloop::input::build_hit_cache(*this, s);
  std::optional<Message> message;
  // The low 40 bits are the runtime's own ids. Target 5 is looked up among the mounted nodes,
  // while (1 << 40) + 5 has a higher bit set and goes to `accion_externa`.
  constexpr uint64_t kBitsPropios = (uint64_t{1} << 40) - 1;
  if ((accion.target & ~kBitsPropios) != 0 && s.render_cache) {
    message = s.accesible->accion_externa(&*s.render_cache, accion.accion, accion.target);
  } else {
    std::optional<size_t> node = s.render_cache
                                     ? s.accesible->mounted_idx_for(&*s.render_cache, accion.target)
                                     : std::nullopt;
    // The reader may name a node that the current tree does not have; the action is then ignored.
    if (!node || *node >= s.render_cache->mounted.nodes.size()) return;
    switch (accion.accion) {
      case AccionAccesible::Click:
      case AccionAccesible::Collapse:
      case AccionAccesible::Expand:
        message = s.accesible->accion_propia(&*s.render_cache, *node, accion.accion);
        break;
      case AccionAccesible::Focus:
        enfocar(s, s.render_cache->mounted.nodes[*node].focus_key);
        break;
      case AccionAccesible::ScrollIntoView:
        revelar_nodo(s, *node);
        break;
      case AccionAccesible::Otra:
        break;
    }
  }
  if (message) despachar(s, std::move(*message));
}

// Fires whatever is due, then sets how long the loop may sleep. Held input and the spring tick can
// end the state, so `state` is tested again after each before `s` is used.
void Runtime::about_to_wait(ActiveLoop& loop) {
  const eventloop::perf::CronometroOtros cronometro;
  if (!state) return;
  RuntimeState& s = *state;
  // Held input whose result came is taken, in the order it came.
  tomar_retenidas(loop, s);
  if (!state) return;
  const Instant now = ahora();
  bool turno_inmediato = false;

  // The runtime's own key repeat: the deadline is seen once, and the repeat fires one turn
  // later.
  if (!s.system_repeat_seen && s.key_repeat) {
    if (!s.key_repeat->deadline) fatal("held");
    if (now >= *s.key_repeat->deadline) {
      // Seen at 1003 ms, a deadline of 1000 only sets `due` and asks for another turn. If that
      // turn comes at 1004, the key fires and the next deadline is 1044: counting from now keeps a
      // late turn from causing a burst of repeats.
      if (!s.key_repeat->due) {
        s.key_repeat->due = true;
        turno_inmediato = true;
      } else {
        window_event::KeyboardInput copia = s.key_repeat->evento;
        s.key_repeat->deadline = now + std::chrono::milliseconds(40);
        s.key_repeat->due = false;
        dravel_entrada::KeyEvent key{tecla_de_ventana(copia.key), copia.text, s.modifiers,
                                     dravel_entrada::KeyState::Pressed, true};
        // A held arrow keeps stepping inside a focus row.
        asegurar_arbol(s, key.key);
        if (!mover_en_fila(s, key.key))
          if (std::optional<Message> message = app_.on_key(s.model, key))
            despachar(s, std::move(*message));
      }
    }
  }

  if (s.long_press && now >= s.long_press->deadline) {
    // Taken out and cleared before its handler or message runs, so one press fires once.
    LongPress press = std::move(*s.long_press);
    s.long_press.reset();
    std::optional<Message> message;
    if (auto* posicional = std::get_if<LongPress::Posicional>(&press.disparo))
      message = (*posicional->handler)(posicional->a, posicional->b, posicional->c, posicional->d);
    else
      message = std::move(std::get<Message>(press.disparo));
    if (message) despachar(s, std::move(*message));
  }

  // A click whose button is still down has to wait, even past its deadline.
  if (s.pending_click && s.pending_click->released && s.pending_click->deadline &&
      now >= *s.pending_click->deadline) {
    Message message = std::move(s.pending_click->mensaje);
    s.pending_click.reset();
    despachar(s, std::move(message));
  }

  spring_tick(s, now);
  if (!state) return;

  // Polling brings the next turn at once, which fires the repeat and works out the other deadlines
  // afresh.
  if (turno_inmediato) {
    loop.set_control_flow(ControlFlow::poll());
    return;
  }
  // The earliest deadline wins: 1040 and 1500 give 1040, and none at all means sleeping until an
  // event. The conditions below match those that fire above; a passed deadline that nothing clears
  // would keep waking the loop.
  std::optional<Instant> proximo;
  auto considerar = [&](Instant t) { proximo = proximo ? std::min(*proximo, t) : t; };
  if (s.long_press) considerar(s.long_press->deadline);
  if (s.key_repeat && !s.system_repeat_seen && s.key_repeat->deadline)
    considerar(*s.key_repeat->deadline);
  if (s.pending_click && s.pending_click->released && s.pending_click->deadline)
    considerar(*s.pending_click->deadline);
  // A pointer held still over a drop target must still spring it open.
  if (s.drag)
    if (std::optional<Instant> resorte = eventloop::input::plazo_del_resorte(*s.drag))
      considerar(*resorte);
  loop.set_control_flow(proximo ? ControlFlow::wait_until(*proximo) : ControlFlow::wait());
}

}  // namespace dravel_ui
