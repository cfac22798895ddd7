// The input machine's decisions, shared by the main and the secondary windows.
#include "eventloop/maquina.h"

#include <dravel_compositor/hit.h>

#include "eventloop/input.h"

namespace dravel_ui::eventloop::input {

namespace hit = dravel_compositor::hit;

// Handlers are tried in a fixed order and the first that fits wins, so a node with both a fling
// and a click starts just the fling. The window is left as it is: the new drag travels in the
// result until `empezar` stores it.
std::optional<MaquinaDeEntrada::Pulsacion> MaquinaDeEntrada::pulsar(
    std::pair<double, double> punto) const {
  if (!v_.render_cache) return std::nullopt;
  const float x = static_cast<float>(punto.first), y = static_cast<float>(punto.second);
  std::optional<ClickHit> h = lookup_click_hit(v_.render_cache->del_puntero(), x, y);
  if (!h) return std::nullopt;
  Pulsacion p;
  p.con_carga = h->payload.has_value();
  const std::optional<dravel_layout::Rect>& r = h->rect;
  if (h->on_drag_fling) {
    p.tipo = Pulsacion::Tipo::Lanzado;
    p.drag = empezar_arrastre(*h, DragState::Lanzado{h->on_drag_fling}, punto);
  } else if (h->draggable_at && r) {
    p.tipo = Pulsacion::Tipo::Posicional;
    // The press relative to the node's corner: x = 130 on a node at 100 gives 30. The click
    // handler and the drag get the same offset.
    const float a = x - r->x, b = y - r->y;
    if (h->on_click_at) p.clic = (*h->on_click_at)(a, b, r->w, r->h);
    p.drag = empezar_arrastre(*h, DragState::Posicional{h->draggable_at, a, b}, punto);
  } else if (h->on_drag) {
    p.tipo = Pulsacion::Tipo::Llano;
    p.drag = empezar_arrastre(*h, DragState::Llano{h->on_drag}, punto);
  } else if (h->on_click_at && r) {
    p.clic = (*h->on_click_at)(x - r->x, y - r->y, r->w, r->h);
  } else if (h->on_click) {
    p.clic = std::move(*h->on_click);
  } else {
    // A node can be hit and still take nothing, for instance when its one handler is positional
    // and it has no rectangle.
    return std::nullopt;
  }
  return p;
}

void MaquinaDeEntrada::empezar(Pulsacion& pulsacion) {
  if (pulsacion.drag) v_.drag = std::move(pulsacion.drag);
  // A moved-from optional still holds a value, so it is emptied by hand.
  pulsacion.drag.reset();
}

std::optional<Message> MaquinaDeEntrada::arrastrar(double x, double y, Instant now) {
  // The window must hold a drag here; the optional is dereferenced unchecked.
  return seguir_arrastre(*v_.drag, x, y, now);
}

std::optional<std::optional<size_t>> MaquinaDeEntrada::hover(float x, float y) {
  if (!v_.render_cache) return std::nullopt;
  const ArbolDeHits arbol = v_.render_cache->del_puntero();
  const std::optional<size_t> h = hit::hit_test_hover(arbol.nodes, *arbol.layout, x, y);
  // The outer none means no change. A pointer that has just left the hovered node returns an outer
  // value holding an inner none.
  if (h == v_.hovered) return std::nullopt;
  v_.hovered = h;
  return std::optional<std::optional<size_t>>(h);
}

std::optional<MaquinaDeEntrada::Suelta> MaquinaDeEntrada::soltar(float x, float y,
                                                                 const RenderCache* cache) {
  if (!v_.drag) return std::nullopt;
  Suelta s{std::move(*v_.drag), std::nullopt};
  // The window gives up its drag before the drop message is worked out, so a second release finds
  // none.
  v_.drag.reset();
  if (s.drag.payload && cache) s.caida = mensaje_de_soltar(s.drag, cache->principal(), x, y);
  return s;
}

std::optional<Message> MaquinaDeEntrada::fin(const DragState& drag, Instant now) {
  return fin_de_arrastre(drag, now, true);
}

std::vector<Message> MaquinaDeEntrada::rueda(const CadenasDeScroll& cadenas, float x, float y,
                                             float dx, float dy) const {
  if (!v_.render_cache || !cadenas.hit_test_scroll_chain || !cadenas.consume_scroll_chain)
    return {};
  const ArbolDeHits arbol = v_.render_cache->del_puntero();
  std::vector<size_t> chain = cadenas.hit_test_scroll_chain(arbol.nodes, *arbol.layout, x, y);
  return cadenas.consume_scroll_chain(arbol.nodes, chain, dx, dy);
}

void MaquinaDeEntrada::modificadores_de(const window_event::KeyboardInput& key) {
  if (key.nativa) v_.modifiers = key.nativa->modificadores;
}

dravel_entrada::KeyEvent MaquinaDeEntrada::tecla(const window_event::KeyboardInput& key) const {
  // Call `modificadores_de` for the same key first, or the event carries the modifiers of an
  // earlier one.
  return evento_de_tecla(key, v_.modifiers);
}

}  // namespace dravel_ui::eventloop::input
