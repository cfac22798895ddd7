// The GPU stack made anew after a device loss, keeping the model, the view and layout state,
// the text engine and the windows.
#include <fmt/format.h>

#include "eventloop/aviso.h"
#include "runtime.h"

namespace dravel_ui {

void Runtime::rebuild_gpu_after_device_loss() {
  if (!state) return;
  RuntimeState& s = *state;
  s.device_lost = false;
  s.gpu->soltar_vk_surface();
  std::expected<void, ErrorGpu> hecho = s.gpu->rehacer(*s.window);
  if (!hecho && !s.window->exists()) {
    // No stack can be made for a window destroyed from outside: the loop ends as at its close.
    s.ventana_ida = true;
    return;
  }
  if (!hecho) {
    if (hecho.error().paso == ErrorGpu::Paso::Hal)
      eventloop::aviso_error(fmt::format(
          "dravel-ui: rebuild de device tras DeviceLost falló: {}; reintento al próximo frame",
          display(hecho.error())));
    else
      eventloop::aviso_error(
          fmt::format("dravel-ui: el renderer no se pudo reinicializar tras DeviceLost: {}; "
                      "reintento al próximo frame",
                      display(hecho.error())));
    s.device_lost = true;
    s.window->request_redraw();
    return;
  }
  // What the scratch held was drawn on the old device.
  s.cuadro->huella_over.reset();
  s.invalidar_render();
  s.cuadro->ultimo_cuadro.reset();
  s.window->request_redraw();
  for (SecondaryState& secundaria : secondaries) {
    auto surface = s.gpu->surface_secundaria(*secundaria.window);
    if (!surface) {
      eventloop::aviso_error(fmt::format(
          "dravel-ui: no se pudo rehacer la surface de una ventana secundaria tras DeviceLost: {}",
          display(surface.error())));
      continue;
    }
    // What it showed was drawn on the old device: its next render mounts afresh.
    secundaria.surface = std::move(*surface);
    secundaria.render_cache.reset();
    secundaria.window->request_redraw();
  }
  eventloop::aviso_error(
      fmt::format("dravel-ui: stack GPU reconstruido tras DeviceLost "
                  "(device+surface+renderer+compositores+{} secundaria/s).",
                  secondaries.size()));
}

}  // namespace dravel_ui
