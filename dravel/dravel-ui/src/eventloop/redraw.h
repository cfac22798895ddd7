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

namespace dravel_ui::eventloop {

// A switch of the present pacing: on unless the value is exactly "0", "no" or "off".
bool interruptor_pacing(std::optional<std::string_view> valor);
bool modo_vsync_activo();
// Tells the shell that a present of the window follows, unless DRAVEL_FRAME_CALLBACK is off.
void notificar_present(Window& window);

namespace helpers {
// The application's view with every layout builder expanded (the view is then built twice).
ViewNode resolve_layout_builders(AppBridge& app, const ModelBox& model, float width, float height,
                                 dravel_text::Typesetter& typesetter);
// The overlay view mounted and laid out in the overlay's own layout tree; a layout error is
// fatal.
OverlayCache mount_overlay(RuntimeState& state, ViewNode view, float width, float height);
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

// Receives the name of each step of a frame as it runs (for tests).
using Traza = std::function<void(std::string_view paso)>;

void handle_redraw(Runtime& runtime, RuntimeState& state, const Traza* traza = nullptr);

// The frame pipeline of the system.
class Cuadros final : public CanalDeCuadros {
 public:
  Cuadros() = default;
  explicit Cuadros(Traza traza) : traza_(std::move(traza)) {}
  std::unique_ptr<EstadoCuadro> crear_estado() override;
  void redraw(Runtime& runtime, RuntimeState& state) override;
  void resized(RuntimeState& state, PhysicalSize size) override;

 private:
  Traza traza_;
};

}  // namespace redraw
}  // namespace dravel_ui::eventloop
