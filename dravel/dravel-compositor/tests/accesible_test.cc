/*
 * Checks how accessibility data is read from mounted nodes: a node's direct children, its label,
 * and whether a click on it can stand for a clickable inside. The helpers build small view trees,
 * `mounted` flattens them into a node list in tree order, and the tests call the functions by
 * index into that list, with 0 as the root. The label and click cases sit in tables of a view
 * builder and its expected result.
 */
#include "dravel_compositor/accesible.h"

#include <gtest/gtest.h>

#include <functional>

#include "dravel_compositor/render/montaje.h"
#include "trees.h"

namespace dravel_compositor::accesible {
namespace AYLLU_ARCHIVO_PRUEBA {

using V = View<int>;

V node(std::vector<V> children = {}) { return V().children(std::move(children)); }
V clickable(std::vector<V> children = {}) { return node(std::move(children)).on_click(1); }
V described(uint8_t role, std::vector<V> children = {}) {
  return node(std::move(children)).role(role);
}
V hidden(std::vector<V> children = {}) {
  V view = node(std::move(children));
  static_cast<ViewNode&>(view).semantics.emplace().hidden = true;
  return view;
}
using testing::list;

std::vector<MountedNode> mounted(V view) {
  // The layout tree ends with this call, so the returned nodes serve only for what they hold
  // themselves.
  dravel_layout::LayoutTree tree;
  return render::montaje::mount(tree, std::move(view)).nodes;
}

TEST(Accesible, DirectChildrenSkipSubtreesAndHiddenNodes) {
  // 0 { 1 { 2 }, 3 hidden { 4 }, 5 }
  const auto nodes = mounted(node(list(node(list(node())), hidden(list(node())), node())));
  // Node 2 is left out as a grandchild, node 3 and its child because 3 is hidden. Asked about 3
  // itself, the function still gives 4.
  EXPECT_EQ(direct_children(nodes, 0), (std::vector<size_t>{1, 5}));
  EXPECT_EQ(direct_children(nodes, 1), (std::vector<size_t>{2}));
  EXPECT_TRUE(direct_children(nodes, 2).empty());
  EXPECT_EQ(direct_children(nodes, 3), (std::vector<size_t>{4}));
  EXPECT_TRUE(direct_children(nodes, 4).empty());
}

TEST(Accesible, LabelFallsBackFromSemanticsToTextToAltText) {
  const auto with_alt = [](V view) {
    // Writes the alt text without creating semantics, which is what the third row relies on to get
    // no label.
    view.raro().alt_text = "alternativo";
    return view;
  };
  const struct {
    const char* label;
    std::function<V()> view;
    std::optional<std::string> expected;
  } cases[] = {
      {"nothing", [] { return V(); }, std::nullopt},
      {"text", [] { return V().text("texto", 10, {}); }, "texto"},
      {"alt text needs semantics", [&] { return with_alt(V()); }, std::nullopt},
      {"alt text with semantics", [&] { return with_alt(V().role(kRoleImage)); }, "alternativo"},
      {"text before alt text", [&] { return with_alt(V().role(kRoleImage).text("t", 10, {})); },
       "t"},
      {"label first", [&] { return with_alt(V().aria_label("nombre").text("t", 10, {})); },
       "nombre"},
  };
  for (const auto& c : cases) EXPECT_EQ(etiqueta(mounted(c.view())[0]), c.expected) << c.label;
}

TEST(Accesible, ClickTargetStandsForExactlyOneClickableInside) {
  const auto at = [](V view) {
    // The handler yields no message: having one at all makes the node a click target.
    view.raro().on_click_at = std::make_shared<const PointHandler::element_type>(
        [](float, float, float, float) { return std::optional<Message>(); });
    return view;
  };
  const struct {
    const char* label;
    std::function<V()> view;
    bool expected;
  } cases[] = {
      {"clicks itself", [] { return clickable(); }, true},
      {"click handler", [&] { return at(V()); }, true},
      {"plain box around a button", [] { return node(list(clickable())); }, false},
      {"generic role", [] { return described(kRoleGeneric, list(clickable())); }, false},
      {"described, one inside",
       [] { return described(kRoleListItem, list(node(list(clickable())))); }, true},
      {"described, none inside", [] { return described(kRoleListItem, list(node())); }, false},
      {"described, two inside",
       [] { return described(kRoleListItem, list(clickable(), clickable())); }, false},
      // A described descendant is its own accessible node: neither it nor anything under it
      // counts for the outer one.
      {"described descendant passed over whole",
       [] {
         // Two clickables lie below the row, but the one inside the button is skipped with it,
         // which leaves exactly one.
         return described(kRoleRow, list(clickable(), described(kRoleButton, list(clickable()))));
       },
       true},
      {"only described descendants",
       [] { return described(kRoleRow, list(described(kRoleCell, list(clickable())))); }, false},
      {"generic descendant still counts",
       [] { return described(kRoleRow, list(described(kRoleGeneric, list(clickable())))); }, true},
  };
  for (const auto& c : cases) EXPECT_EQ(click_target(mounted(c.view()), 0), c.expected) << c.label;
  // A lone clickable mounts as node 0, so index 1 is past the end and must give false.
  EXPECT_FALSE(click_target(mounted(clickable()), 1));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::accesible
