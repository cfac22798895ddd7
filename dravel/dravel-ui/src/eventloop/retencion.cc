// Input that comes while an action's result is pending: held in the order it came and taken,
// once the result is applied, against the screen that result leaves, as if typed after it.
// The screen keeps drawing and the reader keeps reading meanwhile; only input waits.
//
// An action runs as a job, and its result reaches the model some time after the press that
// started it. Keys typed in that time were meant for the screen the result shows: a Tab that
// walked the old screen's buttons would press one the result took away. So, while the
// application says a result is pending, the keys, buttons and reader's actions wait, and so
// do the moves, modifier changes and wheel turns that come after one of them, so that a click
// is taken where the pointer was and a key with the modifiers that were held. However long
// the result takes, nothing is taken against the screen it is about to replace: how long an
// action takes depends on the machine and on what else runs there (entering minutes into a
// book of ten thousand acts takes seconds on a busy one), so the hold lasts until the result
// is shown. Its bound is a count: past 256 held events (a user typing on into a window that
// does not answer, or a job that never ends), what is held is dropped, and so is every press
// that comes until the result is shown; the application tells the user how many presses
// were not taken, and the count grows with each one dropped.
#include <utility>
#include <variant>

#include "fatal.h"
#include "runtime.h"

namespace dravel_ui {

namespace {

// The hold's bound, in held events.
constexpr size_t kRetenidasMaximas = 256;

// Whether the event starts a hold: a key, a button, a reader's action. Pointer moves,
// modifier changes and the wheel only wait behind one of them.
bool actua(const RuntimeState::Retenida& evento) {
  if (std::holds_alternative<a11y::ActionRequested>(evento)) return true;
  const WindowEvent& e = std::get<WindowEvent>(evento);
  return std::holds_alternative<window_event::KeyboardInput>(e) ||
         std::holds_alternative<window_event::MouseInput>(e);
}

// Whether the event waits behind a held one: input of any kind. The window's own events (its
// size, its frames, its close, the keyboard focus) are never held.
bool es_entrada(const RuntimeState::Retenida& evento) {
  if (actua(evento)) return true;
  const WindowEvent& e = std::get<WindowEvent>(evento);
  return std::holds_alternative<window_event::CursorMoved>(e) ||
         std::holds_alternative<window_event::ModifiersChanged>(e) ||
         std::holds_alternative<window_event::MouseWheel>(e) ||
         std::holds_alternative<window_event::PinchGesture>(e) ||
         std::holds_alternative<window_event::RotationGesture>(e);
}

// Whether the event is a press the user would miss: a key or a button pressed, a reader's
// action.
bool es_pulsacion(const RuntimeState::Retenida& evento) {
  if (std::holds_alternative<a11y::ActionRequested>(evento)) return true;
  const WindowEvent& e = std::get<WindowEvent>(evento);
  if (const auto* k = std::get_if<window_event::KeyboardInput>(&e))
    return k->state == dravel_entrada::KeyState::Pressed;
  if (const auto* b = std::get_if<window_event::MouseInput>(&e)) return b->pressed;
  return false;
}

}  // namespace

bool Runtime::retener(RuntimeState& s, RuntimeState::Retenida& evento) {
  if (!es_entrada(evento)) return false;
  if (s.retenidas.empty()) {
    if (!actua(evento)) return false;
    if (!app_.resultado_pendiente(s.model)) {
      s.espera_vencida = false;
      s.sin_tomar = 0;
      return false;
    }
    // Past the bound the result is still to come: the press is not taken against the screen
    // that result replaces, and the user is told.
    if (s.espera_vencida) {
      if (es_pulsacion(evento)) contar_sin_tomar(s, 1);
      return true;
    }
    // A key held down before the action does not step through the old screen meanwhile.
    s.key_repeat.reset();
  }
  if (s.retenidas.size() >= kRetenidasMaximas) {
    soltar_retenidas(s, es_pulsacion(evento) ? 1 : 0);
    return true;
  }
  s.retenidas.push_back(std::move(evento));
  return true;
}

void Runtime::soltar_retenidas(RuntimeState& s, size_t mas_pulsaciones) {
  size_t pulsaciones = mas_pulsaciones;
  for (const RuntimeState::Retenida& r : s.retenidas)
    if (es_pulsacion(r)) ++pulsaciones;
  s.retenidas.clear();
  s.espera_vencida = true;
  contar_sin_tomar(s, pulsaciones);
}

void Runtime::contar_sin_tomar(RuntimeState& s, size_t pulsaciones) {
  if (pulsaciones == 0) return;
  s.sin_tomar += pulsaciones;
  if (!s.model) fatal("model");
  app_.entrada_sin_tomar(s.model, s.sin_tomar);
  s.invalidar_render();
  s.window->request_redraw();
}

void Runtime::tomar_retenidas(ActiveLoop& loop, RuntimeState& s) {
  if (s.espera_vencida && !app_.resultado_pendiente(s.model)) {
    s.espera_vencida = false;
    s.sin_tomar = 0;
  }
  while (!s.retenidas.empty()) {
    // An event taken here started another action: the rest wait for its result.
    if (app_.resultado_pendiente(s.model)) return;
    RuntimeState::Retenida evento = std::move(s.retenidas.front());
    s.retenidas.pop_front();
    if (auto* accion = std::get_if<a11y::ActionRequested>(&evento)) {
      accion_del_lector(s, *accion);
    } else if (auto* tecla =
                   std::get_if<window_event::KeyboardInput>(&std::get<WindowEvent>(evento))) {
      tomar_tecla(s, *tecla);
    } else {
      tomar_de_ventana(loop, s, std::move(std::get<WindowEvent>(evento)));
    }
    if (!state) return;
  }
}

}  // namespace dravel_ui
