/*
 * Runs the animation registries through hand-made frames at chosen times: entering, changing paint
 * values, exiting, triggers and fixed sizes. `reconcile` compares a frame with what the registry
 * remembers, writes the values to show into that frame's nodes and says whether anything still
 * runs, so each step needs a new tree but the same registry. Snapshots stored with
 * `store_live_exit_en` while a view is present become ghosts when it leaves or its trigger
 * changes; those are drawn by `replay_ghosts` or placed under the view by `prepare_underlays`.
 */
#include "dravel_compositor/anim.h"

#include <gtest/gtest.h>

#include <chrono>

#include "hand_tree.h"

namespace dravel_compositor::anim {
namespace AYLLU_ARCHIVO_PRUEBA {

using std::chrono::milliseconds;

using testing::at;
const Instant t0 = testing::kStart;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kGreen{0, 1, 0, 1};

// The default curve is linear, so the expected values at half the duration are plain midpoints.
AnimSpec spec(uint64_t key, int ms, Easing curve = settled_curve) {
  AnimSpec s;
  s.key = key;
  s.duration = milliseconds(ms);
  s.curve = curve;
  return s;
}

// One frame's tree: a root holding one node per given spec, each with a fill when given.
Mounted frame_of(std::vector<std::pair<AnimSpec, std::optional<Color>>> animated) {
  Mounted mounted;
  mounted.nodes.resize(animated.size() + 1);
  // The root spans the whole list and the others are leaves, so spec i lands on node i + 1; with
  // no specs the root stands alone, which is how the tests make a view disappear.
  mounted.nodes[0].subtree_end = mounted.nodes.size();
  for (size_t i = 0; i < animated.size(); ++i) {
    MountedNode& node = mounted.nodes[i + 1];
    node.subtree_end = i + 2;
    node.anim = animated[i].first;
    node.fill = animated[i].second;
  }
  return mounted;
}

// A small painted snapshot.
Scene snapshot() {
  Scene scene;
  scene.fill(dravel_scene::Fill::NonZero, Affine::identity(), kRed, std::nullopt,
             dravel_scene::Rect{0, 0, 100, 100});
  return scene;
}

TEST(Easing, EaseOutCubic) {
  const struct {
    float t, want;
  } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.875f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ease_out_cubic(c.t), c.want) << c.t;
  // A zero duration counts as finished at once, and times before the start or past the end are
  // held at 0 and 1.
  EXPECT_EQ(progress(t0, Duration::zero(), t0), 1.0f);
  EXPECT_EQ(progress(t0, milliseconds(100), at(-50)), 0.0f);
  EXPECT_FLOAT_EQ(progress(t0, milliseconds(100), at(25)), 0.25f);
  EXPECT_EQ(progress(t0, milliseconds(100), at(250)), 1.0f);
}

TEST(Enter, FadesAndMovesInFromTheEnterTransform) {
  AnimSpec s = spec(1, 300, ease_out_cubic);
  s.enter = true;
  AnimSpec moved = spec(2, 300, ease_out_cubic);
  moved.enter = true;
  // Eased progress at half time is 0.875, so 20 * (1 - 0.875) = 2.5 pixels of the offset are left
  // at 150.
  moved.enter_transform = Affine::translate(0, 20);
  const struct {
    int ms;
    std::optional<float> opacity;
    std::optional<double> dy;  // of the second view
    bool running;
  } rows[] = {
      {0, 0.0f, 20.0, true},
      {150, 0.875f, 2.5, true},
      {300, std::nullopt, std::nullopt, false},  // done: the view's own values
  };
  AnimRegistry registry;
  for (const auto& r : rows) {
    // Built anew for each row, because `reconcile` overwrites the nodes it is given; what carries
    // over lives in the registry.
    Mounted m = frame_of({{s, std::nullopt}, {moved, std::nullopt}});
    EXPECT_EQ(registry.reconcile(m, at(r.ms)), r.running) << r.ms;
    ASSERT_EQ(m.nodes[1].opacity.has_value(), r.opacity.has_value()) << r.ms;
    if (r.opacity) {
      EXPECT_FLOAT_EQ(*m.nodes[1].opacity, *r.opacity) << r.ms;
    }
    EXPECT_EQ(m.nodes[1].transform.has_value(), false) << r.ms;
    ASSERT_EQ(m.nodes[2].transform.has_value(), r.dy.has_value()) << r.ms;
    if (r.dy) {
      EXPECT_NEAR(m.nodes[2].transform->m[5], *r.dy, 1e-5) << r.ms;
    }
  }
}

TEST(Enter, PaintValueChangesAnimateAndRetargetFromWhereTheyAre) {
  // With 200 ms and a linear curve, the change seen at 100 is halfway at 200. The new target then
  // starts a run of its own: at 300 it is halfway from (0.5, 0, 0.5) to green, which is (0.25,
  // 0.5, 0.25), and it ends at 400.
  const AnimSpec s = spec(1, 200);
  const struct {
    int ms;
    Color target;
    Color shown;
  } rows[] = {
      {0, kRed, kRed},     // no `enter`: shown at once
      {100, kBlue, kRed},  // the change starts from the old value
      {200, kBlue, {0.5f, 0, 0.5f, 1}},
      {200, kGreen, {0.5f, 0, 0.5f, 1}},  // retargeted halfway: from there, not from red
      {300, kGreen, {0.25f, 0.5f, 0.25f, 1}},
      {400, kGreen, kGreen},
  };
  AnimRegistry registry;
  for (const auto& r : rows) {
    Mounted m = frame_of({{s, r.target}});
    registry.reconcile(m, at(r.ms));
    ASSERT_TRUE(m.nodes[1].fill) << r.ms;
    const Color got = *m.nodes[1].fill;
    EXPECT_NEAR(got.r, r.shown.r, 1e-6) << r.ms;
    EXPECT_NEAR(got.g, r.shown.g, 1e-6) << r.ms;
    EXPECT_NEAR(got.b, r.shown.b, 1e-6) << r.ms;
  }
}

// A view with `exit` leaves a ghost that fades (or, with `hold`, stays opaque) and moves
// towards its exit transform about its former centre.
TEST(Exit, LeavesAGhostThatFadesAndMoves) {
  const struct {
    const char* label;
    bool hold;
    int ms;
    float alpha;
    bool ghost;
  } rows[] = {
      {"fading, halfway", false, 150, 0.5f, true},
      {"held, halfway", true, 150, 1.0f, true},
      {"fading, ended", false, 250, 0.0f, false},
      {"held, ended", true, 250, 0.0f, false},
  };
  for (const auto& r : rows) {
    AnimSpec s = spec(9, 200);
    s.exit = true;
    s.hold = r.hold;
    s.exit_transform = Affine::scale(0.5);
    AnimRegistry registry;
    Mounted m = frame_of({{s, kRed}});
    registry.reconcile(m, at(0));
    const auto due = registry.live_exit_nodes(m.nodes, at(0));
    // Node range 1 to 2 and key 9: what to paint the snapshot from, and the key to store it under.
    ASSERT_EQ(due, (std::vector<LiveExitNode>{{1, 2, 9}})) << r.label;
    registry.store_live_exit_en(9, snapshot(), 50, 50, s, at(0));

    // The ghost starts at the first frame without the view, at 50, so 150 is its halfway point and
    // 250 its end.
    Mounted gone = frame_of({});
    EXPECT_TRUE(registry.reconcile(gone, at(50))) << r.label;
    Mounted later = frame_of({});
    EXPECT_EQ(registry.reconcile(later, at(r.ms)), r.ghost) << r.label;
    if (!r.ghost) {
      EXPECT_TRUE(registry.ghosts.empty()) << r.label;
      continue;
    }
    const Ghost& ghost = registry.ghosts.at(9);
    EXPECT_FLOAT_EQ(ghost.alpha(at(r.ms)), r.alpha) << r.label;
    // Halfway from the identity to scale 0.5, about (50, 50).
    EXPECT_EQ(ghost.xf(at(r.ms)), (Affine{{0.75, 0, 0, 0.75, 12.5, 12.5}})) << r.label;

    Scene drawn;
    EXPECT_TRUE(registry.replay_ghosts(drawn, at(r.ms), 800, 600));
    Scene want;
    want.push_layer(BlendMode{}, r.alpha, Affine::identity(), dravel_scene::Rect{0, 0, 800, 600});
    want.append(snapshot(), Affine{{0.75, 0, 0, 0.75, 12.5, 12.5}});
    want.pop_layer();
    EXPECT_EQ(drawn, want) << r.label << "\n" << drawn.dump() << "\n" << want.dump();
  }
}

TEST(Exit, AReturningViewDropsItsGhostAndAZeroDurationGhostIsNeverDrawn) {
  AnimSpec s = spec(3, 200);
  s.exit = true;
  AnimRegistry registry;
  Mounted m = frame_of({{s, kRed}});
  registry.reconcile(m, at(0));
  registry.store_live_exit_en(3, snapshot(), 0, 0, s, at(0));
  Mounted gone = frame_of({});
  // The ghost would run from 20 to 220, so its absence at 40 comes from the view's return, not
  // from its age.
  registry.reconcile(gone, at(20));
  EXPECT_EQ(registry.ghosts.size(), 1u);
  Mounted back = frame_of({{s, kRed}});
  registry.reconcile(back, at(40));
  EXPECT_TRUE(registry.ghosts.empty());

  AnimSpec instant = spec(4, 0);
  instant.exit = true;
  AnimRegistry other;
  Mounted once = frame_of({{instant, kRed}});
  EXPECT_FALSE(other.reconcile(once, at(0)));
  other.store_live_exit_en(4, snapshot(), 0, 0, instant, at(0));
  Mounted none = frame_of({});
  // With no duration there is nothing to show, so the stored snapshot is dropped too and no
  // further frame is asked for.
  EXPECT_FALSE(other.reconcile(none, at(10)));
  EXPECT_TRUE(other.ghosts.empty());
  EXPECT_TRUE(other.live_exits.empty());
}

TEST(Exit, SnapshotsAreRefreshedEvery120Milliseconds) {
  AnimSpec s = spec(5, 200);
  // No `exit` is set here: a trigger alone is enough for the node to be listed for snapshots.
  s.trigger = 1;
  AnimRegistry registry;
  EXPECT_TRUE(registry.toca_refrescar(5, at(0)));
  registry.store_live_exit_en(5, snapshot(), 0, 0, s, at(0));
  EXPECT_FALSE(registry.toca_refrescar(5, at(119)));
  EXPECT_TRUE(registry.toca_refrescar(5, at(120)));
  Mounted m = frame_of({{s, kRed}});
  // The list applies the same age limit: the snapshot is 60 ms old here and left alone, 130 ms old
  // in the next call.
  EXPECT_TRUE(registry.live_exit_nodes(m.nodes, at(60)).empty());
  EXPECT_EQ(registry.live_exit_nodes(m.nodes, at(130)).size(), 1u);
}

// A changed trigger with `underlay` shows the old appearance under the re-entering view.
TEST(Trigger, UnderlaysThePreviousAppearance) {
  AnimSpec s = spec(6, 200);
  s.trigger = 1;
  s.underlay = true;
  s.fade_on_trigger = true;
  AnimRegistry registry;
  Mounted first = frame_of({{s, kRed}});
  registry.reconcile(first, at(0));
  registry.store_live_exit_en(6, snapshot(), 50, 50, s, at(0));

  // The snapshot taken under trigger 1 turns into the ghost here, which is why `live_exits` is
  // empty afterwards. Both fades start at 50 and are halfway at 150.
  s.trigger = 2;
  Mounted changed = frame_of({{s, kBlue}});
  EXPECT_TRUE(registry.reconcile(changed, at(50)));
  EXPECT_EQ(changed.nodes[1].opacity, 0.0f);  // fades in from nothing
  EXPECT_TRUE(registry.live_exits.empty());
  ASSERT_EQ(registry.ghosts.size(), 1u);

  Mounted next = frame_of({{s, kBlue}});
  registry.reconcile(next, at(150));
  EXPECT_FLOAT_EQ(*next.nodes[1].opacity, 0.5f);
  registry.prepare_underlays(next, at(150));
  EXPECT_EQ(registry.underlay_keys, (std::vector<uint64_t>{6}));
  ASSERT_TRUE(next.nodes[1].cached_scene);
  Scene want;
  // The layer reaches far past the 100 by 100 snapshot, so it cuts none of it off; no exit
  // transform is set, so the snapshot is appended without one.
  want.push_layer(BlendMode{}, 0.5f, Affine::identity(), dravel_scene::Rect{-1e6, -1e6, 1e6, 1e6});
  want.append(snapshot(), std::nullopt);
  want.pop_layer();
  EXPECT_EQ(*next.nodes[1].cached_scene, want);
  // An underlay is not drawn again over the frame.
  Scene over;
  // True though nothing is drawn: the result tells that a ghost is still running.
  EXPECT_TRUE(registry.replay_ghosts(over, at(150), 800, 600));
  EXPECT_EQ(over, Scene());
}

TEST(SizeAnim, InterpolatesFixedPixelSizes) {
  auto view = [](dravel_flex::Length width) {
    ViewNode child;
    child.style.size = {width, dravel_flex::Length::px(50)};
    child.raro().size_anim = SizeAnimSpec{7, settled_curve, milliseconds(200)};
    ViewNode root;
    root.children.push_back(std::move(child));
    return root;
  };
  // The change from 100 to 200 starts at the second row, so 100 ms later the width is 100 + 0.5 *
  // 100 = 150.
  const struct {
    int ms;
    dravel_flex::Length width;
    float shown;
    bool running;
  } rows[] = {
      {0, dravel_flex::Length::px(100), 100, false},  // first appearance: not animated
      {0, dravel_flex::Length::px(200), 100, true},
      {100, dravel_flex::Length::px(200), 150, true},
      {200, dravel_flex::Length::px(200), 200, false},
  };
  SizeAnimRegistry registry;
  for (const auto& r : rows) {
    ViewNode root = view(r.width);
    EXPECT_EQ(reconcile_size_anim(root, registry, at(r.ms)), r.running) << r.ms;
    EXPECT_EQ(root.children[0].style.size.width, dravel_flex::Length::px(r.shown)) << r.ms;
    EXPECT_EQ(registry.is_animating(7, at(r.ms)), r.running) << r.ms;
  }
  // A percentage width is left alone and its entry dropped.
  ViewNode percent = view(dravel_flex::Length::percent(0.5f));
  EXPECT_FALSE(reconcile_size_anim(percent, registry, at(300)));
  EXPECT_EQ(percent.children[0].style.size.width, dravel_flex::Length::percent(0.5f));
  EXPECT_TRUE(registry.entries.empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::anim
