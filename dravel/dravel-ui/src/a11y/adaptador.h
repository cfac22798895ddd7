// The accessibility adapter of the system's builds: the tree published to AT-SPI through the
// dravel_atk bridge.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "dravel_ui/canal.h"
#include "dravel_ui/servicios.h"

namespace dravel_ui::a11y {

// The adapter for the main window. Its bridge posts the platform's requests through `proxy`
// as the user event `Accessibility`; without a session bus it stays inactive. `titulo` names
// the window until the first tree does.
std::unique_ptr<AdaptadorAccesible> crear_adaptador_atk(Window& window, EventLoopProxy proxy,
                                                        const std::string& titulo);

}  // namespace dravel_ui::a11y
