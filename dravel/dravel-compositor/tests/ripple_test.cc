/*
 * Paints ripples into a hand-built frame and compares the whole scene with an expected one. A
 * trigger adds a splash under a key; painting finds the node with that key, clips each running
 * splash to its box, drops those whose time is up and returns whether any still run. Painting
 * therefore changes the registry, so each test paints at rising times.
 */
#include "dravel_compositor/ripple.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "dravel_compositor/render/geometria.h"
#include "hand_tree.h"

namespace dravel_compositor::ripple {
namespace AYLLU_ARCHIVO_PRUEBA {

using std::chrono::milliseconds;

using testing::at;
const Instant t0 = testing::kStart;
constexpr Color kInk{0.2f, 0.4f, 0.6f, 0.8f};

struct Frame {
  Mounted mounted;
  dravel_layout::ComputedLayout layout;
};

// A root and one 100 × 40 node at (10, 20) with ripples under key 5 (or none at all).
Frame frame(bool with_node, double radius = 0.0) {
  Frame f;
  f.mounted.nodes.resize(2);
  f.mounted.nodes[0] = {};
  f.mounted.nodes[0].subtree_end = 2;
  f.mounted.nodes[0].layout_node = LayoutNodeId{1};
  f.mounted.nodes[1].subtree_end = 2;
  f.mounted.nodes[1].layout_node = LayoutNodeId{2};
  f.mounted.nodes[1].radius = radius;
  if (with_node) f.mounted.nodes[1].ripple = RippleSpec{kInk, 5, milliseconds(400)};
  f.layout.insert(LayoutNodeId{1}, {0, 0, 300, 300});
  f.layout.insert(LayoutNodeId{2}, {10, 20, 100, 40});
  return f;
}

// The centre (60, 40) is the node's origin (10, 20) plus the press at (50, 20); the clip ends at
// the box's far edges, 110 and 60. `corner` affects the clip alone.
Scene circle(double radius, float alpha, double corner) {
  Scene s;
  s.push_layer(BlendMode{}, 1.0f, Affine::identity(),
               render::geometria::node_rrect(10, 20, 110, 60, corner, std::nullopt, 0));
  s.fill(dravel_scene::Fill::NonZero, Affine::identity(), kInk.with_alpha(alpha), std::nullopt,
         dravel_scene::Ellipse{{60, 40}, radius, radius});
  s.pop_layer();
  return s;
}

// Pressed at the centre of a 100 × 40 box: it grows to √(50² + 20²) with ease-out-cubic,
// 87.5 % of the way halfway through, while its alpha falls linearly.
TEST(Ripple, GrowsToTheFarthestCornerAndFades) {
  const double reach = std::sqrt(50.0 * 50 + 20 * 20);
  EXPECT_NEAR(reach, 53.85, 0.005);
  // At 100 ms a quarter has passed: 1 − 0.75³ ≈ 0.578 of the reach, about 31.1, with alpha 0.8 ×
  // 0.75 = 0.6. At exactly 400 ms the splash is already over.
  const struct {
    int ms;
    double radius;
    float alpha;
    bool running;
  } rows[] = {{100, reach * (1 - 0.75 * 0.75 * 0.75), 0.8f * 0.75f, true},
              {200, reach * 0.875, 0.4f, true},
              {400, 0, 0, false}};
  for (double corner : {0.0, 8.0}) {
    // Each corner needs a new registry, since the 400 ms row ends the splash.
    RippleRegistry registry;
    registry.trigger(5, 50, 20, kInk, milliseconds(400), t0);
    for (const auto& r : rows) {
      const Frame f = frame(true, corner);
      Scene scene;
      EXPECT_EQ(registry.paint(scene, f.mounted, f.layout, at(r.ms)), r.running) << r.ms;
      EXPECT_EQ(scene, r.running ? circle(r.radius, r.alpha, corner) : Scene()) << r.ms << "\n"
                                                                                << scene.dump();
    }
  }
}

TEST(Ripple, SplashesEndOnTheirOwnAndSkipAMissingNode) {
  RippleRegistry registry;
  registry.trigger(5, 50, 20, kInk, milliseconds(400), t0);
  registry.trigger(5, 50, 20, kInk, milliseconds(400), at(100));
  const Frame f = frame(true);
  Scene both;
  EXPECT_TRUE(registry.paint(both, f.mounted, f.layout, at(200)));
  // The older splash is painted first; a second trigger under the same key adds to it instead of
  // replacing it.
  Scene want = circle(std::sqrt(2900.0) * 0.875, 0.4f, 0);
  want.append(circle(std::sqrt(2900.0) * (1 - 0.75 * 0.75 * 0.75), 0.6f, 0));
  EXPECT_EQ(both, want);
  Scene one;
  EXPECT_TRUE(registry.paint(one, f.mounted, f.layout, at(400)));
  EXPECT_EQ(registry.splashes.size(), 1u);

  // Without a node for the key nothing is drawn, but the second splash keeps running until 100 +
  // 400 = 500 ms.
  const Frame gone = frame(false);
  Scene nothing;
  EXPECT_TRUE(registry.paint(nothing, gone.mounted, gone.layout, at(450)));
  EXPECT_EQ(nothing, Scene());
  EXPECT_FALSE(registry.paint(nothing, gone.mounted, gone.layout, at(500)));
  EXPECT_TRUE(registry.splashes.empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::ripple
