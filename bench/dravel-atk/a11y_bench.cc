#include <benchmark/benchmark.h>
#include <dravel_atk/puente.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "a11y/arbol.h"
#include "muestra.h"

namespace {

using namespace dravel_ui::a11y;
using namespace dravel_ui::a11y::muestra;

// n labelled buttons side by side under one node.
V ancho(size_t n) {
  std::vector<V> children;
  children.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    children.push_back(
        clic(static_cast<int>(i)).role(dravel_compositor::kRoleButton).aria_label("b"));
  }
  return nodo(std::move(children));
}

// n groups nested one in the other, a clickable text at the bottom. Built as mounted nodes
// directly: mounting recurses once per level.
std::unique_ptr<Montado> profundo(size_t n) {
  auto m = std::make_unique<Montado>();
  m->nodes.resize(n);
  for (size_t i = 0; i < n; ++i) {
    auto& node = m->nodes[i];
    node.layout_node = {static_cast<uint32_t>(i)};
    node.subtree_end = n;
    if (i + 1 < n) {
      node.semantics.emplace().role = dravel_compositor::kRoleGroup;
    } else {
      node.text.emplace().content = "hoja";
      node.on_click.emplace(1);
    }
    m->layout.insert(node.layout_node, {0.0f, static_cast<float>(i), 100.0f, 10.0f});
  }
  return m;
}

void BM_BuildA11yTree(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const auto m = state.range(1) ? profundo(n) : montar(ancho(n));
  for (auto _ : state) {
    auto update = build_tree(m->nodes, m->layout, std::nullopt, "ventana", 0);
    benchmark::DoNotOptimize(update);
  }
  state.SetComplexityN(static_cast<int64_t>(n));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_BuildA11yTree)
    ->ArgNames({"n", "profundo"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({30000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

// A screen's tree of n rows, each with a text a reader reads, without and with the lines of its
// texts, laid out as a frame paints them (the typesetter's caches warm, as a frame leaves them).
void BM_BuildA11yTreeLines(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const auto m = montar(pantalla(n));
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  dravel_text::Typesetter* con = state.range(1) ? &typesetter : nullptr;
  for (auto _ : state) {
    auto update =
        build_tree(m->nodes, m->layout, std::nullopt, "ventana", 0, {}, std::nullopt, con);
    benchmark::DoNotOptimize(update);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_BuildA11yTreeLines)
    ->ArgNames({"n", "lineas"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

// The floor under BM_BuildA11yTree: one read of the fields the tree reads of every mounted
// node (a node is over 2 KiB, so a large tree no longer fits in the caches), with its
// rectangle.
void BM_RecorrerMontados(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const auto m = montar(ancho(n));
  for (auto _ : state) {
    size_t suma = 0;
    for (const auto& node : m->nodes) {
      suma += node.subtree_end + (node.semantics ? node.semantics->role : 0) + (node.text ? 1 : 0) +
              (node.on_click ? 1 : 0) + (node.focus_key ? 1 : 0) +
              (node.accessible_subtree ? 1 : 0);
      if (const auto rect = m->layout.get(node.layout_node)) suma += static_cast<size_t>(rect->w);
    }
    benchmark::DoNotOptimize(suma);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_RecorrerMontados)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

// A screen's tree handed to the bridge, and mapped onto its ATK objects with the events a
// listening client caches on (the focus moves every push), while an AT-SPI client listens.
// It needs a session bus of its own: run it under dbus-run-session.
void BM_A11yPush(benchmark::State& state) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    state.SkipWithError("needs a session bus: run under dbus-run-session");
    return;
  }
  const auto m = montar(pantalla(static_cast<size_t>(state.range(0))));
  std::optional<size_t> foco;
  const auto construir = [&] { return build_tree(m->nodes, m->layout, foco, "ventana", 0); };
  dravel_atk::Puente* puente_ptr = nullptr;
  dravel_atk::Puente puente({"dravel-atk-bench", "ventana"},
                            {[&] { puente_ptr->actualizar_si_activo(construir); },
                             [](dravel_atk::PeticionAccion) {}, [] {}});
  puente_ptr = &puente;

  const pid_t cliente = fork();
  if (cliente == 0) {
    const int nulo = ::open("/dev/null", O_WRONLY);
    dup2(nulo, STDOUT_FILENO);
    execl(DRAVEL_ATK_SONDA, DRAVEL_ATK_SONDA, "escuchar", "dravel-atk-bench", "600", nullptr);
    _exit(127);
  }
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!puente.activo() && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!puente.activo()) {
    state.SkipWithError("no AT-SPI client connected");
  } else {
    puente.esperar_aplicado();
    size_t i = 0;
    for (auto _ : state) {
      foco = (i++ % 2) ? std::optional<size_t>(8) : std::nullopt;
      puente.actualizar_si_activo(construir);
      puente.esperar_aplicado();
    }
    state.counters["nodos"] = static_cast<double>(m->nodes.size());
  }
  kill(cliente, SIGTERM);
  waitpid(cliente, nullptr, 0);
}
BENCHMARK(BM_A11yPush)->Arg(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
