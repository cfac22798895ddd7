/*
 * Checks how mounting turns a tree of views into layout nodes plus a flat pre-order list of
 * mounted nodes, with side tables for the texts and intrinsic sizes that layout must measure. The
 * first tests use a fresh layout tree and look at the shape of the list, the tables and the
 * attributes carried over. Others count message clones and releases to show that views are moved,
 * not copied. The last ones mount onto existing layout nodes, where ids are matched by position
 * and only changed styles should cost a new layout.
 */
#include "dravel_compositor/render/montaje.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "probe.h"
#include "trees.h"

namespace dravel_compositor::render::montaje {
namespace AYLLU_ARCHIVO_PRUEBA {

using testing::Probe;
using V = View<Probe>;
using dravel_layout::LayoutTree;

constexpr Color kInk{0.0f, 0.0f, 0.0f, 1.0f};

template <typename... Views>
V box(Views... views) {
  return V().children(testing::list(std::move(views)...));
}
V label(const char* text) { return V().text(text, 12.0f, kInk); }
// Engaging `runs` is enough, even with no run in it: such a text gets no entry in the measure
// table.
V with_runs(const char* text) {
  V view = label(text);
  static_cast<ViewNode&>(view).text->runs.emplace();
  return view;
}
// Unlike runs, spans leave the text measured.
V with_spans(const char* text) {
  V view = label(text);
  static_cast<ViewNode&>(view).text->spans.emplace().push_back({.start = 0, .end = 1});
  return view;
}
V intrinsic(V view, float w, float h) {
  view.raro().intrinsic_size = IntrinsicSize{w, h};
  return view;
}
// The builder's "contenido" must not show up after mounting, which records the key and leaves the
// building to a later step.
V memo(V view, uint64_t key) {
  return std::move(view).memo(key, 1, [] { return label("contenido"); });
}

// One row per shape: for every node in pre-order, its `subtree_end`, its layout node id (in
// a fresh tree ids count up in the order nodes are created, children before parents), and
// what mounting recorded for it.
TEST(Mount, FlattensTreeShapesInPreOrder) {
  // `subtree_end` is the index just past a node's last descendant, so a node without children has
  // its own index plus one. In the "nested" case "b" gets id 0, the empty view 1, their box 2, "d"
  // 3 and the root 4. The inner box sits at index 1 with `subtree_end` 4, covering nodes 1 to 3.
  struct Expect {
    size_t subtree_end;
    uint32_t id;
    bool leaf;
    bool measured;
    std::optional<IntrinsicSize> intrinsic;
    std::optional<uint64_t> memo_key = std::nullopt;
  };
  const struct {
    const char* label;
    std::function<V()> view;
    std::vector<Expect> nodes;
  } cases[] = {
      {"one view", [] { return V(); }, {{1, 0, true, false, {}}}},
      {"one text", [] { return label("hola"); }, {{1, 0, true, true, {}}}},
      {"text with children is not measured",
       [] { return box(label("hijo"), with_runs("colores")).text("padre", 10, kInk); },
       {{3, 2, false, false, {}}, {2, 0, true, true, {}}, {3, 1, true, false, {}}}},
      {"spans are measured",
       [] { return box(with_spans("rico")); },
       {{2, 1, false, false, {}}, {2, 0, true, true, {}}}},
      {"nested",
       [] { return box(box(label("b"), V()), label("d")); },
       {{5, 4, false, false, {}},
        {4, 2, false, false, {}},
        {3, 0, true, true, {}},
        {4, 1, true, false, {}},
        {5, 3, true, true, {}}}},
      {"memo drops its children",
       [] { return box(memo(box(label("x"), label("y")), 77), label("z")); },
       {{3, 2, false, false, {}}, {2, 0, true, false, {}, 77}, {3, 1, true, true, {}}}},
      {"intrinsic size and text on one leaf",
       [] { return box(intrinsic(label("foto"), 200, 100)); },
       {{2, 1, false, false, {}}, {2, 0, true, true, IntrinsicSize{200, 100}}}},
      {"intrinsic size of a parent is not recorded",
       [] { return intrinsic(box(V()), 5, 5); },
       {{2, 1, false, false, {}}, {2, 0, true, false, {}}}},
  };
  for (const auto& c : cases) {
    // Ids are compared as absolute numbers, so each case needs a tree that has created no nodes
    // yet.
    LayoutTree tree;
    const Mounted mounted = mount(tree, c.view());
    ASSERT_EQ(mounted.nodes.size(), c.nodes.size()) << c.label;
    EXPECT_EQ(mounted.root, mounted.nodes[0].layout_node) << c.label;
    // Counting the expected entries and comparing with the table sizes also catches entries filed
    // under an id that belongs to no listed node.
    size_t measured = 0, intrinsics = 0;
    for (size_t i = 0; i < c.nodes.size(); ++i) {
      const Expect& want = c.nodes[i];
      const MountedNode& node = mounted.nodes[i];
      const std::string where = std::string(c.label) + ", node " + std::to_string(i);
      EXPECT_EQ(node.subtree_end, want.subtree_end) << where;
      EXPECT_EQ(node.layout_node.index, want.id) << where;
      // The engine is asked for the child count, because a leaf in the engine is what gets
      // measured; a memo has children in the view but none here.
      EXPECT_EQ(*tree.engine().child_count(node.layout_node) == 0, want.leaf) << where;
      EXPECT_EQ(mounted.text_measures.contains(node.layout_node), want.measured) << where;
      const auto found = mounted.intrinsic.find(node.layout_node);
      // A missing entry becomes `nullopt`, so absence and value are compared in one step.
      EXPECT_EQ(found != mounted.intrinsic.end() ? std::optional(found->second) : std::nullopt,
                want.intrinsic)
          << where;
      EXPECT_EQ(node.memo_key, want.memo_key) << where;
      EXPECT_FALSE(node.cached_scene) << where;
      measured += want.measured;
      intrinsics += want.intrinsic.has_value();
    }
    EXPECT_EQ(mounted.text_measures.size(), measured) << c.label;
    EXPECT_EQ(mounted.intrinsic.size(), intrinsics) << c.label;
  }
}

// Layout measures from this separate record, so any field that affects the text's size has to be
// copied into it; one left out would make the measured and the painted text differ.
TEST(Mount, TextMeasureCarriesTheTextWithoutColour) {
  V view = V().text("medir", 15.0f, kInk);
  TextSpec& text = *static_cast<ViewNode&>(view).text;
  text.weight = 600.0f;
  text.no_wrap = true;
  text.max_lines = 3;
  text.align = kAlignEnd;
  text.features = "liga";
  LayoutTree tree;
  const Mounted mounted = mount(tree, std::move(view));
  const TextMeasure& measure = mounted.text_measures.at(mounted.root);
  EXPECT_EQ(measure.content, "medir");
  EXPECT_EQ(measure.size, 15.0f);
  EXPECT_EQ(measure.weight, 600.0f);
  EXPECT_TRUE(measure.no_wrap);
  EXPECT_EQ(measure.max_lines, 3u);
  EXPECT_EQ(measure.align, kAlignEnd);
  EXPECT_EQ(measure.features, "liga");
  // The node keeps its own text as well.
  EXPECT_EQ(mounted.nodes[0].text->content, "medir");
}

// A text node's padding in pixels is where its text is painted inside its rectangle; a
// percentage, unknown without the parent's width here, counts for nothing.
TEST(Mount, ATextNodeKeepsItsPaddingInPixels) {
  V view = V().text("medir", 15.0f, kInk);
  // Padding is listed left, right, top, bottom, but the inset is left, top, right, bottom, so 8
  // and 4 change places. The bottom 50% becomes 0.
  view.style.padding = {dravel_flex::Length::px(6), dravel_flex::Length::px(8),
                        dravel_flex::Length::px(4), dravel_flex::Length::percent(0.5f)};
  LayoutTree tree;
  const Mounted mounted = mount(tree, std::move(view));
  // Left, top, right, bottom.
  EXPECT_EQ(mounted.nodes[0].text_inset, (std::array<float, 4>{6, 4, 8, 0}));
}

TEST(Mount, CarriesTheViewsAttributesIntoTheNode) {
  V view = V().on_click(Probe(1)).role(kRoleButton).drag_payload(5).geometry_key(99);
  ViewNode& node = view;
  node.fill = kInk;
  node.radius = 4.0;
  node.opacity = 0.5f;
  node.raro().cursor = 1;
  // The mounted node is only checked for a flag saying that a builder was there.
  node.raro().layout_builder =
      std::make_shared<const LayoutBuilder::element_type>([](Constraints) { return ViewNode(); });
  LayoutTree tree;
  const Mounted mounted = mount(tree, std::move(view));
  const MountedNode& m = mounted.nodes[0];
  EXPECT_EQ(m.on_click->get<Probe>()->id, 1);
  EXPECT_EQ(m.semantics->role, kRoleButton);
  EXPECT_EQ(m.drag_payload, 5u);
  EXPECT_EQ(m.geometry_key, 99u);
  EXPECT_EQ(m.fill, kInk);
  EXPECT_EQ(m.radius, 4.0);
  EXPECT_EQ(m.opacity, 0.5f);
  EXPECT_EQ(m.cursor, 1);
  EXPECT_TRUE(m.has_layout_builder);
  EXPECT_EQ(m.image_fit, 4);  // the defaults for what the rare record did not set
}

// Six messages go in: 1, 2 and 3 on the first child, 4 and 5 under the memo, 6 on the root.
TEST(Mount, MovesTheRareRecordAndReleasesWhatItDrops) {
  Probe::reset();
  {
    V view = box(V().on_click(Probe(1)).on_double_tap(Probe(2)).on_pointer_enter(Probe(3)),
                 memo(box(V().on_click(Probe(4)), V().on_drop_hover(Probe(5))), 8));
    static_cast<ViewNode&>(view).raro().on_right_click.emplace(Probe(6));
    LayoutTree tree;
    Mounted mounted = mount(tree, std::move(view));
    EXPECT_EQ(Probe::clones, 0);
    EXPECT_EQ(Probe::releases, 2);  // the memo's children, set aside unmounted
    EXPECT_EQ(mounted.nodes[0].on_right_click->get<Probe>()->id, 6);
    EXPECT_EQ(mounted.nodes[1].on_pointer_enter->get<Probe>()->id, 3);

    // Cloning a node clones each of its messages once.
    const MountedNode copy = mounted.nodes[1];
    // The node holds three messages: click, double tap and pointer enter.
    EXPECT_EQ(Probe::clones, 3);
    EXPECT_NE(copy.on_click->get<Probe>(), mounted.nodes[1].on_click->get<Probe>());
  }
  // The 2 dropped under the memo, the 4 still held by the mounted nodes (1, 2, 3 and 6) and the 3
  // clones in `copy`. A higher count would mean a hidden clone, a lower one a leak.
  EXPECT_EQ(Probe::releases, 2 + 4 + 3);
}

// Styles of a fixed-size column with two rows of fixed height.
V screen(float first_height) {
  V first;
  static_cast<ViewNode&>(first).style.size.height = dravel_flex::Length::px(first_height);
  V second;
  static_cast<ViewNode&>(second).style.size.height = dravel_flex::Length::px(30);
  V third;
  // In pre-order this is root 0, inner box 1, first 2, second 3, third 4, the order the `dirty`
  // lists below follow.
  V root = box(box(std::move(first), std::move(second)), std::move(third));
  static_cast<ViewNode&>(root).style.flex_direction = dravel_flex::FlexDirection::Column;
  return root;
}

TEST(Mount, RetainedMountMarksOnlyChangedStylesDirty) {
  // Changing the first row from 20 to 25 dirties node 2 and its ancestors 1 and 0, since their
  // sizes may depend on it. Its siblings 3 and 4 stay clean.
  const struct {
    const char* label;
    float first_height;
    std::vector<bool> dirty;
  } cases[] = {
      {"unchanged styles", 20.0f, {false, false, false, false, false}},
      {"one changed style", 25.0f, {true, true, true, false, false}},
  };
  for (const auto& c : cases) {
    LayoutTree tree;
    const Mounted first = mount(tree, screen(20.0f));
    // This pass leaves the nodes clean and gives the engine results to keep; without it the second
    // mount could not be told apart from a first one.
    ASSERT_TRUE(tree.compute(first.root, 800, 600));
    std::vector<LayoutNodeId> ids;
    for (const MountedNode& node : first.nodes) ids.push_back(node.layout_node);

    Mounted again;
    std::vector<LayoutNodeId> stack;
    // The old ids are passed in pre-order and reused by position, so the new view must have the
    // same shape as the old. `stack` is working space that has to be empty again at the end.
    again.root = mount_recursive(tree, screen(c.first_height), again.nodes, again.text_measures,
                                 again.intrinsic, ids, stack);
    ASSERT_EQ(again.nodes.size(), ids.size());
    EXPECT_TRUE(stack.empty());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(again.nodes[i].layout_node, ids[i]) << c.label << ", node " << i;
      EXPECT_EQ(*tree.engine().dirty(ids[i]), c.dirty[i]) << c.label << ", node " << i;
    }
    // An unchanged node count shows that nothing was created beside the reused nodes.
    EXPECT_EQ(tree.engine().node_count(), ids.size()) << c.label;
    // The engine answers the clean nodes from what it kept.
    ASSERT_TRUE(tree.compute(again.root, 800, 600));
    for (size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(*tree.engine().recomputed_in_last_pass(ids[i]), c.dirty[i])
          << c.label << ", node " << i;
  }
}

// A layout error while mounting ends the process instead of returning. The id 41 does not exist in
// the empty tree, so reusing it for the single view fails, and the message must start with "layout
// node:" followed by the engine's error.
TEST(MountDeathTest, LayoutErrorsStopWithTheirDebugForm) {
  LayoutTree tree;
  const std::vector<LayoutNodeId> bogus{{41}};
  EXPECT_DEATH(
      {
        Mounted mounted;
        std::vector<LayoutNodeId> stack;
        mount_recursive(tree, V(), mounted.nodes, mounted.text_measures, mounted.intrinsic, bogus,
                        stack);
      },
      "^layout node: Engine\\(\".*\"\\)");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::montaje
