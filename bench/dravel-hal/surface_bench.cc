// The GPU connection and the window surface on lavapipe, without the validation layer:
// creating the `Hal` (instance to device, part of the first frame's budget of 100 ms), and
// one frame's acquire, blit and present into a 1040 × 680 window under a private Xvfb,
// waiting each time for the GPU to finish.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dravel_hal/surface.h"
#include "hal_prueba.h"
#include "xventana.h"
#include "xvfb.h"

namespace {

using namespace dravel_hal;

void preparar() {
  static const bool ready = [] {
    auto prepared = prueba::preparar_lavapipe();
    if (!prepared) {
      std::fprintf(stderr, "%s\n", prepared.error().c_str());
      std::exit(1);
    }
    return true;
  }();
  (void)ready;
}

template <typename T>
T o_salir(std::expected<T, std::string> value) {
  if (!value) {
    std::fprintf(stderr, "%s\n", value.error().c_str());
    std::exit(1);
  }
  return std::move(*value);
}

}  // namespace

static void BM_HalCreate(benchmark::State& state) {
  preparar();
  auto window = std::make_shared<prueba::VentanaFalsa>(TamanoFisico{1040, 680});
  for (auto _ : state) {
    auto hal = Hal::new_con_display(window);
    if (!hal) state.SkipWithError(display(hal.error()).c_str());
    benchmark::DoNotOptimize(hal);
  }
}
BENCHMARK(BM_HalCreate)->Unit(benchmark::kMillisecond);

static void BM_PresentFrame(benchmark::State& state) {
  preparar();
  auto server = o_salir(prueba::Xvfb::iniciar());
  auto window = o_salir(prueba::XVentana::abrir(1040, 680));
  auto hal = Hal::new_con_display(window);
  if (!hal) return state.SkipWithError(display(hal.error()).c_str());
  auto surface = WindowSurface::crear(*hal, window);
  if (!surface) return state.SkipWithError(display(surface.error()).c_str());
  for (auto _ : state) {
    auto frame = surface->acquire();
    if (!frame) return state.SkipWithError(display(frame.error()).c_str());
    surface->present(std::move(*frame), *hal);
    hal->device.wait_idle();
  }
  state.SetItemsProcessed(state.iterations() * 1040 * 680);
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMillisecond);
