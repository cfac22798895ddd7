/*
 * Settles the wheel direction for the process and turns wheel events into lines. The once-guarded
 * entry calls the seeding, which asks the environment first; only when the session does not apply
 * the direction itself are the settings loaded, both flags stored and a watcher started, whose
 * callback stores them again. The flags travel as a pair, mouse first and touchpad second, from
 * the settings to the conversion. The conversion takes that pair as an argument and reads no
 * shared state.
 */
#include "rueda.h"

#include <base/entorno.h>
#include <base/texto.h>
#include <dravel_entrada/rueda.h>
#include <dravel_hal/entorno.h>

#include <cstdlib>
#include <mutex>

#include "dravel_ui/handle.h"

namespace dravel_ui::rueda {

namespace {

std::once_flag UNA_VEZ;
// Kept until the process ends, never destroyed: its threads may run while the process exits.
oskel_config::ConfigWatcher* WATCHER = nullptr;

}  // namespace

bool sesion_aplica(std::optional<std::string_view> valor) {
  if (!valor) return false;
  std::string_view resto = *valor;
  while (true) {
    const size_t dos_puntos = resto.find(':');
    // For "GNOME: Vistel" the first part fails, six characters are cut, and " Vistel" matches once
    // trimmed and lowered. Without a colon, substr takes all that is left.
    if (dravel_hal::entorno::minusculas(base::texto::recortar(resto.substr(0, dos_puntos))) ==
        "vistel")
      return true;
    // Must come before the cut: npos + 1 wraps to zero, which would remove nothing and loop
    // forever.
    if (dos_puntos == std::string_view::npos) return false;
    resto.remove_prefix(dos_puntos + 1);
  }
}

bool la_sesion_ya_aplica_la_rueda() {
  const std::optional<std::string> valor = base::entorno::variable("XDG_CURRENT_DESKTOP");
  if (!valor) return false;
  return sesion_aplica(std::string_view(*valor));
}

std::pair<bool, bool> de_config(const oskel_config::OskelConfig& config) {
  return {config.entrada.raton_natural(), config.entrada.touchpad_natural()};
}

std::optional<oskel_config::ConfigWatcher> sembrar() {
  if (la_sesion_ya_aplica_la_rueda()) {
    dravel_entrada::fijar_politica_rueda(false, false);
    return std::nullopt;
  }
  auto [raton, touchpad] = de_config(oskel_config::OskelConfig::load());
  // Stored before the watcher starts, so the policy holds even when it cannot start, and this
  // older value cannot overwrite one from the callback.
  dravel_entrada::fijar_politica_rueda(raton, touchpad);
  auto watcher = oskel_config::ConfigWatcher::spawn([](oskel_config::OskelConfig config) {
    auto [raton, touchpad] = de_config(config);
    dravel_entrada::fijar_politica_rueda(raton, touchpad);
  });
  if (!watcher) return std::nullopt;
  return std::move(*watcher);
}

void sembrar_politica_rueda() {
  std::call_once(UNA_VEZ, [] {
    if (std::optional<oskel_config::ConfigWatcher> watcher = sembrar()) {
      WATCHER = new oskel_config::ConfigWatcher(std::move(*watcher));
      marcar_hilo_suelto();
    }
  });
}

std::pair<float, float> en_lineas(const window_event::MouseWheel& wheel,
                                  std::pair<bool, bool> politica) {
  // The shell's travel moves the content; the chain's moves the view, towards the end on
  // both axes: both signs flip. Subtracted from zero, no travel stays +0.
  const auto opuesto = [](float v) { return 0.0f - v; };
  if (const auto* lineas = std::get_if<window_event::LineDelta>(&wheel.delta)) {
    if (politica.first) return {lineas->dx, lineas->dy};
    return {opuesto(lineas->dx), opuesto(lineas->dy)};
  }
  const auto& pixeles = std::get<window_event::PixelDelta>(wheel.delta);
  // A px of 40 gives -2 lines, or 2 when the touchpad is natural.
  const float dx = opuesto(static_cast<float>(pixeles.px) / 20.0f);
  const float dy = opuesto(static_cast<float>(pixeles.py) / 20.0f);
  if (politica.second) return {opuesto(dx), opuesto(dy)};
  return {dx, dy};
}

}  // namespace dravel_ui::rueda
