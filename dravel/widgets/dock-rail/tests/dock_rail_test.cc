/*
 * Checks what a dock rail builds and what its painters draw, without opening a window. The
 * fixtures supply four items, a palette and message functions to the view builder; the result is
 * mounted, laid out in an 800 × 600 space and kept as a flat node list with its computed
 * rectangles. Most tests then read nodes by position in that list, so they depend on a row
 * mounting as exactly five nodes after the column. Handlers are called directly on the mounted
 * nodes and their messages compared by text. The painter tests compare recorded scenes with ones
 * drawn by hand, so the order of drawing counts too.
 */
#include "dravel_widget_dock_rail/dock_rail.h"

#include <dravel_compositor/hit.h>
#include <dravel_compositor/render/montaje.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace dravel_widget_dock_rail {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_compositor::Affine;
using dravel_compositor::Mounted;
using dravel_compositor::MountedNode;
using dravel_layout::Rect;
using dravel_scene::Fill;
using dravel_scene::RoundedRect;

// The application's message, as far as the rail is concerned: which screen to show, or
// what some handler was told.
struct Go {
  std::string what;
  // Compares by text, which is how the tests tell which handler answered and with which arguments.
  bool operator==(const Go&) const = default;
};
using V = dravel_compositor::View<Go>;

constexpr Color kPanel{0.1f, 0.1f, 0.1f, 1.0f};
// The alpha below 1 is deliberate input: the glass look has to scale it (0.8 · 0.55 = 0.44), and a
// look that replaced the alpha with 0.55 would be caught.
constexpr Color kSelected{0.2f, 0.3f, 0.4f, 0.8f};
constexpr Color kHover{0.3f, 0.3f, 0.3f, 1.0f};
constexpr Color kHighlight{1.0f, 0.5f, 0.0f, 1.0f};
// Green equals that of kHighlight, so a mix of the two colours shows only in red and blue, the
// channels the colour test compares.
constexpr Color kMuted{0.5f, 0.5f, 0.5f, 0.9f};

DockRailPalette palette() {
  DockRailPalette p;
  p.panel = kPanel;
  p.selected = kSelected;
  p.hover = kHover;
  p.highlight = kHighlight;
  p.muted = kMuted;
  return p;
}

DockRailFunctions<Go> functions() {
  // The members are given by position: the glyph of an id, the message of a click on an id, and
  // the message of a payload dropped on the column itself.
  return {[](uint64_t id) { return id == 0 ? std::string("⚭") : std::string("✎"); },
          [](uint64_t id) { return Go{"pantalla " + std::to_string(id)}; },
          std::make_shared<const std::function<std::optional<Go>(uint64_t)>>(
              [](uint64_t payload) { return Go{"al riel " + std::to_string(payload)}; })};
}

// One item per look: 0 is both active and flagged, 1 is flagged and in a group, 2 has a level, 3
// is plain. The ids equal the indices, and the tests rely on it when they build the expected text
// or focus key from the loop counter.
std::vector<DockRailItem> items() {
  std::vector<DockRailItem> out(4);
  out[0] = {.label = "comunidad", .id = 0, .active = true, .attention = true};
  out[1] = {.group = 40, .id = 1, .attention = true};
  out[2] = {.level = std::pair{0.5f, kHighlight}, .id = 2};
  out[3] = {.id = 3};
  return out;
}

// A mounted rail with its rectangles. The accessors return references into `mounted`, so the value
// must outlive them.
struct Laid {
  Mounted mounted;
  dravel_layout::ComputedLayout layout;
  // Node 0 is the column and each row takes the next five: the row, then its four children. Row 3
  // is node 16 and its last child node 20, the last of 21. Neither accessor checks its index.
  const MountedNode& row(size_t i) const { return mounted.nodes[1 + 5 * i]; }
  // The row's bar, glyph cell, glyph and spacer, wherever they stand.
  const MountedNode& part(size_t i, size_t k) const { return mounted.nodes[2 + 5 * i + k]; }
  // The node must come from this same value: its `layout_node` is looked up in the layout computed
  // from the same tree.
  Rect rect(const MountedNode& node) const { return *layout.get(node.layout_node); }
};

// Mounting fills the tree that compute() then measures, so the order is fixed. The tree is local;
// only the mounted nodes and the computed layout leave the function.
Laid lay_out(V rail) {
  dravel_layout::LayoutTree tree;
  Laid out{dravel_compositor::render::montaje::mount(tree, std::move(rail)), {}};
  out.layout = *tree.compute(out.mounted.root, 800, 600);
  return out;
}

// With no handlers given, the rows get just the behaviour that comes from `functions()`, which is
// the baseline for the optional ones.
Laid rail(bool right_edge, DockRailPalette p = palette(), DockRailHandlers<Go> handlers = {}) {
  return lay_out(dock_rail_view_side(items(), 52.0f, right_edge, p, handlers, functions()));
}

// Rows of 42 in a 52-wide column; the bar on the docked edge, the spacer on the other, and
// the 20 × 20 glyph centred in what is left.
TEST(DockRail, Geometry) {
  // The three widths fill the column: 3 + 46 + 3 = 52. Changing the edge swaps bar and spacer,
  // while the cell starts at 3 either way, so the glyph does not move.
  const struct {
    bool right_edge;
    float bar_x, cell_x, spacer_x;
  } sides[] = {{false, 0, 3, 49}, {true, 49, 3, 0}};
  for (const auto& side : sides) {
    const Laid laid = rail(side.right_edge);
    // Stops the test here if the node count changes, before the index arithmetic reads past the
    // list or lands on the wrong node.
    ASSERT_EQ(laid.mounted.nodes.size(), 1u + 4 * 5);
    EXPECT_EQ(laid.rect(laid.mounted.nodes[0]), (Rect{0, 0, 52, 168}));
    for (size_t i = 0; i < 4; ++i) {
      const float y = 42.0f * float(i);
      // Children are mounted from left to right, so on the right edge the spacer is child 0 and
      // the bar child 3. The cell and glyph stay at 1 and 2.
      const size_t bar = side.right_edge ? 3 : 0, spacer = side.right_edge ? 0 : 3;
      EXPECT_EQ(laid.rect(laid.row(i)), (Rect{0, y, 52, 42})) << i;
      // The bar is 40 high in a row of 42, hence one pixel of space above and below.
      EXPECT_EQ(laid.rect(laid.part(i, bar)), (Rect{side.bar_x, y + 1, 3, 40})) << i;
      EXPECT_EQ(laid.rect(laid.part(i, 1)), (Rect{side.cell_x, y, 46, 42})) << i;
      // Centred in the cell: x = 3 + (46 − 20) / 2 = 16 and y + (42 − 20) / 2 = y + 11.
      EXPECT_EQ(laid.rect(laid.part(i, 2)), (Rect{16, y + 11, 20, 20})) << i;
      EXPECT_EQ(laid.rect(laid.part(i, spacer)), (Rect{side.spacer_x, y + 1, 3, 40})) << i;
      EXPECT_EQ(laid.part(i, 2).text->content, i == 0 ? "⚭" : "✎");
      EXPECT_EQ(laid.part(i, 2).text->size, 16.0f);
    }
    // The pair of rounded corners changes with the edge: entries 1 and 2 for the left, 0 and 3 for
    // the right.
    const auto radii =
        side.right_edge ? std::array<double, 4>{8, 0, 0, 8} : std::array<double, 4>{0, 8, 8, 0};
    EXPECT_EQ(laid.row(0).corner_radii, radii);
  }
}

TEST(DockRail, Colours) {
  const Laid laid = rail(false);
  EXPECT_EQ(laid.mounted.nodes[0].fill, kPanel);
  EXPECT_EQ(laid.mounted.nodes[0].radius, 5.0);
  // The muted colour moved 42 % of the way to the highlight: red 0.5 + 0.21 = 0.71, blue 0.5 −
  // 0.21 = 0.29. Green is 0.5 in both, and the alpha stays the muted one's.
  const Color tinted{0.5f + 0.42f * 0.5f, 0.5f, 0.5f - 0.42f * 0.5f, 0.9f};
  const struct {
    const char* label;
    std::optional<Color> row_fill;
    std::optional<Color> bar_fill;
    double bar_radius;
    Color glyph;
  } rows[] = {
      {"active, also flagged: the active look only", kSelected, kHighlight, 2, kHighlight},
      {"attention", std::nullopt, kHighlight.with_alpha(0.42f), 2, tinted},
      {"with a level", std::nullopt, std::nullopt, 0, kMuted},
      {"plain", std::nullopt, std::nullopt, 0, kMuted},
  };
  for (size_t i = 0; i < 4; ++i) {
    const auto& r = rows[i];
    EXPECT_EQ(laid.row(i).fill, r.row_fill) << r.label;
    EXPECT_EQ(laid.row(i).hover_fill, kHover) << r.label;
    EXPECT_EQ(laid.part(i, 0).fill, r.bar_fill) << r.label;
    EXPECT_EQ(laid.part(i, 0).radius, r.bar_radius) << r.label;
    // Child 3 is the spacer here, as this rail is docked on the left; it takes up room but paints
    // nothing.
    EXPECT_EQ(laid.part(i, 3).fill, std::nullopt) << r.label;
    const Color glyph = laid.part(i, 2).text->colour;
    // A tolerance, because the tint is the result of float arithmetic; the alpha is carried over
    // unmixed and so compared exactly.
    EXPECT_NEAR(glyph.r, r.glyph.r, 1e-6) << r.label;
    EXPECT_NEAR(glyph.b, r.glyph.b, 1e-6) << r.label;
    EXPECT_EQ(glyph.a, r.glyph.a) << r.label;
    EXPECT_EQ(laid.row(i).semantics->role, dravel_compositor::kRoleTab) << r.label;
    EXPECT_EQ(laid.row(i).semantics->pressed, i == 0) << r.label;
  }
  EXPECT_EQ(*laid.row(0).semantics->label, "comunidad");
  EXPECT_FALSE(laid.row(1).semantics->label);
  // A labelled row's glyph is no second name: its cell is left out of the accessibility
  // tree; an unlabelled row keeps its glyph, its only name.
  EXPECT_EQ(laid.part(0, 1).semantics->hidden, true);
  EXPECT_FALSE(laid.part(1, 1).semantics);
  // This is why the table expects neither fill nor radius for that bar: the painter draws it
  // instead.
  EXPECT_TRUE(laid.part(2, 0).painter);  // the level meter
  EXPECT_FALSE(laid.row(0).painter);     // no glint without a time
  EXPECT_FALSE(laid.row(0).backdrop_blur);

  // Glass: a transparent panel, the active row at 55 % over a blur; idle rows filled.
  DockRailPalette glass = palette();
  glass.glass_blur = 3.0f;
  glass.idle_fill = kPanel;
  // Any time given here attaches the glint painter to the active row, even one at which the glint
  // itself would draw nothing.
  glass.glint_time = 1.0;
  const Laid clear = rail(false, glass);
  EXPECT_EQ(clear.mounted.nodes[0].fill, kPanel.with_alpha(0.0f));
  // The glass factor multiplies the alpha the colour already has: 0.8 · 0.55 = 0.44.
  EXPECT_EQ(clear.row(0).fill, kSelected.with_alpha(0.8f * 0.55f));
  EXPECT_EQ(clear.row(0).backdrop_blur, 3.0f);
  EXPECT_TRUE(clear.row(0).painter);
  EXPECT_EQ(clear.row(1).fill, kPanel);
  EXPECT_EQ(clear.row(1).corner_radii, (std::array<double, 4>{0, 8, 8, 0}));
}

TEST(DockRail, ActiveGradientFromTheTheme) {
  const Color stops[5] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
  // Must come before from_theme(), which receives only the theme and yet has to return a palette
  // carrying this gradient.
  dravel_theme::publicar_acento_gradiente(std::span<const Color>(stops));
  DockRailPalette p = DockRailPalette::from_theme(dravel_theme::Theme::default_theme());
  const dravel_theme::Theme theme = dravel_theme::Theme::default_theme();
  EXPECT_EQ(p.panel, theme.bg_panel_alt);
  EXPECT_EQ(p.highlight, theme.accent);
  ASSERT_TRUE(p.active_gradient);
  // Turns on the glass look, which is where the factor 0.55 on the stops' alpha below comes from.
  p.glass_blur = 2.0f;
  // The span reads as an offset and a total width. With 100 and 1000 the line runs from −100 to
  // 1000 − 100 = 900 in surface coordinates; without a span it runs from 0 to 1 across the row's
  // box.
  const struct {
    const char* label;
    std::optional<std::pair<float, float>> span;
    dravel_scene::Point start, end;
    bool on_surface;
  } cases[] = {
      {"the row's own box", std::nullopt, {0, 0}, {1, 0}, false},
      {"across the screen span", std::pair{100.0f, 1000.0f}, {-100, 0}, {900, 0}, true},
  };
  for (const auto& c : cases) {
    // Set before the rail is built, since the gradient's geometry is already fixed in the mounted
    // node.
    dravel_theme::fijar_tramo_de_pantalla(c.span);
    const Laid laid = rail(false, p);
    const auto& gradient = laid.row(0).fill_gradient;
    ASSERT_TRUE(gradient) << c.label;
    const auto& line = std::get<dravel_scene::LinearGeometry>(gradient->geometry);
    EXPECT_EQ(line.start, c.start) << c.label;
    EXPECT_EQ(line.end, c.end) << c.label;
    EXPECT_EQ(laid.row(0).gradient_on_surface, c.on_surface) << c.label;
    ASSERT_EQ(gradient->stops.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      // Five stops evenly spaced: 0, 0.25, 0.5, 0.75 and 1. These are exact in a float, so plain
      // equality holds.
      EXPECT_EQ(gradient->stops[i].offset, 0.25f * float(i)) << c.label;
      EXPECT_EQ(gradient->stops[i].color, (*p.active_gradient)[i].multiply_alpha(0.55f));
    }
    EXPECT_FALSE(laid.row(1).fill_gradient) << c.label;
  }
  // The span and the gradient live outside the test, so both are cleared here; otherwise a later
  // test in the same process would build its palette or rail from them.
  dravel_theme::fijar_tramo_de_pantalla(std::nullopt);
  dravel_theme::publicar_acento_gradiente(std::nullopt);
}

TEST(DockRail, MessagesWithoutOptionalHandlers) {
  const Laid laid = rail(false);
  for (size_t i = 0; i < 4; ++i) {
    const MountedNode& row = laid.row(i);
    ASSERT_TRUE(row.on_click_at);
    for (int click = 0; click < 2; ++click) {  // a fresh copy on every click, anywhere
      // The arguments are the position and then the row's size. The two clicks fall at x = 0 and x
      // = 7 and must give the same message, so building it may not use up anything.
      auto message = (*row.on_click_at)(float(click) * 7, 3, 52, 42);
      ASSERT_TRUE(message);
      EXPECT_EQ(*message->get<Go>(), Go{"pantalla " + std::to_string(i)});
    }
    ASSERT_TRUE(row.draggable_at);
    // The drag handler is present but returns no message for a move or a release: what the row
    // contributes to a drag is its payload.
    EXPECT_FALSE((*row.draggable_at)(dravel_compositor::DragPhase::Move, 1, 1, 2, 2));
    EXPECT_FALSE((*row.draggable_at)(dravel_compositor::DragPhase::Release, 0, 0, 2, 2));
    // A row in a group is dragged as the group, so item 1 carries 40; the others carry their id,
    // and 0 is a valid payload.
    EXPECT_EQ(row.drag_payload, i == 1 ? 40u : i);
    EXPECT_FALSE(row.on_drop);
    EXPECT_FALSE(row.drop_hover_fill);
    EXPECT_FALSE(row.on_right_click_screen);
    EXPECT_FALSE(row.on_double_tap);
    EXPECT_FALSE(row.on_pointer_enter);
  }
  const MountedNode& column = laid.mounted.nodes[0];
  ASSERT_TRUE(column.on_drop);
  // Messages are held type-erased, so get<Go>() has to name the type the rail was built with.
  EXPECT_EQ(*(*column.on_drop)(9)->get<Go>(), Go{"al riel 9"});
  EXPECT_EQ(column.drop_hover_fill, kHover);

  // An empty rail is still the filled column and a drop target.
  const Laid empty = lay_out(dock_rail_view_side<Go>({}, 52.0f, false, palette(), {}, functions()));
  ASSERT_EQ(empty.mounted.nodes.size(), 1u);
  EXPECT_EQ(empty.mounted.nodes[0].fill, kPanel);
  EXPECT_TRUE(empty.mounted.nodes[0].on_drop);
}

// Every row is in the Tab order under a key of its id, the same on every frame, and Tab
// walks the rows from the top.
TEST(DockRail, RowsTakeTheFocusInOrder) {
  const Laid laid = rail(false);
  const std::vector<uint64_t> order =
      dravel_compositor::hit::focus_order(laid.mounted.nodes, laid.layout);
  ASSERT_EQ(order.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(laid.row(i).focus_key, focus_key_of(i));
    EXPECT_EQ(order[i], focus_key_of(i));
    // Compares with the earlier keys only, which covers every pair once: two rows sharing a key
    // could not be told apart by the focus.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(order[i], order[j]);
  }
  // The key does not depend on the docked edge. The temporary rail lives until the end of the full
  // expression, long enough for the reference row() returns.
  EXPECT_EQ(rail(true).row(2).focus_key, focus_key_of(2));
  // The column itself takes no focus.
  EXPECT_FALSE(laid.mounted.nodes[0].focus_key);
}

// The rail is one stop of the Tab order, entered at the active row from either side; inside
// it both pairs of arrows step along the rows, and Home and End go to the ends.
TEST(DockRail, TheRailIsOneTabStopWalkedByItsArrows) {
  namespace hit = dravel_compositor::hit;
  using hit::RowStep;
  const Laid laid = rail(false);
  const auto& nodes = laid.mounted.nodes;
  EXPECT_EQ(hit::tab_focus(nodes, laid.layout, std::nullopt, false), focus_key_of(0));
  // The last argument asks for the backwards direction. Entering from the end still gives the
  // active row 0, not row 3.
  EXPECT_EQ(hit::tab_focus(nodes, laid.layout, std::nullopt, true), focus_key_of(0));
  // From any row, Tab leaves the rail: it is the only stop, so it comes back to its entry.
  EXPECT_EQ(hit::tab_focus(nodes, laid.layout, focus_key_of(2), false), focus_key_of(0));
  // A step inside the rail: the row it starts from, the step, and the row it must reach.
  struct Caso {
    uint64_t desde;
    RowStep paso;
    uint64_t hasta;
  };
  // The steps stop at the ends rather than wrap: Up from row 0 stays on 0 and Down from row 3
  // stays on 3.
  for (const Caso& c :
       {Caso{0, RowStep::Next, 1}, Caso{1, RowStep::Down, 2}, Caso{2, RowStep::Up, 1},
        Caso{1, RowStep::Previous, 0}, Caso{0, RowStep::Up, 0}, Caso{3, RowStep::Down, 3},
        Caso{1, RowStep::Last, 3}, Caso{3, RowStep::First, 0}})
    EXPECT_EQ(hit::row_focus(nodes, laid.layout, focus_key_of(c.desde), c.paso),
              focus_key_of(c.hasta))
        << c.desde << " " << static_cast<int>(c.paso);
  // With another row active, Tab enters there.
  std::vector<DockRailItem> otros = items();
  // The flag is moved, not added, so that exactly one row is active and the entry point is
  // unambiguous.
  otros[0].active = false;
  otros[2].active = true;
  const Laid segundo =
      lay_out(dock_rail_view_side<Go>(otros, 52.0f, false, palette(), {}, functions()));
  EXPECT_EQ(hit::tab_focus(segundo.mounted.nodes, segundo.layout, std::nullopt, false),
            focus_key_of(2));
}

TEST(DockRail, MessagesOfTheOptionalHandlers) {
  using Opt = std::optional<Go>;
  DockRailHandlers<Go> h;
  h.right_click = std::make_shared<const std::function<Go(uint64_t, float, float)>>(
      [](uint64_t id, float x, float y) {
        return Go{"menú " + std::to_string(id) + " " + std::to_string(int(x)) + "," +
                  std::to_string(int(y))};
      });
  // Answers for id 1 only. An empty answer must leave the row with no double tap at all, as row 0
  // shows further down.
  h.double_tap = std::make_shared<const std::function<Opt(uint64_t)>>(
      [](uint64_t id) { return id == 1 ? Opt(Go{"doble"}) : Opt(); });
  // Empty on leaving, so the row gets a message for the pointer's entry and none for its exit.
  h.hover =
      std::make_shared<const std::function<Opt(uint64_t, bool)>>([](uint64_t id, bool entering) {
        return entering ? Opt(Go{"entra " + std::to_string(id)}) : Opt();
      });
  h.group_drop = std::make_shared<const std::function<Opt(uint64_t, uint64_t)>>(
      [](uint64_t payload, uint64_t group) {
        return Go{"grupo " + std::to_string(payload) + "→" + std::to_string(group)};
      });
  // Accepts payload 5 only; for any other the empty answer passes the drop on to the group
  // handler.
  h.item_drop = std::make_shared<const std::function<Opt(uint64_t, uint64_t)>>(
      [](uint64_t payload, uint64_t id) {
        return payload == 5 ? Opt(Go{"ítem " + std::to_string(id)}) : Opt();
      });
  h.item_drop_hover = std::make_shared<const std::function<Opt(uint64_t)>>(
      [](uint64_t id) { return Go{"sobre " + std::to_string(id)}; });
  const Laid laid = rail(false, palette(), h);
  const MountedNode& second = laid.row(1);
  // The x of 300 lies well outside the 52-wide row: the position reaches the handler as given, not
  // limited to the row.
  EXPECT_EQ(*(*second.on_right_click_screen)(300, 20, 52, 42)->get<Go>(), Go{"menú 1 300,20"});
  // The node holds a finished message, not a function: the handler was already asked while the
  // view was being built.
  EXPECT_EQ(*second.on_double_tap->get<Go>(), Go{"doble"});
  EXPECT_TRUE(second.double_tap_exclusive);
  EXPECT_FALSE(laid.row(0).on_double_tap);
  EXPECT_FALSE(laid.row(0).double_tap_exclusive);
  EXPECT_EQ(*second.on_pointer_enter->get<Go>(), Go{"entra 1"});
  EXPECT_FALSE(second.on_pointer_leave);
  EXPECT_EQ(second.drop_hover_fill, kHover);
  EXPECT_EQ(*second.on_drop_hover->get<Go>(), Go{"sobre 1"});
  const struct {
    size_t row;
    uint64_t payload;
    const char* want;
  } drops[] = {
      {1, 5, "ítem 1"},      // the item-drop handler answers first
      {1, 6, "grupo 6→40"},  // else the group, by the row's group key
      {2, 6, "grupo 6→2"},   // a row without a group: its id
  };
  for (const auto& d : drops)
    EXPECT_EQ(*(*laid.row(d.row).on_drop)(d.payload)->get<Go>(), Go{d.want}) << d.want;
}

// Everything a painter drew, beside what the same shapes give drawn by hand.
Scene painted(auto&& draw) {
  Scene scene;
  draw(scene);
  return scene;
}

TEST(DockRail, LevelMeter) {
  // Away from the origin, so that a painter ignoring the rectangle's position would fail. Its
  // bottom edge is at y = 140.
  const PaintRect bar{10, 100, 3, 40};
  auto capsule = [](Scene& s, double x, double y, double w, double h, Color c) {
    // The radius of 1.5 is half the bar's width of 3, which makes the ends round.
    s.fill(Fill::NonZero, Affine::identity(), c, std::nullopt,
           RoundedRect::from_rect(dravel_scene::Rect::from_origin_size(x, y, w, h), 1.5));
  };
  // The height is the level, limited to 0…1, times 40, but at least 2: 0.25 gives 10, 1.5 gives
  // 40, and both 0 and −1 give 2.
  const struct {
    float level;
    double filled;
  } cases[] = {{0.0f, 2.0}, {0.25f, 10.0}, {1.5f, 40.0}, {-1.0f, 2.0}};
  for (const auto& c : cases) {
    const Scene want = painted([&](Scene& s) {
      capsule(s, 10, 100, 3, 40, kHighlight.with_alpha(0.16f));
      // The level grows from the bottom: at 0.25 it is 10 high and starts at y = 130. It goes over
      // the faint full-height track, so the track has to be drawn first.
      capsule(s, 10, 140 - c.filled, 3, c.filled, kHighlight);
    });
    EXPECT_EQ(painted([&](Scene& s) { barra_del_borde(s, bar, c.level, kHighlight); }), want)
        << c.level;
  }
  // A bar without width draws nothing, not even the track.
  EXPECT_EQ(painted([&](Scene& s) { barra_del_borde(s, {0, 0, 0, 40}, 1, kHighlight); }), Scene());
}

// At p = 0.5 the band is centred on the row and at its brightest, 70/255; outside its first
// 0.9 s of every 6 s nothing is drawn.
TEST(DockRail, Glint) {
  const PaintRect row{0, 0, 52, 42};
  // The last radius is too large on purpose: it must be cut to 21, half the row's height, as the
  // expected shape has it.
  const std::array<double, 4> radii{0, 8, 8, 30};
  // Scales the direction (155.4, 145.4) so that `d` is 0.275 · 94 = 25.85 long, 94 being width
  // plus height and 103.4 being 1.1 times that. The gradient runs from the centre (26, 21) minus
  // `d` to the centre plus `d`, with `d` about (18.9, 17.7).
  const double half = 0.275 * 94 / std::hypot(52 + 103.4, 42 + 103.4);
  const dravel_scene::Point d{(52 + 103.4) * half, (42 + 103.4) * half};
  const Scene want = painted([&](Scene& s) {
    const Color white{1, 1, 1, 1};
    s.fill(Fill::NonZero, Affine::identity(),
           dravel_scene::Gradient::linear({26 - d.x, 21 - d.y}, {26 + d.x, 21 + d.y})
               .with_stops({{0.0f, white.with_alpha(0)},
                            {0.5f, white.with_alpha(70.0f / 255.0f)},
                            {1.0f, white.with_alpha(0)}}),
           std::nullopt, RoundedRect::from_rect(dravel_scene::Rect{0, 0, 52, 42}, {0, 8, 8, 21}));
  });
  // 6.45 is 0.45 s into the second period, and 0.45 / 0.9 = 0.5. It also shows that the time
  // wraps.
  const Scene at_peak = painted([&](Scene& s) { paint_brillo(s, row, 6.45, radii); });
  EXPECT_EQ(at_peak.dump(), want.dump());
  EXPECT_EQ(at_peak, want);
  // 5.95 and 3.0 fall in the pause; 0.0 and 12.0 are the very start of a period, where there is
  // still nothing to draw.
  for (double t : {5.95, 0.0, 12.0, 3.0})
    EXPECT_EQ(painted([&](Scene& s) { paint_brillo(s, row, t, radii); }), Scene()) << t;
  EXPECT_NE(painted([&](Scene& s) { paint_brillo(s, row, 0.1, radii); }), Scene());
}

TEST(DockRail, Chevron) {
  // The flag `true` gives the chevron pointing down: y grows downwards, so the tip at 7.89 is
  // below the flat side at 3.13. It is symmetric about the middle, x = 10.
  const Scene down = painted([](Scene& s) { paint_chevron(s, {0, 0, 20, 10}, true, kMuted); });
  const Scene want = painted([](Scene& s) {
    dravel_scene::BezPath path;
    path.move_to({6.6, 3.13});
    path.line_to({13.4, 3.13});
    path.line_to({10, 7.89});
    path.close_path();
    s.fill(Fill::NonZero, Affine::identity(), kMuted, std::nullopt, path);
  });
  EXPECT_EQ(down.dump(), want.dump());
  // Checks the other direction only for an empty rectangle, for which nothing may be drawn.
  EXPECT_EQ(painted([](Scene& s) { paint_chevron(s, {0, 0, 0, 10}, false, kMuted); }), Scene());
}

TEST(MoverGrupo, MovesOneGroupOntoAnother) {
  const std::vector<uint64_t> order{1, 2, 3, 4};
  // The order comes back unchanged when either key is missing or when a group is dropped on
  // itself. Moving 1 onto the last group puts it at the very end.
  const struct {
    uint64_t moving, target;
    std::vector<uint64_t> want;
  } cases[] = {
      {1, 3, {2, 3, 1, 4}},  // downwards: after the target
      {4, 2, {1, 4, 2, 3}},  // upwards: before it
      {5, 2, {1, 2, 3, 4}},  // a missing key
      {2, 9, {1, 2, 3, 4}}, {3, 3, {1, 2, 3, 4}}, {1, 4, {2, 3, 4, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mover_grupo(order, c.moving, c.target), c.want) << c.moving << "→" << c.target;
  // With a repeated key the first occurrence sets the direction: the first 7 stands before 8 and
  // so lands after it. Moving the last 7 upwards would give 7, 7, 8 instead. No entry is lost.
  EXPECT_EQ(mover_grupo({7, 8, 7}, 7, 8), (std::vector<uint64_t>{8, 7, 7}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_widget_dock_rail
