// `ormelan verificar` from a certificate token to its verdict: the certificate of a book of
// ten thousand acts, checked against the book's key and a witness-head file, as a person
// checks it offline with the command's flags.
#include <benchmark/benchmark.h>
#include <ormelan_comandos/comandos.h>

#include <sstream>
#include <string>
#include <vector>

#include "constancia_larga.h"

namespace {

void BM_VerificarToken(benchmark::State& state) {
  static const ormelan_bench::ConstanciaLarga libro;
  const std::vector<std::string> argumentos = {"verificar",   libro.token,
                                               "--autoridad", libro.autoridad,
                                               "--testigo",   libro.testigo.string()};
  std::istringstream entrada;
  for (auto _ : state) {
    std::ostringstream salida, errores;
    ormelan_comandos::Contexto contexto{salida, errores, entrada};
    const int codigo = ormelan_comandos::ejecutar(argumentos, contexto);
    if (codigo != ormelan_comandos::kBien) {
      state.SkipWithError("the certificate is not green");
      break;
    }
    benchmark::DoNotOptimize(salida);
  }
  state.counters["actos"] = ormelan_bench::ConstanciaLarga::kActos;
}
BENCHMARK(BM_VerificarToken)->Unit(benchmark::kMicrosecond);

}  // namespace
