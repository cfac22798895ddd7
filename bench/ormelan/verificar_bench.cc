// `ormelan verificar` from a certificate token to its verdict: the certificate of a book of
// ten thousand acts, checked against the book's key and a witness-head file, as a person
// checks it offline with the command's flags.
#include <ayllu_prueba/carpeta.h>
#include <base/hex.h>
#include <benchmark/benchmark.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/qr.h>
#include <ormelan_comandos/comandos.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../marlit/libro_de_actos.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kActos = 10'000;

struct Libro {
  std::string token;
  std::string autoridad;
  ayllu_prueba::Carpeta carpeta;
  fs::path testigo;

  Libro() {
    using namespace marlit_core;
    Registro registro = Registro::nuevo("asamblea", marlit_bench::lleno(1));
    const std::vector<uint64_t> actos =
        marlit_bench::asentar_actos(registro, kActos, [](const tipos::Acto&) {});
    const tipos::Cabeza cabeza = registro.anclar(1'800'000'000);
    const EmisorConstancias emisor(registro, cabeza);
    // The longest certificate: the deepest path in the tree.
    for (uint64_t seq : actos) {
      std::string t = *marlit_mesa::qr::constancia_token(*emisor.constancia(seq));
      if (t.size() > token.size()) token = std::move(t);
    }
    autoridad = base::hex::encode(registro.par.public_key());
    testigo = carpeta / "testigo.pc";
    ayllu_prueba::escribir(testigo, tipos::serializar_cabezas(std::span(&cabeza, 1)));
  }
};

void BM_VerificarToken(benchmark::State& state) {
  static const Libro libro;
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
  state.counters["actos"] = kActos;
}
BENCHMARK(BM_VerificarToken)->Unit(benchmark::kMicrosecond);

}  // namespace
