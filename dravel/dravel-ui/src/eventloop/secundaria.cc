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
#include "eventloop/redraw.h"
#include "fatal.h"
#include "rueda.h"

namespace dravel_ui {

namespace cm = dravel_compositor;
namespace capas = dravel_compositor::render::capas;
namespace hit = dravel_compositor::hit;

void Runtime::dispatch_and_render_secondary(size_t index, Message message) {
  despachar(std::move(message));
  if (index < secondaries.size()) render_secondary(index);
}

void Runtime::render_secondary(size_t index) {
  if (!state || index >= secondaries.size()) return;
  RuntimeState& s = *state;
  SecondaryState& w = secondaries[index];
  // No application content reaches a secondary window: its view is the empty default one.
  cm::ViewNode view = w.vista ? w.vista() : cm::ViewNode();

  std::expected<PhysicalSize, dravel_hal::SurfaceError> frame = w.surface->adquirir();
  if (!frame) {
    switch (frame.error().kind) {
      case dravel_hal::SurfaceError::Kind::Occluded:
        break;
      case dravel_hal::SurfaceError::Kind::DeviceLost:
        // The main window's next frame rebuilds the stack.
        w.window->request_redraw();
        s.device_lost = true;
        s.window->request_redraw();
        break;
      default:
        w.surface->resize(w.surface->configurada());
        w.window->request_redraw();
        break;
    }
    return;
  }

  if (!w.layout_tree) w.layout_tree = std::make_shared<dravel_layout::LayoutTree>();
  w.layout_tree->clear();
  Mounted mounted = cm::render::montaje::mount(*w.layout_tree, std::move(view));
  auto layout = w.layout_tree->compute_with_measure_reciclando(
      mounted.root, static_cast<float>(frame->width), static_cast<float>(frame->height),
      cm::render::medicion::MeasureNodes(*s.typesetter, mounted), {});
  if (!layout) fatal("layout secundario");

  const float x = static_cast<float>(w.cursor.first), y = static_cast<float>(w.cursor.second);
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
  RenderCache cache;
  cache.mounted = std::move(mounted);
  cache.layout = std::move(*layout);
  w.render_cache = std::move(cache);
}

void Runtime::handle_secondary_event(size_t index, WindowEvent event) {
  if (index >= secondaries.size()) return;
  auto ventana = [&]() -> SecondaryState& { return secondaries[index]; };
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, window_event::CloseRequested>) {
          secondaries.erase(secondaries.begin() + static_cast<std::ptrdiff_t>(index));
        } else if constexpr (std::is_same_v<T, window_event::Resized>) {
          ventana().surface->resize(e.size);
          render_secondary(index);
        } else if constexpr (std::is_same_v<T, window_event::ScaleFactorChanged> ||
                             std::is_same_v<T, window_event::RedrawRequested>) {
          render_secondary(index);
        } else if constexpr (std::is_same_v<T, window_event::ModifiersChanged>) {
          ventana().modifiers = e.modifiers;
        } else if constexpr (std::is_same_v<T, window_event::KeyboardInput>) {
          if (!state) return;
          const dravel_entrada::KeyEvent key =
              eventloop::input::evento_de_tecla(e, ventana().modifiers);
          if (std::optional<Message> m = app_.on_key(state->model, key)) {
            despachar(std::move(*m));
            render_secondary(index);
          }
        } else if constexpr (std::is_same_v<T, window_event::CursorMoved>) {
          SecondaryState& w = ventana();
          w.cursor = {e.x, e.y};
          const float x = static_cast<float>(e.x), y = static_cast<float>(e.y);
          std::optional<Message> m;
          bool render = false;
          if (w.drag) {
            render = true;
            m = eventloop::input::seguir_arrastre(*w.drag, e.x, e.y, ahora());
          } else if (w.render_cache) {
            const ArbolDeHits arbol = w.render_cache->del_puntero();
            std::optional<size_t> h = hit::hit_test_hover(arbol.nodes, *arbol.layout, x, y);
            if (h != w.hovered) {
              w.hovered = h;
              render = true;
            }
            m = eventloop::input::mensaje_de_movimiento(arbol, x, y);
          }
          if (m) {
            despachar(std::move(*m));
            render_secondary(index);
          } else if (render) {
            render_secondary(index);
          }
        } else if constexpr (std::is_same_v<T, window_event::MouseWheel>) {
          SecondaryState& w = ventana();
          if (!w.render_cache) return;
          auto [dx, dy] = rueda::en_lineas(e, dravel_entrada::politica_rueda());
          const float x = static_cast<float>(w.cursor.first),
                      y = static_cast<float>(w.cursor.second);
          const ArbolDeHits arbol = w.render_cache->del_puntero();
          std::vector<size_t> chain = hit::hit_test_scroll_chain(arbol.nodes, *arbol.layout, x, y);
          std::vector<Message> messages = hit::consume_scroll_chain(arbol.nodes, chain, dx, dy);
          for (Message& m : messages) {
            despachar(std::move(m));
            render_secondary(index);
          }
        } else if constexpr (std::is_same_v<T, window_event::MouseInput>) {
          if (e.button != window_event::Button::Left) return;
          SecondaryState& w = ventana();
          const float x = static_cast<float>(w.cursor.first),
                      y = static_cast<float>(w.cursor.second);
          if (e.pressed) {
            if (!w.render_cache) return;
            const std::optional<eventloop::input::ClickHit> h =
                eventloop::input::lookup_click_hit(w.render_cache->del_puntero(), x, y);
            if (!h) return;
            const std::optional<dravel_layout::Rect>& r = h->rect;
            auto empezar = [&](DragState::Tipo kind) {
              w.drag = eventloop::input::empezar_arrastre(*h, std::move(kind), w.cursor);
              render_secondary(index);
            };
            if (h->on_drag_fling) {
              empezar(DragState::Lanzado{h->on_drag_fling});
            } else if (h->draggable_at && r) {
              if (h->on_click_at)
                if (std::optional<Message> m = (*h->on_click_at)(x - r->x, y - r->y, r->w, r->h))
                  despachar(std::move(*m));
              if (index < secondaries.size())
                empezar(DragState::Posicional{h->draggable_at, x - r->x, y - r->y});
            } else if (h->on_drag) {
              empezar(DragState::Llano{h->on_drag});
            } else if (h->on_click_at && r) {
              if (std::optional<Message> m = (*h->on_click_at)(x - r->x, y - r->y, r->w, r->h))
                dispatch_and_render_secondary(index, std::move(*m));
            } else if (h->on_click) {
              dispatch_and_render_secondary(index, *h->on_click);
            }
            return;
          }
          if (!w.drag) return;
          DragState drag = std::move(*w.drag);
          w.drag.reset();
          if (w.render_cache)
            if (std::optional<Message> m =
                    eventloop::input::mensaje_de_soltar(drag, w.render_cache->principal(), x, y))
              despachar(std::move(*m));
          std::optional<Message> m = eventloop::input::fin_de_arrastre(drag, ahora(), true);
          if (m) despachar(std::move(*m));
          render_secondary(index);
        }
      },
      event);
}

}  // namespace dravel_ui
