// The services of this system, wired over the runtime: what `run` gives an application, and
// the minimal set tests start from and replace parts of.
#pragma once

#include "dravel_ui/servicios.h"

namespace dravel_ui {

// The shell on SDL's X11 driver and its clipboard, the GPU stack on Vulkan, the accessibility
// bridge to AT-SPI, the view layer's scroll chains, the monotonic clock and the frame
// pipeline.
Servicios servicios_del_sistema();
// The same without an event loop or a clipboard, with GPU objects that draw nothing and a
// bridge that publishes nothing.
Servicios servicios_minimos();

}  // namespace dravel_ui
