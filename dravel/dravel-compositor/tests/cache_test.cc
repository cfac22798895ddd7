/*
 * Checks that painting through the repaint cache reuses unchanged boundaries and still gives the
 * expected scene. `Screen` builds a small tree with two boundaries; `frame` paints it through the
 * cache and directly, and since `cache_` lasts from one call to the next, the order of calls
 * decides which boundaries hit. Scenes are compared by their dumps, reuse by the cache's `hits`,
 * `misses` and `entries`. The last test takes the hash alone.
 */
#include "dravel_compositor/render/cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dravel_compositor/render/rango.h"
#include "hand_tree.h"

namespace dravel_compositor::render::cache {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_layout::Rect;

constexpr Color kPanel{0.1f, 0.2f, 0.3f, 1.0f};
constexpr Color kInk{0.9f, 0.9f, 0.9f, 1.0f};
constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

// A screen whose boundary (key 1) holds a label and a bordered box:
//   0 root, 1 boundary, 2 label, 3 box, 4 a panel after it, 5 a second boundary (key 2).
// `change` alters the nodes after they are made; `dx` moves the boundary's subtree.
struct Screen {
  float dx = 0.0f;
  std::function<void(std::vector<MountedNode>&)> change = [](auto&) {};

  std::pair<Mounted, dravel_layout::ComputedLayout> build() const {
    testing::HandTree t;
    std::vector<MountedNode>& nodes = t.mounted.nodes;
    auto add = [&](Rect rect, size_t end) -> MountedNode& { return t.add(rect, end); };
    add({0, 0, 400, 400}, 7).fill = kPanel;
    // Its end of 4 takes in nodes 1 to 3, so the panel at 4 is outside. The reference is used up
    // before the next `add`, which can move the vector's elements.
    MountedNode& boundary = add({10 + dx, 10, 200, 100}, 4);
    boundary.repaint_boundary = 1;
    boundary.fill = kPanel;
    boundary.radius = 6;
    add({20 + dx, 20, 100, 20}, 3).text.emplace();
    nodes.back().text->content = "acta 12";
    nodes.back().text->size = 14;
    nodes.back().text->colour = kInk;
    MountedNode& box = add({20 + dx, 50, 50, 20}, 4);
    box.fill = kRed;
    box.border = Border{kInk, 2};
    add({10, 200, 100, 50}, 5).fill = kRed;
    add({10, 260, 100, 50}, 7).repaint_boundary = 2;
    nodes.back().fill = kInk;
    add({12, 262, 20, 20}, 7).fill = kRed;
    change(nodes);
    return {std::move(t.mounted), std::move(t.layout)};
  }
};

class Cache : public ::testing::Test {
 protected:
  // One frame through the cache, beside the same tree painted in one range.
  std::pair<Scene, Scene> frame(const Screen& screen, std::optional<size_t> hover = {}) {
    const auto [mounted, layout] = screen.build();
    // Both scenes come from the same build, typesetter and hover, so a difference between them is
    // due to the cache.
    Scene cached, direct;
    paint_cached(cached, mounted, layout, typesetter_, hover, std::nullopt, cache_);
    Affine scratch;
    rango::paint_range(direct, mounted, layout, typesetter_, hover, std::nullopt, 0,
                       mounted.nodes.size(), scratch);
    return {std::move(cached), std::move(direct)};
  }

  dravel_text::Typesetter typesetter_{dravel_shape::SystemFonts::Skip};
  // Each test gets its own fixture and so starts with an empty cache; within a test, entries and
  // counters add up.
  RepaintCache cache_;
};

TEST_F(Cache, ATreeWithoutBoundariesIsPaintedInOneRange) {
  const auto [cached, direct] = frame({.change = [](auto& nodes) {
    nodes[1].repaint_boundary.reset();
    nodes[5].repaint_boundary.reset();
  }});
  EXPECT_EQ(cached.dump(), direct.dump());
  EXPECT_TRUE(cache_.entries.empty());
  EXPECT_EQ(cache_.misses + cache_.hits, 0u);
}

TEST_F(Cache, AnUnchangedBoundaryIsReusedAndAMovedOneDrawnWhereItLies) {
  const auto [first, first_direct] = frame({});
  EXPECT_EQ(cache_.misses, 2u);
  EXPECT_EQ(cache_.hits, 0u);
  const auto [second, second_direct] = frame({});
  EXPECT_EQ(cache_.misses, 2u);
  EXPECT_EQ(cache_.hits, 2u);
  EXPECT_EQ(second.dump(), first.dump());
  EXPECT_EQ(second.dump(), second_direct.dump());
  // The boundary's hash is relative to its corner, so moving it by 10 still hits: both boundaries
  // are reused again, which takes `hits` from 2 to 4.
  const auto [moved, moved_direct] = frame({.dx = 10});
  EXPECT_EQ(cache_.hits, 4u);
  EXPECT_EQ(cache_.misses, 2u);
  // The kept sub-scene, appended 10 pixels further: what painting the unmoved boundary and
  // shifting it by 10 gives.
  const auto [unmoved, layout] = Screen{}.build();
  auto range = [&](Scene& into, size_t start, size_t end) {
    Affine scratch;
    rango::paint_range(into, unmoved, layout, typesetter_, std::nullopt, std::nullopt, start, end,
                       scratch);
  };
  // Painted in three parts: the root without its children, the boundary by itself, then everything
  // after it. Only the boundary is shifted, by the append.
  Scene want, boundary;
  range(want, 0, 1);
  range(boundary, 1, 4);
  want.append(boundary, Affine::translate(10, 0));
  range(want, 4, 7);
  EXPECT_EQ(moved.dump(), want.dump());
}

// Each row changes one thing inside the first boundary on the second frame: whether that
// frame repaints it, and that the result is still what a direct paint gives.
TEST_F(Cache, WhatInvalidatesABoundary) {
  using Change = std::function<void(std::vector<MountedNode>&)>;
  const struct {
    const char* label;
    Change change;
    bool miss;
  } rows[] = {
      {"nothing", [](auto&) {}, false},
      {"a hover fill (read only when hovered)", [](auto& n) { n[3].hover_fill = kInk; }, false},
      {"the text's colour", [](auto& n) { n[2].text->colour = kRed; }, true},
      {"the text's family", [](auto& n) { n[2].text->family = "DejaVu Sans"; }, true},
      {"the text's spans", [](auto& n) { n[2].text->spans.emplace().push_back({.end = 2}); }, true},
      {"the text's runs", [](auto& n) { n[2].text->runs.emplace(); }, true},
      {"the text's maximum lines", [](auto& n) { n[2].text->max_lines = 1; }, true},
      {"the text's underline", [](auto& n) { n[2].text->underline = true; }, true},
      {"a blend mode", [](auto& n) { n[3].blend = BlendMode{dravel_scene::Mix::Multiply}; }, true},
      {"a drop-shadow filter",
       [](auto& n) {
         n[3].filters.push_back(Shadow{kRed, 3});
       },
       true},
      {"a clip inset",
       [](auto& n) {
         n[3].clip = true;
         n[3].clip_inset = Insets{1, 1, 1, 1};
       },
       true},
      {"a clip polygon",
       [](auto& n) {
         n[3].clip = true;
         n[3].clip_polygon.points =
             std::vector<ClipPoint>{{0, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 100}};
       },
       true},
      {"a border's colour", [](auto& n) { n[3].border->colour = kRed; }, true},
      {"a transform origin",
       [](auto& n) {
         n[3].transform = Affine::scale(2);
         n[3].transform_origin = TransformOrigin{};
       },
       true},
  };
  for (const auto& r : rows) {
    // A new cache for each row sets the counters back to 0; the unchanged frame then makes 2
    // misses.
    cache_ = RepaintCache();
    frame({});
    const auto [cached, direct] = frame({.change = r.change});
    // One more miss is the first boundary painted again; the second boundary hits in each row.
    EXPECT_EQ(cache_.misses, r.miss ? 3u : 2u) << r.label;
    // Guards what the hash covers: if it left out a property that is painted, the stale scene
    // would be reused and differ from the direct one here.
    EXPECT_EQ(cached.dump(), direct.dump()) << r.label;
  }
}

TEST_F(Cache, HoveredBoundariesArePaintedDirectlyAndForgotten) {
  frame({});
  // Node 3 is in the first boundary. That boundary is painted without a miss being counted and its
  // entry goes, so the final total of 3 is 2 from the first frame and 1 from the last.
  const auto [hovered, direct] = frame({}, 3);
  EXPECT_EQ(hovered.dump(), direct.dump());
  EXPECT_FALSE(cache_.entries.contains(1));
  EXPECT_TRUE(cache_.entries.contains(2));
  frame({});
  EXPECT_EQ(cache_.misses, 3u);  // the frame after the pointer leaves
}

TEST_F(Cache, LayeredAncestorsDynamicContentAndNesting) {
  const struct {
    const char* label;
    std::function<void(std::vector<MountedNode>&)> change;
    std::vector<uint64_t> cached;
  } rows[] = {
      {"both", [](auto&) {}, {1, 2}},
      {"under a faded root: neither", [](auto& n) { n[0].opacity = 0.5f; }, {}},
      {"a faded boundary is cached, its layer inside",
       [](auto& n) { n[1].opacity = 0.5f; },
       {1, 2}},
      {"a ripple inside", [](auto& n) { n[3].ripple = RippleSpec{}; }, {2}},
      {"a painter inside",
       [](auto& n) {
         // The painter draws nothing: its presence is enough to keep the boundary out of the
         // cache.
         n[2].painter = std::make_shared<const Painter::element_type>(
             [](Scene&, dravel_text::Typesetter&, PaintRect) {});
       },
       {2}},
      {"nested: painted inside the outer one", [](auto& n) { n[3].repaint_boundary = 3; }, {1, 2}},
      {"an over-layer boundary is not the main tree's",
       [](auto& n) { n[5].over_layer = true; },
       {1}},
  };
  for (const auto& r : rows) {
    cache_ = RepaintCache();
    // The first round fills the cache and the second reads it, so `hits` ends up as one per cached
    // boundary.
    for (int round = 0; round < 2; ++round) {
      const auto [cached, direct] = frame({.change = r.change});
      EXPECT_EQ(cached.dump(), direct.dump()) << r.label;
    }
    std::vector<uint64_t> keys;
    for (const auto& [key, entry] : cache_.entries) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, r.cached) << r.label;
    EXPECT_EQ(cache_.hits, r.cached.size()) << r.label;
  }
}

// The panel between the two boundaries belongs to the over-layer: the plain range that
// starts at it must leave it out, as one paint of the whole tree does.
TEST_F(Cache, AGapStartingAtAnOverLayerNodeLeavesItOut) {
  const Screen over{.change = [](auto& n) { n[4].over_layer = true; }};
  for (int round = 0; round < 2; ++round) {
    const auto [cached, direct] = frame(over);
    EXPECT_EQ(cached.dump(), direct.dump());
  }
  // A second reference beside the direct paint: if both ways drew the panel, their dumps would
  // agree all the same, but not match a screen whose panel has no fill.
  const auto [without, unused] = frame({.change = [](auto& n) { n[4].fill.reset(); }});
  const auto [cached, direct] = frame(over);
  EXPECT_EQ(cached.dump(), without.dump());
}

TEST(BoundaryHash, IsRelativeToTheOrigin) {
  const auto [a, la] = Screen{}.build();
  const auto [b, lb] = Screen{.dx = 25}.build();
  // The origins follow the boundary: 10 in the first screen, 10 + 25 = 35 in the second, so the
  // relative positions agree.
  EXPECT_EQ(boundary_hash(a.nodes, a.nodes.size(), la, 1, 4, 10, 10),
            boundary_hash(b.nodes, b.nodes.size(), lb, 1, 4, 35, 10));
  // With the same nodes but an origin 1 further right, the relative positions shift by 1 and the
  // hash must change; it must also change when the range ends at 3 and leaves out the box.
  EXPECT_NE(boundary_hash(a.nodes, a.nodes.size(), la, 1, 4, 10, 10),
            boundary_hash(a.nodes, a.nodes.size(), la, 1, 4, 11, 10));
  EXPECT_NE(boundary_hash(a.nodes, a.nodes.size(), la, 1, 4, 10, 10),
            boundary_hash(a.nodes, a.nodes.size(), la, 1, 3, 10, 10));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::cache
