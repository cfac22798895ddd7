#include "a11y/arbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "eventloop/input.h"
#include "muestra.h"

namespace dravel_ui::a11y {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace muestra;
using dravel_atk::Accion;
using dravel_atk::Acciones;
using dravel_atk::Actualizacion;
using dravel_atk::Bounds;
using dravel_atk::Nodo;
using dravel_atk::Rol;
using dravel_compositor::kRoleButton;
using dravel_compositor::kRoleGeneric;
using dravel_compositor::kRoleListItem;
using dravel_compositor::kRoleRow;
using dravel_wire_escena::ArbolAccesible;

constexpr NodeId kExterna = NodeId{1} << 40;
constexpr NodeId kPaso = NodeId{1} << 24;

const Nodo* buscar(const Actualizacion& u, NodeId id) {
  for (const auto& [nid, nodo] : u.nodes) {
    if (nid == id) return &nodo;
  }
  return nullptr;
}

std::vector<NodeId> ids(const Actualizacion& u) {
  std::vector<NodeId> out;
  for (const auto& [id, nodo] : u.nodes) out.push_back(id);
  return out;
}

Actualizacion arbol(const Montado& m, std::optional<size_t> focused = std::nullopt) {
  return build_tree(m.nodes, m.layout, focused, "ventana", 7);
}

Acciones acciones(std::initializer_list<Accion> list) {
  Acciones a;
  for (Accion accion : list) a.poner(accion);
  return a;
}

TEST(ArbolAccesible, IdsRolesLabelsBoundsAndChildren) {
  // 0 { 1 heading "Asamblea", 2 button "Votar" { 3 text "v" }, 4 text "libre" }
  V boton = clic(1, list(V().text("v", 10, {}))).role(kRoleButton).aria_label("Votar");
  auto m =
      montar(nodo(list(V().text("Asamblea", 20, {}).role(dravel_compositor::kRoleHeading),
                       std::move(boton), V().text("libre", 10, {}))),
             {dravel_layout::Rect{0, 0, 400, 300}, dravel_layout::Rect{1, 2, 3, 4}, std::nullopt});
  const Actualizacion u = arbol(*m);
  EXPECT_EQ(u.root, 1u);
  EXPECT_EQ(u.tree_id, 7u);
  EXPECT_EQ(ids(u), (std::vector<NodeId>{1, 1000, 1001, 1002, 1003, 1004}));

  const Nodo* raiz = buscar(u, 1);
  EXPECT_EQ(raiz->rol, Rol::Window);
  EXPECT_EQ(raiz->label, "ventana");
  EXPECT_EQ(raiz->children, (std::vector<NodeId>{1000}));

  const struct {
    NodeId id;
    Rol rol;
    std::optional<std::string> label;
    std::optional<Bounds> bounds;
    std::vector<NodeId> children;
  } casos[] = {
      {1000, Rol::GenericContainer, std::nullopt, Bounds{0, 0, 400, 300}, {1001, 1002, 1004}},
      {1001, Rol::Heading, "Asamblea", Bounds{1, 2, 4, 6}, {}},
      {1002, Rol::Button, "Votar", std::nullopt, {1003}},  // the semantic label over its text
      // A text of its own, without semantics, is a label the reader reads.
      {1003, Rol::Label, "v", Bounds{30, 60, 130, 110}, {}},
      {1004, Rol::Label, "libre", Bounds{40, 80, 140, 130}, {}},
  };
  for (const auto& c : casos) {
    const Nodo* n = buscar(u, c.id);
    ASSERT_NE(n, nullptr) << c.id;
    EXPECT_EQ(n->rol, c.rol) << c.id;
    EXPECT_EQ(n->label, c.label) << c.id;
    EXPECT_EQ(n->bounds, c.bounds) << c.id;
    EXPECT_EQ(n->children, c.children) << c.id;
  }
}

TEST(ArbolAccesible, RoleCodesMapByTheTable) {
  for (int code = 0; code <= 40; ++code) {
    const Rol expected = code <= 32 ? static_cast<Rol>(code) : Rol::GenericContainer;
    EXPECT_EQ(rol_de(static_cast<uint8_t>(code)), expected) << code;
  }
  EXPECT_EQ(rol_de(27), Rol::Switch);
  EXPECT_EQ(rol_de(29), Rol::MultilineTextInput);
  EXPECT_TRUE(es_campo(true, 1));
  EXPECT_TRUE(es_campo(true, 29));
  EXPECT_FALSE(es_campo(false, 1));
  EXPECT_FALSE(es_campo(true, 0));
}

TEST(ArbolAccesible, SemanticsAreCopied) {
  const auto texto = [](const char* s) { return std::make_shared<const std::string>(s); };
  const struct {
    const char* caso;
    std::function<void(dravel_compositor::SemanticsSpec&)> poner;
    std::function<void(Nodo&)> esperado;
  } casos[] = {
      {"texts",
       [&](auto& s) {
         s.label = texto("l");
         s.description = texto("d");
         s.value = texto("v");
       },
       [](Nodo& n) {
         n.label = "l";
         n.description = "d";
         n.value = "v";
       }},
      {"checked over pressed",
       [](auto& s) {
         s.checked = false;
         s.pressed = true;
       },
       [](Nodo& n) { n.toggled = false; }},
      {"pressed alone", [](auto& s) { s.pressed = true; }, [](Nodo& n) { n.toggled = true; }},
      {"expanded", [](auto& s) { s.expanded = false; }, [](Nodo& n) { n.expanded = false; }},
      {"live", [](auto& s) { s.live = true; }, [](Nodo& n) { n.vivo = true; }},
      {"never live", [](auto& s) { s.live = false; }, [](Nodo& n) { n.vivo = false; }},
      {"a heading's level", [](auto& s) { s.level = 2; }, [](Nodo& n) { n.nivel = 2; }},
      {"flags only when true",
       [](auto& s) {
         s.disabled = true;
         s.read_only = false;
         s.required = true;
       },
       [](Nodo& n) {
         n.disabled = true;
         n.required = true;
       }},
  };
  for (const auto& c : casos) {
    dravel_compositor::SemanticsSpec s;
    c.poner(s);
    Nodo got;
    apply_semantics(s, got);
    Nodo want;
    c.esperado(want);
    EXPECT_EQ(got, want) << c.caso;
  }
}

// What Ctrl+C copies from a node (a certificate's code) is not offered as its text, which a
// reader's review would read whole; its name stays its own.
TEST(ArbolAccesible, WhatCtrlCCopiesIsNotOfferedAsText) {
  auto m = montar(
      nodo(list(V().role(dravel_compositor::kRoleImage).aria_label("código QR").copy_text("TOKEN"),
                V().text("libre", 10, {}))));
  const Actualizacion u = arbol(*m);
  const Nodo* codigo = buscar(u, 1001);
  ASSERT_NE(codigo, nullptr);
  EXPECT_EQ(codigo->texto_a_pedido, std::nullopt);
  EXPECT_EQ(codigo->value, std::nullopt);
  EXPECT_EQ(codigo->label, "código QR");
  EXPECT_EQ(codigo->vivo, std::nullopt);
}

// The window reports its own size as its bounds; a node is shown while some of it lies inside
// the window and inside every clipping node around it, and is not visible once a clipping
// node cuts it away whole. A node that holds a shown node is shown, wherever its own box is.
// Each reports the part of its box inside the window and those clipping nodes: one cut away
// whole, an empty box at their nearest edge.
TEST(ArbolAccesible, TheWindowsBoundsAndWhatIsInSight) {
  // 0 window-sized { 1 clipping area 0..200 × 0..100 { 2 row inside, 3 row scrolled above,
  // 4 row scrolled below { 5 text } }, 6 past the window's right edge, 7 box without size
  // holding 8 inside the window, 9 empty text on the window's edge }
  V area = nodo(list(nodo(), nodo(), nodo(list(V().text("t", 10, {})))));
  static_cast<ViewNode&>(area).clip = true;
  auto m = montar(nodo(list(std::move(area), nodo(), nodo(list(nodo())), V().text("", 10, {}))),
                  {dravel_layout::Rect{0, 0, 400, 300}, dravel_layout::Rect{0, 0, 200, 100},
                   dravel_layout::Rect{0, 10, 200, 40}, dravel_layout::Rect{0, -60, 200, 40},
                   dravel_layout::Rect{0, 120, 200, 40}, dravel_layout::Rect{0, 130, 50, 20},
                   dravel_layout::Rect{420, 10, 50, 20}, dravel_layout::Rect{-80, -80, 0, 0},
                   dravel_layout::Rect{10, 200, 50, 20}, dravel_layout::Rect{400, 150, 0, 12}});
  const Actualizacion u =
      build_tree(m->nodes, m->layout, std::nullopt, "ventana", 7, {}, Bounds{0, 0, 400, 300});
  EXPECT_EQ(buscar(u, 1)->bounds, (Bounds{0, 0, 400, 300}));
  const struct {
    NodeId id;
    bool mostrado, visible;
    Bounds bounds;
  } casos[] = {
      {1000, true, true, {0, 0, 400, 300}},     {1001, true, true, {0, 0, 200, 100}},
      {1002, true, true, {0, 10, 200, 50}},     {1003, false, false, {0, 0, 200, 0}},
      {1004, false, false, {0, 100, 200, 100}}, {1005, false, false, {0, 100, 50, 100}},
      {1006, false, true, {400, 10, 400, 30}},  {1007, true, true, {0, 0, 0, 0}},
      {1008, true, true, {10, 200, 60, 220}},   {1009, true, true, {400, 150, 400, 162}},
  };
  for (const auto& c : casos) {
    const Nodo* n = buscar(u, c.id);
    ASSERT_NE(n, nullptr) << c.id;
    EXPECT_EQ(n->mostrado, c.mostrado) << c.id;
    EXPECT_EQ(n->visible, c.visible) << c.id;
    EXPECT_EQ(n->bounds, c.bounds) << c.id;
  }
  // Without the window's bounds only the clipping nodes decide.
  const Actualizacion sin_ventana = arbol(*m);
  EXPECT_FALSE(buscar(sin_ventana, 1)->bounds);
  EXPECT_TRUE(buscar(sin_ventana, 1006)->mostrado);
  EXPECT_FALSE(buscar(sin_ventana, 1003)->mostrado);
}

// Texts the screen wraps word by word go with their lines: where each line starts, in
// characters, and its box, stacked one under the other inside the text's own; the lines a
// clipping area hides shrink to its edge. A node named otherwise than by the text it shows,
// and a tree built without a typesetter, carry none.
TEST(ArbolAccesible, ATextGoesWithTheLinesTheScreenLaysItOutIn) {
  // 0 window { 1 text 1 px wide, 2 its name given, 3 a clipping area 20 high { 4 text }, 5 a
  // text of several-byte characters }
  V area = nodo(list(V().text("uno dos tres", 10, {})));
  static_cast<ViewNode&>(area).clip = true;
  auto m = montar(nodo(list(V().text("uno dos tres cuatro", 10, {}),
                            V().text("uno dos", 10, {}).aria_label("otro"), std::move(area),
                            V().text("ñandú año", 10, {}))),
                  {dravel_layout::Rect{0, 0, 400, 300}, dravel_layout::Rect{10, 20, 1, 100},
                   dravel_layout::Rect{10, 130, 1, 100}, dravel_layout::Rect{100, 0, 1, 20},
                   dravel_layout::Rect{100, 0, 1, 30}, dravel_layout::Rect{200, 0, 1, 100}});
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  const Actualizacion u = build_tree(m->nodes, m->layout, std::nullopt, "ventana", 7, {},
                                     Bounds{0, 0, 400, 300}, &typesetter);
  const auto inicios = [&](NodeId id) {
    std::vector<std::uint32_t> out;
    for (const dravel_atk::Renglon& r : buscar(u, id)->renglones) out.push_back(r.inicio);
    return out;
  };
  EXPECT_EQ(inicios(1001), (std::vector<std::uint32_t>{0, 4, 8, 13}));
  EXPECT_EQ(inicios(1002), std::vector<std::uint32_t>{});
  EXPECT_EQ(inicios(1004), (std::vector<std::uint32_t>{0, 4, 8}));
  EXPECT_EQ(inicios(1005), (std::vector<std::uint32_t>{0, 6}));
  const std::vector<dravel_atk::Renglon>& lineas = buscar(u, 1001)->renglones;
  for (size_t i = 0; i < lineas.size(); ++i) {
    SCOPED_TRACE(i);
    const Bounds& b = lineas[i].caja;
    EXPECT_GT(b.y1, b.y0);
    EXPECT_GE(b.y0, 20);
    EXPECT_LE(b.y1, 120);
    if (i > 0) {
      EXPECT_EQ(b.y0, lineas[i - 1].caja.y1);
    }
  }
  // The area shows the first line; the others lie under its edge.
  const std::vector<dravel_atk::Renglon>& cortadas = buscar(u, 1004)->renglones;
  ASSERT_EQ(cortadas.size(), 3u);
  EXPECT_GT(cortadas[0].caja.y1, cortadas[0].caja.y0);
  EXPECT_EQ(cortadas[2].caja.y0, 20);
  EXPECT_EQ(cortadas[2].caja.y1, 20);
  EXPECT_TRUE(buscar(arbol(*m), 1001)->renglones.empty());
}

// A row of member buttons that scrolls sideways in a header narrower than the row, as a
// window 640 wide shows eight: the row, the buttons its edge cuts, a grafted node on a cut
// canvas and the header past the window's edge each report the part in view; a button
// scrolled out of the row reports an empty box at its edge.
TEST(ArbolAccesible, AControlCutByAScrollAreaReportsThePartInView) {
  // 0 header past the window { 1 scroll area 100..300 { 2 group 40..440 { 3 scrolled out,
  // 4 cut by the area's left edge, 5 whole, 6 cut by its right edge, 7 canvas cut by the
  // window's edge, with an external button } } }
  ArbolAccesible lienzo;
  lienzo.nodes.resize(2);
  lienzo.nodes[0].children = {1};
  lienzo.nodes[1].clickable = true;
  lienzo.nodes[1].rect = {10, 4, 80, 20};
  V area = nodo(list(nodo(list(clic(1), clic(2), clic(3), clic(4), con_arbol(lienzo, nodo())))));
  static_cast<ViewNode&>(area).clip = true;
  auto m = montar(nodo(list(std::move(area))),
                  {dravel_layout::Rect{0, 0, 700, 56}, dravel_layout::Rect{100, 4, 200, 46},
                   dravel_layout::Rect{-40, 6, 480, 34}, dravel_layout::Rect{-40, 6, 96, 34},
                   dravel_layout::Rect{64, 6, 96, 34}, dravel_layout::Rect{168, 6, 96, 34},
                   dravel_layout::Rect{272, 6, 96, 34}, dravel_layout::Rect{280, 6, 100, 34}});
  const Actualizacion u =
      build_tree(m->nodes, m->layout, std::nullopt, "ventana", 7, {}, Bounds{0, 0, 290, 480});
  const struct {
    NodeId id;
    Bounds bounds;
  } casos[] = {
      {1000, {0, 0, 290, 56}},
      {1001, {100, 4, 290, 50}},
      {1002, {100, 6, 290, 40}},
      {1003, {100, 6, 100, 40}},
      {1004, {100, 6, 160, 40}},
      {1005, {168, 6, 264, 40}},
      {1006, {272, 6, 290, 40}},
      {1007, {280, 6, 290, 40}},
      {kExterna + 7 * kPaso + 1, {290, 10, 290, 30}},
  };
  for (const auto& c : casos) {
    const Nodo* n = buscar(u, c.id);
    ASSERT_NE(n, nullptr) << c.id;
    EXPECT_EQ(n->bounds, c.bounds) << c.id;
  }
  EXPECT_FALSE(buscar(u, 1003)->visible);
  EXPECT_TRUE(buscar(u, 1004)->visible);
}

TEST(ArbolAccesible, ActionsOfMountedNodes) {
  const auto expandible = [](V view, bool expanded) {
    static_cast<ViewNode&>(view).semantics.emplace().expanded = expanded;
    return view;
  };
  const auto texto_clic = [](int m) { return V().text("t", 10, {}).on_click(m); };
  const struct {
    const char* caso;
    std::function<V()> view;
    Acciones esperadas;
  } casos[] = {
      {"a plain click", [] { return clic(1); }, acciones({Accion::Click})},
      {"a point handler", [] { return en_punto(nodo()); }, acciones({Accion::Click})},
      {"a focus key", [] { return enfocable(5, nodo()); }, acciones({Accion::Focus})},
      {"a button standing for its one clickable text",
       [&] { return con_rol(kRoleButton, list(texto_clic(1))); }, acciones({Accion::Click})},
      {"two clickable texts: no press",
       [&] { return con_rol(kRoleButton, list(texto_clic(1), texto_clic(2))); },
       {}},
      {"a plain box offers nothing for its child", [] { return nodo(list(clic(1))); }, {}},
      {"the generic role offers nothing for its child",
       [] { return con_rol(kRoleGeneric, list(clic(1))); },
       {}},
      // A described descendant is passed over, but what lies under it still counts.
      {"under a described descendant",
       [] { return con_rol(kRoleRow, list(con_rol(kRoleButton, list(clic(1))))); },
       acciones({Accion::Click})},
      {"beside a described clickable",
       [] { return con_rol(kRoleRow, list(clic(1).role(kRoleButton), clic(2))); },
       acciones({Accion::Click})},
      {"collapsed: press and expand", [&] { return expandible(clic(1), false); },
       acciones({Accion::Click, Accion::Expand})},
      {"expanded: press and collapse", [&] { return expandible(clic(1), true); },
       acciones({Accion::Click, Accion::Collapse})},
      {"expandable without press: nothing", [&] { return expandible(nodo(), true); }, {}},
  };
  for (const auto& c : casos) {
    auto m = montar(c.view());
    EXPECT_EQ(buscar(arbol(*m), 1000)->acciones, c.esperadas) << c.caso;
  }
}

// The tree offers press on a described node exactly when a press there finds a node to act
// on, however deep the described nodes nest.
TEST(ArbolAccesible, PressOffersAgreeWithTheTargetsActedOn) {
  V profundo = clic(1);
  for (int i = 0; i < 6; ++i) {
    profundo = con_rol(i % 2 ? kRoleRow : kRoleListItem, list(std::move(profundo), nodo()));
  }
  // The inner chain has one clickable at its bottom; beside it a button holds a second.
  auto anidado =
      montar(con_rol(kRoleRow, list(std::move(profundo), con_rol(kRoleButton, list(clic(2))))));
  const Actualizacion anidada = arbol(*anidado);
  for (size_t i = 0; i < anidado->nodes.size(); ++i) {
    if (anidado->nodes[i].on_click) continue;
    EXPECT_EQ(buscar(anidada, node_id_for(i))->acciones.tiene(Accion::Click),
              objetivo_click(anidado->nodes, i).has_value())
        << i;
  }
  EXPECT_FALSE(buscar(anidada, 1000)->acciones.tiene(Accion::Click));
  EXPECT_TRUE(buscar(anidada, 1001)->acciones.tiene(Accion::Click));
  auto m = montar(pantalla(3));
  const Actualizacion u = arbol(*m);
  for (size_t i = 0; i < m->nodes.size(); ++i) {
    const auto& n = m->nodes[i];
    if (n.on_click || n.on_click_at || !n.semantics || n.semantics->role == kRoleGeneric) continue;
    EXPECT_EQ(buscar(u, node_id_for(i))->acciones.tiene(Accion::Click),
              objetivo_click(m->nodes, i).has_value())
        << i;
  }
}

TEST(ArbolAccesible, HiddenSubtreesAreLeftOut) {
  {
    auto m = montar(oculto(list(clic(1))));
    const Actualizacion u = arbol(*m);
    EXPECT_EQ(ids(u), (std::vector<NodeId>{1}));
    EXPECT_TRUE(buscar(u, 1)->children.empty());
    EXPECT_EQ(u.focus, 1u);
  }
  // 0 { 1 hidden { 2 { 3 } }, 4 }
  auto m = montar(nodo(list(oculto(list(nodo(list(nodo())))), nodo())));
  const Actualizacion u = arbol(*m);
  EXPECT_EQ(ids(u), (std::vector<NodeId>{1, 1000, 1004}));
  EXPECT_EQ(buscar(u, 1000)->children, (std::vector<NodeId>{1004}));
}

ArbolAccesible externo() {
  // 0 { 1 { 3 }, 2 }; 3 also lists 1 (backwards) and 99 (out of range); 4 is unreachable.
  ArbolAccesible a;
  a.nodes.resize(5);
  a.nodes[0].children = {1, 2};
  a.nodes[1].children = {3};
  a.nodes[1].rect = {90, 5, 40, 10};
  a.nodes[1].clickable = true;
  a.nodes[1].expanded = false;
  a.nodes[1].label = "uno";
  a.nodes[2].has_role = true;
  a.nodes[2].role = dravel_compositor::kRoleMultilineTextInput;
  a.nodes[3].children = {1, 99};
  a.nodes[3].has_role = true;
  a.nodes[3].role = 40;
  a.nodes[3].focusable = true;
  a.nodes[3].clickable = true;
  a.nodes[3].expanded = true;
  a.nodes[4].clickable = true;
  return a;
}

TEST(ArbolAccesible, ExternalGraftsReachForwardOnly) {
  // The carrier is node 1, at (10, 20), 100 × 50; it has a child of its own.
  auto m = montar(nodo(list(con_arbol(externo(), en_punto(nodo(list(nodo()))), true))));
  const Actualizacion u = arbol(*m);
  const NodeId base = kExterna + 1 * kPaso;
  EXPECT_EQ(ids(u), (std::vector<NodeId>{1, 1000, 1001, base, base + 1, base + 2, base + 3, 1002}));
  EXPECT_EQ(buscar(u, 1001)->children, (std::vector<NodeId>{1002, base}));

  const struct {
    NodeId k;
    Rol rol;
    Bounds bounds;
    Acciones acciones;
    std::vector<NodeId> children;
  } casos[] = {
      {0,
       Rol::GenericContainer,
       {10, 20, 10, 20},
       acciones({Accion::ScrollIntoView}),
       {base + 1, base + 2}},
      {1,
       Rol::GenericContainer,
       {100, 25, 140, 35},
       acciones({Accion::Click, Accion::Expand, Accion::ScrollIntoView}),
       {base + 3}},
      {2,
       Rol::MultilineTextInput,
       {10, 20, 10, 20},
       acciones({Accion::Focus, Accion::ScrollIntoView}),
       {}},
      {3,
       Rol::GenericContainer,
       {10, 20, 10, 20},
       acciones({Accion::Click, Accion::Focus, Accion::Collapse, Accion::ScrollIntoView}),
       {}},
  };
  for (const auto& c : casos) {
    const Nodo* n = buscar(u, base + c.k);
    ASSERT_NE(n, nullptr) << c.k;
    EXPECT_EQ(n->rol, c.rol) << c.k;
    EXPECT_EQ(n->bounds, c.bounds) << c.k;
    EXPECT_EQ(n->acciones, c.acciones) << c.k;
    EXPECT_EQ(n->children, c.children) << c.k;
  }
  EXPECT_EQ(buscar(u, base + 1)->label, "uno");
  EXPECT_EQ(buscar(u, base + 1)->expanded, false);

  // Reached only backwards, node 1 is not published; without a handler there is no scroll.
  ArbolAccesible atras = externo();
  atras.nodes[0].children = {3};
  std::vector<std::pair<NodeId, Nodo>> nodos;
  injertar_externo(nodos, 4, atras, 0, 0, false);
  std::vector<NodeId> publicados;
  for (const auto& [id, n] : nodos) {
    publicados.push_back(id);
    EXPECT_FALSE(n.acciones.tiene(Accion::ScrollIntoView));
  }
  EXPECT_EQ(publicados, (std::vector<NodeId>{kExterna + 4 * kPaso, kExterna + 4 * kPaso + 3}));
}

TEST(ArbolAccesible, FocusPrecedence) {
  const auto enfocado_semantico = [](V view) {
    static_cast<ViewNode&>(view).semantics.emplace().focused = true;
    return view;
  };
  const auto con_foco_externo = [](uint32_t k) {
    ArbolAccesible a = externo();
    a.focused = k;
    return a;
  };
  const NodeId base1 = kExterna + 1 * kPaso;
  const struct {
    const char* caso;
    std::function<V()> view;
    std::optional<size_t> focused;
    NodeId esperado;
  } casos[] = {
      {"nothing focused: the window", [] { return nodo(list(nodo())); }, std::nullopt, 1},
      {"the runtime's focus", [&] { return nodo(list(enfocado_semantico(nodo()), nodo())); }, 2,
       1002},
      {"semantics say focused", [&] { return nodo(list(nodo(), enfocado_semantico(nodo()))); },
       std::nullopt, 1002},
      {"a graft's focused node", [&] { return nodo(list(con_arbol(con_foco_externo(3), nodo()))); },
       std::nullopt, base1 + 3},
      {"the focused carrier gives way to its focused external node",
       [&] { return nodo(list(con_arbol(con_foco_externo(2), nodo()))); }, 1, base1 + 2},
      {"another node's focus wins over a graft's",
       [&] { return nodo(list(con_arbol(con_foco_externo(2), nodo()), nodo())); }, 2, 1002},
      {"an unreachable external focus is no focus",
       [&] { return nodo(list(con_arbol(con_foco_externo(4), nodo()))); }, std::nullopt, 1},
      {"an out-of-range external focus is no focus",
       [&] { return nodo(list(con_arbol(con_foco_externo(50), nodo()))); }, std::nullopt, 1},
  };
  for (const auto& c : casos) {
    auto m = montar(c.view());
    EXPECT_EQ(arbol(*m, c.focused).focus, c.esperado) << c.caso;
  }
}

std::optional<int> entero(const std::optional<Message>& m) {
  if (!m || !m->get<int>()) return std::nullopt;
  return *m->get<int>();
}
std::optional<Punto> punto(const std::optional<Message>& m) {
  if (!m || !m->get<Punto>()) return std::nullopt;
  return *m->get<Punto>();
}

TEST(ArbolAccesible, OwnActions) {
  const auto expandible = [](V view, bool expanded) {
    static_cast<ViewNode&>(view).semantics.emplace().expanded = expanded;
    return view;
  };
  {
    // 0 list item { 1 text, 2 clickable at a point, 50 × 20 }
    auto m = montar(
        con_rol(kRoleListItem, list(V().text("t", 10, {}), en_punto(nodo()))),
        {dravel_layout::Rect{0, 0, 200, 100}, std::nullopt, dravel_layout::Rect{10, 10, 50, 20}});
    EXPECT_EQ(objetivo_click(m->nodes, 0), 2u);
    EXPECT_EQ(punto(accion_propia(m->nodes, m->layout, 0, AccionAccesible::Click)),
              (Punto{25, 10, 50, 20}));
    EXPECT_FALSE(accion_propia(m->nodes, m->layout, 0, AccionAccesible::Expand));
    EXPECT_FALSE(accion_propia(m->nodes, m->layout, 0, AccionAccesible::Focus));
    EXPECT_FALSE(accion_propia(m->nodes, m->layout, 9, AccionAccesible::Click));
  }
  const struct {
    const char* caso;
    std::function<V()> view;
    AccionAccesible accion;
    std::optional<int> esperado;
  } casos[] = {
      {"press", [] { return clic(4); }, AccionAccesible::Click, 4},
      {"no semantics: press only", [] { return clic(4); }, AccionAccesible::Expand, std::nullopt},
      {"expand when collapsed", [&] { return expandible(clic(4), false); }, AccionAccesible::Expand,
       4},
      {"no expand when expanded", [&] { return expandible(clic(4), true); },
       AccionAccesible::Expand, std::nullopt},
      {"collapse when expanded", [&] { return expandible(clic(4), true); },
       AccionAccesible::Collapse, 4},
      {"generic role has no target", [] { return con_rol(kRoleGeneric, list(clic(4))); },
       AccionAccesible::Click, std::nullopt},
      {"no rectangle, no point", [] { return en_punto(nodo()); }, AccionAccesible::Click,
       std::nullopt},
  };
  for (const auto& c : casos) {
    auto m = montar(c.view(), {std::nullopt});
    EXPECT_EQ(entero(accion_propia(m->nodes, m->layout, 0, c.accion)), c.esperado) << c.caso;
  }
}

TEST(ArbolAccesible, ExternalActions) {
  // The carrier is node 1 at (10, 20), 100 wide and 50 high, with a point handler and an
  // action handler; a second carrier (node 2) has neither.
  auto m = montar(
      nodo(list(con_arbol(externo(), en_punto(nodo()), true), con_arbol(externo(), nodo()))));
  const NodeId base = kExterna + 1 * kPaso;
  const auto accion = [&](NodeId id, AccionAccesible a) {
    return accion_externa(m->nodes, m->layout, id, a);
  };
  // The press on node 1 at (90, 5, 40, 10): its centre x of 110 is held to the width.
  EXPECT_EQ(punto(accion(base + 1, AccionAccesible::Click)), (Punto{100, 10, 100, 50}));
  EXPECT_EQ(punto(accion(base + 1, AccionAccesible::Expand)), (Punto{100, 10, 100, 50}));
  EXPECT_FALSE(accion(base + 1, AccionAccesible::Collapse));
  EXPECT_FALSE(accion(base + 1, AccionAccesible::Focus));
  EXPECT_TRUE(punto(accion(base + 2, AccionAccesible::Focus)));  // a text field
  EXPECT_FALSE(accion(base + 2, AccionAccesible::Click));
  EXPECT_TRUE(punto(accion(base + 3, AccionAccesible::Collapse)));
  EXPECT_FALSE(accion(base + 3, AccionAccesible::Expand));
  EXPECT_EQ(entero(accion(base + 3, AccionAccesible::ScrollIntoView)), 3);
  EXPECT_FALSE(accion(base + 3, AccionAccesible::Otra));
  // Ids that name no node, and a carrier without handlers.
  for (NodeId id : {kExterna - 1, base + 5, base + kPaso - 1, kExterna + 9 * kPaso,
                    kExterna + 0 * kPaso, NodeId{0}, ~NodeId{0}}) {
    EXPECT_FALSE(accion(id, AccionAccesible::Click)) << id;
  }
  EXPECT_FALSE(accion(kExterna + 2 * kPaso + 1, AccionAccesible::Click));
  EXPECT_FALSE(accion(kExterna + 2 * kPaso + 1, AccionAccesible::ScrollIntoView));
}

// The ballot of one item: its heading, then a button per choice, each with a focus key, and
// a plain note under the last button.
V papeleta(const std::vector<uint64_t>& claves, uint8_t rol_nota = kRoleGeneric) {
  std::vector<V> hijos = list(V().text("Canal de riego", 10, {}));
  for (uint64_t k : claves)
    hijos.push_back(enfocable(k, clic(static_cast<int>(k))).role(kRoleButton));
  hijos.push_back(enfocable(99, nodo(list(con_rol(rol_nota)))));
  return nodo(std::move(hijos));
}

// A node keeps its identifier for its life, whatever comes and goes around it; an identifier
// that named a node gone names nothing, even when another node now stands at its index; a
// node whose role changed is a new node.
TEST(ArbolAccesible, IdentifiersBelongToOneNodeForItsLife) {
  Identidades identidades;
  auto antes = montar(papeleta({11, 12, 13}));
  const std::vector<NodeId> a = identidades.asignar(antes->nodes);
  // 0 root, 1 text, 2-4 the buttons 11, 12, 13, 5 the keyed row, 6 the note under it.
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(std::set<NodeId>(a.begin(), a.end()).size(), a.size()) << "one identifier each";

  // The same frame again: the same identifiers.
  auto igual = montar(papeleta({11, 12, 13}));
  EXPECT_EQ(identidades.asignar(igual->nodes), a);

  // A reload drops button 12: 13 moves to its index and keeps its own identifier, while 12's
  // names nothing, and an action aimed at it is refused.
  auto recarga = montar(papeleta({11, 13}));
  const std::vector<NodeId> b = identidades.asignar(recarga->nodes);
  EXPECT_EQ(b[2], a[2]);
  EXPECT_EQ(b[3], a[4]) << "13 keeps its identifier at 12's old index";
  EXPECT_FALSE(identidades.indice(a[3])) << "12 is gone";
  EXPECT_EQ(identidades.indice(a[4]), 3u);
  EXPECT_EQ(b[4], a[5]) << "the keyed row";
  EXPECT_EQ(b[5], a[6]) << "a node without a key is known by its place under its keyed row";

  // 12 comes back: a new node, with a new identifier.
  auto vuelve = montar(papeleta({11, 12, 13}));
  const std::vector<NodeId> c = identidades.asignar(vuelve->nodes);
  EXPECT_NE(c[3], a[3]);
  EXPECT_EQ(c[4], a[4]);

  // The note becomes a status: a new node for the reader.
  auto rol = montar(papeleta({11, 12, 13}, dravel_compositor::kRoleStatus));
  const std::vector<NodeId> d = identidades.asignar(rol->nodes);
  EXPECT_NE(d[6], c[6]);
  EXPECT_EQ(d[5], c[5]);

  // Published with these identifiers, the tree names its nodes by them.
  const Actualizacion u = build_tree(rol->nodes, rol->layout, 3, "ventana", 0, d);
  EXPECT_EQ(u.focus, d[3]);
  ASSERT_NE(buscar(u, d[6]), nullptr);
  EXPECT_EQ(buscar(u, d[6])->rol, Rol::Status);
  EXPECT_EQ(buscar(u, 1)->children, (std::vector<NodeId>{d[0]}));
}

// A key given twice names two nodes, each with an identifier of its own that the next frame
// keeps; the node that carries it a third time is a new node.
TEST(ArbolAccesible, AKeyGivenTwiceNamesTwoNodes) {
  Identidades identidades;
  auto antes = montar(papeleta({11, 11, 13}));
  const std::vector<NodeId> a = identidades.asignar(antes->nodes);
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(std::set<NodeId>(a.begin(), a.end()).size(), a.size()) << "one identifier each";

  auto igual = montar(papeleta({11, 11, 13}));
  EXPECT_EQ(identidades.asignar(igual->nodes), a);

  auto tres = montar(papeleta({11, 11, 11, 13}));
  const std::vector<NodeId> b = identidades.asignar(tres->nodes);
  EXPECT_EQ(b[2], a[2]);
  EXPECT_EQ(b[3], a[3]);
  EXPECT_EQ(std::count(a.begin(), a.end(), b[4]), 0) << "the third 11 is new";
  EXPECT_EQ(b[5], a[4]) << "13";
}

// Where the focus goes as a frame replaces the last: a room with a focusable card (key 50)
// holding the pressed button (51), another button after the card (60), and a heading first
// (40).
V sala(bool boton_en_tarjeta, bool boton_despues, bool tarjeta = true) {
  std::vector<V> en_tarjeta = list(V().text("HAY QUÓRUM", 10, {}));
  if (boton_en_tarjeta) en_tarjeta.push_back(enfocable(51, clic(51)));
  V t = nodo(std::move(en_tarjeta));
  if (tarjeta) t.focus_key = 50;
  std::vector<V> hijos = list(enfocable(40, V().text("La asamblea", 10, {})), std::move(t));
  if (boton_despues) hijos.push_back(enfocable(60, clic(60)));
  return nodo(std::move(hijos));
}

TEST(FocoTrasCambio, LandsOnWhatTellsTheResult) {
  struct Caso {
    const char* name;
    std::optional<uint64_t> antes;  // focused in the first frame, sala(true, true)
    V despues;
    bool pantalla;
    std::optional<uint64_t> esperado;
  };
  Caso casos[] = {
      {"a focus still there stays", 51, sala(true, true), false, 51},
      {"the pressed button gone: its card", 51, sala(false, true), false, 50},
      {"no card: what took its place", 51, sala(false, true, false), false, 60},
      {"nothing after it: the last before", 51, sala(false, false, false), false, 40},
      {"a new screen: its first focusable node", 60, sala(true, true), true, 40},
      {"no focus is not made up", std::nullopt, sala(false, true), false, std::nullopt},
  };
  for (Caso& c : casos) {
    SCOPED_TRACE(c.name);
    auto antes = montar(sala(true, true));
    std::optional<uint64_t> foco = c.antes;
    std::optional<RuntimeState::LugarDelFoco> lugar;
    eventloop::input::seguir_foco(foco, lugar, antes->nodes, antes->layout, false);
    EXPECT_EQ(foco, c.antes);
    auto despues = montar(std::move(c.despues));
    eventloop::input::seguir_foco(foco, lugar, despues->nodes, despues->layout, c.pantalla);
    EXPECT_EQ(foco, c.esperado);
  }
}

TEST(ArbolAccesible, MountedIdsRoundTrip) {
  EXPECT_EQ(node_id_for(0), 1000u);
  EXPECT_EQ(mounted_idx_for(1000), 0u);
  EXPECT_EQ(mounted_idx_for(1234), 234u);
  EXPECT_EQ(mounted_idx_for(kExterna - 1), kExterna - 1 - 1000);
  EXPECT_FALSE(mounted_idx_for(999));
  EXPECT_FALSE(mounted_idx_for(1));
  EXPECT_FALSE(mounted_idx_for(kExterna));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui::a11y
