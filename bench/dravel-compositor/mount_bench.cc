// One frame's mount and layout of a screen-sized tree of about the given number of nodes, half
// of them texts.
// `BM_MountScreen` mounts into a cleared layout tree, as a frame whose shape changed does;
// `BM_MountScreenRetained` mounts onto the layout nodes of the previous frame with unchanged
// styles, so the engine answers from its caches. Text measurement hits the shape cache in
// both after the first iteration.
#include <benchmark/benchmark.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>

#include <string>
#include <vector>

namespace {

using dravel_compositor::Mounted;
using dravel_compositor::View;
using dravel_flex::Length;
using V = View<int>;

constexpr dravel_compositor::Color kInk{0.84f, 0.87f, 0.91f, 1.0f};

V styled(V view, auto&& change) {
  change(static_cast<dravel_compositor::ViewNode&>(view).style);
  return view;
}

V row_of(int i) {
  std::vector<V> column;
  column.push_back(V().text("Miembro número " + std::to_string(i), 14.0f, kInk));
  column.push_back(V().text("presente desde las 10:" + std::to_string(10 + i % 50), 12.0f, kInk));
  std::vector<V> badge;
  badge.push_back(V().text(std::to_string(i % 7) + " votos", 11.0f, kInk));
  std::vector<V> button;
  button.push_back(V().text("firmar", 13.0f, kInk));

  V icon;
  icon.raro().intrinsic_size = dravel_compositor::IntrinsicSize{24, 24};
  std::vector<V> cells;
  cells.push_back(std::move(icon));
  cells.push_back(styled(V().children(std::move(column)), [](auto& s) {
    s.flex_direction = dravel_flex::FlexDirection::Column;
    s.flex_grow = 1.0f;
  }));
  cells.push_back(V().text("acta " + std::to_string(1000 + i), 12.0f, kInk));
  cells.push_back(V().children(std::move(badge)));
  cells.push_back(styled(V().children(std::move(button)).on_click(i), [](auto& s) {
    s.padding = {Length::px(8), Length::px(8), Length::px(4), Length::px(4)};
  }));
  return styled(V().children(std::move(cells)), [](auto& s) {
    s.gap = {Length::px(8), Length::px(0)};
    s.padding = {Length::px(12), Length::px(12), Length::px(6), Length::px(6)};
  });
}

V screen(int nodes) {
  std::vector<V> header;
  for (const char* title : {"comunidad", "convocatoria", "asamblea", "libro"})
    header.push_back(V().text(title, 16.0f, kInk));
  std::vector<V> children;
  children.push_back(V().children(std::move(header)));
  for (int i = 0; i < (nodes - 6) / 10; ++i) children.push_back(row_of(i));
  return styled(V().children(std::move(children)), [](auto& s) {
    s.flex_direction = dravel_flex::FlexDirection::Column;
    s.size = {Length::percent(1.0f), Length::percent(1.0f)};
  });
}

dravel_text::Typesetter& bench_typesetter() {
  static dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  return typesetter;
}

void lay_out(dravel_layout::LayoutTree& tree, const Mounted& mounted,
             dravel_layout::ComputedLayout& layout, benchmark::State& state) {
  dravel_compositor::render::medicion::MeasureNodes measure(bench_typesetter(), mounted);
  auto computed =
      tree.compute_with_measure_reciclando(mounted.root, 1040, 680, measure, std::move(layout));
  if (!computed) state.SkipWithError("layout failed");
  layout = std::move(*computed);
}

void report(benchmark::State& state, const Mounted& mounted) {
  size_t texts = 0;
  for (const auto& node : mounted.nodes) texts += node.text.has_value();
  state.counters["nodes"] = static_cast<double>(mounted.nodes.size());
  state.counters["texts"] = static_cast<double>(texts);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mounted.nodes.size()));
}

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
