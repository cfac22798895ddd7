// The reports dashboard over a whole log. Half the reports are chained into one long case
// file, the rest each have their own report and resolution, so a dashboard that walked each
// report's case file anew would grow with the square of the log; it must grow linearly.
#include <ayllu_prueba/llenos.h>
#include <benchmark/benchmark.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/cola.h>
#include <marlit_mesa/reporte.h>

#include <cstring>
#include <map>
#include <unordered_map>

namespace {

using ayllu_prueba::lleno;

using marlit_core::Hash;
using marlit_mesa::reporte::Reporte;

struct HashCorto {
  size_t operator()(const Hash& hash) const {
    size_t valor;
    std::memcpy(&valor, hash.data(), sizeof valor);
    return valor;
  }
};

struct Libro {
  marlit_core::Registro registro = marlit_core::Registro::nuevo("mesa", lleno(1));
  std::unordered_map<Hash, base::Bytes, HashCorto> contenidos;
};

// A log of `n` entries: a delegation, then reports, each followed by a technical report or a
// resolution that references it; every other report also references the report before.
const Libro& libro(size_t n) {
  static std::map<size_t, Libro> hechos;
  if (auto hecho = hechos.find(n); hecho != hechos.end()) return hecho->second;
  Libro& l = hechos[n];
  const marlit_core::Par funcionario = marlit_core::par_desde_semilla(lleno(2));
  l.registro.delegar(funcionario.public_key(), 0, UINT64_MAX);
  std::optional<Hash> reporte_anterior;
  for (uint64_t i = 1; l.registro.log.entradas.size() < n; ++i) {
    const base::Bytes bytes =
        *Reporte{"Calle " + std::to_string(i % 97), "bache " + std::to_string(i), std::nullopt}
             .serializar();
    const Hash contenido = format::cable::hash(bytes);
    l.contenidos[contenido] = bytes;
    std::vector<Hash> referencias;
    if (i % 2 == 0 && reporte_anterior) referencias.push_back(*reporte_anterior);
    const uint64_t seq = l.registro.asentar(
        funcionario, marlit_mesa::cola::acto_simple("mesa", "reporte", contenido, 1'700'000'000 + i,
                                                    std::move(referencias)));
    reporte_anterior = l.registro.log.entradas[seq].hash();
    if (l.registro.log.entradas.size() == n) break;
    l.registro.asentar(funcionario, marlit_mesa::cola::acto_simple(
                                        "mesa", i % 3 == 0 ? "resolucion" : "informe",
                                        format::cable::hash(base::as_bytes(std::to_string(i))),
                                        1'700'000'500 + i, {*reporte_anterior}));
  }
  return l;
}

void BM_Tablero(benchmark::State& state) {
  const Libro& l = libro(static_cast<size_t>(state.range(0)));
  const marlit_mesa::reporte::Lector lector = [&](const Hash& hash) -> std::optional<base::Bytes> {
    const auto it = l.contenidos.find(hash);
    if (it == l.contenidos.end()) return std::nullopt;
    return it->second;
  };
  for (auto _ : state) {
    auto filas = marlit_mesa::reporte::tablero(l.registro.log, 1'800'000'000, lector);
    benchmark::DoNotOptimize(filas);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Tablero)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace
