/*
 * Times each call into the application with a steady clock and turns the slow ones into warnings.
 * The update and view wrappers read a cached threshold, skip the clock when it is zero or less,
 * and pass a slow call's time to functions that consult the calling thread's registry and print
 * whatever text comes back. Slow init calls and the first slow view bypass that registry. The
 * registry itself only returns strings and prints nothing.
 */
#include "eventloop/vigia.h"

#include <base/entorno.h>
#include <dravel_hal/aviso.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>

#include "eventloop/timing.h"

namespace dravel_ui::eventloop::vigia {

namespace {

using Reloj = std::chrono::steady_clock;

double milisegundos(Reloj::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// For example, 25 ms gives 40 fps; the tiny floor keeps a zero duration from dividing by zero.
double techo_fps(double ms) { return 1000.0 / std::max(ms, 0.000000001); }

thread_local Vigia VIGIA;
thread_local bool PRIMER_VIEW = true;

}  // namespace

double umbral_desde(std::optional<std::string_view> valor, double defecto) {
  if (!valor || valor->empty()) return defecto;
  std::string_view texto = *valor;
  // A sign is accepted once, before the number; nothing else may surround it.
  bool negativo = false;
  if (texto.front() == '+' || texto.front() == '-') {
    negativo = texto.front() == '-';
    texto.remove_prefix(1);
  }
  // One sign was already taken off, and from_chars would itself accept a minus, so "--5" has to be
  // refused here. The parenthesis test refuses the "nan(...)" form, which from_chars also accepts.
  if (texto.empty() || texto.front() == '+' || texto.front() == '-' ||
      texto.find('(') != std::string_view::npos)
    return defecto;
  double numero = 0.0;
  auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), numero,
                                      std::chars_format::general);
  // The end check matters: "1e999" comes in here and becomes infinity, while "1e999ms" stops early
  // and gets the default.
  if (error == std::errc::result_out_of_range && fin == texto.data() + texto.size()) {
    // Out of range: infinity or zero, as the usual rounding gives it.
    numero = std::strtod(std::string(texto).c_str(), nullptr);
  } else if (error != std::errc() || fin != texto.data() + texto.size()) {
    return defecto;
  }
  return negativo ? -numero : numero;
}

double umbral_ms() {
  static const double umbral =
      umbral_desde(base::entorno::variable("DRAVEL_UI_SLOW_MS"), kUmbralDefecto);
  return umbral;
}

double umbral_view_ms() {
  static const double umbral =
      umbral_desde(base::entorno::variable("DRAVEL_UI_SLOW_VIEW_MS"), kUmbralVistaDefecto);
  return umbral;
}

// Counts one slow call and returns its record, or null when the call is below the threshold or the
// threshold is off. peor_ms is left untouched so that the caller can compare against the earlier
// worst and then store the new one. The pointer survives later insertions, since unordered_map
// does not move its elements.
Peor* Vigia::entrada(std::string_view lugar, double ms, double umbral) {
  if (umbral <= 0.0 || ms < umbral) return nullptr;
  auto it = sitios_.find(std::string(lugar));
  if (it == sitios_.end()) it = sitios_.emplace(std::string(lugar), Peor{}).first;
  Peor& peor = it->second;
  peor.veces += 1;  // wraps at 2^32
  return &peor;
}

const Peor* Vigia::peor(std::string_view lugar) const {
  auto it = sitios_.find(std::string(lugar));
  return it == sitios_.end() ? nullptr : &it->second;
}

// With a threshold of 100, calls of 120, 110 and 150 ms at one place give the first-time text,
// nothing, and then "peor de 3 veces": the silent call is counted too.
std::optional<std::string> Vigia::registrar(std::string_view lugar, double ms, double umbral) {
  Peor* peor = entrada(lugar, ms, umbral);
  if (peor == nullptr) return std::nullopt;
  if (peor->veces == 1) {
    peor->peor_ms = ms;
    return fmt::format(
        "dravel: update bloqueó el hilo de UI {:.0f} ms ({}) — el trabajo pesado va a un worker "
        "(ver COMPUTO-FUERA-DEL-HILO-UI.md)",
        ms, lugar);
  }
  // A count of 0 is seen only after the wrap; that call is reported whatever its time, which then
  // replaces the stored worst. Otherwise a time equal to the worst stays silent.
  if (peor->veces != 0 && !(ms > peor->peor_ms)) return std::nullopt;
  peor->peor_ms = ms;
  return fmt::format(
      "dravel: update bloqueó el hilo de UI {:.0f} ms ({}) — peor de {} veces en "
      "este sitio",
      ms, lugar, peor->veces);
}

std::optional<std::string> Vigia::registrar_vista(std::string_view vista, double ms,
                                                  double umbral) {
  Peor* peor = entrada(vista, ms, umbral);
  if (peor == nullptr) return std::nullopt;
  if (peor->veces == 1) {
    peor->peor_ms = ms;
    return fmt::format(
        "dravel: {} tardó {:.1f} ms y corre en CADA cuadro — si la ventana repinta en continuo, "
        "eso es un techo de {:.0f} fps; el trabajo pesado se precomputa en `update` o va a un "
        "worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)",
        vista, ms, techo_fps(ms));
  }
  if (peor->veces != 0 && !(ms > peor->peor_ms)) return std::nullopt;
  peor->peor_ms = ms;
  return fmt::format("dravel: {} tardó {:.1f} ms (techo {:.0f} fps) — peor de {} cuadros", vista,
                     ms, techo_fps(ms), peor->veces);
}

std::string_view nombre_corto(std::string_view ruta) {
  constexpr std::string_view kCarpeta = "dravel-ui/";
  // The last match wins, so "dravel-ui/x/dravel-ui/src/a.cc" becomes "src/a.cc".
  const size_t at = ruta.rfind(kCarpeta);
  return at == std::string_view::npos ? ruta : ruta.substr(at + kCarpeta.size());
}

std::string texto_init(double ms) {
  return fmt::format(
      "dravel: init tardó {:.0f} ms antes del primer cuadro — corre DENTRO de `resumed`, con la "
      "ventana ya creada, así que eso es la ventana congelada (ver COMPUTO-FUERA-DEL-HILO-UI.md)",
      ms);
}

std::string texto_vista_primera(std::string_view vista, double ms) {
  return fmt::format(
      "dravel: el primer {} tardó {:.1f} ms — incluye cachés frías (fuentes), así que todavía no "
      "dice nada sobre el régimen. Si se repite, se avisa de nuevo",
      vista, ms);
}

void avisar(std::string_view lugar, double ms, double umbral) {
  std::optional<std::string> texto = VIGIA.registrar(lugar, ms, umbral);
  if (texto) dravel_hal::aviso::escribir("{}", *texto);
}

void avisar_vista(std::string_view vista, double ms, double umbral) {
  std::optional<std::string> texto = VIGIA.registrar_vista(vista, ms, umbral);
  if (texto) dravel_hal::aviso::escribir("{}", *texto);
}

void avisar_vista_primera(std::string_view vista, double ms) {
  dravel_hal::aviso::escribir("{}", texto_vista_primera(vista, ms));
}

ModelBox aplicar_init(AppBridge& app, const AnyHandle& handle) {
  const auto inicio = Reloj::now();
  ModelBox model = app.init(handle);
  const double ms = milisegundos(Reloj::now() - inicio);
  const double umbral = umbral_ms();
  if (umbral > 0.0 && ms >= umbral) dravel_hal::aviso::escribir("{}", texto_init(ms));
  return model;
}

void aplicar_update(AppBridge& app, ModelBox& model, Message message, const AnyHandle& handle,
                    std::source_location lugar) {
  // Marked before the threshold test, so the update is noted even with the warnings off.
  eventloop::timing_update();
  const double umbral = umbral_ms();
  if (umbral <= 0.0) {
    app.update(model, std::move(message), handle);
    return;
  }
  const auto inicio = Reloj::now();
  app.update(model, std::move(message), handle);
  const double ms = milisegundos(Reloj::now() - inicio);
  // The default argument is evaluated at the call site, so each calling line gets its own record
  // unless a caller passes another place. The string is built only for slow calls.
  if (ms >= umbral)
    avisar(fmt::format("{}:{}", nombre_corto(lugar.file_name()), lugar.line()), ms, umbral);
}

ViewNode aplicar_view(AppBridge& app, const ModelBox& model) {
  const double umbral = umbral_view_ms();
  if (umbral <= 0.0) return app.view(model);
  const auto inicio = Reloj::now();
  ViewNode view = app.view(model);
  const double ms = milisegundos(Reloj::now() - inicio);
  if (ms >= umbral) {
    // The first slow view is kept out of the registry, so its time does not become the worst to
    // beat; the next slow one gets count 1 and the full warning. Quick views before it leave the
    // flag set.
    if (std::exchange(PRIMER_VIEW, false))
      avisar_vista_primera("view()", ms);
    else
      avisar_vista("view()", ms, umbral);
  }
  return view;
}

std::optional<ViewNode> aplicar_view_overlay(AppBridge& app, const ModelBox& model) {
  const double umbral = umbral_view_ms();
  if (umbral <= 0.0) return app.view_overlay(model);
  const auto inicio = Reloj::now();
  std::optional<ViewNode> view = app.view_overlay(model);
  const double ms = milisegundos(Reloj::now() - inicio);
  // There is no first-call exception here: the first slow overlay is already recorded.
  if (ms >= umbral) avisar_vista("view_overlay()", ms, umbral);
  return view;
}

}  // namespace dravel_ui::eventloop::vigia
