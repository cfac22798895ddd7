// A large book for the benchmarks: the book "asamblea" under the governance of two
// guardians, into which one delegated official enters acts of minutes, one after another.
#pragma once

#include <ayllu_prueba/llenos.h>
#include <marlit_core/registro.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marlit_bench {

using ayllu_prueba::lleno;

// Enters `n` acts into a new book and gives their sequence numbers; `tras_cada(acto)` runs
// after each entry, with the book as it stands then.
template <typename F>
std::vector<uint64_t> asentar_actos(marlit_core::Registro& registro, size_t n, F&& tras_cada) {
  using namespace marlit_core;
  const Par guardianes[] = {Par::from_seed(lleno(11)), Par::from_seed(lleno(12))};
  const Par funcionario = Par::from_seed(lleno(20));
  registro.gestion_genesis({guardianes[0].public_key(), guardianes[1].public_key()}, 2, 0,
                           guardianes);
  registro.delegar_autorizada(
      tipos::Delegacion{funcionario.public_key(), "asamblea", 0, UINT64_MAX, {}}.firmar(
          guardianes));
  std::vector<uint64_t> actos;
  for (size_t i = 0; i < n; ++i) {
    tipos::Acto acto;
    acto.libro = "asamblea";
    acto.tipo = "acta-asamblea";
    acto.contenido = format::cable::hash(base::as_bytes(std::to_string(i)));
    acto.momento = 1'700'000'000 + i;
    acto.referencias = {acto.contenido};
    actos.push_back(registro.asentar(funcionario, acto));
    tras_cada(acto);
  }
  return actos;
}

}  // namespace marlit_bench
