// The wheel-direction policy: seeded once per process from the suite settings and kept up to
// date by the settings watcher, unless the desktop session applies its own direction; and the
// conversion of the shell's wheel travel into lines.
//
// Thread-safety: seeding is for the main thread; the watcher's callback runs on its debounce
// thread and only stores the two flags; the conversions are pure.
#pragma once

#include <oskel_config/config.h>
#include <oskel_config/watcher.h>

#include <optional>
#include <string_view>
#include <utility>

#include "dravel_ui/shell.h"

namespace dravel_ui::rueda {

// Seeds the policy, once per process; later calls do nothing. The watcher it starts is kept
// until the process ends.
void sembrar_politica_rueda();

// One seeding, without the once-guard: both flags off when the session applies its own
// direction (and no watcher); otherwise the flags from the settings and the watcher that
// keeps them, if it could start.
std::optional<oskel_config::ConfigWatcher> sembrar();

// (mouse natural, touchpad natural) from a settings record.
std::pair<bool, bool> de_config(const oskel_config::OskelConfig& config);

// Whether XDG_CURRENT_DESKTOP names the desktop that applies its own wheel direction.
bool la_sesion_ya_aplica_la_rueda();
// The same test on a value (none for unset or not valid UTF-8): a part between ":", trimmed,
// equal to "vistel" in any ASCII letter case.
bool sesion_aplica(std::optional<std::string_view> xdg_current_desktop);

// The shell's wheel travel in lines, with the sign convention of the scroll chain (positive
// towards the end), under the policy (mouse natural, touchpad natural): the shell's travel,
// which moves the content, flips both signs; pixels go 20 to the line; natural flips both
// signs back.
std::pair<float, float> en_lineas(const window_event::MouseWheel& wheel,
                                  std::pair<bool, bool> politica);

}  // namespace dravel_ui::rueda
