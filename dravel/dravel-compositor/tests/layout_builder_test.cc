#include "dravel_compositor/layout_builder.h"

#include <gtest/gtest.h>

#include "dravel_compositor/render/medicion.h"
#include "dravel_compositor/render/montaje.h"
#include "trees.h"

namespace dravel_compositor::layout_builder {
namespace AYLLU_ARCHIVO_PRUEBA {

using V = View<int>;

// A view whose content is a text naming the size it was offered.
V sized(float width, float height) {
  V view;
  static_cast<ViewNode&>(view).style.size = {dravel_flex::Length::px(width),
                                             dravel_flex::Length::px(height)};
  return std::move(view).layout_builder([](Constraints c) {
    return V().text(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)), 10,
                    {0, 0, 0, 1});
  });
}
template <typename... Views>
V row(Views... views) {
  return V().children(testing::list(std::move(views)...));
}
std::string content(const ViewNode& view) { return view.children.at(0).text->content; }

TEST(LayoutBuilder, FindsBuildersAnywhereInTheTree) {
  EXPECT_FALSE(has_layout_builder(row(V(), row(V()))));
  EXPECT_TRUE(has_layout_builder(sized(1, 1)));
  EXPECT_TRUE(has_layout_builder(row(V(), row(V(), sized(1, 1)))));
}

TEST(LayoutBuilder, CollectsSizesInPreOrderAndExpandsWithThem) {
  dravel_layout::LayoutTree tree;
  const Mounted mounted =
      render::montaje::mount(tree, row(sized(100, 40), row(sized(30, 20)), V(), sized(7, 8)));
  auto layout = tree.compute(mounted.root, 800, 600);
  ASSERT_TRUE(layout);
  const std::vector<Constraints> constraints = collect_builder_constraints(mounted.nodes, *layout);
  EXPECT_EQ(constraints, (std::vector<Constraints>{{100, 40}, {30, 20}, {7, 8}}));
  EXPECT_EQ(collect_builder_constraints(mounted.nodes, dravel_layout::ComputedLayout{}),
            (std::vector<Constraints>(3, Constraints{0, 0})));

  size_t cursor = 0;
  ViewNode expanded = expand_rec(row(sized(0, 0), row(sized(0, 0)), V(), sized(0, 0)),
                                 std::span(constraints).first(2), cursor);
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(content(expanded.children[0]), "100x40");
  EXPECT_EQ(content(expanded.children[1].children[0]), "30x20");
  // Fewer constraints than builders: the later ones are offered nothing.
  EXPECT_EQ(content(expanded.children[3]), "0x0");
  EXPECT_FALSE(expanded.children[0].rare->layout_builder);
}

TEST(LayoutBuilder, FirstPassMeasuresTextsAndCollects) {
  dravel_text::Typesetter typesetter{dravel_shape::SystemFonts::Skip};
  V grow = V().layout_builder([](Constraints) { return V(); });
  static_cast<ViewNode&>(grow).style.flex_grow = 1.0f;
  // A text beside the growing builder takes its measured width from the window's.
  V window = row(V().text("ancho", 20, {0, 0, 0, 1}), std::move(grow));
  static_cast<ViewNode&>(window).style.size = {dravel_flex::Length::percent(1.0f),
                                               dravel_flex::Length::percent(1.0f)};
  const auto constraints = first_pass(typesetter, std::move(window), 500, 90);
  ASSERT_EQ(constraints.size(), 1u);
  EXPECT_GT(constraints[0].width, 400.0f);
  EXPECT_LT(constraints[0].width, 500.0f);
  EXPECT_EQ(constraints[0].height, 90.0f);
  EXPECT_TRUE(constraints[0].children.empty());
}

// What the view gives a builder's node is laid out in the first pass for the builder to see:
// here two labels, each on one line at its natural width.
TEST(LayoutBuilder, FirstPassHandsTheBuilderItsChildrensSizes) {
  dravel_text::Typesetter typesetter{dravel_shape::SystemFonts::Skip};
  const auto label = [](const char* text) {
    V v = V().text(text, 20, {0, 0, 0, 1});
    v.ViewNode::text->no_wrap = true;
    v.style.flex_shrink = 0.0f;
    return v;
  };
  V sizer = std::move(row(label("nº 1"), label("nº 10000 · acta"))).layout_builder([](Constraints) {
    return V();
  });
  static_cast<ViewNode&>(sizer).style.flex_direction = dravel_flex::FlexDirection::Column;
  static_cast<ViewNode&>(sizer).style.align_items = dravel_flex::AlignItems::Start;
  const auto constraints = first_pass(typesetter, row(std::move(sizer)), 500, 90);
  ASSERT_EQ(constraints.size(), 1u);
  ASSERT_EQ(constraints[0].children.size(), 2u);
  const auto& [corto, largo] = std::pair(constraints[0].children[0], constraints[0].children[1]);
  EXPECT_GT(corto[0], 20.0f);
  EXPECT_GT(largo[0], 2 * corto[0]);
  EXPECT_EQ(corto[1], largo[1]) << "one line each";
  EXPECT_GT(corto[1], 20.0f);
}

// The first pass reads the view it is given and sizes its builders as mounting that view
// would: a text beside a builder, a builder under another's children, a memo node that is a
// leaf (the text under it is not laid out), a text with runs that is not measured. The same
// view then expands with the sizes and keeps every attribute it had.
TEST(LayoutBuilder, FirstPassReadsTheViewAndSizesItsBuildersAsAMountDoes) {
  dravel_text::Typesetter typesetter{dravel_shape::SystemFonts::Skip};
  const auto window = [] {
    V text = V().text("ancho de un texto", 20, {0, 0, 0, 1});
    V runs = V().text("corridas", 30, {0, 0, 0, 1});
    runs.ViewNode::text->runs.emplace();
    V grow = V().layout_builder([](Constraints c) {
      return V().text(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)), 10,
                      {0, 0, 0, 1});
    });
    static_cast<ViewNode&>(grow).style.flex_grow = 1.0f;
    V memo = std::move(row(V().text("dentro", 40, {0, 0, 0, 1}))).memo(7, 0, [] { return V(); });
    V outer = std::move(row(sized(30, 20), V().text("nº 10", 20, {0, 0, 0, 1})))
                  .layout_builder([](Constraints) { return V(); });
    V view =
        row(std::move(text), std::move(runs), std::move(grow), std::move(memo), std::move(outer))
            .on_click(5);
    static_cast<ViewNode&>(view).style.size = {dravel_flex::Length::px(700),
                                               dravel_flex::Length::px(90)};
    return view;
  };
  dravel_layout::LayoutTree tree;
  const Mounted mounted = render::montaje::mount(tree, window());
  const render::medicion::MeasureNodes measure(typesetter, mounted,
                                               render::medicion::Intrinsic::Skip);
  auto layout = tree.compute_with_measure_reciclando(mounted.root, 500, 90, measure);
  ASSERT_TRUE(layout);
  const std::vector<Constraints> mounted_sizes =
      collect_builder_constraints(mounted.nodes, *layout);
  ASSERT_EQ(mounted_sizes.size(), 3u);

  V view = window();
  const std::vector<Constraints> sizes = first_pass(typesetter, view, 500, 90);
  EXPECT_EQ(sizes, mounted_sizes);
  EXPECT_GT(sizes[0].width, 0.0f);
  ASSERT_EQ(sizes[1].children.size(), 2u);

  ASSERT_EQ(view.ViewNode::children.size(), 5u);
  EXPECT_EQ(view.ViewNode::children[0].text->content, "ancho de un texto");
  size_t cursor = 0;
  const ViewNode expanded = expand_rec(std::move(view), sizes, cursor);
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(content(expanded.children[2]),
            std::to_string(int(sizes[0].width)) + "x" + std::to_string(int(sizes[0].height)));
  EXPECT_TRUE(expanded.on_click);
  EXPECT_TRUE(expanded.children[3].rare->memo);
}

TEST(LayoutBuilder, ReplacesTheChildrenAndDoesNotExpandTheResult) {
  V outer = std::move(row(V(), V())).layout_builder([](Constraints) { return sized(5, 5); });
  size_t cursor = 0;
  const std::vector<Constraints> constraints{{1, 2}, {3, 4}};
  ViewNode expanded = expand_rec(std::move(outer), constraints, cursor);
  EXPECT_EQ(cursor, 1u);
  ASSERT_EQ(expanded.children.size(), 1u);
  EXPECT_TRUE(expanded.children[0].rare->layout_builder);  // left for a later pass
  EXPECT_TRUE(expanded.children[0].children.empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::layout_builder
