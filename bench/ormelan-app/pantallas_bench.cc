// The program and its five screens in a window of a private Xvfb, drawn by lavapipe: the
// time the built `ormelan` takes from its start to the first present of its placeholder
// (beside a bare program's first present, the starts alternating, with their ratio),
// the 99th percentile of full frames of each screen, and a redraw with nothing changed;
// beside them, the cost of the book screen's act labels to the typesetter.
//
// The screens show a real folder: three members, an assembly with its presence, its open
// and secret votes, closed into minutes signed by two and entered into the book, loaded as
// the program loads it; its book then lists 120 acts (ten years of monthly assemblies), the
// last one shown with the longest certificate a book of ten thousand acts issues. Beside
// them, the book screen listing all ten thousand acts, in a row that does not wrap and
// scrolls sideways, with only the buttons in sight built, mounted, laid out and painted.
#include <benchmark/benchmark.h>
#include <dravel_text/typesetter.h>
#include <fmt/format.h>
#include <ormelan_app/app.h>
#include <ormelan_modelo/acciones.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "../../ormelan/ormelan-modelo/tests/ayllu.h"
#include "banco_x.h"
#include "corridas.h"
#include "libro_grande.h"

namespace ormelan_app {
namespace {

using Clock = std::chrono::steady_clock;
using ormelan_core::Sentido;

constexpr uint32_t kAncho = 1040;
constexpr uint32_t kAlto = 680;

// The folder, built once with the library calls the companion tool makes.
const prueba::Ayllu& carpeta() {
  static const prueba::Ayllu* ayllu = [] {
    auto* a = new prueba::Ayllu;
    a->preparar();
    a->asisten({0, 1});
    a->vota(0, Sentido::AFavor);
    a->vota(1, Sentido::AFavor);
    a->deposita(0, Sentido::AFavor, true);
    a->deposita(1, Sentido::EnContra, true);
    a->cierra({0, 1});
    if (!modelo::asentar(a->almacen, "ana")) std::abort();
    return a;
  }();
  return *ayllu;
}

// Acts a community's book lists after ten years of monthly assemblies.
constexpr size_t kActosListados = 120;

// The screen's model as the program loads it, its book listing `actos` acts.
Modelo pantalla(Vista vista, size_t actos) {
  return banco::con_libro(modelo::cargar_de(carpeta().path(), vista, "ana"), actos);
}

// The application's runtime on its window, showing `vista` over the folder. The first load
// that `init` queues reads an empty folder and is never pumped.
struct Banco : dravel_ui::prueba::BancoX<app::OrmelanApp> {
  prueba::Carpeta vacia;
  std::string abrir(Vista vista, size_t actos = kActosListados) {
    setenv("ORMELAN_HOME", vacia.ruta().c_str(), 1);
    if (std::string error = BancoX::abrir(kAncho, kAlto); !error.empty()) return error;
    model() = pantalla(vista, actos);
    cuadro_entero();
    return {};
  }
};

// The program's start to its first present beside a bare program's (an SDL window, a Vulkan
// device, a swapchain and one cleared frame), both marking the milestone once their present
// call has returned. The starts alternate, bare then program, on the same server, so that a
// slower stretch of the machine weighs on both alike; one start of each before them brings
// the programs, their libraries and the shader cache into memory. Measured once for both
// benchmarks below.
const int kArranques = corridas(31);

struct Arranques {
  std::vector<dravel_ui::prueba::PrimerPresent> app, pelado;
  std::string error;
};

const Arranques& arranques() {
  static const Arranques hechos = [] {
    Arranques a;
    if (dravel_ui::prueba::servidor_del_banco(a.error) == nullptr) return a;
    const std::vector<std::string> programa = {ORMELAN_PROGRAMA};
    const std::vector<std::string> pelado = {ORMELAN_PELADO};
    const std::vector<std::string> home = {"ORMELAN_HOME=" + carpeta().path().string()};
    dravel_ui::prueba::medir_primer_present(pelado, {}, {});
    dravel_ui::prueba::medir_primer_present(programa, {}, home);
    for (int i = 0; i < kArranques && a.error.empty(); ++i) {
      a.pelado.push_back(dravel_ui::prueba::medir_primer_present(pelado, {}, {}));
      a.app.push_back(dravel_ui::prueba::medir_primer_present(programa, {}, home));
      for (const auto* m : {&a.pelado.back(), &a.app.back()})
        if (!m->error.empty()) a.error = m->error;
    }
    return a;
  }();
  return hechos;
}

std::vector<double> tiempos(const std::vector<dravel_ui::prueba::PrimerPresent>& medidas) {
  std::vector<double> ms;
  for (const auto& m : medidas) ms.push_back(m.ms);
  return ms;
}

// Each iteration is one of the starts; the counters give the median, the fastest and the
// slowest start, the median of each milestone, and on the program's line the ratio of the
// two medians.
void primeros_presents(benchmark::State& state, bool del_programa) {
  const Arranques& a = arranques();
  if (!a.error.empty()) {
    state.SkipWithError(a.error.c_str());
    return;
  }
  const auto& medidas = del_programa ? a.app : a.pelado;
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(medidas[i++ % medidas.size()].ms / 1000.0);
  const std::vector<double> ms = tiempos(medidas);
  state.counters["p50_ms"] = dravel_ui::prueba::percentil(ms, 50);
  state.counters["min_ms"] = dravel_ui::prueba::percentil(ms, 0);
  state.counters["max_ms"] = dravel_ui::prueba::percentil(ms, 100);
  std::map<std::string, std::vector<double>> hitos;
  for (const auto& m : medidas)
    for (const auto& [nombre, t] : m.hitos) hitos[nombre].push_back(t);
  for (const auto& [nombre, t] : hitos)
    if (nombre != "primer-present" && nombre != "primer-present-tras-update")
      state.counters[nombre + "_ms"] = dravel_ui::prueba::percentil(t, 50);
  if (del_programa)
    state.counters["ratio_p50"] =
        dravel_ui::prueba::percentil(ms, 50) / dravel_ui::prueba::percentil(tiempos(a.pelado), 50);
}

void BM_FirstFrameBare(benchmark::State& state) { primeros_presents(state, false); }
BENCHMARK(BM_FirstFrameBare)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kArranques);

void BM_FirstFrameApp(benchmark::State& state) { primeros_presents(state, true); }
BENCHMARK(BM_FirstFrameApp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kArranques);

// `cuantos` full frames of `vista`, its book listing `actos` acts; their 99th and 50th
// percentiles.
void cuadros_p99(benchmark::State& state, Vista vista, size_t actos, int cuantos) {
  Banco banco;
  if (std::string error = banco.abrir(vista, actos); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> tiempos;
  for (auto _ : state) {
    tiempos.clear();
    for (int i = 0; i < cuantos; ++i) {
      const auto inicio = Clock::now();
      banco.cuadro_entero();
      tiempos.push_back(std::chrono::duration<double, std::milli>(Clock::now() - inicio).count());
    }
  }
  state.counters["p99_ms"] = dravel_ui::prueba::percentil(tiempos, 99);
  state.counters["p50_ms"] = dravel_ui::prueba::percentil(tiempos, 50);
  state.counters["nodos"] = static_cast<double>(banco.s().render_cache->mounted.nodes.size());
}

void BM_ScreenFrameP99(benchmark::State& state) {
  cuadros_p99(state, static_cast<Vista>(state.range(0)), kActosListados, 100);
}
BENCHMARK(BM_ScreenFrameP99)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BookScreenFrameP99(benchmark::State& state) {
  cuadros_p99(state, Vista::Libro, static_cast<size_t>(state.range(0)), 100);
}
BENCHMARK(BM_BookScreenFrameP99)
    ->Arg(kActosListados)
    ->Arg(banco::kActos)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ScreenUnchanged(benchmark::State& state) {
  Banco banco;
  if (std::string error = banco.abrir(static_cast<Vista>(state.range(0))); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  banco.sin_cambios(state);
}
BENCHMARK(BM_ScreenUnchanged)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// What a full frame of the book screen pays for its act labels: laying out each of `n`
// distinct labels once per frame, as painting does. Up to the shape cache's generation of
// 512 the labels are found shaped; ten thousand of them evict one another, and every frame
// shapes every label anew.
void BM_BookLabelsLaidOut(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<std::string> etiquetas;
  for (size_t i = 0; i < n; ++i) etiquetas.push_back(fmt::format("nº {} · acta-asamblea", i + 2));
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  const auto cuadro = [&] {
    for (const std::string& e : etiquetas)
      benchmark::DoNotOptimize(typesetter.layout(e, 15.0f, 150.0f, dravel_compositor::kAlignCentre,
                                                 1.2f, false, {}, 400.0f, false, false, 0.0f,
                                                 0.0f));
  };
  cuadro();
  const auto inicio = Clock::now();
  for (auto _ : state) cuadro();
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - inicio).count();
  state.counters["us_por_etiqueta"] =
      us / (static_cast<double>(n) * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BookLabelsLaidOut)->Arg(500)->Arg(banco::kActos)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormelan_app
