// What the frame benchmarks share: one private X server with lavapipe for the whole run, the
// runtime of an application on a window of it with the system's GPU stack and frame
// pipeline (counting the pipeline's steps), the time a program takes from its start to its
// first present, and the percentiles of a run of frame times.
//
// Header only, for the benchmarks; its users link dravel_ui, dravel_ui_testing,
// dravel_hal_lavapipe, dravel_hal_x and Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>
#include <dravel_ui/sistema.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "eventloop/redraw.h"
#include "falsos.h"
#include "gpu.h"
#include "lavapipe.h"
#include "proceso.h"
#include "runtime.h"
#include "ventana_x.h"
#include "xventana.h"
#include "xvfb.h"

namespace dravel_ui::prueba {

// One X server and lavapipe for the whole run; null (with `error` set) when Xvfb fails.
inline dravel_hal::prueba::Xvfb* servidor_del_banco(std::string& error) {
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

// The runtime of `A` with the system's GPU stack and frame pipeline on a window of the X
// server; `pasos` counts the pipeline's steps by name ("view", "layout", "paint", ...).
template <App A>
struct BancoX {
  std::shared_ptr<dravel_hal::prueba::XVentana> xventana;
  std::shared_ptr<VentanaX> ventana;
  std::unique_ptr<LoopX> loop;
  Registro registro;
  LoopFalso falso{registro};
  detail::AppAdapter<A> app;
  Servicios servicios;
  std::unique_ptr<Runtime> runtime;
  std::map<std::string, int, std::less<>> pasos;

  // Opens the window and resumes the runtime on it; the error's text, or empty.
  std::string abrir(uint32_t width, uint32_t height) {
    std::string error;
    if (servidor_del_banco(error) == nullptr) return error;
    auto x = dravel_hal::prueba::XVentana::abrir(width, height);
    if (!x) return x.error();
    xventana = *x;
    ventana = std::make_shared<VentanaX>(xventana);
    loop = std::make_unique<LoopX>(ventana);
    servicios = servicios_minimos();
    servicios.gpu = [] { return gpu::pila_real(); };
    servicios.cuadros = std::make_shared<eventloop::redraw::Cuadros>(
        [this](std::string_view paso) { ++pasos[std::string(paso)]; });
    runtime = std::make_unique<Runtime>(app, AnyHandle::proxy(falso.proxy()), servicios);
    runtime->resumed(*loop);
    return {};
  }
  void redraw() { runtime->window_event(*loop, 1, window_event::RedrawRequested{}); }
  // A full frame: the view rebuilt, mounted, laid out and painted.
  void cuadro_entero() {
    s().invalidar_render();
    redraw();
  }
  // The benchmark of a redraw with nothing changed: after one settling redraw, one per
  // iteration; the steps that ran (view, layout, paint, retained subtrees) and the scenes
  // rasterised are counted.
  void sin_cambios(benchmark::State& state) {
    redraw();
    pasos.clear();
    const uint64_t rasterizados = s().gpu->rasterizados();
    for (auto _ : state) redraw();
    state.counters["view"] = pasos["view"];
    state.counters["layout"] = pasos["layout"];
    state.counters["paint"] = pasos["paint"];
    state.counters["retenidos"] = pasos["retenido"];
    state.counters["raster"] = static_cast<double>(s().gpu->rasterizados() - rasterizados);
  }
  RuntimeState& s() { return *runtime->state; }
  typename A::Model& model() { return s().model.template get<typename A::Model>(); }
};

// The time from a program's start to its first present, with the milestones it printed on
// the way (ms after the start).
struct PrimerPresent {
  double ms = 0.0;
  std::map<std::string, double> hitos;
  std::string error;  // empty when the present was seen
};

// Starts `argv` with DRAVEL_TIMING=1 (less `quitar`, plus `poner`), waits for its milestone
// `hito` ("primer-present" unless told) on the standard error, and kills it.
inline PrimerPresent medir_primer_present(const std::vector<std::string>& argv,
                                          std::set<std::string> quitar,
                                          std::vector<std::string> poner,
                                          const std::string& hito = "primer-present") {
  PrimerPresent medida;
  poner.push_back("DRAVEL_TIMING=1");
  quitar.insert("DRAVEL_PERF");
  const auto inicio = std::chrono::system_clock::now();
  Hijo hijo = lanzar(argv, quitar, poner);
  std::string err;
  bool visto = false;
  while (!visto) {
    pollfd fd{hijo.err, POLLIN, 0};
    if (poll(&fd, 1, 20'000) <= 0) break;
    char bloque[4096];
    const ssize_t n = read(hijo.err, bloque, sizeof bloque);
    if (n <= 0) break;
    err.append(bloque, static_cast<size_t>(n));
    visto = err.find("] " + hito + " epoch_ms=") != std::string::npos &&
            err.find('\n', err.find("] " + hito + " epoch_ms=")) != std::string::npos;
  }
  medida.ms =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now() - inicio).count();
  if (hijo.pid > 0) kill(hijo.pid, SIGKILL);
  esperar(hijo, std::chrono::seconds(10));
  if (!visto) {
    medida.error = "no " + hito + ": " + err;
    return medida;
  }
  // "[dravel-timing] <name> epoch_ms=<ms>"
  const auto cero = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(inicio.time_since_epoch()).count());
  for (size_t at = 0; (at = err.find("[dravel-timing] ", at)) != std::string::npos;) {
    const size_t fin = err.find('\n', at);
    const std::string linea = err.substr(at + 16, fin - at - 16);
    const size_t sp = linea.find(" epoch_ms=");
    if (sp != std::string::npos)
      medida.hitos[linea.substr(0, sp)] =
          static_cast<double>(std::stoull(linea.substr(sp + 10))) - cero;
    at = fin;
  }
  return medida;
}

// A benchmark of the first present: each iteration starts the program and times it to the
// present; the milestones are reported as counters ("<name>_ms"), averaged.
inline void medir_primeros_presents(benchmark::State& state, const std::vector<std::string>& argv,
                                    const std::set<std::string>& quitar,
                                    const std::vector<std::string>& poner) {
  std::string error;
  if (servidor_del_banco(error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::map<std::string, double> hitos;  // summed over the iterations
  for (auto _ : state) {
    const PrimerPresent medida = medir_primer_present(argv, quitar, poner);
    if (!medida.error.empty()) {
      state.SkipWithError(medida.error.c_str());
      return;
    }
    state.SetIterationTime(medida.ms / 1000.0);
    for (const auto& [nombre, ms] : medida.hitos) hitos[nombre] += ms;
  }
  for (const auto& [nombre, suma] : hitos)
    state.counters[nombre + "_ms"] = suma / static_cast<double>(state.iterations());
}

// The `p`-th percentile (0 to 100) of the times, by the nearest rank below; 0 when empty.
inline double percentil(std::vector<double> tiempos, size_t p) {
  if (tiempos.empty()) return 0.0;
  std::sort(tiempos.begin(), tiempos.end());
  return tiempos[std::min(tiempos.size() - 1, tiempos.size() * p / 100)];
}

}  // namespace dravel_ui::prueba
