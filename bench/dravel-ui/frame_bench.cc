// The main window's frames on lavapipe under a private Xvfb: the time a sample program takes
// from its start to its first present (with the milestones that show where it goes), a
// redraw with nothing changed, a full frame, and the 99th percentile of 200 full frames of a
// screen-sized window with a hover change each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app_cuadro.h"
#include "banco_x.h"
#include "corridas.h"

namespace dravel_ui {
namespace {

using prueba::AppCuadro;
using V = AppCuadro::Vista;
using dravel_flex::Length;
using Clock = std::chrono::steady_clock;

// A screen of rows, each a hover target with a label and a few boxes.
V pantalla(const AppCuadro::Model&) {
  V root;
  root.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  root.style.flex_direction = dravel_flex::FlexDirection::Column;
  root.fill = dravel_scene::Color::rgb8(14, 16, 22);
  std::vector<V> filas;
  for (int i = 0; i < 30; ++i) {
    std::vector<V> celdas;
    celdas.push_back(V().text("Miembro " + std::to_string(i) + " · presente", 15,
                              dravel_scene::Color::rgb8(214, 222, 232)));
    for (int j = 0; j < 4; ++j) {
      V caja;
      caja.style.size = {Length::px(60), Length::px(20)};
      caja.fill = dravel_scene::Color::rgb8(36, 42, 56);
      caja.radius = 4;
      celdas.push_back(std::move(caja));
    }
    V fila = V().children(std::move(celdas));
    fila.style.flex_direction = dravel_flex::FlexDirection::Row;
    fila.style.size.height = Length::px(34);
    fila.fill = dravel_scene::Color::rgb8(22, 26, 36);
    fila.hover_fill = dravel_scene::Color::rgb8(36, 44, 60);
    filas.push_back(std::move(fila));
  }
  return std::move(root).children(std::move(filas));
}

// The runtime with the system's GPU stack and frame pipeline, showing the screen of rows.
struct Banco : prueba::BancoX<AppCuadro> {
  std::string abrir(uint32_t width, uint32_t height) {
    AppCuadro::vista = &pantalla;
    return BancoX::abrir(width, height);
  }
  ~Banco() {
    runtime.reset();
    AppCuadro::vista = nullptr;
  }
};

void BM_FirstFrame(benchmark::State& state) {
  prueba::medir_primeros_presents(state, {DRAVEL_UI_MUESTRA, "pantalla"}, {}, {});
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(corridas(5));

void BM_FrameUnchanged(benchmark::State& state) {
  Banco banco;
  if (std::string error = banco.abrir(1040, 680); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  banco.sin_cambios(state);
}
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMicrosecond);

void BM_FullFrame(benchmark::State& state) {
  Banco banco;
  if (std::string error = banco.abrir(1040, 680); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  banco.redraw();
  for (auto _ : state) {
    banco.s().invalidar_render();
    banco.redraw();
  }
  state.counters["nodos"] = static_cast<double>(banco.s().render_cache->mounted.nodes.size());
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

void BM_FrameP99(benchmark::State& state) {
  Banco banco;
  if (std::string error =
          banco.abrir(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
      !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  banco.redraw();
  std::vector<double> tiempos;
  for (auto _ : state) {
    tiempos.clear();
    for (int i = 0; i < 200; ++i) {
      const auto inicio = Clock::now();
      // Over one row, then the next: the hover changes every frame.
      banco.runtime->window_event(*banco.loop, 1,
                                  window_event::CursorMoved{100.0, 17.0 + 34.0 * (i % 2)});
      banco.redraw();
      tiempos.push_back(std::chrono::duration<double, std::milli>(Clock::now() - inicio).count());
    }
  }
  state.counters["p99_ms"] = prueba::percentil(tiempos, 99);
  state.counters["p50_ms"] = prueba::percentil(tiempos, 50);
  state.counters["full_frames"] = banco.pasos["view"];
}
BENCHMARK(BM_FrameP99)
    ->Args({1920, 1080})
    ->Args({1040, 680})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace dravel_ui
