// Input that comes while an action's result is pending: held in the order it came and taken,
// once the result is applied, against the screen that result leaves, as if typed after it.
// The screen keeps drawing and the reader keeps reading meanwhile; only input waits.
//
// An action runs as a job, and its result reaches the model some time after the press that
// started it. Keys typed in that time were meant for the screen the result shows: a Tab that
// walked the old screen's buttons would press one the result took away. So, while the
// application says a result is pending, the keys, buttons and reader's actions wait, and so
// do the moves, modifier changes and wheel turns that come after one of them, so that a click
// is taken where the pointer was and a key with the modifiers that were held. A stuck job must
// not swallow input for ever: past the hold's bound in time or in count, what is held is
// dropped and the application tells the user how many presses were not taken.
#include <chrono>
#include <utility>
#include <variant>

#include "fatal.h"
#include "runtime.h"

namespace dravel_ui {

namespace {

// The hold's bounds: longer than an action and its reload take on a busy machine, short enough
// that a user whose keys do nothing is told why.
constexpr std::chrono::seconds kRetencionMaxima(10);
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
    const bool pendiente = app_.resultado_pendiente(s.model);
    // Once the bound passed, input is taken as it comes until the result arrives.
    if (s.espera_vencida && pendiente) return false;
    s.espera_vencida = false;
    if (!pendiente) return false;
    s.retenida_desde = ahora();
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
  s.retenida_desde.reset();
  s.espera_vencida = true;
  if (pulsaciones == 0) return;
  if (!s.model) fatal("model");
  app_.entrada_sin_tomar(s.model, pulsaciones);
  s.invalidar_render();
  s.window->request_redraw();
}

void Runtime::tomar_retenidas(ActiveLoop& loop, RuntimeState& s) {
  if (s.espera_vencida && !app_.resultado_pendiente(s.model)) s.espera_vencida = false;
  if (s.retenidas.empty()) return;
  if (s.retenida_desde && ahora() >= *s.retenida_desde + kRetencionMaxima) {
    soltar_retenidas(s);
    return;
  }
  bool tomada = false;
  while (!s.retenidas.empty()) {
    if (app_.resultado_pendiente(s.model)) {
      // An event taken here started another action: the rest wait for its result, as long
      // as a hold of its own may last.
      if (tomada) s.retenida_desde = ahora();
      return;
    }
    RuntimeState::Retenida evento = std::move(s.retenidas.front());
    s.retenidas.pop_front();
    tomada = true;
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
  s.retenida_desde.reset();
}

std::optional<Instant> plazo_de_retencion(const RuntimeState& s) {
  if (s.retenidas.empty() || !s.retenida_desde) return std::nullopt;
  return *s.retenida_desde + kRetencionMaxima;
}

}  // namespace dravel_ui
