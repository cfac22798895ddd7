// The entered act an entry of a book carries. Internal to the library.
#pragma once

#include <fork_proof/fork_proof.h>
#include <marlit_core/tipos.h>

#include <optional>
#include <utility>
#include <variant>

namespace ormelan_libro {

// The entered act an entry carries, if its payload decodes to one.
inline std::optional<marlit_core::tipos::ActoAsentado> acto_de(
    const fork_proof::EntradaFirmada& entrada) {
  auto carga = marlit_core::tipos::Carga::deserializar(entrada.carga);
  if (!carga) return std::nullopt;
  auto* asentado = std::get_if<marlit_core::tipos::ActoAsentado>(&carga->valor);
  if (!asentado) return std::nullopt;
  return std::move(*asentado);
}

}  // namespace ormelan_libro
