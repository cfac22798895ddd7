/*
 * Checks what the view builders store, mostly by reading a finished view back through its
 * `ViewNode` base. Each builder consumes the view and returns it, so calls are chained or the
 * result is assigned back. Attributes of the less common kind go into a separate `rare` record,
 * absent until one of them is set. Messages and handlers are stored with their type erased, and
 * the tests recover them as `Probe`, whose static counters also show when messages are released or
 * copied.
 */
#include "dravel_compositor/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "probe.h"

namespace dravel_compositor {
namespace AYLLU_ARCHIVO_PRUEBA {

using testing::Probe;
using V = View<Probe>;

constexpr Color kInk{0.1f, 0.2f, 0.3f, 1.0f};

TEST(View, NewViewHasEveryDefault) {
  const V view;
  const ViewNode& node = view;
  EXPECT_FALSE(node.text);
  EXPECT_EQ(node.style, dravel_layout::Style{});
  EXPECT_TRUE(node.children.empty());
  EXPECT_FALSE(node.on_click);
  EXPECT_FALSE(node.opacity);
  EXPECT_FALSE(node.semantics);
  EXPECT_EQ(node.radius, 0.0);
  EXPECT_FALSE(node.painter);
  // A plain view carries no rare record at all, so the defaults of that record are checked below
  // on one made directly.
  EXPECT_FALSE(node.rare);
  EXPECT_FALSE(node.fill);
  EXPECT_FALSE(node.hover_fill);
  EXPECT_FALSE(node.over_layer);
  EXPECT_FALSE(node.clip);

  const ViewRare rare;
  EXPECT_FALSE(rare.corner_radii);
  EXPECT_FALSE(rare.backdrop_blur);
  EXPECT_FALSE(rare.clip_polygon.points);
  EXPECT_FALSE(rare.clip_svg_path.data);
  EXPECT_FALSE(rare.gradient_on_surface);
  EXPECT_FALSE(rare.double_tap_exclusive);
  EXPECT_EQ(rare.image_fit, 4);
  EXPECT_EQ(rare.cursor, 21);
  EXPECT_TRUE(rare.masks.empty());
  EXPECT_TRUE(rare.filters.empty());
}

TEST(View, TextResetsEveryTextAttribute) {
  // This spec is filled with values that differ from the defaults, so anything a later `text` call
  // fails to reset will show.
  V view = V().text("primero", 20.0f, kInk);
  TextSpec& first = *static_cast<ViewNode&>(view).text;
  first.align = 0;
  first.weight = 700.0f;
  first.line_height = 2.0f;
  first.italic = true;
  first.no_wrap = true;
  first.max_lines = 2;
  first.family = "DejaVu Sans";
  first.spans.emplace();

  // An owned string, a borrowed view and a literal are the three kinds of argument `text` is
  // given, and each has to reset the attributes in the same way.
  const std::string owned = "dueño";
  const std::string_view borrowed = "prestado";
  const struct {
    const char* label;
    std::function<V(V)> apply;
    std::string content;
  } cases[] = {
      {"owned", [&](V v) { return std::move(v).text(owned, 14.0f, kInk); }, "dueño"},
      {"slice", [&](V v) { return std::move(v).text(borrowed, 14.0f, kInk); }, "prestado"},
      {"literal", [](V v) { return std::move(v).text("literal", 14.0f, kInk); }, "literal"},
  };
  for (const auto& c : cases) {
    // The placeholder text creates the spec that the next line overwrites; without it there would
    // be nothing to dereference.
    V again = V().text("x", 1.0f, kInk);
    *static_cast<ViewNode&>(again).text = first;
    // `text` has to replace the whole spec. Had it set only content, size and colour, the weight
    // of 700 would survive here in place of 400.
    again = c.apply(std::move(again));
    const TextSpec& text = *static_cast<const ViewNode&>(again).text;
    EXPECT_EQ(text.content, c.content) << c.label;
    EXPECT_EQ(text.size, 14.0f);
    EXPECT_EQ(text.colour, kInk);
    EXPECT_EQ(text.align, kAlignCentre) << c.label;
    EXPECT_EQ(text.weight, 400.0f);
    EXPECT_EQ(text.line_height, 1.2f);
    EXPECT_EQ(text.stretch, 100.0f);
    EXPECT_FALSE(text.italic || text.no_wrap || text.ellipsis || text.underline ||
                 text.strikethrough || text.break_anywhere);
    EXPECT_FALSE(text.max_lines || text.family || text.spans || text.runs);
    EXPECT_TRUE(text.features.empty() && text.variations.empty());
  }
}

// The first of these builders to be called creates the semantics, with the generic role, and later
// ones change only their own field. Calling `role` after `aria_label` therefore keeps the label,
// and the order does not matter.
TEST(View, SemanticsBuildersKeepEachOther) {
  const struct {
    const char* label;
    std::function<V(V)> apply;
    uint8_t role;
    std::optional<std::string> name;
    std::optional<bool> pressed;
  } cases[] = {
      {"role", [](V v) { return std::move(v).role(kRoleHeading); }, kRoleHeading, {}, {}},
      {"label", [](V v) { return std::move(v).aria_label("nombre"); }, kRoleGeneric, "nombre", {}},
      {"role then label",
       [](V v) { return std::move(v).role(kRoleButton).aria_label(std::string("ok")); },
       kRoleButton,
       "ok",
       {}},
      {"label then role",
       [](V v) { return std::move(v).aria_label("ok").role(kRoleStatus); },
       kRoleStatus,
       "ok",
       {}},
      {"pressed keeps both",
       [](V v) { return std::move(v).role(kRoleTab).aria_label("a").aria_pressed(false); },
       kRoleTab, "a", false},
      {"later label replaces",
       [](V v) { return std::move(v).aria_label("a").aria_label("b"); },
       kRoleGeneric,
       "b",
       {}},
  };
  for (const auto& c : cases) {
    const V view = c.apply(V());
    const auto& semantics = static_cast<const ViewNode&>(view).semantics;
    ASSERT_TRUE(semantics) << c.label;
    EXPECT_EQ(semantics->role, c.role) << c.label;
    // The label is turned into a plain optional first, so that a missing one compares equal to the
    // empty expectation.
    EXPECT_EQ(semantics->label ? std::optional(*semantics->label) : std::nullopt, c.name)
        << c.label;
    // Not pressed and never set are different states: `aria_pressed(false)` has to store false,
    // while the other rows have to leave the field empty.
    EXPECT_EQ(semantics->pressed, c.pressed) << c.label;
    EXPECT_FALSE(semantics->checked || semantics->expanded || semantics->disabled ||
                 semantics->read_only || semantics->required || semantics->hidden ||
                 semantics->focused || semantics->description || semantics->value)
        << c.label;
  }
}

TEST(View, BackdropBlurIsNeverNegative) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Negative values, negative infinity and NaN become zero, while positive infinity is kept. NaN
  // needs a row of its own because every ordering comparison with it is false, so a clamp can let
  // it through depending on how it is written.
  const std::pair<float, float> cases[] = {
      {3.5f, 3.5f}, {0.0f, 0.0f}, {-0.0f, 0.0f}, {-2.0f, 0.0f},
      {nan, 0.0f},  {-inf, 0.0f}, {inf, inf},
  };
  for (const auto& [given, stored] : cases) {
    const V view = V().backdrop_blur(given);
    const auto& rare = static_cast<const ViewNode&>(view).rare;
    // The field is set even when the stored value is zero, so a blur of zero remains distinct from
    // no blur.
    ASSERT_TRUE(rare && rare->backdrop_blur) << given;
    EXPECT_EQ(*rare->backdrop_blur, stored) << given;
    // Negative zero compares equal to zero, so the check above would accept it; only the sign bit
    // tells them apart.
    EXPECT_FALSE(std::signbit(*rare->backdrop_blur)) << given;
  }
}

// Each row applies one builder, or a short chain, to a new view and inspects the record it made.
// In the chained gradient row the plain `fill_gradient` comes second and leaves
// `gradient_on_surface` set: it replaces the gradient but does not clear the flag.
TEST(View, RareBuildersSetTheirFieldAndLeaveTheRestAtDefaults) {
  const dravel_scene::Gradient gradient = dravel_scene::Gradient::linear({0.0, 0.0}, {1.0, 0.0});
  const struct {
    const char* label;
    std::function<V(V)> apply;
    std::function<bool(const ViewRare&)> check;
  } cases[] = {
      {"drag_payload", [](V v) { return std::move(v).drag_payload(7); },
       [](const ViewRare& r) { return r.drag_payload == 7u; }},
      {"repaint_boundary", [](V v) { return std::move(v).repaint_boundary(9); },
       [](const ViewRare& r) { return r.repaint_boundary == 9u; }},
      {"geometry_key", [](V v) { return std::move(v).geometry_key(11); },
       [](const ViewRare& r) { return r.geometry_key == 11u; }},
      {"fill_gradient", [&](V v) { return std::move(v).fill_gradient(gradient); },
       [&](const ViewRare& r) { return r.fill_gradient == gradient && !r.gradient_on_surface; }},
      {"fill_gradient_superficie",
       [&](V v) { return std::move(v).fill_gradient_superficie(gradient); },
       [&](const ViewRare& r) { return r.fill_gradient == gradient && r.gradient_on_surface; }},
      {"superficie then plain",
       [&](V v) { return std::move(v).fill_gradient_superficie(gradient).fill_gradient(gradient); },
       [](const ViewRare& r) { return r.gradient_on_surface; }},
      {"radius_corners", [](V v) { return std::move(v).radius_corners(1, 2, 3, 4); },
       [](const ViewRare& r) {
         // The four radii are stored in the order in which they were passed.
         return r.corner_radii == std::array<double, 4>{1, 2, 3, 4};
       }},
      {"drop_hover_fill", [](V v) { return std::move(v).drop_hover_fill(kInk); },
       [](const ViewRare& r) { return r.drop_hover_fill == kInk; }},
      {"double_tap_exclusive", [](V v) { return std::move(v).double_tap_exclusive(); },
       [](const ViewRare& r) { return r.double_tap_exclusive; }},
      {"on_double_tap", [](V v) { return std::move(v).on_double_tap(Probe(1)); },
       [](const ViewRare& r) { return r.on_double_tap && r.on_double_tap->get<Probe>()->id == 1; }},
      {"on_drop_hover", [](V v) { return std::move(v).on_drop_hover(Probe(2)); },
       [](const ViewRare& r) { return r.on_drop_hover && r.on_drop_hover->holds<Probe>(); }},
      {"on_pointer_enter", [](V v) { return std::move(v).on_pointer_enter(Probe(3)); },
       [](const ViewRare& r) { return r.on_pointer_enter.has_value(); }},
      {"on_pointer_leave", [](V v) { return std::move(v).on_pointer_leave(Probe(4)); },
       [](const ViewRare& r) { return r.on_pointer_leave.has_value(); }},
  };
  for (const auto& c : cases) {
    const V view = c.apply(V());
    const auto& rare = static_cast<const ViewNode&>(view).rare;
    ASSERT_TRUE(rare) << c.label;
    // The row's own check covers the field just set; the checks after it make sure that creating
    // the record for one field left the others at their defaults.
    EXPECT_TRUE(c.check(*rare)) << c.label;
    EXPECT_EQ(rare->image_fit, 4) << c.label;
    EXPECT_EQ(rare->cursor, 21) << c.label;
    EXPECT_FALSE(rare->shadow || rare->border || rare->memo || rare->layout_builder) << c.label;
  }
}

TEST(View, HandlersBoxTheApplicationsMessages) {
  V view =
      V().on_click_at([](float x, float y, float w, float h) -> std::optional<Probe> {
           // A handler may decline by returning nothing. This one accepts the left half, edge
           // included, and puts its other arguments into the id so that the test can see they
           // arrived in order.
           if (x > w / 2) return std::nullopt;
           return Probe(static_cast<int>(x + y + h));
         })
          .on_drop([](uint64_t payload) { return std::optional<Probe>(Probe(int(payload))); })
          .draggable_at([](DragPhase phase, float, float, float x, float) {
            // Answers only on release, which lets the test tell whether the phase is passed
            // through.
            return phase == DragPhase::Release ? std::optional<Probe>(Probe(int(x))) : std::nullopt;
          })
          .on_right_click_screen(
              [](float, float, float, float) { return std::optional<Probe>(Probe(5)); });
  const ViewRare& rare = *static_cast<const ViewNode&>(view).rare;
  // With a width of 10 the half is 5: x = 2 is accepted and gives 2 + 3 + 4 = 9, while x = 8 below
  // is declined and must stay an empty optional after the message is boxed.
  auto clicked = (*rare.on_click_at)(2.0f, 3.0f, 10.0f, 4.0f);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->get<Probe>()->id, 9);
  EXPECT_FALSE((*rare.on_click_at)(8.0f, 0.0f, 10.0f, 4.0f));
  EXPECT_EQ((*rare.on_drop)(42)->get<Probe>()->id, 42);
  EXPECT_FALSE((*rare.draggable_at)(DragPhase::Move, 1, 1, 6, 0));
  EXPECT_EQ((*rare.draggable_at)(DragPhase::Release, 0, 0, 6, 0)->get<Probe>()->id, 6);
  EXPECT_TRUE((*rare.on_right_click_screen)(0, 0, 0, 0)->holds<Probe>());

  PaintRect painted;
  // The lambda writes to a local by reference, so the painter must be called while `painted` is
  // still in scope.
  const V painting =
      V().paint_with([&](Scene&, dravel_text::Typesetter&, PaintRect rect) { painted = rect; });
  Scene scene;
  dravel_text::Typesetter typesetter{dravel_shape::SystemFonts::Skip};
  (*static_cast<const ViewNode&>(painting).painter)(scene, typesetter, {1, 2, 3, 4});
  EXPECT_EQ(painted, (PaintRect{1, 2, 3, 4}));
}

TEST(View, ReplacedMessagesAreReleased) {
  // The counters are static and other tests make probes too, so they start from zero here.
  Probe::reset();
  {
    // The second `on_click` takes the place of the first, which releases message 1. The double tap
    // has a slot of its own and releases nothing.
    V view = V().on_click(Probe(1)).on_click(Probe(2)).on_double_tap(Probe(3));
    EXPECT_EQ(Probe::releases, 1);
    EXPECT_EQ(static_cast<const ViewNode&>(view).on_click->get<Probe>()->id, 2);
    std::vector<V> kids;
    kids.push_back(V().on_click(Probe(4)));
    view = std::move(view).children(std::move(kids));
    // `children` replaces the list instead of adding to it, so the empty list destroys the earlier
    // child and its message 4 with it, bringing the count to 2.
    view = std::move(view).children({});
    EXPECT_EQ(Probe::releases, 2);
  }
  // Leaving the block destroys the view with messages 2 and 3, so all four have been released
  // once. No clones means they were moved all the way into storage.
  EXPECT_EQ(Probe::releases, 4);
  EXPECT_EQ(Probe::clones, 0);
}

TEST(View, CensusCountsViewsAndRareRecords) {
  // The lists are filled by push_back because an initializer list would copy its elements.
  std::vector<V> inner;
  inner.push_back(V().drag_payload(1));
  inner.push_back(V());
  std::vector<V> outer;
  outer.push_back(V().children(std::move(inner)));
  outer.push_back(V().backdrop_blur(2));
  // The role goes into the semantics and not into the rare record, so the root adds a view but no
  // rare.
  const V root = V().role(kRoleGroup).children(std::move(outer));
  Census census;
  censo_rec(root, census);
  // The root, its two children and two grandchildren make five views; only the ones with a drag
  // payload and a backdrop blur hold a rare record.
  EXPECT_EQ(census.views, 5u);
  EXPECT_EQ(census.rares, 2u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor
