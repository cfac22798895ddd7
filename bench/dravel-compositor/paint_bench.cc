// Painting one frame of a mounted, laid-out screen of about 300 nodes into a scene: panels
// with rounded fills, borders and shadows, rows with hover colours, badges, an avatar image,
// a clipped scrolling list and an opacity layer, half of the leaves texts. The tree is
// mounted and laid out once; the timed loop resets the scene and paints the whole range, as
// a frame without a repaint cache does. Text layouts hit the shape cache after the first
// iteration.
#include <benchmark/benchmark.h>
#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_compositor/render/rango.h>

#include <string>
#include <vector>

namespace {

using dravel_compositor::Color;
using dravel_compositor::Mounted;
using dravel_compositor::ViewNode;
using dravel_flex::Length;
using V = dravel_compositor::View<int>;

constexpr Color kPanel{0.12f, 0.13f, 0.16f, 1.0f};
constexpr Color kRow{0.16f, 0.17f, 0.21f, 1.0f};
constexpr Color kHover{0.22f, 0.24f, 0.29f, 1.0f};
constexpr Color kLine{0.3f, 0.32f, 0.38f, 1.0f};
constexpr Color kAccent{0.36f, 0.55f, 0.95f, 1.0f};
constexpr Color kText{0.88f, 0.9f, 0.93f, 1.0f};

template <typename Change>
V with_style(V view, Change&& change) {
  change(static_cast<ViewNode&>(view).style);
  return view;
}

const dravel_compositor::ImageBrush& avatar() {
  static const dravel_compositor::ImageBrush image(dravel_scene::ImageData{
      dravel_scene::Blob(std::vector<uint8_t>(32 * 32 * 4, 180)), dravel_scene::ImageFormat::Rgba8,
      dravel_scene::ImageAlphaType::Alpha, 32, 32});
  return image;
}

// Nine nodes: a hoverable row with an avatar, a name and a detail, a badge and a button.
V member_row(int i) {
  V picture;
  picture.raro().image = avatar();
  picture.raro().intrinsic_size = dravel_compositor::IntrinsicSize{24, 24};
  picture.radius = 12;
  std::vector<V> names;
  names.push_back(V().text("Integrante " + std::to_string(i), 14.0f, kText));
  names.push_back(V().text("firmó a las 10:" + std::to_string(10 + i % 50), 12.0f, kText));
  std::vector<V> badge;
  badge.push_back(V().text(std::to_string(i % 5) + " votos", 11.0f, kText));
  std::vector<V> button;
  button.push_back(V().text("ver acta", 13.0f, kText));

  std::vector<V> cells;
  cells.push_back(std::move(picture));
  cells.push_back(with_style(V().children(std::move(names)), [](auto& s) {
    s.flex_direction = dravel_flex::FlexDirection::Column;
    s.flex_grow = 1.0f;
  }));
  V pill = V().children(std::move(badge));
  pill.fill = kAccent;
  pill.radius = 8;
  cells.push_back(std::move(pill));
  V action = with_style(V().children(std::move(button)).on_click(i), [](auto& s) {
    s.padding = {Length::px(8), Length::px(8), Length::px(4), Length::px(4)};
  });
  action.raro().border = dravel_compositor::Border{kLine, 1.0};
  action.radius = 6;
  action.hover_fill = kHover;
  cells.push_back(std::move(action));
  V row = with_style(V().children(std::move(cells)), [](auto& s) {
    s.gap = {Length::px(8), Length::px(0)};
    s.padding = {Length::px(12), Length::px(12), Length::px(6), Length::px(6)};
  });
  row.fill = kRow;
  row.hover_fill = kHover;
  row.radius = 4;
  return row;
}

V sample_screen(int nodes) {
  std::vector<V> tabs;
  for (const char* title : {"comunidad", "convocatoria", "asamblea", "libro"})
    tabs.push_back(V().text(title, 16.0f, kText));
  V header = V().children(std::move(tabs));
  header.fill = kPanel;
  header.raro().shadow = dravel_compositor::Shadow{{0, 0, 0, 0.4f}, 6, 0, 2, 0};

  std::vector<V> rows;
  for (int i = 0; i < (nodes - 8) / 9; ++i) rows.push_back(member_row(i));
  V list = with_style(V().children(std::move(rows)), [](auto& s) {
    s.flex_direction = dravel_flex::FlexDirection::Column;
    s.gap = {Length::px(0), Length::px(4)};
    s.flex_grow = 1.0f;
  });
  list.clip = true;
  list.radius = 8;

  V notice = V().text("abriendo el ayllu…", 12.0f, kText);
  notice.opacity = 0.7f;

  std::vector<V> children;
  children.push_back(std::move(header));
  children.push_back(std::move(list));
  children.push_back(std::move(notice));
  V root = with_style(V().children(std::move(children)), [](auto& s) {
    s.flex_direction = dravel_flex::FlexDirection::Column;
    s.size = {Length::percent(1.0f), Length::percent(1.0f)};
  });
  root.fill = kPanel;
  return root;
}

}  // namespace

static void BM_PaintScreen(benchmark::State& state) {
  static dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  dravel_layout::LayoutTree tree;
  const Mounted mounted = dravel_compositor::render::montaje::mount(
      tree, sample_screen(static_cast<int>(state.range(0))));
  dravel_compositor::render::medicion::MeasureNodes measure(typesetter, mounted);
  auto layout = tree.compute_with_measure_reciclando(mounted.root, 1040, 680, measure);
  if (!layout) {
    state.SkipWithError("layout failed");
    return;
  }
  dravel_scene::Scene scene;
  const size_t hover = 20;  // inside one of the rows
  for (auto _ : state) {
    scene.reset();
    dravel_compositor::Affine transform;
    dravel_compositor::render::rango::paint_range(scene, mounted, *layout, typesetter, hover,
                                                  std::nullopt, 0, mounted.nodes.size(), transform);
    benchmark::DoNotOptimize(scene);
  }
  state.counters["nodes"] = static_cast<double>(mounted.nodes.size());
  state.counters["draw_objects"] = static_cast<double>(scene.encoding().draw_tags.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mounted.nodes.size()));
}
BENCHMARK(BM_PaintScreen)->Arg(300)->Unit(benchmark::kMicrosecond);
