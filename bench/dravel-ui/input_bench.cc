// The main window's input over a tree of many nodes: a press and release that reach the
// application (hit cache rebuilt after each dispatch), Tab moving the focus, and Tab with its
// release as the X shell sends them.
#include <benchmark/benchmark.h>

#include "app_entrada.h"
#include "eventloop/input.h"
#include "falsos.h"
#include "runtime.h"

namespace dravel_ui {
namespace {

using prueba::AppEntrada;
using prueba::V;

// `n` buttons of 20 × 10 in rows of 40, each focusable.
V rejilla(int n) {
  std::vector<V> hijos;
  hijos.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    V v = prueba::en(static_cast<float>(i % 40) * 25.0f, static_cast<float>(i / 40) * 12.0f, 20, 10,
                     V().on_click({"b"}));
    v.focus_key = static_cast<uint64_t>(i) + 1;
    hijos.push_back(std::move(v));
  }
  return prueba::raiz_de(std::move(hijos));
}

struct Banco : prueba::RuntimeFalso<AppEntrada> {
  explicit Banco(int n) {
    AppEntrada::vista = [n] { return rejilla(n); };
    runtime.resumed(loop);
  }
  ~Banco() { AppEntrada::vista = nullptr; }
  void ev(WindowEvent e) { runtime.window_event(loop, loop.ventana(0).id(), std::move(e)); }
};

void BM_PressToClick(benchmark::State& state) {
  Banco banco(static_cast<int>(state.range(0)));
  banco.ev(window_event::CursorMoved{512.0, 246.0});
  size_t antes = banco.model().log.size();
  for (auto _ : state) {
    banco.ev(window_event::MouseInput{window_event::Button::Left, true});
    banco.ev(window_event::MouseInput{window_event::Button::Left, false});
  }
  if (banco.model().log.size() - antes != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a click was lost");
}
BENCHMARK(BM_PressToClick)->Arg(1000);

void BM_TabTraversal(benchmark::State& state) {
  Banco banco(static_cast<int>(state.range(0)));
  RuntimeState& s = *banco.runtime.state;
  const window_event::KeyboardInput tab{dravel_entrada::Named{dravel_entrada::NamedKey::Tab}};
  for (auto _ : state) {
    state.PauseTiming();
    eventloop::input::build_hit_cache(banco.runtime, s);
    state.ResumeTiming();
    banco.ev(tab);
  }
  if (!s.focus || !banco.model().log.empty()) state.SkipWithError("Tab reached the application");
}
BENCHMARK(BM_TabTraversal)->Arg(1000);

// Tab pressed and released as the X shell sends it, with its X event: the key's own modifiers
// and the keys down are taken from each.
void BM_TabFromX(benchmark::State& state) {
  Banco banco(static_cast<int>(state.range(0)));
  RuntimeState& s = *banco.runtime.state;
  window_event::KeyboardInput tab{dravel_entrada::Named{dravel_entrada::NamedKey::Tab}};
  tab.nativa = window_event::TeclaNativa{};
  window_event::KeyboardInput suelta = tab;
  suelta.state = dravel_entrada::KeyState::Released;
  for (auto _ : state) {
    state.PauseTiming();
    eventloop::input::build_hit_cache(banco.runtime, s);
    state.ResumeTiming();
    banco.ev(tab);
    banco.ev(suelta);
  }
  if (!s.focus) state.SkipWithError("no focus");
}
BENCHMARK(BM_TabFromX)->Arg(1000);

}  // namespace
}  // namespace dravel_ui
