// The main window's frames on lavapipe under a private Xvfb: the time a sample program takes
// from its start to its first present (with the milestones that show where it goes), a
// redraw with nothing changed, a full frame, and the 99th percentile of 200 full frames of a
// screen-sized window with a hover change each.
#include <benchmark/benchmark.h>
#include <dravel_ui/eventloop/redraw.h>
#include <dravel_ui/gpu.h>
#include <dravel_ui/runtime.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "app_cuadro.h"
#include "falsos.h"
#include "lavapipe.h"
#include "proceso.h"
#include "ventana_x.h"
#include "xventana.h"
#include "xvfb.h"

namespace dravel_ui {
namespace {

using prueba::AppCuadro;
using V = AppCuadro::Vista;
using dravel_flex::Length;
using Clock = std::chrono::steady_clock;

// One X server and lavapipe for the whole run.
dravel_hal::prueba::Xvfb* servidor(std::string& error) {
  static std::unique_ptr<dravel_hal::prueba::Xvfb> xvfb;
  static std::string fallo;
  static bool hecho = false;
  if (!hecho) {
    hecho = true;
    setenv("VK_ICD_FILENAMES", dravel_hal::prueba::kIcdLavapipe, 1);
    auto iniciado = dravel_hal::prueba::Xvfb::iniciar();
    if (iniciado)
      xvfb = std::move(*iniciado);
    else
      fallo = iniciado.error();
  }
  error = fallo;
  return xvfb.get();
}

using prueba::LoopX;
using prueba::VentanaX;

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

// The runtime with the system's GPU stack and frame pipeline on a window of the X server.
struct Banco {
  std::shared_ptr<dravel_hal::prueba::XVentana> xventana;
  std::shared_ptr<VentanaX> ventana;
  std::unique_ptr<LoopX> loop;
  prueba::Registro registro;
  prueba::LoopFalso falso{registro};
  detail::AppAdapter<AppCuadro> app;
  Servicios servicios;
  std::unique_ptr<Runtime> runtime;
  std::map<std::string, int, std::less<>> pasos;

  std::string abrir(uint32_t width, uint32_t height) {
    std::string error;
    if (servidor(error) == nullptr) return error;
    auto x = dravel_hal::prueba::XVentana::abrir(width, height);
    if (!x) return x.error();
    xventana = *x;
    ventana = std::make_shared<VentanaX>(xventana);
    loop = std::make_unique<LoopX>(ventana);
    AppCuadro::vista = &pantalla;
    servicios = Servicios::minimos();
    servicios.gpu = [] { return gpu::pila_real(); };
    servicios.cuadros = std::make_shared<eventloop::redraw::Cuadros>(
        [this](std::string_view paso) { ++pasos[std::string(paso)]; });
    runtime = std::make_unique<Runtime>(app, AnyHandle::proxy(falso.proxy()), servicios);
    runtime->resumed(*loop);
    return {};
  }
  ~Banco() {
    runtime.reset();
    AppCuadro::vista = nullptr;
  }
  void redraw() { runtime->window_event(*loop, 1, window_event::RedrawRequested{}); }
  RuntimeState& s() { return *runtime->state; }
};

void BM_FirstFrame(benchmark::State& state) {
  std::string error;
  if (servidor(error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::map<std::string, double> hitos;  // ms after the start, summed over the iterations
  for (auto _ : state) {
    const auto inicio = std::chrono::system_clock::now();
    prueba::Hijo hijo = prueba::lanzar({DRAVEL_UI_MUESTRA, "pantalla"}, {"DRAVEL_PERF"},
                                       {"DRAVEL_TIMING=1"});
    std::string err;
    bool visto = false;
    while (!visto) {
      pollfd fd{hijo.err, POLLIN, 0};
      if (poll(&fd, 1, 20'000) <= 0) break;
      char bloque[4096];
      const ssize_t n = read(hijo.err, bloque, sizeof bloque);
      if (n <= 0) break;
      err.append(bloque, static_cast<size_t>(n));
      visto = err.find("primer-present") != std::string::npos;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now() - inicio).count();
    kill(hijo.pid, SIGKILL);
    prueba::esperar(hijo, std::chrono::seconds(10));
    if (!visto) {
      state.SkipWithError(("no primer-present: " + err).c_str());
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    // "[dravel-timing] <name> epoch_ms=<ms>"
    const uint64_t cero = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(inicio.time_since_epoch()).count());
    for (size_t at = 0; (at = err.find("[dravel-timing] ", at)) != std::string::npos;) {
      const size_t fin = err.find('\n', at);
      const std::string linea = err.substr(at + 16, fin - at - 16);
      const size_t sp = linea.find(" epoch_ms=");
      if (sp != std::string::npos)
        hitos[linea.substr(0, sp)] +=
            static_cast<double>(std::stoull(linea.substr(sp + 10))) - static_cast<double>(cero);
      at = fin;
    }
  }
  for (const auto& [nombre, suma] : hitos)
    state.counters[nombre + "_ms"] = suma / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FrameUnchanged(benchmark::State& state) {
  Banco banco;
  if (std::string error = banco.abrir(1040, 680); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  banco.redraw();
  banco.pasos.clear();
  const uint64_t rasterizados = banco.s().gpu->rasterizados();
  for (auto _ : state) banco.redraw();
  state.counters["view"] = banco.pasos["view"];
  state.counters["layout"] = banco.pasos["layout"];
  state.counters["paint"] = banco.pasos["paint"];
  state.counters["retenidos"] = banco.pasos["retenido"];
  state.counters["raster"] = static_cast<double>(banco.s().gpu->rasterizados() - rasterizados);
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
  if (std::string error = banco.abrir(static_cast<uint32_t>(state.range(0)),
                                      static_cast<uint32_t>(state.range(1)));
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
  std::sort(tiempos.begin(), tiempos.end());
  state.counters["p99_ms"] = tiempos[std::min(tiempos.size() - 1, tiempos.size() * 99 / 100)];
  state.counters["p50_ms"] = tiempos[tiempos.size() / 2];
  state.counters["full_frames"] = banco.pasos["view"];
}
BENCHMARK(BM_FrameP99)
    ->Args({1920, 1080})
    ->Args({1040, 680})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace dravel_ui
