// The main window's frame. A redraw presents the retained scene of the last full frame again
// when nothing it depends on changed; otherwise it builds a full frame: the view (with its
// layout builders), size animations, memo builders, the retained re-mount, layout with text
// measurement, memo splices, enter/exit and hero animations, the hover and drop hits; then
// painting through the repaint cache with ghosts and ripples, the scene fingerprint, the
// render, the backdrop blurs, colour filters and GPU painters, the over-layers in a tiled
// scratch, submit and present; what the frame leaves behind is the render cache, the
// published geometry and accessibility tree, and another redraw while something moves.
//
// Environment switches, each read once: DRAVEL_SKIP, DRAVEL_OVER_OFF, DRAVEL_OVER_FULLFRAME,
// DRAVEL_OVER_NOCACHE and DRAVEL_DEBUG_OVER (on when set to anything),
// DRAVEL_VSYNC_FRAMES and DRAVEL_FRAME_CALLBACK (on unless "0", "no" or "off").
//
// Thread-safety: the UI thread only.
#pragma once

#include <dravel_compositor/render/capas.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime.h"

namespace dravel_ui {

// What a frame of the main window works with outside its own pipeline, lent for one redraw:
// the application and its model, the clock, the main window's state (its render cache is
// replaced, its drag read) and input (the pointer, the long press and the selection read, the
// focus followed, the wheel travel kept for the frame taken), its title, the GPU stack, the
// text engine, the publication of the accessibility tree, and the flags a frame raises for
// the runtime.
struct EntornoDeCuadro {
  AppBridge& app;
  const ModelBox& model;
  const std::function<Instant()>& reloj;
  EstadoVentana& ventana;
  EntradaPrincipal& entrada;
  std::string& title;
  bool& titulo_propio;
  PilaGpu& gpu;
  bool& gpu_pendiente;  // the stack's device is still being made: the frame finishes it
  dravel_text::Typesetter& typesetter;
  // Publishes the accessibility tree of the render cache the frame stored.
  std::function<void()> publicar_arbol;
  bool& device_lost;
  bool& ventana_ida;
  // Applies wheel travel in lines at the pointer, once the frame's render cache is stored.
  std::function<void(float dx, float dy)> rueda;
};

}  // namespace dravel_ui

namespace dravel_ui::eventloop {

// A switch of the present pacing: on unless the value is exactly "0", "no" or "off".
bool interruptor_pacing(std::optional<std::string_view> valor);
bool modo_vsync_activo();
// Tells the shell that a present of the window follows, unless DRAVEL_FRAME_CALLBACK is off.
void notificar_present(Window& window);

namespace helpers {
// The application's view, asked for once, with every layout builder expanded from its
// laid-out size.
ViewNode resolve_layout_builders(AppBridge& app, const ModelBox& model, float width, float height,
                                 dravel_text::Typesetter& typesetter);
}  // namespace helpers

namespace redraw {

// The over-layer switches: on when the variable is set to valid UTF-8, the empty value too.
bool interruptor_over(std::optional<std::string_view> valor);
bool over_off();
bool over_fullframe();
bool over_nocache();
bool over_debug();
bool skip_habilitado();

// The over-layer's region in frame pixels and its origin.
struct RegionOver {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool recortada = false;  // snapped to tiles, rather than the whole frame
  bool operator==(const RegionOver&) const = default;
};
// The box snapped out to 32-pixel tiles inside the frame; the whole frame without a box,
// with `fullframe`, or when nothing of the box lies inside.
RegionOver region_over(std::optional<dravel_compositor::render::capas::OverBox> box, uint32_t width,
                       uint32_t height, bool fullframe);
// A float to 32-bit unsigned, saturating (not-a-number and negatives give 0).
uint32_t saturar_u32(float value);

// A redraw of the main window: the retained scene presented again, else a full frame.
void handle_redraw(EntornoDeCuadro& entorno, EstadoCuadro& cuadro, const Traza* traza = nullptr);

// The frame pipeline of the system.
class Cuadros final : public CanalDeCuadros {
 public:
  Cuadros() = default;
  explicit Cuadros(Traza traza) : traza_(std::move(traza)) {}
  void redraw(EntornoDeCuadro& entorno, EstadoCuadro& cuadro) override;
  void resized(PilaGpu& gpu, PhysicalSize size) override;

 private:
  Traza traza_;
};

}  // namespace redraw
}  // namespace dravel_ui::eventloop
