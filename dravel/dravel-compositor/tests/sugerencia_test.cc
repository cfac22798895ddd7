/*
 * Feeds hand-built trees to the boundary detector frame by frame and checks which subtree it
 * suggests, and when. `Screen` describes a tree, `observe` builds it and passes it to the detector
 * with a pointer position, and the detector carries its counts from one call to the next. The
 * tests therefore depend on how many frames they run: a suggestion needs an unbroken run of
 * unchanged frames, which a change of content or a hover inside the panel ends.
 */
#include "dravel_compositor/sugerencia.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hand_tree.h"

namespace dravel_compositor::sugerencia {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_layout::Rect;

// A root holding a pointer target (node 1) and a panel of `panel_nodes` nodes (from node 2),
// each of its children a line of text. The pointer rests on node 1, so the root, which holds
// it, is never a candidate and the panel is.
struct Screen {
  size_t panel_nodes = 20;
  std::string first_text = "Miembros presentes";
  // Does nothing by default, so `build` can call it without a check; a row replaces it to alter
  // one node.
  std::function<void(std::vector<MountedNode>&)> change = [](auto&) {};

  std::pair<Mounted, dravel_layout::ComputedLayout> build() const {
    testing::HandTree t;
    auto add = [&](Rect rect, size_t end) -> MountedNode& { return t.add(rect, end); };
    // The panel counts among its own nodes: with 20, the tree has 22 nodes, the panel is node 2
    // and its 19 lines are nodes 3 to 21.
    const size_t total = 2 + panel_nodes;
    add({0, 0, 800, 600}, total);
    add({0, 0, 10, 10}, 2).hover_fill = Color{};
    add({10.4f, 20, 300, 199.5f}, total).fill = Color{0.1f, 0.1f, 0.1f, 1};
    for (size_t i = 1; i < panel_nodes; ++i) {
      // The second argument is the index just past the node's subtree. Line `i` is node 2 + i, so
      // 3 + i makes it a leaf.
      MountedNode& line = add({10, 20 + 10 * float(i), 300, 10}, 3 + i);
      line.text.emplace();
      line.text->content = i == 1 ? first_text : "línea " + std::to_string(i);
    }
    // Runs last, so a change can override anything set above and can reach any node by index.
    change(t.mounted.nodes);
    return {std::move(t.mounted), std::move(t.layout)};
  }
};

std::vector<SugerenciaBoundary> observe(DetectorBoundaries& d, const Screen& s,
                                        std::optional<size_t> hover = 1) {
  // Tree and layout are built anew for each frame, so stillness has to be found by comparing
  // content, not addresses.
  const auto [m, layout] = s.build();
  return d.observar(m, layout, hover, std::nullopt);
}

TEST(Detector, SuggestsAStillPanelFromItsThirtiethFrame) {
  DetectorBoundaries detector;
  for (uint32_t frame = 1; frame <= 32; ++frame) {
    const auto found = observe(detector, {});
    if (frame < 30) {
      EXPECT_TRUE(found.empty()) << frame;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << frame;
    EXPECT_EQ(found[0].index, 2u);
    EXPECT_EQ(found[0].node_count, 20u);
    // The count goes on past the threshold: 30, 31 and 32 on the last three frames.
    EXPECT_EQ(found[0].frames, frame);
    EXPECT_EQ(found[0].label, "Miembros presentes");
    EXPECT_EQ(found[0].rect, (Rect{10.4f, 20, 300, 199.5f}));
  }
  // This call is the 33rd frame. The text shows rounded figures, 10.4 as 10 and 199.5 as 200,
  // though the suggestion keeps the exact rectangle.
  EXPECT_EQ(describir(observe(detector, {})[0]),
            "  nodo 2 · 20 nodos · (10,20 300×200) · 33 cuadros quieto «Miembros presentes»");
}

// Each row runs 31 still frames of its own tree and pointer, and tells what the last one
// suggests.
TEST(Detector, WhatKeepsASubtreeFromBeingSuggested) {
  const struct {
    const char* label;
    Screen screen;
    std::optional<size_t> hover;
    std::optional<size_t> index;  // of the suggestion on frame 31, if any
  } rows[] = {
      {"20 nodes", {}, 1, 2},
      {"15 nodes: too small", {.panel_nodes = 15}, 1, std::nullopt},
      {"16 nodes: enough", {.panel_nodes = 16}, 1, 2},
      {"under a faded root", {.change = [](auto& n) { n[0].opacity = 0.5f; }}, 1, std::nullopt},
      {"the faded panel itself", {.change = [](auto& n) { n[2].opacity = 0.5f; }}, 1, 2},
      {"a declared boundary",
       {.change = [](auto& n) { n[2].repaint_boundary = 4; }},
       1,
       std::nullopt},
      {"a ripple inside", {.change = [](auto& n) { n[5].ripple = RippleSpec{}; }}, 1, std::nullopt},
      {"hovered inside", {}, 6, std::nullopt},
  };
  for (const auto& r : rows) {
    DetectorBoundaries detector;
    std::vector<SugerenciaBoundary> found;
    // One frame more than the 30 needed, so an empty result comes from the row's condition and not
    // from too short a run.
    for (int frame = 1; frame <= 31; ++frame) found = observe(detector, r.screen, r.hover);
    ASSERT_EQ(found.size(), r.index ? 1u : 0u) << r.label;
    if (r.index) {
      EXPECT_EQ(found[0].index, *r.index) << r.label;
    }
  }
}

TEST(Detector, AChangeOrAHoverStartsTheCountAgain) {
  DetectorBoundaries detector;
  for (int frame = 0; frame < 25; ++frame) observe(detector, {});
  observe(detector, {}, 7);  // the pointer passes over the panel: forgotten
  for (uint32_t frame = 1; frame <= 3; ++frame) observe(detector, {});
  // The key is the panel's index and the end of its subtree. A count of 3 rather than 28 shows
  // that the hover dropped the 25 earlier frames.
  EXPECT_EQ(detector.previous.at({2, 22}).frames, 3u);
  observe(detector, {.first_text = "Miembros ausentes"});
  // The changed frame is itself the first of the new run, hence 1 and not 0.
  EXPECT_EQ(detector.previous.at({2, 22}).frames, 1u);
  // Panels of at least 4 nodes, suggested from the second still frame, so the next two calls are
  // enough.
  DetectorBoundaries quick = DetectorBoundaries::con(4, 2);
  observe(quick, {.panel_nodes = 4});
  EXPECT_EQ(observe(quick, {.panel_nodes = 4}).size(), 1u);
  quick.clear();
  EXPECT_TRUE(quick.previous.empty());
  // After `clear` the same tree is on its first frame again, one short of the two needed.
  EXPECT_TRUE(observe(quick, {.panel_nodes = 4}).empty());
}

TEST(Detector, Describir) {
  const struct {
    std::optional<std::string> label;
    const char* want;
  } cases[] = {
      {std::nullopt, "  nodo 4 · 16 nodos · (0,0 0×0) · 30 cuadros quieto"},
      {"corta", "  nodo 4 · 16 nodos · (0,0 0×0) · 30 cuadros quieto «corta»"},
      // 40 characters, accented ones among them: only the first 28 are kept.
      {"Acción número uno de la asamblea de hoy.",
       "  nodo 4 · 16 nodos · (0,0 0×0) · 30 cuadros quieto «Acción número uno de la asam»"},
  };
  // The cut counts characters, not bytes: the 28 kept take 30 bytes in UTF-8, because two of them
  // are accented.
  for (const auto& c : cases) EXPECT_EQ(describir({c.label, 4, 16, {}, 30}), c.want) << c.want;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::sugerencia
