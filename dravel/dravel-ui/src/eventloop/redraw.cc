// The main window's redraw over the frame pipeline (cuadro.cc), its switches, the view with
// its layout builders, the over-layer's region, and the system's frame channel.
#include "eventloop/redraw.h"

#include <base/entorno.h>
#include <base/numero.h>
#include <dravel_compositor/layout_builder.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "eventloop/vigia.h"

namespace dravel_ui::eventloop {

namespace {

// The view points into `texto` and is valid only while that string lives. The callers below pass a
// temporary, which lasts until the end of the full expression, so the view must be used up within
// it.
std::optional<std::string_view> vista(const std::optional<std::string>& texto) {
  return texto ? std::optional<std::string_view>(*texto) : std::nullopt;
}

bool pacing(const char* nombre) {
  return interruptor_pacing(vista(base::entorno::variable(nombre)));
}

}  // namespace

bool interruptor_pacing(std::optional<std::string_view> valor) {
  if (!valor) return true;
  // The match is exact: "OFF" and the empty value both leave the switch on.
  return !(*valor == "0" || *valor == "no" || *valor == "off");
}

bool modo_vsync_activo() {
  static const bool activo = pacing("DRAVEL_VSYNC_FRAMES");
  return activo;
}

void notificar_present(Window& window) {
  static const bool activo = pacing("DRAVEL_FRAME_CALLBACK");
  if (activo) window.pre_present_notify();
}

namespace helpers {

ViewNode resolve_layout_builders(AppBridge& app, const ModelBox& model, float width, float height,
                                 dravel_text::Typesetter& typesetter) {
  ViewNode view = vigia::aplicar_view(app, model);
  // Without a layout builder the measuring pass is skipped and the view goes out as it came.
  if (!dravel_compositor::layout_builder::has_layout_builder(view)) return view;
  const std::vector<dravel_compositor::Constraints> constraints =
      dravel_compositor::layout_builder::first_pass(typesetter, view, width, height);
  size_t cursor = 0;
  // The view is moved away here, so `first_pass` has to measure it beforehand.
  return dravel_compositor::layout_builder::expand_rec(std::move(view), constraints, cursor);
}

}  // namespace helpers

namespace redraw {

namespace capas = dravel_compositor::render::capas;

namespace {

bool over(const char* nombre) { return interruptor_over(vista(base::entorno::variable(nombre))); }

}  // namespace

// Presence alone counts, unlike the pacing switches: a value of "0" turns these on.
bool interruptor_over(std::optional<std::string_view> valor) { return valor.has_value(); }
bool over_off() {
  static const bool on = over("DRAVEL_OVER_OFF");
  return on;
}
bool over_fullframe() {
  static const bool on = over("DRAVEL_OVER_FULLFRAME");
  return on;
}
bool over_nocache() {
  static const bool on = over("DRAVEL_OVER_NOCACHE");
  return on;
}
bool over_debug() {
  static const bool on = over("DRAVEL_DEBUG_OVER");
  return on;
}
bool skip_habilitado() {
  static const bool on = over("DRAVEL_SKIP");
  return on;
}

uint32_t saturar_u32(float value) { return base::u32_saturado(value); }

RegionOver region_over(std::optional<capas::OverBox> box, uint32_t W, uint32_t H, bool fullframe) {
  const RegionOver entero{0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H), false};
  if (fullframe || !box) return entero;
  // The near edges round down and the far edges up, so the tiles cover the box. From x0 = 40 to x1
  // = 70 in a frame 100 wide gives 32 to 96, a width of 64; in a frame 90 wide the far edge stops
  // at 90.
  const float x0 = std::max(std::floor(box->x0 / 32.0f) * 32.0f, 0.0f);
  const float y0 = std::max(std::floor(box->y0 / 32.0f) * 32.0f, 0.0f);
  const float x1 = std::min(std::ceil(box->x1 / 32.0f) * 32.0f, static_cast<float>(W));
  const float y1 = std::min(std::ceil(box->y1 / 32.0f) * 32.0f, static_cast<float>(H));
  // Written as a negated test so that not-a-number edges, for which comparisons are false, also
  // fall back to the whole frame.
  if (!(x1 > x0 && y1 > y0)) return entero;
  return {x0, y0, x1 - x0, y1 - y0, true};
}

void handle_redraw(EntornoDeCuadro& e, EstadoCuadro& cuadro, const Traza* traza) {
  const Paso paso{traza};
  // A true result means the shortcut has dealt with the redraw, and the full frame must not run as
  // well.
  if (cuadro.atajo(e, paso)) return;
  cuadro.full_frame(e, paso);
}

void Cuadros::redraw(EntornoDeCuadro& entorno, EstadoCuadro& cuadro) {
  handle_redraw(entorno, cuadro, &traza_);
}

void Cuadros::resized(PilaGpu& gpu, PhysicalSize size) { gpu.resize(size); }

}  // namespace redraw
}  // namespace dravel_ui::eventloop
