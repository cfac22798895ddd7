// The frame-to-frame machinery on a screen-sized tree.
// `BM_RelayoutScreen`: one label of a 300-node screen changed since the last frame; the
// retained re-mount keeps every layout node, and layout recomputes only that label and its
// ancestors. `BM_HitTest/10000`: a click hit test over 10⁴ nodes in 100 translated and scaled
// groups, every other one clipping, at a point in the last group. `BM_PaintScreenCached`: the
// screen with every row a repaint boundary, painted through a cache that holds every row (hit)
// beside one emptied before every frame (miss).
#include <benchmark/benchmark.h>
#include <dravel_compositor/hit.h>
#include <dravel_compositor/render/cache.h>
#include <dravel_compositor/render/retenido.h>

#include <vector>

#include "screen.h"

namespace {

using bench_screen::lay_out;
using bench_screen::screen;
using bench_screen::V;
using bench_screen::Variant;
using dravel_compositor::Mounted;
using dravel_compositor::MountedNode;
namespace retenido = dravel_compositor::render::retenido;

}  // namespace

static void BM_RelayoutScreen(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  dravel_layout::LayoutTree tree;
  dravel_layout::ComputedLayout layout;
  auto first =
      retenido::mount_incremental_reciclando(tree, screen(size), std::nullopt, std::nullopt);
  lay_out(tree, first.mounted, layout, state);
  std::optional<retenido::RetainedLayout> retained = std::move(first.retained);
  std::optional<Mounted> recycled = std::move(first.mounted);
  bool reused = true;
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Row 3's name alternates between two texts, so every frame changes one label.
    V view = screen(size, Variant{.changed_row = (frame++ % 2) ? 3 : -1});
    state.ResumeTiming();
    auto out = retenido::mount_incremental_reciclando(tree, std::move(view), std::move(retained),
                                                      std::move(recycled));
    lay_out(tree, out.mounted, layout, state);
    reused = reused && out.reused;
    retained = std::move(out.retained);
    recycled = std::move(out.mounted);
    benchmark::DoNotOptimize(layout);
  }
  if (!reused) state.SkipWithError("the shape changed");
  state.counters["nodes"] = static_cast<double>(recycled->nodes.size());
}
BENCHMARK(BM_RelayoutScreen)->Arg(300)->Unit(benchmark::kMicrosecond);

static void BM_HitTest(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const size_t groups = 100, per_group = count / groups;
  std::vector<MountedNode> nodes(count);
  dravel_layout::ComputedLayout layout;
  for (size_t g = 0; g < groups; ++g) {
    const size_t start = g * per_group;
    MountedNode& group = nodes[start];
    group.subtree_end = start + per_group;
    // Every other group clips, so the walk skips those the point is not in and enters the rest.
    group.clip = g % 2 == 0;
    group.transform = dravel_compositor::Affine::translate(0, 2) *
                      dravel_compositor::Affine::scale(1.0 + 0.001 * double(g));
    layout.insert(group.layout_node = {uint32_t(start)}, {0, float(g) * 40, 1000, 40});
    for (size_t k = 1; k < per_group; ++k) {
      MountedNode& leaf = nodes[start + k];
      leaf.subtree_end = start + k + 1;
      leaf.on_click = dravel_compositor::Message(int(k));
      layout.insert(leaf.layout_node = {uint32_t(start + k)},
                    {float(k) * 10, float(g) * 40 + 5, 9, 30});
    }
  }
  const float x = 505, y = float(groups - 1) * 40 + 20;
  if (!dravel_compositor::hit::hit_test_click(nodes, layout, x, y)) state.SkipWithError("no hit");
  for (auto _ : state)
    benchmark::DoNotOptimize(dravel_compositor::hit::hit_test_click(nodes, layout, x, y));
  state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_HitTest)->Arg(10000)->Unit(benchmark::kMicrosecond);

static void BM_PaintScreenCached(benchmark::State& state) {
  const bool hit = state.range(0) == 1;
  dravel_layout::LayoutTree tree;
  dravel_layout::ComputedLayout layout;
  const Mounted mounted =
      dravel_compositor::render::montaje::mount(tree, screen(300, Variant{.boundaries = true}));
  lay_out(tree, mounted, layout, state);
  dravel_compositor::render::cache::RepaintCache cache;
  dravel_compositor::Scene scene;
  for (auto _ : state) {
    if (!hit) cache.clear();
    scene.reset();
    dravel_compositor::render::cache::paint_cached(scene, mounted, layout,
                                                   bench_screen::bench_typesetter(), std::nullopt,
                                                   std::nullopt, cache);
    benchmark::DoNotOptimize(scene);
  }
  state.counters["hits"] = double(cache.hits);
  state.counters["misses"] = double(cache.misses);
}
BENCHMARK(BM_PaintScreenCached)->ArgName("hit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
