// One frame's mount and layout of a screen-sized tree of about the given number of nodes, half
// of them texts.
// `BM_MountScreen` mounts into a cleared layout tree, as a frame whose shape changed does;
// `BM_MountScreenRetained` mounts onto the layout nodes of the previous frame with unchanged
// styles, so the engine answers from its caches. Text measurement hits the shape cache in
// both after the first iteration.
#include <benchmark/benchmark.h>
#include <dravel_compositor/render/montaje.h>

#include <vector>

#include "screen.h"

namespace {

using bench_screen::lay_out;
using bench_screen::report;
using bench_screen::screen;
using bench_screen::V;
using dravel_compositor::Mounted;

}  // namespace

static void BM_MountScreen(benchmark::State& state) {
  dravel_layout::LayoutTree tree;
  dravel_layout::ComputedLayout layout;
  Mounted mounted;
  for (auto _ : state) {
    state.PauseTiming();
    V view = screen(static_cast<int>(state.range(0)));
    mounted = Mounted{};
    state.ResumeTiming();
    tree.clear();
    mounted = dravel_compositor::render::montaje::mount(tree, std::move(view));
    lay_out(tree, mounted, layout, state);
    benchmark::DoNotOptimize(layout);
  }
  report(state, mounted);
}
BENCHMARK(BM_MountScreen)->Arg(300)->Unit(benchmark::kMicrosecond);

static void BM_MountScreenRetained(benchmark::State& state) {
  dravel_layout::LayoutTree tree;
  dravel_layout::ComputedLayout layout;
  Mounted mounted =
      dravel_compositor::render::montaje::mount(tree, screen(static_cast<int>(state.range(0))));
  lay_out(tree, mounted, layout, state);
  std::vector<dravel_layout::NodeId> ids, stack;
  for (const auto& node : mounted.nodes) ids.push_back(node.layout_node);
  for (auto _ : state) {
    state.PauseTiming();
    V view = screen(static_cast<int>(state.range(0)));
    mounted = Mounted{};
    state.ResumeTiming();
    mounted.root = dravel_compositor::render::montaje::mount_recursive(
        tree, std::move(view), mounted.nodes, mounted.text_measures, mounted.intrinsic, ids, stack);
    lay_out(tree, mounted, layout, state);
    benchmark::DoNotOptimize(layout);
  }
  report(state, mounted);
}
BENCHMARK(BM_MountScreenRetained)->Arg(300)->Unit(benchmark::kMicrosecond);
