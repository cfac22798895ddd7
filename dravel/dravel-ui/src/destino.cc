// A window's finished frame drawn in its one order: render, passes, over-layers, submit,
// notice, present.
#include <fmt/format.h>

#include <chrono>

#include "dravel_ui/servicios.h"
#include "eventloop/aviso.h"
#include "eventloop/redraw.h"

namespace dravel_ui {

// A failed render ends the frame only under `descartar_si_falla`, with `presentado` left false;
// otherwise it is reported, the later steps still run, and `renderizado` stays false for the
// caller to read.
HechoDelCuadro DestinoDeCuadros::dibujar(const CuadroGpu& cuadro) {
  const auto marca = [&]() -> HechoDelCuadro::Marca {
    // Without `medir` the clock is not read and each reading stays empty.
    if (!cuadro.medir) return std::nullopt;
    return std::chrono::steady_clock::now();
  };
  HechoDelCuadro hecho;
  if (std::expected<void, ErrorGpu> r = render(cuadro.scene, cuadro.base); !r) {
    if (cuadro.descartar_si_falla) {
      descartar();
      return hecho;
    }
    eventloop::aviso_error(fmt::format("{}{}", cuadro.aviso_de_render, display(r.error())));
  } else {
    hecho.renderizado = true;
  }
  hecho.fin_render = marca();

  for (const PaseGpu& p : cuadro.pases) {
    if (const auto* b = std::get_if<PaseGpu::Blur>(&p.pase))
      blur(b->rect, b->sigma);
    else if (const auto* f = std::get_if<PaseGpu::FiltroColor>(&p.pase))
      filtro_color(f->rect, f->matrix);
    else if (const auto* g = std::get_if<PaseGpu::Pintor>(&p.pase))
      gpu_painter(g->painter, g->rect);
  }

  if (cuadro.over) {
    const CapaSuperior& over = *cuadro.over;
    hecho.inicio_over = marca();
    hecho.reusa = scratch(over.width, over.height);
    // What a new scratch held before is gone with the old one.
    hecho.guardada = hecho.reusa ? over.guardada : std::nullopt;
    // A hit needs a kept scratch and two fingerprints, both present and equal; an over-layer
    // without `huella` is rendered each time.
    hecho.acierto = hecho.reusa && over.huella && hecho.guardada && *over.huella == *hecho.guardada;
    if (over.al_decidir) over.al_decidir(hecho.reusa, hecho.acierto);
    hecho.inicio_raster_over = marca();
    if (!hecho.acierto) {
      if (std::expected<void, ErrorGpu> r = render_scratch(over.scene); r) {
        hecho.guardada = over.huella;
      } else {
        eventloop::aviso_error(fmt::format("render over-layer error: {}", display(r.error())));
        // The scratch no longer surely holds the old scene, so its fingerprint is dropped and the
        // next frame cannot hit on it.
        hecho.guardada.reset();
      }
    }
    hecho.fin_raster_over = marca();
    // Runs on a hit too: that spares the scratch's render, not its compositing.
    componer_scratch(over.x, over.y, over.w, over.h);
  }

  hecho.inicio_envio = marca();
  // A frame with neither passes nor an over-layer goes from render to notice and present.
  if (!cuadro.pases.empty() || cuadro.over) enviar();
  hecho.fin_envio = marca();
  if (cuadro.ventana != nullptr) eventloop::notificar_present(*cuadro.ventana);
  presentar();
  hecho.fin_present = marca();
  hecho.presentado = true;
  return hecho;
}

}  // namespace dravel_ui
