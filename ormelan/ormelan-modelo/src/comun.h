// What the load and the actions share: an agenda item's deliberation, and the checks that the
// folder still holds what the screen showed. Internal to the module.
#pragma once

#include <ormelan_core/acta.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ormelan_app::modelo::comun {

// The action refuses, for a reason of the model's own.
inline std::unexpected<ErrorAccion> falla(Rechazo rechazo) {
  return std::unexpected(ErrorAccion(std::move(rechazo)));
}

// The assembly's first deliberation on the agenda key, or null.
template <typename A>
auto* deliberacion_de(A& asamblea, std::string_view clave) {
  auto& todas = asamblea.deliberaciones;
  const auto it =
      std::find_if(todas.begin(), todas.end(),
                   [&](const ormelan_core::Deliberacion& d) { return d.punto == clave; });
  return it == todas.end() ? nullptr : &*it;
}

// The roll as the constitution checks it; one that cannot be used refuses in the words the
// window names it with.
std::expected<std::vector<kelmo_core::Identity>, ErrorAccion> padron_de(
    const ormelan_store::Almacen& almacen, const kelmo_ayllu::Constitucion& constitucion);

// Nothing when `llave` is the key the roll holds for the member `alias` (or, under a name the
// roll does not give, some member's key), in a roll that reads; else the refusal: the roll's
// damage, or the words that name the seed and why it acts for nobody.
Hecho de_miembro(const ormelan_store::Almacen& almacen, std::string_view alias,
                 const kelmo_core::IdentityId& llave,
                 const kelmo_ayllu::Constitucion& constitucion);
// The key pair of the seed of `alias`, when it is the member's, as `de_miembro` checks it.
std::expected<kelmo_core::Keypair, ErrorAccion> par_de_miembro(
    const ormelan_store::Almacen& almacen, std::string_view alias);

// How many ballots (open) or envelopes (secret) of `votante` the ballot box holds.
uint32_t votos_de(const ormelan_core::Votacion& votacion, const kelmo_core::IdentityId& votante);
// The envelope of `votante` that stands in a secret ballot, the last deposited; none in an
// open ballot or while they deposited none.
const ormelan_core::Compromiso* mi_sobre(const ormelan_core::Deliberacion& deliberacion,
                                         const kelmo_core::IdentityId& votante);
// How that envelope counts: the direction of an opening by `votante` that opens it; none while
// there is none.
std::optional<ormelan_core::Sentido> apertura_de(const ormelan_core::Deliberacion& deliberacion,
                                                 const kelmo_core::IdentityId& votante);

// The id of the assembly in course, which must be the one the screen showed, when it showed
// one; else the refusal that says it changed.
std::expected<ormelan_store::Id, ErrorAccion> en_curso(const ormelan_store::Almacen& almacen,
                                                       const Visto& visto);
// Nothing when the item's deliberation still names the proposal the screen showed (or it
// showed none); else the refusal that says it changed.
Hecho misma_propuesta(const ormelan_core::Deliberacion* deliberacion, std::string_view clave,
                      const Visto& visto);
// Nothing when the minutes are the ones the screen showed (or it showed none).
Hecho misma_acta(const ormelan_core::ActaAsamblea& acta, const Visto& visto);

}  // namespace ormelan_app::modelo::comun
