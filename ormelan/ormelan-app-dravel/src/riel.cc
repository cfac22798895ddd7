// The rail of the five screens, docked to the left edge: one tab per screen.
#include <dravel_widget_dock_rail/dock_rail.h>

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "ormelan_app/vista.h"
#include "pantallas.h"

namespace ormelan_app::vista {

namespace {

using dravel_compositor::kRoleTabList;

// Indexed by the numeric value of Vista, so the order must follow that enum; index 2 belongs to
// Asamblea.
constexpr std::array<std::string_view, 5> kGlifos = {"⚭", "✎", "✋", "⚖", "▤"};
// A change to kPantallas stops the build here until the glyphs match it in number.
static_assert(kGlifos.size() == kPantallas);

}  // namespace

// An id of 5 or more gets glyph 2, the same screen that mostrar_del_rail falls back to, so the
// icon and the click agree.
std::string glifo_del_rail(uint64_t id) {
  return std::string(id < kPantallas ? kGlifos[id] : kGlifos[2]);
}

Msg mostrar_del_rail(uint64_t id) {
  return msg::Mostrar{id < kPantallas ? static_cast<Vista>(id) : Vista::Asamblea};
}

// Each item's id is its screen's index, which the glyph and click functions turn back into a
// screen: id 4 takes the last glyph and shows the fifth screen.
V rail(const Modelo& modelo, const Theme& theme) {
  namespace dr = dravel_widget_dock_rail;
  std::vector<dr::DockRailItem> items;
  for (size_t i = 0; i < kPantallas; ++i)
    items.push_back({.label = std::string(modelo::titulo(static_cast<Vista>(i))),
                     .id = i,
                     .active = i == static_cast<size_t>(modelo.ventana.vista)});
  // The drop handler yields no message whatever the id, so dropping on the rail leaves the model
  // as it was.
  dr::DockRailFunctions<Msg> funciones{
      .glyph = glifo_del_rail,
      .click = mostrar_del_rail,
      .rail_drop = std::make_shared<const std::function<std::optional<Msg>(uint64_t)>>(
          [](uint64_t) { return std::optional<Msg>(); }),
  };
  // The screens' tabs, one list of them.
  return dr::dock_rail_view_side<Msg>(items, 52, false, dr::DockRailPalette::from_theme(theme), {},
                                      funciones)
      .role(kRoleTabList)
      .aria_label("pantallas");
}

}  // namespace ormelan_app::vista
