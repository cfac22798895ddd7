// Encoding a screenful: 300 rounded rectangles and 40 one-line labels (40 glyph runs),
// into a scene reset and reused from frame to frame (as the runtime does) and into a fresh
// scene every time.
#include <benchmark/benchmark.h>
#include <dravel_scene/scene.h>
#include <dravel_text/draw.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using dravel_scene::Affine;
using dravel_scene::Color;
using dravel_scene::Fill;
using dravel_scene::Rect;
using dravel_scene::RoundedRect;
using dravel_scene::Scene;

struct Screen {
  std::vector<RoundedRect> boxes;
  std::vector<Color> colours;
  std::vector<dravel_text::Layout> labels;
};

const Screen& screen() {
  static const Screen built = [] {
    Screen s;
    for (int i = 0; i < 300; ++i) {
      const double x = (i % 20) * 52.0;
      const double y = (i / 20) * 45.0;
      s.boxes.push_back(RoundedRect::from_rect(Rect{x, y, x + 48, y + 40}, 6 + i % 3));
      s.colours.push_back(Color{0.1f * (i % 10), 0.2f, 0.3f, 1});
    }
    static dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
    for (int i = 0; i < 40; ++i) {
      const std::string text = "Asamblea del ayllu " + std::to_string(i);
      s.labels.push_back(typesetter.layout(text, 14.0f, std::nullopt, 0, 1.2f, false, {}, 400.0f,
                                           false, false, 0.0f, 0.0f));
    }
    return s;
  }();
  return built;
}

void encode(Scene& scene, const Screen& s) {
  for (std::size_t i = 0; i < s.boxes.size(); ++i) {
    scene.fill(Fill::NonZero, Affine::identity(), s.colours[i], std::nullopt, s.boxes[i]);
  }
  for (std::size_t i = 0; i < s.labels.size(); ++i) {
    dravel_text::draw_layout_xf(scene, s.labels[i], {0.9f, 0.9f, 0.9f, 1},
                                Affine::translate(20, 18.0 * static_cast<double>(i)));
  }
}

void check(const Scene& scene) {
  const auto& e = scene.encoding();
  if (e.n_paths != 300 || e.resources.glyph_runs.size() != 40) std::abort();
}

}  // namespace

static void BM_SceneEncode(benchmark::State& state) {
  const Screen& s = screen();
  const bool reuse = state.range(0) == 1;
  Scene reused;
  for (auto _ : state) {
    if (reuse) {
      reused.reset();
      encode(reused, s);
      benchmark::DoNotOptimize(reused.encoding().path_data.data());
    } else {
      Scene fresh;
      encode(fresh, s);
      benchmark::DoNotOptimize(fresh.encoding().path_data.data());
    }
  }
  Scene last;
  encode(last, s);
  check(last);
  state.SetLabel(reuse ? "reused" : "fresh");
}
BENCHMARK(BM_SceneEncode)->Arg(1)->Arg(0);
