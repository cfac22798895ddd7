// A screen laid out in the tests as a frame lays it out: its view mounted, the content that
// layout builds from its size built, and its boxes computed with its texts measured.
#pragma once

#include <dravel_compositor/layout_builder.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_text/typesetter.h>
#include <ormelan_app/vista.h>

#include <expected>

#include "arbol.h"

namespace ormelan_app::prueba {

// The screen of `m` in a window `ancho` × `alto`. Neither copied nor moved: the mounted tree
// names the nodes of the layout tree beside it.
struct Dispuesta {
  dravel_layout::LayoutTree arbol;
  dravel_compositor::Mounted montado;
  std::expected<dravel_layout::ComputedLayout, dravel_layout::LayoutError> cajas;

  Dispuesta(const Modelo& m, dravel_text::Typesetter& tipografo, float ancho, float alto)
      : montado(dravel_compositor::render::montaje::mount(arbol, vista(m, tipografo, ancho, alto))),
        cajas(arbol.compute_with_measure_reciclando(
            montado.root, ancho, alto,
            dravel_compositor::render::medicion::MeasureNodes(tipografo, montado))) {}
  Dispuesta(const Dispuesta&) = delete;
  Dispuesta& operator=(const Dispuesta&) = delete;

 private:
  static dravel_compositor::ViewNode vista(const Modelo& m, dravel_text::Typesetter& tipografo,
                                           float ancho, float alto) {
    namespace lb = dravel_compositor::layout_builder;
    dravel_compositor::ViewNode v = vista::ver(m, tema());
    if (!lb::has_layout_builder(v)) return v;
    const auto tamanos = lb::first_pass(tipografo, vista::ver(m, tema()), ancho, alto);
    size_t cursor = 0;
    return lb::expand_rec(std::move(v), tamanos, cursor);
  }
};

}  // namespace ormelan_app::prueba
