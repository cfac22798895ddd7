// A screen-sized view tree for the view layer's benchmarks: a header and rows of members,
// about ten nodes a row, half of the leaves texts; and laying it out as a frame does.
#pragma once

#include <benchmark/benchmark.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>

#include <string>
#include <vector>

namespace bench_screen {

using dravel_compositor::Mounted;
using dravel_compositor::View;
using dravel_flex::Length;
using V = View<int>;

inline constexpr dravel_compositor::Color kInk{0.84f, 0.87f, 0.91f, 1.0f};

inline V styled(V view, auto&& change) {
  change(static_cast<dravel_compositor::ViewNode&>(view).style);
  return view;
}

// What a frame may vary: the row whose name reads differently, and whether every row is a
// filled repaint boundary.
struct Variant {
  int changed_row = -1;
  bool boundaries = false;
};

inline V row_of(int i, const Variant& variant = {}) {
  std::vector<V> column;
  column.push_back(
      V().text("Miembro número " + std::to_string(i) + (i == variant.changed_row ? " (firmó)" : ""),
               14.0f, kInk));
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
  V row = styled(V().children(std::move(cells)), [](auto& s) {
    s.gap = {Length::px(8), Length::px(0)};
    s.padding = {Length::px(12), Length::px(12), Length::px(6), Length::px(6)};
  });
  if (variant.boundaries) {
    row = std::move(row).repaint_boundary(uint64_t(i) + 1);
    row.fill = dravel_compositor::Color{0.16f, 0.17f, 0.21f, 1.0f};
    row.radius = 6.0;
  }
  return row;
}

inline V screen(int nodes, const Variant& variant = {}) {
  std::vector<V> header;
  for (const char* title : {"comunidad", "convocatoria", "asamblea", "libro"})
    header.push_back(V().text(title, 16.0f, kInk));
  std::vector<V> children;
  children.push_back(V().children(std::move(header)));
  for (int i = 0; i < (nodes - 6) / 10; ++i) children.push_back(row_of(i, variant));
  return styled(V().children(std::move(children)), [](auto& s) {
    s.flex_direction = dravel_flex::FlexDirection::Column;
    s.size = {Length::percent(1.0f), Length::percent(1.0f)};
  });
}

inline dravel_text::Typesetter& bench_typesetter() {
  static dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  return typesetter;
}

inline void lay_out(dravel_layout::LayoutTree& tree, const Mounted& mounted,
                    dravel_layout::ComputedLayout& layout, benchmark::State& state) {
  dravel_compositor::render::medicion::MeasureNodes measure(bench_typesetter(), mounted);
  auto computed =
      tree.compute_with_measure_reciclando(mounted.root, 1040, 680, measure, std::move(layout));
  if (!computed) state.SkipWithError("layout failed");
  layout = std::move(*computed);
}

inline void report(benchmark::State& state, const Mounted& mounted) {
  size_t texts = 0;
  for (const auto& node : mounted.nodes) texts += node.text.has_value();
  state.counters["nodes"] = static_cast<double>(mounted.nodes.size());
  state.counters["texts"] = static_cast<double>(texts);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mounted.nodes.size()));
}

}  // namespace bench_screen
