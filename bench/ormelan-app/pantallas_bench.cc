// The program and its five screens in a window of a private Xvfb, drawn by lavapipe: the
// time the built `ormelan` takes from its start to the first present of its placeholder,
// the 99th percentile of full frames of each screen, and a redraw with nothing changed.
//
// The screens show a real folder: three members, an assembly with its presence, its open
// and secret votes, closed into minutes signed by two and entered into the book, loaded as
// the program loads it; the book screen then lists ten thousand acts, each with the longest
// certificate such a book issues, the last one shown with its code.
#include <benchmark/benchmark.h>
#include <ormelan_app/acciones.h>
#include <ormelan_app/app.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "../../ormelan/ormelan-app-dravel/tests/ayllu.h"
#include "banco_x.h"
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
    if (!modelo::asentar(a->path(), "ana")) std::abort();
    return a;
  }();
  return *ayllu;
}

// The screen's model as the program loads it, the book grown to ten thousand acts.
Modelo pantalla(Vista vista) {
  return banco::con_libro(modelo::cargar_de(carpeta().path(), vista, "ana"), banco::kActos);
}

// The application's runtime on its window, showing `vista` over the folder. The first load
// that `init` queues reads an empty folder and is never pumped.
struct Banco : dravel_ui::prueba::BancoX<app::OrmelanApp> {
  prueba::Carpeta vacia;
  std::string abrir(Vista vista) {
    setenv("ORMELAN_HOME", vacia.path().c_str(), 1);
    if (std::string error = BancoX::abrir(kAncho, kAlto); !error.empty()) return error;
    model() = pantalla(vista);
    cuadro_entero();
    return {};
  }
};

// Warm: one start before the measured ones brings the program, its libraries and the
// shader cache into memory.
void BM_FirstFrameApp(benchmark::State& state) {
  const std::vector<std::string> home = {"ORMELAN_HOME=" + carpeta().path().string()};
  std::string error;
  if (dravel_ui::prueba::servidor_del_banco(error) != nullptr)
    dravel_ui::prueba::medir_primer_present({ORMELAN_PROGRAMA}, {}, home);
  dravel_ui::prueba::medir_primeros_presents(state, {ORMELAN_PROGRAMA}, {}, home);
}
BENCHMARK(BM_FirstFrameApp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ScreenFrameP99(benchmark::State& state) {
  Banco banco;
  if (std::string error = banco.abrir(static_cast<Vista>(state.range(0))); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> tiempos;
  for (auto _ : state) {
    tiempos.clear();
    for (int i = 0; i < 100; ++i) {
      const auto inicio = Clock::now();
      banco.cuadro_entero();
      tiempos.push_back(std::chrono::duration<double, std::milli>(Clock::now() - inicio).count());
    }
  }
  state.counters["p99_ms"] = dravel_ui::prueba::percentil(tiempos, 99);
  state.counters["p50_ms"] = dravel_ui::prueba::percentil(tiempos, 50);
  state.counters["nodos"] = static_cast<double>(banco.s().render_cache->mounted.nodes.size());
}
BENCHMARK(BM_ScreenFrameP99)
    ->DenseRange(0, 4)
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

}  // namespace
}  // namespace ormelan_app
