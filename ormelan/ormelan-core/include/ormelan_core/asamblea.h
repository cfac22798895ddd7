// The live assembly: the signed call, the members' presence signatures and the
// deliberations with their ballot boxes. Presence is signed, attendance and running tallies
// are computed from the signatures at every call, and an assembly with quorum is closed
// into the body of its minutes.
//
// Plain values; every function is pure and safe from any thread (`asiste` changes only
// the assembly it is called on).
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
#include <format/compact.h>
#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>
#include <kelmo_core/multisig.h>
#include <ormelan_core/acta.h>
#include <ormelan_core/convocatoria.h>
#include <ormelan_core/rojo.h>
#include <ormelan_core/voto.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ormelan_core::asamblea {

using format::cable::Hash;
using kelmo_core::IdentityId;

struct Deliberacion {
  std::string punto;     // the agenda key it decides
  Hash propuesta{};      // the proposal's hash, the context of every ballot
  IdentityId identidad;  // carried through reading and writing; nothing reads it
  voto::Votacion votacion;

  using Campos = format::compact::Campos<&Deliberacion::punto, &Deliberacion::propuesta,
                                         &Deliberacion::identidad, &Deliberacion::votacion>;

  friend bool operator==(const Deliberacion&, const Deliberacion&) = default;
};

struct Asamblea {
  convocatoria::ActaConvocatoria convocatoria;
  kelmo_core::MultiSignature presencias;  // each over the call's seal
  std::vector<Deliberacion> deliberaciones;

  // The assembly id: the seal of the call.
  Hash id() const { return convocatoria.convocatoria.sello(); }

  // Appends the member's presence signature; nothing is checked.
  void asiste(const kelmo_core::Keypair& miembro);
  // The members, in the order given, with a valid presence signature.
  std::vector<IdentityId> asistentes(std::span<const IdentityId> miembros) const;
  // The running tally of deliberation `indice`, with the attendees as eligible voters;
  // `PropuestaHuerfana` when there is no such deliberation.
  std::expected<voto::Escrutinio, RojoAsamblea> escrutar(
      size_t indice, const kelmo_ayllu::Constitucion& constitucion) const;
  // The same two with the signatures checked by one operation's verifier: a load that
  // shows the attendance and every deliberation's tally passes one verifier to all of
  // them, so each presence is checked once, not once per deliberation.
  std::vector<IdentityId> asistentes(std::span<const IdentityId> miembros,
                                     crypto::Verifier& verificador) const;
  std::expected<voto::Escrutinio, RojoAsamblea> escrutar(
      size_t indice, const kelmo_ayllu::Constitucion& constitucion,
      crypto::Verifier& verificador) const;
  // Verifies the call, checks the quorum and turns every deliberation into a result.
  // The assembly is not changed.
  std::expected<acta::CuerpoActa, RojoAsamblea> cerrar(
      const kelmo_ayllu::Constitucion& constitucion, std::span<const kelmo_core::Identity> padron,
      const Costumbre& costumbre, uint64_t cerrada) const;

  // The compact encoding; none when a text is not UTF-8, since it could not be read back.
  std::optional<base::Bytes> serializar() const;
  static format::compact::Result<Asamblea> deserializar(base::ByteView bytes);

  using Campos = format::compact::Campos<&Asamblea::convocatoria, &Asamblea::presencias,
                                         &Asamblea::deliberaciones>;

  friend bool operator==(const Asamblea&, const Asamblea&) = default;
};

}  // namespace ormelan_core::asamblea

namespace ormelan_core {
using asamblea::Asamblea;
using asamblea::Deliberacion;
}  // namespace ormelan_core
