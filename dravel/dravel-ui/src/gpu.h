// The system's GPU stack for the main window: the device, the window surface, the vector
// renderer and the blur, colour-filter and overlay compositors, with the frame's command
// encoder and the over-layer scratch texture. And what a GPU painter of a view is handed.
//
// Thread-safety: the UI thread only.
#pragma once

#include <dravel_hal/gpu.h>
#include <dravel_hal/hal.h>
#include <dravel_hal/surface.h>

#include <expected>
#include <functional>
#include <memory>
#include <utility>

#include "dravel_ui/servicios.h"

namespace dravel_compositor {
// What a GPU painter draws with: the device, its queue, the frame's command encoder and the
// frame's drawing target.
struct GpuPaintTarget {
  const dravel_hal::Device& device;
  const dravel_hal::Queue& queue;
  dravel_hal::CommandEncoder& encoder;
  const dravel_hal::TextureView& target;
};
}  // namespace dravel_compositor

namespace dravel_ui::gpu {

// How a rebuild makes its new device and main surface; by default
// `Hal::recreate_for_window`.
using FabricaRehacer =
    std::function<std::expected<std::pair<dravel_hal::Hal, dravel_hal::WindowSurface>,
                                dravel_hal::HalError>(std::shared_ptr<const dravel_hal::Ventana>)>;

// The GPU layer's view of a window of the shell: its X11 handles and inner size.
std::shared_ptr<const dravel_hal::Ventana> ventana_hal(const std::shared_ptr<Window>& window);
std::shared_ptr<const dravel_hal::Ventana> ventana_hal(Window& window);

std::unique_ptr<PilaGpu> pila_real(FabricaRehacer rehacer = {});

}  // namespace dravel_ui::gpu
