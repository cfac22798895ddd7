// Small mounted trees for the accessibility tests, the fuzz target and the benchmarks: views
// built with the toolkit's builders, mounted, and given rectangles by hand so that bounds are
// known exactly.
#pragma once

#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/view.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dravel_ui::a11y::muestra {

using dravel_compositor::Message;
using dravel_compositor::MountedNode;
using dravel_compositor::ViewNode;
using V = dravel_compositor::View<int>;
// What a positional handler of these trees sends: the point and the size it was called with.
using Punto = std::array<float, 4>;

inline V nodo(std::vector<V> children = {}) { return V().children(std::move(children)); }
inline V clic(int message, std::vector<V> children = {}) {
  return nodo(std::move(children)).on_click(message);
}
inline V con_rol(uint8_t role, std::vector<V> children = {}) {
  return nodo(std::move(children)).role(role);
}
inline V oculto(std::vector<V> children = {}) {
  V view = nodo(std::move(children));
  static_cast<ViewNode&>(view).semantics.emplace().hidden = true;
  return view;
}
inline V enfocable(uint64_t key, V view) {
  view.focus_key = key;
  return view;
}
inline V en_punto(V view) {
  view.raro().on_click_at = std::make_shared<const dravel_compositor::PointHandler::element_type>(
      [](float x, float y, float w, float h) {
        return std::optional<Message>(Message(Punto{x, y, w, h}));
      });
  return view;
}
inline V con_arbol(dravel_wire_escena::ArbolAccesible arbol, V view, bool manejador = false) {
  view.raro().accessible_subtree =
      std::make_shared<const dravel_wire_escena::ArbolAccesible>(std::move(arbol));
  if (manejador) {
    view.raro().accessible_action =
        std::make_shared<const dravel_compositor::AccessibleActionHandler::element_type>(
            [](uint32_t k) { return std::optional<Message>(Message(static_cast<int>(k))); });
  }
  return view;
}

template <typename... Vs>
std::vector<V> list(Vs... views) {
  std::vector<V> out;
  (out.push_back(std::move(views)), ...);
  return out;
}

// A mounted tree with its rectangles: node i at (10 i, 20 i) sized 100 × 50, unless given.
struct Montado {
  dravel_layout::LayoutTree tree;
  std::vector<MountedNode> nodes;
  dravel_layout::ComputedLayout layout;
};

inline std::unique_ptr<Montado> montar(V view,
                                       std::vector<std::optional<dravel_layout::Rect>> rects = {}) {
  auto m = std::make_unique<Montado>();
  m->nodes = dravel_compositor::render::montaje::mount(m->tree, std::move(view)).nodes;
  for (size_t i = 0; i < m->nodes.size(); ++i) {
    std::optional<dravel_layout::Rect> rect =
        i < rects.size() ? rects[i] : dravel_layout::Rect{10.0f * i, 20.0f * i, 100.0f, 50.0f};
    if (rect) m->layout.insert(m->nodes[i].layout_node, *rect);
  }
  return m;
}

// A screen like the application's: a rail of buttons, a header, rows of labelled buttons,
// a check box, an expander and a canvas with an external subtree.
inline V pantalla(size_t filas) {
  std::vector<V> rows;
  for (size_t i = 0; i < filas; ++i) {
    rows.push_back(
        con_rol(dravel_compositor::kRoleListItem,
                list(V().text("fila", 14, {}),
                     enfocable(100 + i, clic(static_cast<int>(i), list(V().text("votar", 14, {}))))
                         .role(dravel_compositor::kRoleButton))));
  }
  dravel_wire_escena::ArbolAccesible lienzo;
  lienzo.nodes.resize(3);
  lienzo.nodes[0].children = {1, 2};
  lienzo.nodes[1].clickable = true;
  lienzo.nodes[1].rect = {5, 5, 20, 10};
  lienzo.nodes[2].has_role = true;
  lienzo.nodes[2].role = dravel_compositor::kRoleTextInput;
  V expander = clic(-1).role(dravel_compositor::kRoleTreeItem).aria_label("detalles");
  static_cast<ViewNode&>(expander).semantics->expanded = false;
  V casilla = clic(-2).role(dravel_compositor::kRoleCheckBox).aria_label("presente");
  static_cast<ViewNode&>(casilla).semantics->checked = true;
  return nodo(list(con_rol(dravel_compositor::kRoleToolbar,
                           list(clic(-3).aria_label("comunidad"), clic(-4).aria_label("libro"))),
                   V().text("Asamblea", 24, {}).role(dravel_compositor::kRoleHeading),
                   con_rol(dravel_compositor::kRoleList, std::move(rows)), std::move(expander),
                   std::move(casilla), con_arbol(std::move(lienzo), en_punto(nodo()), true)));
}

}  // namespace dravel_ui::a11y::muestra
