#include "dravel_compositor/hero.h"

#include <gtest/gtest.h>

#include <chrono>

#include "hand_tree.h"

namespace dravel_compositor::hero {
namespace AYLLU_ARCHIVO_PRUEBA {

using std::chrono::milliseconds;

using testing::at;
const Instant t0 = testing::kStart;

struct Frame {
  Mounted mounted;
  dravel_layout::ComputedLayout layout;
};

// One hero node (key 1) with the given box, or none.
Frame hero_at(std::optional<LayoutRect> rect, int ms_duration) {
  Frame f;
  MountedNode& node = f.mounted.nodes.emplace_back();
  node.subtree_end = 1;
  node.layout_node = LayoutNodeId{3};
  node.hero = HeroSpec{1, settled_curve, milliseconds(ms_duration)};
  if (rect) f.layout.insert(node.layout_node, *rect);
  return f;
}

TEST(BackTransform, CoversTheOldBox) {
  const struct {
    LayoutRect now, old;
    Affine want;
  } cases[] = {
      {{200, 100, 100, 50}, {0, 0, 100, 50}, {{1, 0, 0, 1, -200, -100}}},
      {{0, 0, 200, 50}, {0, 0, 100, 50}, {{0.5, 0, 0, 1, -50, 0}}},  // doubled width
      {{10, 10, 0, 0}, {10, 10, 4, 4}, {{4e6, 0, 0, 4e6, 2, 2}}},    // a zero box is floored
  };
  for (const auto& c : cases) EXPECT_EQ(back_transform(c.now, c.old), c.want);
}

// A hero moved from (0, 0, 100, 50) to (200, 100, 100, 50): drawn over its old box, then
// halfway, then in place with no transform. A zero duration is in place at once.
TEST(Hero, MovesFromItsOldBoxToItsNewOne) {
  const LayoutRect before{0, 0, 100, 50};
  const LayoutRect after{200, 100, 100, 50};
  const struct {
    const char* label;
    int duration;
    int ms;
    std::optional<Affine> transform;
    bool running;
  } rows[] = {
      {"start", 400, 0, Affine{{1, 0, 0, 1, -200, -100}}, true},
      {"halfway", 400, 200, Affine{{1, 0, 0, 1, -100, -50}}, true},
      {"end", 400, 400, std::nullopt, false},
      {"zero duration", 0, 0, std::nullopt, false},
  };
  for (const auto& r : rows) {
    HeroRegistry registry;
    Frame first = hero_at(before, r.duration);
    EXPECT_FALSE(registry.reconcile(first.mounted, first.layout, at(-10))) << r.label;
    EXPECT_FALSE(first.mounted.nodes[0].transform) << r.label;  // first seen: no tween
    for (int ms = 0; ms <= r.ms; ms += 100) {                   // frames on the way there
      Frame f = hero_at(after, r.duration);
      const bool running = registry.reconcile(f.mounted, f.layout, at(ms));
      if (ms != r.ms) continue;
      EXPECT_EQ(running, r.running) << r.label;
      EXPECT_EQ(f.mounted.nodes[0].transform, r.transform) << r.label;
    }
    EXPECT_EQ(registry.tweens.size(), r.running ? 1u : 0u) << r.label;
  }
}

TEST(Hero, ARunningTweenFollowsTheNewBoxAndAMissingKeyIsForgotten) {
  HeroRegistry registry;
  Frame a = hero_at(LayoutRect{0, 0, 100, 50}, 400);
  registry.reconcile(a.mounted, a.layout, at(0));
  Frame b = hero_at(LayoutRect{200, 100, 100, 50}, 400);
  registry.reconcile(b.mounted, b.layout, at(0));
  // Moved again while running: not restarted, and still from the first box.
  Frame c = hero_at(LayoutRect{300, 100, 100, 50}, 400);
  EXPECT_TRUE(registry.reconcile(c.mounted, c.layout, at(200)));
  EXPECT_EQ(c.mounted.nodes[0].transform, (Affine{{1, 0, 0, 1, -150, -50}}));
  // Without a rectangle the node is not reconciled and its key counts as not seen.
  Frame gone = hero_at(std::nullopt, 400);
  EXPECT_FALSE(registry.reconcile(gone.mounted, gone.layout, at(250)));
  EXPECT_TRUE(registry.last.empty());
  EXPECT_TRUE(registry.tweens.empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::hero
