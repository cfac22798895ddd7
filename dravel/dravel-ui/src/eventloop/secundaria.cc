// The secondary windows: their own tree, hover, pointer, keys and drag; a message from one
// goes to the same model, and the window is rendered again after each event that may change
// it: laid out, painted whole, rendered, its GPU painters run, and presented.
#include <dravel_compositor/hit.h>
#include <dravel_compositor/render/capas.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/rango.h>
#include <dravel_entrada/rueda.h>
#include <fmt/format.h>

#include "eventloop/aviso.h"
#include "eventloop/input.h"
#include "eventloop/maquina.h"
#include "eventloop/redraw.h"
#include "fatal.h"
#include "rueda.h"

namespace dravel_ui {

namespace cm = dravel_compositor;
namespace capas = dravel_compositor::render::capas;
namespace hit = dravel_compositor::hit;

// The dispatch comes first so that the render shows the model the message leaves. The index is
// then checked against the list as it stands, since it is only a position in `secondaries`.
void Runtime::dispatch_and_render_secondary(size_t index, Message message) {
  despachar(std::move(message));
  if (index < secondaries.size()) render_secondary(index);
}

// Needs the main window's state, whose typesetter measures and paints the text here too. A return
// before the end leaves the previous `render_cache` in place, so pointer events go on being tested
// against the last tree that was drawn.
void Runtime::render_secondary(size_t index) {
  if (!state || index >= secondaries.size()) return;
  RuntimeState& s = *state;
  SecondaryState& w = secondaries[index];
  // No application content reaches a secondary window: its view is the empty default one.
  cm::ViewNode view = w.vista ? w.vista() : cm::ViewNode();

  // The frame is acquired before the layout because its size is the space the tree is laid out in:
  // a frame of 800 by 600 gives a root of 800 by 600. On failure neither the layout tree nor the
  // scene has been touched.
  std::expected<PhysicalSize, dravel_hal::SurfaceError> frame = w.surface->adquirir();
  if (!frame) {
    switch (frame.error().kind) {
      // No redraw is asked for while the window is covered; it is rendered again by the next event
      // that calls for it.
      case dravel_hal::SurfaceError::Kind::Occluded:
        break;
      case dravel_hal::SurfaceError::Kind::DeviceLost:
        // The main window's next frame rebuilds the stack.
        w.window->request_redraw();
        // The flag is read in the main window's handling of `RedrawRequested`, after its own
        // `redraw`, so that window must be asked for a frame or the rebuild would wait for some
        // other cause to draw it.
        s.device_lost = true;
        s.window->request_redraw();
        break;
      default:
        // The surface is configured again at the size it already had, and the retry is left to the
        // requested redraw instead of looping here.
        w.surface->resize(w.surface->configurada());
        w.window->request_redraw();
        break;
    }
    return;
  }

  // One tree object serves all the renders of a window; it is emptied before mounting so that the
  // nodes of the last render do not mix with the new ones.
  if (!w.layout_tree) w.layout_tree = std::make_shared<dravel_layout::LayoutTree>();
  w.layout_tree->clear();
  Mounted mounted = cm::render::montaje::mount(*w.layout_tree, std::move(view));
  auto layout = w.layout_tree->compute_with_measure_reciclando(
      mounted.root, static_cast<float>(frame->width), static_cast<float>(frame->height),
      cm::render::medicion::MeasureNodes(*s.typesetter, mounted), {});
  if (!layout) fatal("layout secundario");

  const float x = static_cast<float>(w.cursor.first), y = static_cast<float>(w.cursor.second);
  // Hover is worked out from this layout and the stored pointer, so a node that moved under a
  // still pointer is painted as hovered without waiting for a move.
  const std::optional<size_t> hover = hit::hit_test_hover(mounted.nodes, *layout, x, y);
  std::optional<size_t> drop;
  if (w.drag && w.drag->payload) drop = hit::hit_test_drop(mounted.nodes, *layout, x, y);
  w.scene.reset();
  cm::Affine identidad = cm::Affine::identity();
  cm::render::rango::paint_range(w.scene, mounted, *layout, *s.typesetter, hover, drop, 0,
                                 mounted.nodes.size(), identidad);
  // A secondary window has no over-layer pass: what the main window composites over its
  // frame is painted here over the tree.
  capas::paint_over_at(w.scene, mounted.nodes, *layout, *s.typesetter, 0.0f, 0.0f);
  capas::paint_over_layers_at(w.scene, mounted, *layout, *s.typesetter, hover, drop, 0.0f, 0.0f);

  CuadroGpu cuadro{w.scene, dravel_scene::Color::rgba(0, 0, 0, 1)};
  // The painters are queued in mounted order, each with the rectangle its node got; a node without
  // one is skipped.
  for (const cm::MountedNode& node : mounted.nodes) {
    if (!node.gpu_painter) continue;
    std::optional<dravel_layout::Rect> rect = layout->get(node.layout_node);
    if (!rect) continue;
    cuadro.pases.push_back(
        {PaseGpu::Pintor{node.gpu_painter, cm::PaintRect{rect->x, rect->y, rect->w, rect->h}}});
  }
  cuadro.ventana = w.window.get();
  cuadro.aviso_de_render = "render secundario error: ";
  w.surface->dibujar(cuadro);
  // Stored only after the drawing, because the moves empty the `mounted` and `layout` that the
  // painting reads.
  RenderCache cache;
  cache.mounted = std::move(mounted);
  cache.layout = std::move(*layout);
  w.render_cache = std::move(cache);
}

// The index is the position `window_event` found for this event, and holds only until the list
// changes.
void Runtime::handle_secondary_event(size_t index, WindowEvent event) {
  if (index >= secondaries.size()) return;
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, window_event::CloseRequested>) {
          // Erasing shifts the later windows down: with three open, closing 0 turns 1 into 0 and 2
          // into 1. Nothing may use `index` after this.
          secondaries.erase(secondaries.begin() + static_cast<std::ptrdiff_t>(index));
        } else if constexpr (std::is_same_v<T, window_event::Resized>) {
          secondaries[index].surface->resize(e.size);
          render_secondary(index);
        } else if constexpr (std::is_same_v<T, window_event::ScaleFactorChanged> ||
                             std::is_same_v<T, window_event::RedrawRequested>) {
          render_secondary(index);
        } else if constexpr (std::is_same_v<T, window_event::ModifiersChanged>) {
          secondaries[index].modifiers = e.modifiers;
        } else if constexpr (std::is_same_v<T, window_event::KeyboardInput>) {
          secondary_key(index, e);
        } else if constexpr (std::is_same_v<T, window_event::CursorMoved>) {
          secondary_cursor_moved(index, e);
        } else if constexpr (std::is_same_v<T, window_event::MouseWheel>) {
          secondary_wheel(index, e);
        } else if constexpr (std::is_same_v<T, window_event::MouseInput>) {
          if (e.button != window_event::Button::Left) return;
          if (e.pressed)
            secondary_left_press(index);
          else
            secondary_left_release(index);
        }
      },
      event);
}

void Runtime::secondary_key(size_t index, const window_event::KeyboardInput& e) {
  if (!state) return;
  eventloop::input::MaquinaDeEntrada maquina(secondaries[index]);
  maquina.modificadores_de(e);
  const dravel_entrada::KeyEvent key = maquina.tecla(e);
  // A key for which the application returns no message changes nothing here, so the window is not
  // rendered.
  if (std::optional<Message> m = app_.on_key(state->model, key)) {
    despachar(std::move(*m));
    render_secondary(index);
  }
}

// The drag's travel, else the hover and the pointer-move handler; the window is rendered
// again when either changed something.
void Runtime::secondary_cursor_moved(size_t index, const window_event::CursorMoved& e) {
  SecondaryState& w = secondaries[index];
  // Stored before anything else: presses, releases, wheel turns and renders all take the pointer's
  // place from here.
  w.cursor = {e.x, e.y};
  const float x = static_cast<float>(e.x), y = static_cast<float>(e.y);
  eventloop::input::MaquinaDeEntrada maquina(w);
  std::optional<Message> m;
  bool render = false;
  // While a drag lasts, hover and the move handler are not consulted, and each move renders even
  // when it yields no message.
  if (w.drag) {
    render = true;
    m = maquina.arrastrar(e.x, e.y, ahora());
  } else if (w.render_cache) {
    // The outer optional says whether the hover changed, so leaving a node for empty space counts
    // as a change and renders too.
    render = maquina.hover(x, y).has_value();
    m = eventloop::input::mensaje_de_movimiento(w.render_cache->del_puntero(), x, y);
  }
  if (m) {
    despachar(std::move(*m));
    render_secondary(index);
  } else if (render) {
    render_secondary(index);
  }
}

// The wheel scrolls the chain under the pointer, without the main window's sideways Shift
// or zoom; the window is rendered again after each scroller's message.
void Runtime::secondary_wheel(size_t index, const window_event::MouseWheel& e) {
  static const CadenasDeScroll cadenas{&hit::hit_test_scroll_chain, &hit::consume_scroll_chain,
                                       nullptr};
  SecondaryState& w = secondaries[index];
  if (!w.render_cache) return;
  auto [dx, dy] = rueda::en_lineas(e, dravel_entrada::politica_rueda());
  const float x = static_cast<float>(w.cursor.first), y = static_cast<float>(w.cursor.second);
  // The messages are all worked out before the first is dispatched, against the tree the wheel
  // turned over; the renders inside the loop replace `render_cache` but not this list. Two
  // scrollers that move give two dispatches and two renders.
  for (Message& m : eventloop::input::MaquinaDeEntrada(w).rueda(cadenas, x, y, dx, dy)) {
    despachar(std::move(m));
    render_secondary(index);
  }
}

// The input machine's press, applied at once: a click goes to the model as it is pressed.
void Runtime::secondary_left_press(size_t index) {
  SecondaryState& w = secondaries[index];
  eventloop::input::MaquinaDeEntrada maquina(w);
  std::optional<eventloop::input::MaquinaDeEntrada::Pulsacion> p = maquina.pulsar(w.cursor);
  if (!p) return;
  using Tipo = eventloop::input::MaquinaDeEntrada::Pulsacion::Tipo;
  switch (p->tipo) {
    // These two kinds begin their gesture without sending a message at the press.
    case Tipo::Lanzado:
    case Tipo::Llano:
      maquina.empezar(*p);
      render_secondary(index);
      break;
    // The click, if there is one, is dispatched before the gesture begins, so a single render
    // shows the effect of both.
    case Tipo::Posicional:
      if (p->clic) despachar(std::move(*p->clic));
      if (index < secondaries.size()) {
        maquina.empezar(*p);
        render_secondary(index);
      }
      break;
    case Tipo::Clic:
      if (p->clic) dispatch_and_render_secondary(index, std::move(*p->clic));
      break;
  }
}

void Runtime::secondary_left_release(size_t index) {
  SecondaryState& w = secondaries[index];
  const float x = static_cast<float>(w.cursor.first), y = static_cast<float>(w.cursor.second);
  using eventloop::input::MaquinaDeEntrada;
  // The cache is passed as a pointer because a release may come before any render has succeeded;
  // it is then null.
  std::optional<MaquinaDeEntrada::Suelta> suelta =
      MaquinaDeEntrada(w).soltar(x, y, w.render_cache ? &*w.render_cache : nullptr);
  if (!suelta) return;
  // The drop's message goes before the one that ends the drag. The latter is made from the drag
  // held in `suelta`, not from the window's entry, which the first dispatch may have affected.
  if (suelta->caida) despachar(std::move(*suelta->caida));
  if (std::optional<Message> m = MaquinaDeEntrada::fin(suelta->drag, ahora()))
    despachar(std::move(*m));
  // Rendered even when neither message was sent, since the release itself ends what the last frame
  // showed.
  render_secondary(index);
}

}  // namespace dravel_ui
