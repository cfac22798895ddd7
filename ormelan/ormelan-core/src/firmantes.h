// Which members have a valid signature over one message among many entries. Each entry is
// verified once, so an attendance of n members over m signatures costs m signature checks,
// not n times m; the answer for a member is the one a threshold-1 check with that member as
// the only allowed signer gives. The members' entries are checked ahead across the
// verifier's threads, then taken in order.
#pragma once

#include <crypto/verifier.h>
#include <kelmo_core/identity.h>
#include <kelmo_core/multisig.h>

#include <algorithm>
#include <span>
#include <vector>

namespace ormelan_core {

inline std::vector<kelmo_core::IdentityId> firmantes_entre(
    const kelmo_core::MultiSignature& firmas, base::ByteView mensaje,
    std::span<const kelmo_core::IdentityId> miembros, crypto::Verifier& verificador) {
  std::vector<kelmo_core::IdentityId> miembros_ordenados(miembros.begin(), miembros.end());
  std::sort(miembros_ordenados.begin(), miembros_ordenados.end());
  std::vector<crypto::Verifier::Check> checks;
  for (const kelmo_core::SingleSig& entrada : firmas.signatures) {
    if (std::binary_search(miembros_ordenados.begin(), miembros_ordenados.end(), entrada.signer))
      checks.push_back({entrada.public_key, mensaje, entrada.signature});
  }
  verificador.verify_all(checks);
  std::vector<kelmo_core::IdentityId> validos;
  for (const kelmo_core::SingleSig& entrada : firmas.signatures) {
    // Entries of non-members, or of members already found, need no check.
    if (!std::binary_search(miembros_ordenados.begin(), miembros_ordenados.end(), entrada.signer))
      continue;
    if (std::binary_search(validos.begin(), validos.end(), entrada.signer)) continue;
    if (!kelmo_core::MultiSignature::firma_valida(entrada, mensaje, verificador)) continue;
    validos.insert(std::lower_bound(validos.begin(), validos.end(), entrada.signer),
                   entrada.signer);
  }
  std::vector<kelmo_core::IdentityId> out;
  for (const kelmo_core::IdentityId& miembro : miembros) {
    if (!std::binary_search(validos.begin(), validos.end(), miembro)) continue;
    // A member listed twice is listed once.
    if (std::find(out.begin(), out.end(), miembro) != out.end()) continue;
    out.push_back(miembro);
  }
  return out;
}

inline std::vector<kelmo_core::IdentityId> firmantes_entre(
    const kelmo_core::MultiSignature& firmas, base::ByteView mensaje,
    std::span<const kelmo_core::IdentityId> miembros) {
  crypto::Verifier verificador;
  return firmantes_entre(firmas, mensaje, miembros, verificador);
}

}  // namespace ormelan_core
