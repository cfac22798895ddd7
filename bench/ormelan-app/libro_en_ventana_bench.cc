// The book screen of a real folder whose book holds ten thousand entered acts, in a window
// of a private Xvfb drawn by lavapipe, beside the same steps over a small folder (one act):
// a screen key to the book screen presented, one Tab on it presented, the accessibility tree
// the screen publishes, and an action's result shown (the presence signed, the folder
// reloaded as after an action, the model applied and the frame presented), and the built
// program's start to its first screen and its resident memory on the book screen.
#include <benchmark/benchmark.h>
#include <ormelan_app/app.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/testigo.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../ormelan/ormelan-modelo/tests/ayllu.h"
#include "a11y/arbol.h"
#include "banco_x.h"
#include "corridas.h"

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
  if (banco.modelo().ventana.vista != Vista::Libro)
    state.SkipWithError("the book screen is not shown");
  state.counters["libro_p50_ms"] = dravel_ui::prueba::percentil(libro, 50);
  state.counters["libro_max_ms"] = dravel_ui::prueba::percentil(libro, 100);
  state.counters["tab_p50_ms"] = dravel_ui::prueba::percentil(tab, 50);
  state.counters["tab_max_ms"] = dravel_ui::prueba::percentil(tab, 100);
  state.counters["nodos_accesibles"] = static_cast<double>(banco.nodos_accesibles());
}
BENCHMARK(BM_BookScreenKeys)
    ->Arg(1)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(corridas(10));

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
    if (!modelo::asistir(a.almacen, "ana")) std::abort();
    Modelo nuevo = modelo::recargar_en(a.path(), Vista::Asamblea, "ana",
                                       std::move(banco.modelo().libro_guardado));
    banco.modelo() = actualizar(std::move(banco.modelo()),
                                msg::Cargado{Caja<Modelo>(std::move(nuevo))}, [](Trabajo) {});
    banco.cuadro_entero();
    tiempos.push_back(ms_desde(inicio));
  }
  if (!banco.modelo().yo_presente()) state.SkipWithError("the presence is not shown");
  state.counters["p50_ms"] = dravel_ui::prueba::percentil(tiempos, 50);
  state.counters["max_ms"] = dravel_ui::prueba::percentil(tiempos, 100);
}
BENCHMARK(BM_ActionResultShown)
    ->Arg(1)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(corridas(10));

// The built program started on the folder, to the first present of its first screen (the
// first present after its first update, the start-up load's result applied), beside the
// first present of its placeholder. One start before the measured ones brings the program
// and its libraries into memory.
void BM_StartToFirstScreen(benchmark::State& state) {
  const prueba::Ayllu& a = folder(static_cast<size_t>(state.range(0)));
  std::string error;
  if (dravel_ui::prueba::servidor_del_banco(error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<std::string> programa = {ORMELAN_PROGRAMA};
  const std::vector<std::string> home = {"ORMELAN_HOME=" + a.path().string()};
  constexpr const char* kPantalla = "primer-present-tras-update";
  dravel_ui::prueba::medir_primer_present(programa, {}, home, kPantalla);
  std::vector<double> pantalla, placeholder;
  for (auto _ : state) {
    const dravel_ui::prueba::PrimerPresent m =
        dravel_ui::prueba::medir_primer_present(programa, {}, home, kPantalla);
    if (!m.error.empty()) {
      state.SkipWithError(m.error.c_str());
      return;
    }
    state.SetIterationTime(m.hitos.at(kPantalla) / 1000.0);
    pantalla.push_back(m.hitos.at(kPantalla));
    placeholder.push_back(m.hitos.at("primer-present"));
  }
  state.counters["p50_ms"] = dravel_ui::prueba::percentil(pantalla, 50);
  state.counters["max_ms"] = dravel_ui::prueba::percentil(pantalla, 100);
  state.counters["placeholder_p50_ms"] = dravel_ui::prueba::percentil(placeholder, 50);
}
BENCHMARK(BM_StartToFirstScreen)
    ->Arg(1)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(corridas(9));

// The CPU time a process has used, in clock ticks; -1 once it is gone.
long long ticks_de(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string linea;
  if (!std::getline(stat, linea)) return -1;
  // After the command's closing parenthesis: state, then 10 fields, then utime and stime.
  std::istringstream campos(linea.substr(linea.rfind(')') + 2));
  std::string campo;
  long long utime = 0, stime = 0;
  for (int i = 0; i < 13 && campos >> campo; ++i)
    if (i == 11)
      utime = std::stoll(campo);
    else if (i == 12)
      stime = std::stoll(campo);
  return utime + stime;
}

// Waits until the process has used no CPU for half a second (its work done, the window
// drawn); false when it is gone or still busy after twenty seconds.
bool esperar_quieto(pid_t pid) {
  const auto limite = Clock::now() + std::chrono::seconds(20);
  long long antes = ticks_de(pid);
  while (Clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long ahora = ticks_de(pid);
    if (ahora < 0) return false;
    if (ahora == antes) return true;
    antes = ahora;
  }
  return false;
}

// A "Vm…:" line of the process's status, in MB; 0 when missing.
double vm_mb(pid_t pid, std::string_view campo) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string linea; std::getline(status, linea);)
    if (linea.starts_with(campo)) return std::stod(linea.substr(campo.size())) / 1024.0;
  return 0.0;
}

struct Residente {
  double rss_mb = 0.0;
  double hwm_mb = 0.0;
  std::string error;
};

// The built program on the folder, its book verified, its book screen shown by the key "5":
// its resident memory then, and the peak it reached.
Residente residente_en_libro(const prueba::Ayllu& a) {
  namespace px = dravel_ui::prueba;
  Residente r;
  px::Hijo hijo = px::lanzar({ORMELAN_PROGRAMA}, {"DRAVEL_PERF"},
                             {"ORMELAN_HOME=" + a.path().string(), "DRAVEL_TIMING=1"});
  if (hijo.pid <= 0) {
    r.error = "the program did not start";
    return r;
  }
  const auto xdotool = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/timeout", "20", "/usr/bin/xdotool"});
    return px::correr(args, {});
  };
  const px::Salida ventana =
      xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(hijo.pid)});
  const std::string id = ventana.stdout_.substr(0, ventana.stdout_.find('\n'));
  if (id.empty() || !esperar_quieto(hijo.pid) ||
      xdotool({"windowfocus", "--sync", id}).codigo != 0 ||
      xdotool({"key", "--window", id, "5"}).codigo != 0 || !esperar_quieto(hijo.pid) ||
      xdotool({"getwindowname", id}).stdout_.find(modelo::titulo(Vista::Libro)) ==
          std::string::npos) {
    r.error = "the book screen was not shown and settled";
  } else {
    r.rss_mb = vm_mb(hijo.pid, "VmRSS:");
    r.hwm_mb = vm_mb(hijo.pid, "VmHWM:");
  }
  kill(hijo.pid, SIGKILL);
  px::esperar(hijo, std::chrono::seconds(10));
  return r;
}

// The resident memory of the program on the book screen of a book of ten thousand acts,
// beside a folder whose book holds one; the starts alternate, three of each, and the
// counters give the medians, the peaks and the ratio of the medians.
void BM_BookScreenMemory(benchmark::State& state) {
  std::string error;
  if (dravel_ui::prueba::servidor_del_banco(error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  const prueba::Ayllu& chica = folder(1);
  const prueba::Ayllu& grande = folder(10'000);
  std::vector<double> rss_chica, rss_grande, hwm_chica, hwm_grande;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const Residente c = residente_en_libro(chica);
      const Residente g = residente_en_libro(grande);
      for (const Residente* m : {&c, &g})
        if (!m->error.empty()) {
          state.SkipWithError(m->error.c_str());
          return;
        }
      rss_chica.push_back(c.rss_mb);
      hwm_chica.push_back(c.hwm_mb);
      rss_grande.push_back(g.rss_mb);
      hwm_grande.push_back(g.hwm_mb);
    }
  }
  const auto p50 = [](const std::vector<double>& v) { return dravel_ui::prueba::percentil(v, 50); };
  state.counters["rss_1_mb"] = p50(rss_chica);
  state.counters["rss_10000_mb"] = p50(rss_grande);
  state.counters["hwm_1_mb"] = p50(hwm_chica);
  state.counters["hwm_10000_mb"] = p50(hwm_grande);
  state.counters["ratio_rss"] = p50(rss_grande) / p50(rss_chica);
  state.counters["ratio_hwm"] = p50(hwm_grande) / p50(hwm_chica);
}
BENCHMARK(BM_BookScreenMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ormelan_app
