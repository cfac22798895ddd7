// The book screen of a real folder whose book holds ten thousand entered acts, in a window
// of a private Xvfb drawn by lavapipe, beside the same steps over a small folder (one act):
// a screen key to the book screen presented, one Tab on it presented, the accessibility tree
// the screen publishes, and an action's result shown (the presence signed, the folder
// reloaded as after an action, the model applied and the frame presented).
#include <benchmark/benchmark.h>
#include <ormelan_app/acciones.h>
#include <ormelan_app/app.h>
#include <ormelan_app/testigo.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../ormelan/ormelan-app-dravel/tests/ayllu.h"
#include "a11y/arbol.h"
#include "banco_x.h"

namespace ormelan_app {
namespace {

using Clock = std::chrono::steady_clock;

// A community with its call, nobody present yet, and a book of `actos` acts entered after
// its opening, all under one anchored head. Built once per size.
const prueba::Ayllu& folder(size_t actos) {
  static std::map<size_t, std::unique_ptr<prueba::Ayllu>> hechos;
  auto& hecho = hechos[actos];
  if (hecho) return *hecho;
  hecho = std::make_unique<prueba::Ayllu>();
  prueba::Ayllu& a = *hecho;
  a.preparar();
  auto libro = a.libro();
  const auto funcionario = a.funcionario(1);
  ormelan_core::CuerpoActa cuerpo{.convocatoria = {},
                                  .constitucion = a.constitucion.sello(),
                                  .asistentes = {a.id(0), a.id(1)},
                                  .quorum = 2,
                                  .resultados = {},
                                  .cerrada = prueba::kInicia};
  for (size_t i = 0; i < actos; ++i) {
    cuerpo.cerrada = prueba::kInicia + i;
    const auto acta = ormelan_core::ActaAsamblea::sellar(cuerpo, std::span(a.pares).first(2));
    if (!ormelan_libro::asentar_acta(libro, funcionario, acta, a.constitucion, {},
                                     prueba::kInicia + i))
      std::abort();
  }
  a.guardar(libro);
  a.testigos(std::vector{libro.anclar(prueba::kInicia + actos)});
  return a;
}

struct Banco : dravel_ui::prueba::BancoX<app::OrmelanApp> {
  prueba::Carpeta vacia;
  std::string abrir(const prueba::Ayllu& a) {
    setenv("ORMELAN_HOME", vacia.ruta().c_str(), 1);
    if (std::string error = BancoX::abrir(1040, 680); !error.empty()) return error;
    model() = modelo::cargar_en(a.path(), Vista::Asamblea, "ana");
    cuadro_entero();
    return {};
  }
  Modelo& modelo() { return model(); }
  void tecla(dravel_entrada::Key key) {
    dravel_ui::window_event::KeyboardInput e{key, std::nullopt};
    if (const auto* c = std::get_if<dravel_entrada::Character>(&key)) e.text = c->text;
    runtime->window_event(*loop, 1, e);
    runtime->window_event(*loop, 1,
                          dravel_ui::window_event::KeyboardInput{
                              key, std::nullopt, dravel_entrada::KeyState::Released});
    redraw();
  }
  size_t nodos_accesibles() {
    const auto& cache = *s().render_cache;
    return dravel_ui::a11y::build_tree(cache.mounted.nodes, cache.layout, std::nullopt, "t", 1)
        .nodes.size();
  }
};

double ms_desde(Clock::time_point inicio) {
  return std::chrono::duration<double, std::milli>(Clock::now() - inicio).count();
}

// Per iteration: "1" to the community screen, then the measured "5" to the book screen and
// one Tab on it, each with its frame presented.
void BM_BookScreenKeys(benchmark::State& state) {
  const prueba::Ayllu& a = folder(static_cast<size_t>(state.range(0)));
  Banco banco;
  if (std::string error = banco.abrir(a); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> libro, tab;
  for (auto _ : state) {
    banco.tecla(dravel_entrada::Character{"1"});
    auto inicio = Clock::now();
    banco.tecla(dravel_entrada::Character{"5"});
    libro.push_back(ms_desde(inicio));
    inicio = Clock::now();
    banco.tecla(dravel_entrada::Named{dravel_entrada::NamedKey::Tab});
    tab.push_back(ms_desde(inicio));
  }
  if (banco.modelo().vista != Vista::Libro) state.SkipWithError("the book screen is not shown");
  state.counters["libro_p50_ms"] = dravel_ui::prueba::percentil(libro, 50);
  state.counters["libro_max_ms"] = dravel_ui::prueba::percentil(libro, 100);
  state.counters["tab_p50_ms"] = dravel_ui::prueba::percentil(tab, 50);
  state.counters["tab_max_ms"] = dravel_ui::prueba::percentil(tab, 100);
  state.counters["nodos_accesibles"] = static_cast<double>(banco.nodos_accesibles());
}
BENCHMARK(BM_BookScreenKeys)->Arg(1)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Signing the presence as the button's job does, the reload after it, its model applied and
// the frame that shows it; the presence is taken back between iterations, out of the clock.
void BM_ActionResultShown(benchmark::State& state) {
  const prueba::Ayllu& a = folder(static_cast<size_t>(state.range(0)));
  Banco banco;
  if (std::string error = banco.abrir(a); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto asamblea = a.almacen.asamblea(*a.almacen.actual());
  std::vector<double> tiempos;
  for (auto _ : state) {
    state.PauseTiming();
    if (!a.almacen.guardar_asamblea(*asamblea)) std::abort();
    banco.modelo() = modelo::cargar_en(a.path(), Vista::Asamblea, "ana");
    banco.cuadro_entero();
    state.ResumeTiming();
    const auto inicio = Clock::now();
    if (!modelo::asistir(a.path(), "ana")) std::abort();
    Modelo nuevo = modelo::recargar_en(a.path(), Vista::Asamblea, "ana");
    banco.modelo() = actualizar(std::move(banco.modelo()),
                                msg::Cargado{Caja<Modelo>(std::move(nuevo))}, [](Trabajo) {});
    banco.cuadro_entero();
    tiempos.push_back(ms_desde(inicio));
  }
  if (!banco.modelo().yo_presente()) state.SkipWithError("the presence is not shown");
  state.counters["p50_ms"] = dravel_ui::prueba::percentil(tiempos, 50);
  state.counters["max_ms"] = dravel_ui::prueba::percentil(tiempos, 100);
}
BENCHMARK(BM_ActionResultShown)->Arg(1)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace ormelan_app
