// The main window's buttons: the hit cache, clicks held to the release, double taps, long
// presses, ripples, right and middle clicks and the click diagnostic; the drag's start, move,
// spring and end.
#include "eventloop/input.h"

#include <base/entorno.h>
#include <dravel_compositor/hit.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/rango.h>
#include <dravel_compositor/render/retenido.h>
#include <fmt/format.h>

#include <cmath>

#include "a11y/arbol.h"
#include "eventloop/aviso.h"
#include "eventloop/maquina.h"
#include "eventloop/redraw.h"
#include "eventloop/vigia.h"
#include "fatal.h"

namespace dravel_ui {

namespace cm = dravel_compositor;
namespace hit = dravel_compositor::hit;

namespace {

// Straight-line distance in pixels, taken in double, so the double tap's limit is a circle around
// the first tap and not a square.
double distancia(std::pair<double, double> a, double x, double y) {
  return std::hypot(x - a.first, y - a.second);
}

// The pointer's last known position; before the window has reported one it falls back to the
// window's origin (0, 0), so the handlers below still run their hit tests.
std::pair<float, float> cursor(const RuntimeState& s) {
  return s.cursor_pos.value_or(std::pair{0.0f, 0.0f});
}

// What a double tap or long press resolved to.
using Resuelto = std::variant<Message, LongPress::Posicional>;

// Takes the gesture by value so that its message can be moved out. A positional handler runs only
// here, with the coordinates and size measured when the press was resolved, and may itself give no
// message.
std::optional<Message> disparar(Resuelto resuelto) {
  if (auto* p = std::get_if<LongPress::Posicional>(&resuelto))
    return (*p->handler)(p->a, p->b, p->c, p->d);
  return std::move(std::get<Message>(resuelto));
}

// Picks what a gesture on the node will send, without sending it. The positional handler wins over
// the plain message when a node has both; none means the node has neither. The point is made
// relative to the node: a press at (130, 60) on a node at (100, 40) gives (30, 20).
std::optional<Resuelto> resolver(const ArbolDeHits& arbol, size_t index, float x, float y,
                                 const cm::PointHandler& posicional,
                                 const std::optional<Message>& mensaje) {
  if (posicional) {
    // A node without a rectangle counts as an empty one at the origin, so its handler gets the
    // window coordinates and a size of zero.
    const dravel_layout::Rect r = arbol.rect(index).value_or(dravel_layout::Rect{});
    return Resuelto{LongPress::Posicional{posicional, x - r.x, y - r.y, r.w, r.h}};
  }
  if (mensaje) return Resuelto{*mensaje};
  return std::nullopt;
}

}  // namespace

// Both limits are inclusive: 400 ms and 16 px. After a tap at (100, 100), a press at (110, 110)
// 300 ms later is 14.1 px away and qualifies; one at (112, 112) is 17 px away and does not.
bool double_tap_qualifies(const std::optional<std::pair<Instant, std::pair<double, double>>>& last,
                          Instant now, double x, double y) {
  if (!last) return false;
  // An instant earlier than the last tap counts as no time passed, so the difference never goes
  // negative.
  const auto pasado = now > last->first ? now - last->first : Instant::duration::zero();
  if (pasado > kDobleToque) return false;
  return distancia(last->second, x, y) <= kDobleToqueDistancia;
}

// Sums the travel of the recent samples and divides it by the time from the oldest of them to
// `now`. Moves of 10 px at 1.00 s and 20 px at 1.05 s, released at 1.10 s, give 30 / 0.1 = 300
// px/s. Measuring up to `now` makes a pause before the release lower the speed, and a pause longer
// than the window leaves no samples and gives zero.
std::pair<float, float> compute_drag_velocity(const std::deque<DragSample>& samples, Instant now) {
  if (samples.empty()) return {0.0f, 0.0f};
  // Guards the subtraction when the clock stands less than the window after its epoch; the cut is
  // then `now` itself.
  const Instant corte = now - Instant{} >= kVentanaVelocidad ? now - kVentanaVelocidad : now;
  std::vector<const DragSample*> kept;
  for (const DragSample& s : samples)
    if (s.instante >= corte) kept.push_back(&s);
  if (kept.empty()) return {0.0f, 0.0f};
  const auto span_d =
      now > kept.front()->instante ? now - kept.front()->instante : Instant::duration::zero();
  const float span = std::chrono::duration<float>(span_d).count();
  // A span under a millisecond would divide by nearly nothing and throw the content at a huge
  // speed, so it counts as no velocity.
  if (span < 0.001f) return {0.0f, 0.0f};
  // Negative zero is the neutral start of a floating-point sum: samples that are all -0.0 keep
  // their sign, which a start at +0.0 would lose.
  double sx = -0.0, sy = -0.0;
  for (const DragSample* s : kept) {
    sx += s->dx;
    sy += s->dy;
  }
  return {static_cast<float>(sx) / span, static_cast<float>(sy) / span};
}

// Only the variable's presence counts: an empty value or "0" turns the diagnostic on too.
bool interruptor_click_diag(std::optional<std::string_view> valor) { return valor.has_value(); }

bool click_diag_enabled() {
  // The static's initialiser runs once, at the first call; changing the environment afterwards has
  // no effect in this process.
  static const bool on = [] {
    const std::optional<std::string> v = base::entorno::variable("MEDIA_CLICK_DIAG");
    return interruptor_click_diag(v ? std::optional<std::string_view>(*v) : std::nullopt);
  }();
  return on;
}

namespace eventloop::input {

std::optional<ClickHit> lookup_click_hit(const ArbolDeHits& arbol, float x, float y) {
  std::optional<size_t> index = hit::hit_test_click(arbol.nodes, *arbol.layout, x, y);
  if (!index) return std::nullopt;
  const cm::MountedNode& n = arbol.nodes[*index];
  // The values are matched to `ClickHit`'s fields by position, so a field added or moved there
  // must be added or moved here in the same place.
  return ClickHit{*index,        n.drag_payload,     n.on_click,
                  n.draggable,   n.draggable_at,     n.draggable_velocity,
                  n.on_click_at, arbol.rect(*index), n.drag_carga};
}

// Starting `last` at the press point makes the first move report the whole travel since the press,
// including what happened before the drag was recognised.
DragState empezar_arrastre(const ClickHit& hit, DragState::Tipo kind,
                           std::pair<double, double> punto) {
  DragState drag;
  drag.payload = hit.payload;
  drag.kind = std::move(kind);
  drag.last = punto;
  drag.carga = hit.carga;
  return drag;
}

std::optional<Message> seguir_arrastre(DragState& drag, double x, double y, Instant now) {
  const float dx = static_cast<float>(x - drag.last.first);
  const float dy = static_cast<float>(y - drag.last.second);
  // Moves on even when the handler gives no message, so each report carries only the travel since
  // the previous one. From (10, 10) a move to (13, 8) reports (3, -2), and the next is measured
  // from (13, 8).
  drag.last = {x, y};
  return mover_arrastre(drag, dx, dy, now);
}

// Gives none for a drag without a payload, for a release outside the drop targets and for a target
// without a handler; the handler itself may also refuse the payload by returning none.
std::optional<Message> mensaje_de_soltar(const DragState& drag, const ArbolDeHits& arbol, float x,
                                         float y) {
  if (!drag.payload) return std::nullopt;
  std::optional<size_t> t = hit::hit_test_drop(arbol.nodes, *arbol.layout, x, y);
  if (!t || !arbol.nodes[*t].on_drop) return std::nullopt;
  return (*arbol.nodes[*t].on_drop)(*drag.payload);
}

// The handler gets the point relative to the node together with the node's size, so it can work
// out proportions without knowing the layout. A node without a rectangle gives nothing.
std::optional<Message> mensaje_de_movimiento(const ArbolDeHits& arbol, float x, float y) {
  const std::optional<size_t> node = hit::hit_test_pointer_move(arbol.nodes, *arbol.layout, x, y);
  if (!node) return std::nullopt;
  const cm::MountedNode& n = arbol.nodes[*node];
  std::optional<dravel_layout::Rect> rect = arbol.rect(*node);
  if (!rect || !n.on_pointer_move) return std::nullopt;
  return (*n.on_pointer_move)(x - rect->x, y - rect->y, rect->w, rect->h);
}

dravel_entrada::KeyEvent evento_de_tecla(const window_event::KeyboardInput& key,
                                         const dravel_entrada::Modifiers& modifiers) {
  return {tecla_de_ventana(key.key), key.text, modifiers, key.state, key.repeat};
}

// Runs the same click test as the press itself, so the winner it names is the node that the press
// will use. The over-layer nodes are listed afterwards whether or not one of them won, which shows
// what was stacked under the cursor.
std::vector<std::string> lineas_click_diag(const RenderCache& cache, float x, float y,
                                           bool reconstruido) {
  std::vector<std::string> lineas;
  lineas.push_back(fmt::format("[click-diag] handle_left_press cursor=({:.0f},{:.0f}) cache={}", x,
                               y, reconstruido ? "frío→reconstruido" : "vigente"));
  const ArbolDeHits arbol = cache.del_puntero();
  if (std::optional<size_t> i = hit::hit_test_click(arbol.nodes, *arbol.layout, x, y)) {
    const cm::MountedNode& n = arbol.nodes[*i];
    const std::optional<dravel_layout::Rect> r = arbol.rect(*i);
    lineas.push_back(fmt::format(
        "[click-diag] cursor=({:.0f},{:.0f}) GANA idx={} rect={} on_click={} on_click_screen={} "
        "over_layer={}",
        x, y, *i, r ? "Some(" + dravel_layout::debug_string(*r) + ")" : "None",
        n.on_click.has_value(), static_cast<bool>(n.on_click_screen), n.over_layer));
  } else {
    lineas.push_back(fmt::format("[click-diag] cursor=({:.0f},{:.0f}) sin hit", x, y));
  }
  for (size_t i = 0; i < arbol.nodes.size(); ++i) {
    if (!arbol.nodes[i].over_layer) continue;
    std::optional<dravel_layout::Rect> r = arbol.rect(i);
    // The rectangle is half open: at x = 10 with a width of 20 it holds 10 up to just under 30, so
    // two adjoining nodes never both claim their shared edge, and an empty one holds nothing.
    if (!r || !(r->x <= x && x < r->x + r->w && r->y <= y && y < r->y + r->h)) continue;
    lineas.push_back(
        fmt::format("[click-diag]   over idx={} subtree_end={} rect=({:.0f},{:.0f},{:.0f},{:.0f}) "
                    "→ contiene el "
                    "cursor",
                    i, arbol.nodes[i].subtree_end, r->x, r->y, r->w, r->h));
  }
  return lineas;
}

void build_hit_cache(Runtime& runtime, RuntimeState& s) {
  // A frame whose scroll offsets moved is followed at once by another; so are these trees, a
  // few times at most.
  constexpr int kArboles = 3;
  for (int arbol = 1;; ++arbol) {
    bool desplazado = false;
    RenderCache cache = s.cuadro->cache_de_hits(runtime.app(), s.model, s.window->inner_size(),
                                                *s.typesetter, s.focus, desplazado);
    // Runs on each tree, also on one about to be given up, because the next build takes `s.focus`
    // as this call leaves it.
    seguir_titulo_y_foco(runtime.app(), s.model, s.title, s.titulo_propio, *s.window, s,
                         cache.mounted.nodes, cache.layout);
    // Settled offsets keep the first tree and a single shift keeps the second. The third is kept
    // even if its offsets moved again, which bounds the work when a layout never settles.
    if (!desplazado || arbol == kArboles) {
      s.render_cache = std::move(cache);
      return;
    }
    // The superseded tree goes back to `cuadro` before the next one is asked for; only the tree
    // that is kept reaches `s.render_cache`.
    s.cuadro->devolver(std::move(cache));
  }
}

// Must be called with the current target on each move, and once more when the wait is over.
// Entering a target at 1000 ms starts the wait, and the first call at 1550 ms or later over that
// same target returns its index, once. Leaving it or changing target starts over.
std::optional<size_t> paso_del_resorte(DragState* drag, std::optional<size_t> target, Instant now) {
  if (!drag) return std::nullopt;
  if (!target) {
    drag->spring_start.reset();
    return std::nullopt;
  }
  // `spring_target` is stale after the pointer has left the targets, so the empty `spring_start`
  // is tested first; coming back to the same node waits the full time again.
  if (!drag->spring_start || drag->spring_target != *target) {
    drag->spring_start = now;
    drag->spring_target = *target;
    drag->spring_fired = false;
    return std::nullopt;
  }
  const auto pasado =
      now > *drag->spring_start ? now - *drag->spring_start : Instant::duration::zero();
  if (!drag->spring_fired && pasado >= kResorte) {
    drag->spring_fired = true;
    return *target;
  }
  return std::nullopt;
}

// A move without travel reports nothing and adds no sample, so a still pointer cannot push a
// fling's real moves out of its short history.
std::optional<Message> mover_arrastre(DragState& d, float dx, float dy, Instant now) {
  if (dx == 0.0f && dy == 0.0f) return std::nullopt;
  return std::visit(
      [&](auto& k) -> std::optional<Message> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DragState::Llano>) {
          return (*k.handler)(cm::DragPhase::Move, dx, dy);
        } else if constexpr (std::is_same_v<K, DragState::Posicional>) {
          return (*k.handler)(cm::DragPhase::Move, dx, dy, k.a, k.b);
        } else {
          // Only a fling keeps samples, since only its release reports a velocity. The oldest go
          // first once there are more than eight.
          d.samples.push_back({now, dx, dy});
          while (d.samples.size() > kMuestrasLanzado) d.samples.pop_front();
          return (*k.handler)(cm::DragPhase::Move, dx, dy, 0.0f, 0.0f);
        }
      },
      d.kind);
}

// The release carries no travel of its own: the moves have already reported it all. Does not clear
// any state; the callers take the drag out of the window's state themselves.
std::optional<Message> fin_de_arrastre(const DragState& d, Instant now, bool con_velocidad) {
  return std::visit(
      [&](const auto& k) -> std::optional<Message> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DragState::Llano>) {
          return (*k.handler)(cm::DragPhase::Release, 0.0f, 0.0f);
        } else if constexpr (std::is_same_v<K, DragState::Posicional>) {
          return (*k.handler)(cm::DragPhase::Release, 0.0f, 0.0f, k.a, k.b);
        } else {
          // Without `con_velocidad` the fling ends at rest, which is what a drag cut short by the
          // loss of focus needs.
          auto [vx, vy] =
              con_velocidad ? compute_drag_velocity(d.samples, now) : std::pair{0.0f, 0.0f};
          return (*k.handler)(cm::DragPhase::Release, 0.0f, 0.0f, vx, vy);
        }
      },
      d.kind);
}

// Gives none for a drag without payload, while no target is being waited on, and after the spring
// has fired, so a past deadline is not reported again and again.
std::optional<Instant> plazo_del_resorte(const DragState& drag) {
  if (!drag.payload || !drag.spring_start || drag.spring_fired) return std::nullopt;
  return *drag.spring_start + kResorte;
}

}  // namespace eventloop::input

using eventloop::input::build_hit_cache;
using eventloop::input::ClickHit;
using eventloop::input::lookup_click_hit;

// The steps run in this order because each may change what the next one finds: focus, selection
// and ripple invalidate the render and a double tap dispatches a message. That is why the later
// steps look at the cache again instead of sharing one tree.
void Runtime::handle_left_press(RuntimeState& s) {
  const auto [x, y] = cursor(s);
  // Read before the rebuild, so the diagnostic can tell whether the press found a cache or had to
  // build one.
  const bool reconstruido = !s.render_cache;
  if (!s.render_cache) build_hit_cache(*this, s);
  if (click_diag_enabled())
    for (const std::string& linea :
         eventloop::input::lineas_click_diag(*s.render_cache, x, y, reconstruido))
      eventloop::aviso_error(linea);

  // A press taken here ends at once: it moves no focus, touches no selection, arms no gesture and
  // starts no drag.
  if (pulsar_en_pantalla(s, x, y)) return;
  enfocar_en_pulsacion(s, x, y);
  seleccionar_en_pulsacion(s, x, y);
  const GestosDePulsacion gestos = gestos_de_pulsacion(s, x, y, ahora());
  clic_de_pulsacion(s, x, y, gestos);
}

// A screen-click handler takes the whole press.
bool Runtime::pulsar_en_pantalla(RuntimeState& s, float x, float y) {
  const ArbolDeHits arbol = s.render_cache->del_puntero();
  std::optional<size_t> i = hit::hit_test_click(arbol.nodes, *arbol.layout, x, y);
  if (!i || !arbol.nodes[*i].on_click_screen) return false;
  std::optional<dravel_layout::Rect> r = arbol.rect(*i);
  // The handler gets the node's rectangle in window coordinates. When the node has none, or one no
  // wider than half a pixel, it gets the cursor's position with a size of zero instead.
  std::optional<Message> m = r && r->w > 0.5f
                                 ? (*arbol.nodes[*i].on_click_screen)(r->x, r->y, r->w, r->h)
                                 : (*arbol.nodes[*i].on_click_screen)(x, y, 0.0f, 0.0f);
  // Waits for the release like any other click. The press counts as taken even when the handler
  // gives no message.
  if (m) s.pending_click = PendingClick{std::move(*m), false, std::nullopt, {x, y}};
  return true;
}

// The focus goes to the focusable node under the press and shows at once (its ring, the
// accessibility focus).
void Runtime::enfocar_en_pulsacion(RuntimeState& s, float x, float y) {
  const ArbolDeHits arbol = s.render_cache->del_puntero();
  std::optional<uint64_t> key = hit::hit_test_focusable(arbol.nodes, *arbol.layout, x, y);
  // A press away from focusable nodes leaves the focus where it was, and one on the focused node
  // costs no new frame.
  if (!key || key == s.focus) return;
  s.focus = key;
  s.invalidar_render();
  s.window->request_redraw();
}

// A press on a selectable text starts a selection at the character under it; a press
// elsewhere clears the selection.
void Runtime::seleccionar_en_pulsacion(RuntimeState& s, float x, float y) {
  // With no tree there is no text to find under the press, so all that can be done is to clear an
  // existing selection.
  if (!s.render_cache) {
    if (!s.selection) return;
    s.selection.reset();
    publicar_seleccion(std::nullopt);
    s.window->request_redraw();
    return;
  }
  const ArbolDeHits arbol = s.render_cache->del_puntero();
  std::optional<size_t> i = hit::hit_test_selectable(arbol.nodes, *arbol.layout, x, y);
  const cm::MountedNode* n = i ? &arbol.nodes[*i] : nullptr;
  std::optional<dravel_layout::Rect> r = i ? arbol.rect(*i) : std::nullopt;
  // Only plain text can be selected: a text with spans or runs is passed over, and a press on it
  // clears the selection as a press elsewhere does.
  if (n && n->selectable && n->text && !n->text->spans && !n->text->runs && r) {
    const eventloop::helpers::TextoColocado t = eventloop::helpers::colocar_texto(
        *s.typesetter, *n->text, cm::render::rango::caja_de_texto(*n, *r));
    const size_t c =
        eventloop::helpers::cursor_en_punto(t.layout, n->text->content, x - t.x, y - t.y);
    // Both ends start at the same byte offset, so nothing is selected yet; the flag marks the
    // selection as still being dragged until the release clears it.
    s.selection = Seleccion{c, c, *n->selectable, true};
  } else if (s.selection) {
    s.selection.reset();
  } else {
    return;
  }
  // The old published text is withdrawn at the press; the new one is published at the release,
  // when its range is final.
  publicar_seleccion(std::nullopt);
  s.invalidar_render();
  s.window->request_redraw();
}

// The press's gestures on the render cache as the steps before left it (none once a step
// emptied it): a double tap, a long press and a ripple.
Runtime::GestosDePulsacion Runtime::gestos_de_pulsacion(RuntimeState& s, float x, float y,
                                                        Instant now) {
  GestosDePulsacion g;
  if (!s.render_cache) return g;
  {
    // This view of the tree is confined to the block because the dispatch at its end may replace
    // the cache; the code after it checks the cache and takes a fresh view.
    const ArbolDeHits arbol = s.render_cache->del_puntero();
    if (std::optional<size_t> i = hit::hit_test_double_tap(arbol.nodes, *arbol.layout, x, y)) {
      const cm::MountedNode& n = arbol.nodes[*i];
      if (std::optional<Resuelto> r =
              resolver(arbol, *i, x, y, n.on_double_tap_at, n.on_double_tap)) {
        const bool exclusivo = n.double_tap_exclusive;
        // Forgetting the tap after a match keeps a third quick tap from pairing with the second. A
        // press that comes too late or too far away becomes the first tap of a new pair.
        if (double_tap_qualifies(s.last_tap, now, x, y)) {
          s.last_tap.reset();
          if (exclusivo) {
            // On an exclusive node the double tap replaces the click: the first tap's click, still
            // held, is dropped, and `suprimido` stops the second press from leaving another.
            s.pending_click.reset();
            g.suprimido = true;
          }
          if (std::optional<Message> m = disparar(std::move(*r))) despachar(s, std::move(*m));
        } else {
          s.last_tap = std::pair{now, std::pair<double, double>{x, y}};
          // Holds the first tap's click back while a second may follow. Pressed at 0 ms and
          // released at 80 ms, the click stays pending until 400 ms; a second press at 250 ms
          // cancels it. A node that is not exclusive sends its clicks without this wait.
          if (exclusivo) g.deadline = now + kDobleToque;
        }
      }
    }
  }
  if (!s.render_cache) return g;
  const ArbolDeHits arbol = s.render_cache->del_puntero();
  if (std::optional<size_t> i = hit::hit_test_long_press(arbol.nodes, *arbol.layout, x, y)) {
    const cm::MountedNode& n = arbol.nodes[*i];
    // Only armed here, with its message or handler already resolved; a release before the time is
    // up disarms it.
    if (std::optional<Resuelto> r = resolver(arbol, *i, x, y, n.on_long_press_at, n.on_long_press))
      s.long_press = LongPress{now + kPulsacionLarga, std::move(*r), {x, y}};
  }
  if (std::optional<size_t> i = hit::hit_test_ripple(arbol.nodes, *arbol.layout, x, y);
      i && arbol.nodes[*i].ripple) {
    const cm::RippleSpec spec = *arbol.nodes[*i].ripple;
    const dravel_layout::Rect r = arbol.rect(*i).value_or(dravel_layout::Rect{});
    // The ripple's origin is relative to its node, so the circle stays in place on it if the node
    // moves.
    s.cuadro->ripples.trigger(spec.key, x - r.x, y - r.y, spec.colour, spec.duration, now);
    s.invalidar_render();
    s.window->request_redraw();
  }
  return g;
}

// The press's drag and click, as the input machine decides them on the render cache as it is
// now (rebuilt when a step above emptied it). The click waits for the release (and for the
// double tap's window when one is open); a positional drag's click without a payload or a
// tap window goes at once; a double tap that took the press leaves no click.
void Runtime::clic_de_pulsacion(RuntimeState& s, float x, float y, const GestosDePulsacion& g) {
  if (!s.render_cache) build_hit_cache(*this, s);
  eventloop::input::MaquinaDeEntrada maquina(s);
  std::optional<eventloop::input::MaquinaDeEntrada::Pulsacion> p = maquina.pulsar({x, y});
  if (!p) return;
  using Tipo = eventloop::input::MaquinaDeEntrada::Pulsacion::Tipo;
  // Suppression concerns the click alone: the drag below still starts.
  if (p->clic && !g.suprimido) {
    // A positional drag with a payload keeps its click for the release, since the press may turn
    // out to be a drag to a target.
    if (p->tipo == Tipo::Posicional && !p->con_carga && !g.deadline)
      despachar(s, std::move(*p->clic));
    else
      s.pending_click = PendingClick{std::move(*p->clic), false, g.deadline, {x, y}};
  }
  maquina.empezar(*p);
  if (p->tipo == Tipo::Lanzado || p->tipo == Tipo::Posicional) {
    s.window->request_redraw();
  } else if (p->tipo == Tipo::Llano && p->con_carga && s.render_cache) {
    // Notes the drop target already under the press, so the tree is right before the first move,
    // and redraws only if it changed.
    std::optional<size_t> target =
        hit::hit_test_drop(s.render_cache->mounted.nodes, s.render_cache->layout, x, y);
    if (target != s.render_cache->drop_target) {
      s.render_cache->drop_target = target;
      s.window->request_redraw();
    }
  }
}

void Runtime::handle_left_release(RuntimeState& s) {
  if (s.drag_cursor) {
    // The drag had put its own cursor over the window's; the one of the node under the pointer
    // comes back, or the default 0 when there is no tree or the kind is out of range.
    s.drag_cursor.reset();
    uint8_t kind = 0;
    if (s.render_cache) {
      const ArbolDeHits arbol = s.render_cache->del_puntero();
      const auto [x, y] = cursor(s);
      kind = hit::hit_test_cursor(arbol.nodes, *arbol.layout, x, y);
    }
    s.window->set_cursor(kind < kCursorKinds ? kind : 0);
  }
  s.long_press.reset();
  s.drag_handed_out = false;

  if (s.pending_click) {
    const Instant now = ahora();
    if (!s.pending_click->deadline || now >= *s.pending_click->deadline) {
      // The message is taken out and the pending click cleared before the dispatch, so nothing the
      // dispatch sets off can find it and send it twice.
      Message m = std::move(s.pending_click->mensaje);
      s.pending_click.reset();
      despachar(s, std::move(m));
    } else {
      // Released inside the double tap's window: the click stays pending, marked as released, and
      // is not sent from here.
      s.pending_click->released = true;
    }
  }

  if (s.selection) {
    s.selection->arrastrando = false;
    publicar_seleccion(s.render_cache
                           ? eventloop::helpers::texto_de_seleccion(*s.render_cache, *s.selection)
                           : std::nullopt);
  }

  if (!s.drag) return;
  // A drop is tested against the tree as the release finds it.
  if (s.drag->payload && !s.render_cache) build_hit_cache(*this, s);
  const auto [x, y] = cursor(s);
  using eventloop::input::MaquinaDeEntrada;
  std::optional<MaquinaDeEntrada::Suelta> suelta =
      MaquinaDeEntrada(s).soltar(x, y, s.render_cache ? &*s.render_cache : nullptr);
  // The target's drop message goes before the drag's own end, so the drag's handler sees Release
  // when the drop has already been applied.
  if (suelta->caida) despachar(s, std::move(*suelta->caida));
  if (std::optional<Message> m = MaquinaDeEntrada::fin(suelta->drag, ahora()))
    despachar(s, std::move(*m));
  s.invalidar_render();
  s.window->request_redraw();
}

void Runtime::handle_right_press(RuntimeState& s) {
  if (!s.render_cache) build_hit_cache(*this, s);
  if (!s.render_cache) return;
  const auto [x, y] = cursor(s);
  const ArbolDeHits arbol = s.render_cache->del_puntero();
  std::optional<size_t> i = hit::hit_test_right_click(arbol.nodes, *arbol.layout, x, y);
  if (!i) return;
  const cm::MountedNode& n = arbol.nodes[*i];
  const dravel_layout::Rect r = arbol.rect(*i).value_or(dravel_layout::Rect{});
  std::optional<Message> m;
  // The first handler present wins. For a cursor at (130, 60) on a node at (100, 40), the screen
  // handler gets (130, 60) and the relative one (30, 20), both with the node's size.
  if (n.on_right_click_screen)
    m = (*n.on_right_click_screen)(x, y, r.w, r.h);
  else if (n.on_right_click_at)
    m = (*n.on_right_click_at)(x - r.x, y - r.y, r.w, r.h);
  else
    m = n.on_right_click;
  if (m) s.pending_right_click = PendingClick{std::move(*m), false, std::nullopt, {x, y}};
}

// Sends what the press resolved without testing where the pointer is now, so moving off the node
// does not by itself cancel the click here.
void Runtime::handle_right_release(RuntimeState& s) {
  if (!s.pending_right_click) return;
  Message m = std::move(s.pending_right_click->mensaje);
  s.pending_right_click.reset();
  despachar(s, std::move(m));
}

// Unlike the left and right buttons, the middle one acts on the press and has no release to wait
// for.
void Runtime::handle_middle_press(RuntimeState& s) {
  if (!s.render_cache) build_hit_cache(*this, s);
  if (!s.render_cache) return;
  const auto [x, y] = cursor(s);
  const ArbolDeHits arbol = s.render_cache->del_puntero();
  std::optional<size_t> i = hit::hit_test_middle_click(arbol.nodes, *arbol.layout, x, y);
  if (!i || !arbol.nodes[*i].on_middle_click) return;
  // Copied out of the node first, since the dispatch may replace the tree that holds the original.
  Message m = *arbol.nodes[*i].on_middle_click;
  despachar(s, std::move(m));
}

void Runtime::focus_lost(RuntimeState& s) {
  // A key released while another window had the keyboard would repeat for ever, and its next
  // press would be taken for a repeat.
  s.key_repeat.reset();
  s.teclas_abajo.clear();
  if (!s.drag) return;
  // Taken out of the state before reporting, so the drag is already over when the message is
  // handled. It ends with a Release and no drop message: losing the focus never delivers the
  // payload.
  DragState drag = std::move(*s.drag);
  s.drag.reset();
  if (std::optional<Message> m = eventloop::input::fin_de_arrastre(drag, ahora(), false))
    despachar(s, std::move(*m));
  s.invalidar_render();
  s.window->request_redraw();
}

namespace {
constexpr uint8_t kCursorCopy = 8, kCursorGrabbing = 6, kCursorNoDrop = 9;
}

void Runtime::drag_move(RuntimeState& s, double x, double y) {
  const Instant now = ahora();
  std::optional<Message> m = eventloop::input::MaquinaDeEntrada(s).arrastrar(x, y, now);
  if (m) despachar(s, std::move(*m));
  // The dispatch above may have ended the drag, so it is looked at again before going on.
  if (!s.drag) return;
  bool cambio = false;
  std::optional<Message> resorte;
  if (s.drag->payload) {
    DragState& drag = *s.drag;
    std::optional<size_t> target;
    if (s.render_cache) {
      target = hit::hit_test_drop(s.render_cache->mounted.nodes, s.render_cache->layout,
                                  static_cast<float>(x), static_cast<float>(y));
      if (target != s.render_cache->drop_target) {
        s.render_cache->drop_target = target;
        cambio = true;
      }
      // The hover message is copied now but sent at the end, after the last use of `drag` and the
      // tree, both of which the dispatch may replace.
      if (std::optional<size_t> fired = eventloop::input::paso_del_resorte(&drag, target, now))
        resorte = s.render_cache->mounted.nodes[*fired].on_drop_hover;
    }
    // Ctrl shows the copy cursor everywhere, even away from a drop target.
    const uint8_t kind = s.modifiers.ctrl ? kCursorCopy : target ? kCursorGrabbing : kCursorNoDrop;
    if (s.drag_cursor != kind) {
      s.drag_cursor = kind;
      s.window->set_cursor(kind);
    }
    drag.over_target = target.has_value();
    // A drag with `carga` has a ghost that follows the pointer, so each move needs a new frame
    // even when the target is the same.
    if (drag.carga) cambio = true;
    const PhysicalSize size = s.window->inner_size();
    // The far edges are outside: in a window 800 wide, x = 800 has left it and 799.5 has not.
    // `s.drag_handed_out` lets this happen once per press, as the left release clears it.
    if (!s.drag_handed_out && drag.carga && !drag.carga->paths.empty() &&
        (x < 0 || y < 0 || x >= size.width || y >= size.height)) {
      eventloop::aviso_error(fmt::format("dravel: arrastre entregado al compositor — {} archivo(s)",
                                         drag.carga->paths.size()));
      eventloop::aviso_error("dravel: …pero no hay puente (¿X11?), se queda adentro");
      s.drag_handed_out = true;
      // Only `carga` is dropped, which ends the ghost's redraws; the payload stays, so a drop back
      // inside the window still works.
      drag.carga.reset();
      if (s.drag_cursor) {
        s.drag_cursor.reset();
        s.window->set_cursor(0);
      }
      cambio = true;
    }
  }
  if (resorte) despachar(s, std::move(*resorte));
  if (cambio) s.window->request_redraw();
}

// Fires the spring of a pointer that rests on its target: no move arrives then, so the elapsed
// time has to be checked separately, against the target stored by the last move.
void Runtime::spring_tick(RuntimeState& s, Instant now) {
  if (!s.drag || !s.render_cache) return;
  std::optional<Instant> plazo = eventloop::input::plazo_del_resorte(*s.drag);
  if (!plazo || now < *plazo) return;
  if (std::optional<size_t> fired =
          eventloop::input::paso_del_resorte(&*s.drag, s.render_cache->drop_target, now)) {
    std::optional<Message> m = s.render_cache->mounted.nodes[*fired].on_drop_hover;
    if (m) despachar(s, std::move(*m));
  }
}

// Does nothing until the window's state exists, as the app needs its model to turn the path into a
// message.
void Runtime::aplicar_file_drop(std::string path) {
  if (!state) return;
  if (std::optional<Message> m = app_.on_file_drop(state->model, std::move(path)))
    despachar(*state, std::move(*m));
}

namespace file_drop {
void Puente::arrastrar(std::vector<std::string>) {}
}  // namespace file_drop

}  // namespace dravel_ui
