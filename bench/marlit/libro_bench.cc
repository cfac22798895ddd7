// The registry's work at every load of the application: replaying the whole book against
// the witness heads (one head per act, as the application keeps them), and issuing every
// act's certificate and token under the latest head. Both must grow linearly.
#include <benchmark/benchmark.h>
#include <marlit_core/registro.h>
#include <marlit_core/verify.h>
#include <marlit_mesa/qr.h>

#include <map>

#include "libro_de_actos.h"

namespace {

using namespace marlit_core;

struct Libro {
  Registro registro = Registro::nuevo("asamblea", marlit_bench::lleno(1));
  std::vector<tipos::Cabeza> cabezas;
  std::vector<uint64_t> actos;
};

// A governed book of `n` acts, each followed by a signed head over the log so far. The
// heads' roots are left out: replay reads only their book, size and time, and a root per
// head would make building the input quadratic.
const Libro& libro(size_t n) {
  static std::map<size_t, Libro> hechos;
  if (auto hecho = hechos.find(n); hecho != hechos.end()) return hecho->second;
  Libro& l = hechos[n];
  l.actos = marlit_bench::asentar_actos(l.registro, n, [&](const tipos::Acto& acto) {
    tipos::Cabeza cabeza{"asamblea",   l.registro.log.entradas.size(), {}, l.registro.log.cabeza(),
                         acto.momento, l.registro.par.public_key(),    {}};
    cabeza.firma = firmar_hash(l.registro.par, cabeza.canonico());
    l.cabezas.push_back(cabeza);
  });
  return l;
}

void BM_Replay(benchmark::State& state) {
  const Libro& l = libro(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto resumen = verify::verificar_registro(l.registro.log, "asamblea", l.cabezas);
    if (!resumen) state.SkipWithError("the book did not verify");
    benchmark::DoNotOptimize(resumen);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Replay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CertificatesAtLoad(benchmark::State& state) {
  const Libro& l = libro(static_cast<size_t>(state.range(0)));
  const tipos::Cabeza cabeza = l.registro.anclar(1'800'000'000);
  // Each token is dropped once made: keeping them all would time the first touch of fresh
  // memory pages by the kernel, not the registry.
  for (auto _ : state) {
    const EmisorConstancias emisor(l.registro, cabeza);
    for (uint64_t seq : l.actos) {
      auto token = marlit_mesa::qr::constancia_token(*emisor.constancia(seq));
      benchmark::DoNotOptimize(token);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CertificatesAtLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
