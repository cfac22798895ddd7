// The runtime's two paths into the model: a job's message through the channel and the
// wake-up into `update`, and a message dispatched on the UI thread.
#include <benchmark/benchmark.h>

#include "falsos.h"
#include "runtime.h"

namespace dravel_ui {
namespace {

struct Contador {
  struct Model {
    uint64_t mensajes = 0;
  };
  struct Msg {
    uint64_t valor = 0;
  };
  static Model init(const Handle<Msg>&) { return {}; }
  static Model update(Model model, Msg message, const Handle<Msg>&) {
    model.mensajes += message.valor == 7 ? 1 : 0;
    return model;
  }
  static View<Msg> view(const Model&) { return View<Msg>(); }
  static std::optional<Msg> on_key(const Model&, const KeyEvent&) { return std::nullopt; }
  static std::string_view title() { return "banco"; }
  static std::optional<std::vector<uint8_t>> dormir(const Model&) { return std::nullopt; }
  static std::optional<Model> despertar(std::span<const uint8_t>, const Handle<Msg>&) {
    return std::nullopt;
  }
};

struct Banco : prueba::RuntimeFalso<Contador> {
  Banco() { runtime.resumed(loop); }
  uint64_t mensajes() { return model().mensajes; }
};

void BM_JobRoundTrip(benchmark::State& state) {
  Banco banco;
  Handle<Contador::Msg> handle(*banco.runtime.handle);
  int despertares = 0;
  for (auto _ : state) {
    handle.spawn([] { return Contador::Msg{7}; });
    banco.loop.despertador->esperar(++despertares);
    banco.loop.bombear(banco.runtime);
  }
  if (banco.mensajes() != static_cast<uint64_t>(state.iterations())) state.SkipWithError("lost");
}
BENCHMARK(BM_JobRoundTrip)->UseRealTime();

void BM_DispatchModel(benchmark::State& state) {
  Banco banco;
  for (auto _ : state) banco.runtime.despachar(Message(Contador::Msg{7}));
  if (banco.mensajes() != static_cast<uint64_t>(state.iterations())) state.SkipWithError("lost");
}
BENCHMARK(BM_DispatchModel);

}  // namespace
}  // namespace dravel_ui
