// Small books built through the registry itself, shared by the registry and verification
// tests.
#pragma once

#include <ayllu_prueba/llenos.h>
#include <marlit_core/registro.h>

namespace libros {

using ayllu_prueba::lleno;
using ayllu_prueba::par;

using namespace marlit_core;

inline tipos::Acto acto(uint64_t momento, std::string libro = "asamblea") {
  tipos::Acto a;
  a.libro = std::move(libro);
  a.tipo = "acta-asamblea";
  a.contenido = format::cable::hash(base::as_bytes("contenido " + std::to_string(momento)));
  a.momento = momento;
  a.referencias = {format::cable::hash(base::as_bytes("asamblea"))};
  return a;
}

// A governed book: genesis governance of guardians 11 and 12 (threshold 2), a delegation
// of "asamblea" to official 20 over [0, 1000] signed by both, then `actos` acts at times
// 100, 101, … each followed by a head anchored at the act's time.
struct Libro {
  Registro registro;
  Par funcionario;
  std::vector<tipos::Cabeza> cabezas;
};

inline Libro gobernado(size_t actos) {
  Libro libro{Registro::nuevo("asamblea", lleno(1)), par<Par>(20), {}};
  const Par guardianes[] = {par<Par>(11), par<Par>(12)};
  libro.registro.gestion_genesis({guardianes[0].public_key(), guardianes[1].public_key()}, 2, 10,
                                 guardianes);
  libro.registro.delegar_autorizada(
      tipos::Delegacion{libro.funcionario.public_key(), "asamblea", 0, 1000, {}}.firmar(
          guardianes));
  for (size_t i = 0; i < actos; ++i) {
    libro.registro.asentar(libro.funcionario, acto(100 + i));
    libro.cabezas.push_back(libro.registro.anclar(100 + i));
  }
  return libro;
}

}  // namespace libros
