// Replay and log verification give the same verdict with signatures checked on one thread
// and on several. The input does not describe a book: it tampers with a small honest one
// (a governed book whose chain key is rotated halfway), so that most inputs reach deep into
// replay instead of failing at the first signature. Each step of the input is three bytes:
// what to do, where, and a value. Re-signing with the chain key of the moment keeps the
// later entries' signatures valid after a change, as a forger holding the key would.
#include <marlit_core/registro.h>
#include <marlit_core/verify.h>

#include <cstdlib>

// The registry tests' small-book helpers: seeds, key pairs and acts.
#include "../../marlit/marlit-core/tests/libros.h"

namespace {

using namespace marlit_core;
using libros::acto;
using libros::lleno;
using libros::par;

struct Libro {
  Registro registro = Registro::nuevo("asamblea", lleno(1));
  Par retirada = registro.par;
  std::vector<tipos::Cabeza> cabezas;
};

const Libro& honesto() {
  static const Libro libro = [] {
    Libro l;
    const Par g[] = {par<Par>(11), par<Par>(12)};
    const Par funcionario = par<Par>(20);
    l.registro.gestion_genesis({g[0].public_key(), g[1].public_key()}, 2, 10, g);
    l.registro.delegar_autorizada(
        tipos::Delegacion{funcionario.public_key(), "asamblea", 0, 1000, {}}.firmar(g));
    for (uint64_t t = 100; t < 104; ++t) {
      l.registro.asentar(funcionario, acto(t));
      l.cabezas.push_back(l.registro.anclar(t));
    }
    const Par nueva = par_desde_semilla(lleno(7));
    if (!l.registro.traspasar_rotando_a(
            gestion::Traspaso::firmar(
                {1, {g[0].public_key(), g[1].public_key()}, 2, 0, nueva.public_key()}, g),
            nueva))
      std::abort();
    l.registro.anexar({tipos::Revocacion{funcionario.public_key(), "asamblea", 300, ""}});
    for (uint64_t t = 200; t < 204; ++t) l.registro.asentar(funcionario, acto(t));
    l.cabezas.push_back(l.registro.anclar(204));
    return l;
  }();
  return libro;
}

void refirmar_desde(LogFirmado& log, size_t i, const Par& par) {
  for (; i < log.entradas.size(); ++i) {
    auto& e = log.entradas[i];
    e.prev = i == 0 ? Hash{} : log.entradas[i - 1].hash();
    e.firma = firmar_hash(par, e.hash());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Libro& libro = honesto();
  LogFirmado log = libro.registro.log;
  for (size_t at = 0; at + 3 <= size && !log.entradas.empty(); at += 3) {
    const uint8_t accion = data[at];
    const size_t i = data[at + 1] % log.entradas.size();
    auto& entrada = log.entradas[i];
    const uint8_t valor = data[at + 2];
    switch (accion % 7) {
      case 0:
        if (!entrada.carga.empty()) entrada.carga[valor % entrada.carga.size()] ^= 1 + valor / 64;
        break;
      case 1:
        entrada.firma[valor % 64] ^= 1;
        break;
      case 2:
        entrada.prev[valor % 32] ^= 1;
        break;
      case 3:
        log.entradas.erase(log.entradas.begin() + static_cast<ptrdiff_t>(i));
        break;
      case 4:
        entrada.indice ^= valor;
        break;
      case 5:
        refirmar_desde(log, i, libro.registro.par);
        break;
      case 6:
        refirmar_desde(log, i, libro.retirada);
        break;
    }
  }

  crypto::Verifier uno(1);
  crypto::Verifier varios(4);
  const auto a = verify::verificar_registro(log, "asamblea", libro.cabezas, uno);
  const auto b = verify::verificar_registro(log, "asamblea", libro.cabezas, varios);
  if (size < 3 && !a) std::abort();  // the book left as it is replays green
  if (a.has_value() != b.has_value()) std::abort();
  if (a ? *a != *b : a.error().display() != b.error().display()) std::abort();
  // The same verifiers again: kept verdicts give the same answers.
  if (log.verificar_desde(Hash{}, uno) != log.verificar_desde(Hash{}, varios)) std::abort();
  if (verify::verificar_registro(log, "asamblea", libro.cabezas, varios).has_value() !=
      a.has_value())
    std::abort();
  return 0;
}
