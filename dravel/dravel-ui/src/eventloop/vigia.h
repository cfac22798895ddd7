// The slow-call watchdog: every call of the runtime into the application on the UI thread
// (`init`, `update`, `view`, `view_overlay`) is timed, and a call that reaches its threshold
// prints a "dravel: " line saying where the UI thread was blocked. A place is reported again
// only when it sets a new worst time, with its running count. The watchdog only measures; the
// application's result is returned unchanged.
//
// Thresholds (milliseconds) come from DRAVEL_UI_SLOW_MS (default 100, for `init` and
// `update`) and DRAVEL_UI_SLOW_VIEW_MS (default 1000/60, for the views), read once per
// process; one that is not greater than zero switches its warnings off.
//
// Thread-safety: the registry and the first-view flag belong to the calling thread; the
// thresholds are process-wide.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dravel_ui/app.h"

namespace dravel_ui::eventloop::vigia {

inline constexpr double kUmbralDefecto = 100.0;
inline constexpr double kUmbralVistaDefecto = 1000.0 / 60.0;

// A threshold from a variable's value (none when unset or not valid UTF-8): the whole text
// as a float by the usual rules, else the default.
double umbral_desde(std::optional<std::string_view> valor, double defecto);
double umbral_ms();
double umbral_view_ms();

struct Peor {
  double peor_ms = 0.0;
  uint32_t veces = 0;
};

class Vigia {
 public:
  // The warning for a slow `update` at `lugar`, when there is one to print.
  std::optional<std::string> registrar(std::string_view lugar, double ms, double umbral);
  // The same for a view.
  std::optional<std::string> registrar_vista(std::string_view vista, double ms, double umbral);
  // The record of a place, if it was ever slow.
  const Peor* peor(std::string_view lugar) const;

 private:
  Peor* entrada(std::string_view lugar, double ms, double umbral);
  std::unordered_map<std::string, Peor> sitios_;
};

// The part of a source path after its last "dravel-ui/", or the whole path.
std::string_view nombre_corto(std::string_view ruta);

// The texts, for the golden tables.
std::string texto_init(double ms);
std::string texto_vista_primera(std::string_view vista, double ms);

void avisar(std::string_view lugar, double ms, double umbral);
void avisar_vista(std::string_view vista, double ms, double umbral);
void avisar_vista_primera(std::string_view vista, double ms);

ModelBox aplicar_init(AppBridge& app, const AnyHandle& handle);
void aplicar_update(AppBridge& app, ModelBox& model, Message message, const AnyHandle& handle,
                    std::source_location lugar = std::source_location::current());
ViewNode aplicar_view(AppBridge& app, const ModelBox& model);
std::optional<ViewNode> aplicar_view_overlay(AppBridge& app, const ModelBox& model);

}  // namespace dravel_ui::eventloop::vigia
