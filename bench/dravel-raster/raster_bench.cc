// The renderer on a 1040 × 680 screen on lavapipe, without the validation layer: the scene's
// fingerprint; the raster and upload of a changed scene (each iteration alternates between
// two scenes that differ in one card); and the same scene again, which is neither
// rasterised nor uploaded. Both render benchmarks submit and wait, so they compare whole
// frames' worth of work.
#include <benchmark/benchmark.h>
#include <dravel_scene/scene.h>
#include <dravel_text/draw.h>
#include <dravel_text/typesetter.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravel_raster/huella.h"
#include "dravel_raster/renderer.h"
#include "hal_prueba.h"

namespace {

using namespace dravel_scene;
constexpr std::uint32_t kWidth = 1040, kHeight = 680;

// A screen: a rail, a header with a gradient, 24 cards with a title and two lines each.
Scene pantalla(double shift) {
  static dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(246, 244, 240), std::nullopt,
             Rect{0, 0, kWidth, kHeight});
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(40, 44, 52), std::nullopt,
             Rect{0, 0, 72, kHeight});
  scene.fill(Fill::NonZero, Affine::identity(),
             Gradient::linear({72, 0}, {kWidth, 0})
                 .with_stops({{0, Color::rgb8(60, 90, 160)}, {1, Color::rgb8(120, 60, 140)}}),
             std::nullopt, Rect{72, 0, kWidth, 64});
  for (int i = 0; i < 24; ++i) {
    const double x = 96 + (i % 6) * 156 + (i == 0 ? shift : 0);
    const double y = 88 + (i / 6) * 146;
    scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(255, 255, 255), std::nullopt,
               RoundedRect::from_rect(Rect{x, y, x + 144, y + 132}, 10));
    scene.stroke(Stroke{1.0}, Affine::identity(), Color::rgb8(210, 206, 200), std::nullopt,
                 RoundedRect::from_rect(Rect{x, y, x + 144, y + 132}, 10));
    const char* lines[] = {"Asamblea", "presentes: 14", "quórum alcanzado"};
    for (int l = 0; l < 3; ++l) {
      dravel_text::draw_layout_xf(
          scene,
          typesetter.layout(lines[l] + std::string(l == 0 ? " " + std::to_string(i) : ""),
                            l == 0 ? 16.0f : 13.0f, std::nullopt, 0, 1.2f, false, std::nullopt,
                            l == 0 ? 600.0f : 400.0f, false, false, 0.0f, 0.0f),
          {0.1f, 0.1f, 0.12f, 1}, Affine::translate(x + 12, y + 14 + l * 24));
    }
  }
  return scene;
}

struct Mesa {
  dravel_hal::Hal hal;
  dravel_raster::Renderer renderer;
  dravel_hal::Texture target;
};

Mesa& mesa() {
  static Mesa* held = [] {
    auto ready = dravel_hal::prueba::preparar_lavapipe();
    auto hal =
        ready ? dravel_hal::Hal::new_con_display(std::make_shared<dravel_hal::prueba::VentanaFalsa>(
                    dravel_hal::TamanoFisico{kWidth, kHeight}))
              : std::unexpected(dravel_hal::HalError::no_adapter());
    if (!hal) {
      std::fprintf(stderr, "%s\n",
                   ready ? dravel_hal::display(hal.error()).c_str() : ready.error().c_str());
      std::exit(1);
    }
    auto renderer = dravel_raster::Renderer::crear(*hal);
    dravel_hal::Intermedia target = dravel_hal::create_intermediate(hal->device, kWidth, kHeight);
    return new Mesa{std::move(*hal), std::move(*renderer), target.texture};
  }();
  return *held;
}

void render(const Scene& scene, benchmark::State& state) {
  Mesa& m = mesa();
  auto done = m.renderer.render_to_view(m.hal, scene, m.target.create_view(), kWidth, kHeight,
                                        Color::rgba(0, 0, 0, 1));
  if (!done) state.SkipWithError(dravel_raster::display(done.error()).c_str());
  m.hal.queue.submit(m.hal.device.create_command_encoder("bench").finish());
  m.hal.device.wait_idle();
}

}  // namespace

static void BM_SceneFingerprint(benchmark::State& state) {
  const Scene scene = pantalla(0);
  for (auto _ : state) benchmark::DoNotOptimize(dravel_raster::huella::huella_escena(scene));
  state.SetBytesProcessed(state.iterations() * int64_t(scene.encoding().path_data.size() * 4 +
                                                       scene.encoding().draw_data.size() * 4));
}
BENCHMARK(BM_SceneFingerprint);

static void BM_RenderToTarget(benchmark::State& state) {
  const Scene scenes[] = {pantalla(0), pantalla(1)};
  // Counted across the runs, so that no run starts with the scene the last one ended on.
  static std::size_t n = 0;
  const std::uint64_t before = mesa().renderer.rasterizados();
  const std::size_t first = n;
  for (auto _ : state) render(scenes[n++ % 2], state);
  if (mesa().renderer.rasterizados() - before != n - first)
    state.SkipWithError("a frame was skipped");
}
BENCHMARK(BM_RenderToTarget)->Unit(benchmark::kMillisecond);

static void BM_RenderUnchanged(benchmark::State& state) {
  const Scene scene = pantalla(0);
  render(scene, state);
  const std::uint64_t before = mesa().renderer.rasterizados();
  for (auto _ : state) render(scene, state);
  if (mesa().renderer.rasterizados() != before)
    state.SkipWithError("an unchanged frame was redone");
}
BENCHMARK(BM_RenderUnchanged)->Unit(benchmark::kMillisecond);
