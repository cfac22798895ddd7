// The dock rail: a narrow vertical strip of icon buttons docked to the left or right edge of
// a window, one row per destination. Each row shows a one-glyph icon, an indicator bar on the
// docked edge and, when active, a selected background (with an optional accent gradient and
// a periodic glint); rows behave like tabs: click to select, drag, drop, and optional right
// click, double tap and hover messages.
//
// The widget is a plain function of its items and palette: it keeps no state between frames.
// Messages are the application's; the widget only stores, clones and returns them.
//
// Thread-safety: builds views on the calling thread; the painters run on the UI thread.
#pragma once

#include <dravel_compositor/view.h>
#include <dravel_theme/theme.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravel_widget_dock_rail {

using dravel_compositor::Color;
using dravel_compositor::PaintRect;
using dravel_compositor::Scene;

struct DockRailItem {
  std::optional<uint64_t> group;                 // the drag payload and the key of group drops
  std::optional<std::string> label;              // the row's accessible label
  std::optional<std::pair<float, Color>> level;  // a fill level 0..1 and its colour
  uint64_t id = 0;
  bool active = false;
  bool attention = false;  // tints an inactive row's glyph and bar
};

struct DockRailPalette {
  std::optional<double> glint_time;  // seconds, for the active row's glint
  Color panel{};
  Color selected{};
  Color hover{};
  Color highlight{};
  Color muted{};
  std::optional<Color> idle_fill;
  std::optional<std::array<Color, 5>> active_gradient;
  float glass_blur = 0.0f;  // above 0: a translucent rail whose active row blurs behind it

  static DockRailPalette from_theme(const dravel_theme::Theme& theme);
};

template <typename T>
using Shared = std::shared_ptr<const std::function<T>>;

// The optional handlers; each row holds its own reference to each.
template <typename Msg>
struct DockRailHandlers {
  Shared<Msg(uint64_t id, float x, float y)> right_click;  // pointer in screen coordinates
  Shared<std::optional<Msg>(uint64_t id)> double_tap;
  Shared<std::optional<Msg>(uint64_t id, bool entering)> hover;
  Shared<std::optional<Msg>(uint64_t payload, uint64_t group)> group_drop;
  Shared<std::optional<Msg>(uint64_t payload, uint64_t id)> item_drop;
  Shared<std::optional<Msg>(uint64_t id)> item_drop_hover;  // only with `item_drop`
};

// What the caller always supplies: an item's glyph, the message of a click on it, and the
// message of a drop on the rail outside any row.
template <typename Msg>
struct DockRailFunctions {
  std::function<std::string(uint64_t id)> glyph;
  std::function<Msg(uint64_t id)> click;
  Shared<std::optional<Msg>(uint64_t payload)> rail_drop;
};

inline constexpr float kRowHeight = 42.0f;
inline constexpr float kBarWidth = 3.0f;
inline constexpr float kBarHeight = 40.0f;
inline constexpr float kGlyphBox = 20.0f;
inline constexpr float kGlyphSize = 16.0f;

// The level meter of an indicator bar: a faint capsule track and the filled part from the
// bottom, at least 2 high.
void barra_del_borde(Scene& scene, PaintRect rect, float level, Color colour);
// The glint that crosses the active row for 0.9 s at the start of every 6 s.
void paint_brillo(Scene& scene, PaintRect rect, double time, std::array<double, 4> radii);
// A small filled disclosure triangle, pointing down or right.
void paint_chevron(Scene& scene, PaintRect rect, bool down, Color colour);

// The order after moving one group onto another: dragged down it lands after its target,
// dragged up before it. Unchanged when the keys are equal or either is missing.
std::vector<uint64_t> mover_grupo(std::vector<uint64_t> order, uint64_t moving, uint64_t target);

// The focus key of the row of item `id`: fixed from frame to frame, and drawn from a range
// of its own so that it does not meet the keys an application derives from its messages.
uint64_t focus_key_of(uint64_t id);

namespace detail {
// The shared, non-generic parts of a row's look.
Color glyph_colour(const DockRailItem& item, const DockRailPalette& palette);
std::array<double, 4> one_sided_radii(bool right_edge);
void style_row(dravel_compositor::ViewNode& row);
void style_bar(dravel_compositor::ViewNode& bar);
void style_glyph_cell(dravel_compositor::ViewNode& cell, dravel_compositor::ViewNode& glyph);
void style_rail(dravel_compositor::ViewNode& rail, float width);
void paint_active_row(dravel_compositor::ViewNode& row, const DockRailPalette& palette,
                      bool right_edge);
void paint_bar(dravel_compositor::ViewNode& bar, const DockRailItem& item,
               const DockRailPalette& palette);
}  // namespace detail

template <typename Msg>
dravel_compositor::View<Msg> dock_rail_row(const DockRailItem& item, bool right_edge,
                                           const DockRailPalette& palette,
                                           const DockRailHandlers<Msg>& handlers,
                                           const DockRailFunctions<Msg>& functions) {
  using V = dravel_compositor::View<Msg>;
  const uint64_t id = item.id;
  const uint64_t group = item.group.value_or(id);

  V row = V().role(dravel_compositor::kRoleTab).aria_pressed(item.active);
  if (item.label) row = std::move(row).aria_label(*item.label);
  detail::style_row(row);
  // Every row takes the focus, inside the rail's one stop of the Tab order; Enter or Space
  // presses it as a click does.
  row.focus_key = focus_key_of(id);
  row.hover_fill = palette.hover;
  row = std::move(row)
            .on_click_at([message = functions.click(id)](float, float, float, float) {
              return std::optional<Msg>(message);
            })
            .draggable_at([](dravel_compositor::DragPhase, float, float, float, float) {
              return std::optional<Msg>();
            })
            .drag_payload(group);
  if (handlers.right_click)
    row = std::move(row).on_right_click_screen(
        [handler = handlers.right_click, id](float x, float y, float, float) {
          return std::optional<Msg>((*handler)(id, x, y));
        });
  if (handlers.double_tap)
    if (std::optional<Msg> message = (*handlers.double_tap)(id))
      row = std::move(row).on_double_tap(std::move(*message)).double_tap_exclusive();
  if (handlers.hover) {
    if (std::optional<Msg> enter = (*handlers.hover)(id, true))
      row = std::move(row).on_pointer_enter(std::move(*enter));
    if (std::optional<Msg> leave = (*handlers.hover)(id, false))
      row = std::move(row).on_pointer_leave(std::move(*leave));
  }
  if (handlers.group_drop || handlers.item_drop) {
    row = std::move(row)
              .drop_hover_fill(palette.hover)
              .on_drop([item_drop = handlers.item_drop, group_drop = handlers.group_drop, id,
                        group](uint64_t payload) {
                std::optional<Msg> message;
                if (item_drop) message = (*item_drop)(payload, id);
                if (!message && group_drop) message = (*group_drop)(payload, group);
                return message;
              });
    if (handlers.item_drop && handlers.item_drop_hover)
      if (std::optional<Msg> message = (*handlers.item_drop_hover)(id))
        row = std::move(row).on_drop_hover(std::move(*message));
  }
  if (item.active) {
    detail::paint_active_row(row, palette, right_edge);
  } else if (palette.idle_fill) {
    row.fill = *palette.idle_fill;
    const auto r = detail::one_sided_radii(right_edge);
    row = std::move(row).radius_corners(r[0], r[1], r[2], r[3]);
  }

  V bar;
  detail::style_bar(bar);
  detail::paint_bar(bar, item, palette);
  V glyph = V().text(functions.glyph(id), kGlyphSize, detail::glyph_colour(item, palette));
  V cell;
  detail::style_glyph_cell(cell, glyph);
  // A row that has a label is named by it: its glyph is that destination's picture, not a
  // second name for a reader, and is left out of the accessibility tree.
  if (item.label) {
    cell.semantics.emplace();
    cell.semantics->hidden = true;
  }
  V spacer;
  detail::style_bar(spacer);

  std::vector<V> children;
  children.reserve(3);
  children.push_back(right_edge ? std::move(spacer) : std::move(bar));
  children.push_back(std::move(cell).children([&] {
    std::vector<V> one;
    one.push_back(std::move(glyph));
    return one;
  }()));
  children.push_back(right_edge ? std::move(bar) : std::move(spacer));
  return std::move(row).children(std::move(children));
}

// The rail: a column of the items' rows, in order, that takes drops outside its rows.
template <typename Msg>
dravel_compositor::View<Msg> dock_rail_view_core_at(const std::vector<DockRailItem>& items,
                                                    float width, bool right_edge,
                                                    const DockRailPalette& palette,
                                                    const DockRailHandlers<Msg>& handlers,
                                                    const DockRailFunctions<Msg>& functions) {
  using V = dravel_compositor::View<Msg>;
  V rail;
  detail::style_rail(rail, width);
  rail.fill = palette.glass_blur > 0.0f ? palette.panel.with_alpha(0.0f) : palette.panel;
  rail.radius = 5.0;
  rail = std::move(rail)
             .drop_hover_fill(palette.hover)
             .on_drop([drop = functions.rail_drop](uint64_t payload) {
               return drop ? (*drop)(payload) : std::optional<Msg>();
             });
  std::vector<V> rows;
  rows.reserve(items.size());
  std::optional<uint64_t> activo;
  for (const DockRailItem& item : items) {
    if (item.active && !activo) activo = focus_key_of(item.id);
    rows.push_back(dock_rail_row(item, right_edge, palette, handlers, functions));
  }
  // The rail is one stop of the Tab order, as a desktop toolkit's page tabs are: Tab enters
  // it at the active row and leaves it from any row; the arrows (either pair: the rail
  // stands in a column), Home and End move among the rows.
  return std::move(rail)
      .children(std::move(rows))
      .focus_row(activo, dravel_compositor::RowArrows::Both);
}

// The widget's entry.
template <typename Msg>
dravel_compositor::View<Msg> dock_rail_view_side(const std::vector<DockRailItem>& items,
                                                 float width, bool right_edge,
                                                 const DockRailPalette& palette,
                                                 const DockRailHandlers<Msg>& handlers,
                                                 const DockRailFunctions<Msg>& functions) {
  return dock_rail_view_core_at(items, width, right_edge, palette, handlers, functions);
}

}  // namespace dravel_widget_dock_rail
