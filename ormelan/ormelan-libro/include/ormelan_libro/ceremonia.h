// The ceremony that turns minutes approving a program authorisation into a signed
// capability for that program, with the permission bits the authorisation names, and its
// reasons for refusing.
//
// Pure functions; safe from any thread.
#pragma once

#include <base/bytes.h>
#include <format/firma.h>
#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>
#include <ormelan_core/acta.h>
#include <ormelan_core/programa.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace ormelan_libro::ceremonia {

struct MotivoCeremonia {
  enum class Kind : uint8_t { ActaNoCierra, NoTratada, NoAprobada, LlaveFueraDelAnillo };

  Kind kind = Kind::ActaNoCierra;
  std::string detalle;  // what `ActaNoCierra` carries

  static MotivoCeremonia of(Kind kind) { return {kind, {}}; }
  static MotivoCeremonia acta_no_cierra(std::string detalle) {
    return {Kind::ActaNoCierra, std::move(detalle)};
  }

  std::string display() const;

  friend bool operator==(const MotivoCeremonia&, const MotivoCeremonia&) = default;
};

// Checks that the minutes verify, that they voted exactly this authorisation and approved
// it, and that the signer's key is in the sovereign ring; then signs the capability.
std::expected<format::firma::ConcesionCapacidad, MotivoCeremonia> concesion_desde_acta(
    const ormelan_core::ActaAsamblea& acta, const kelmo_ayllu::Constitucion& constitucion,
    std::span<const kelmo_core::IdentityId> revocados,
    const ormelan_core::programa::AutorizacionPrograma& autorizacion,
    const kelmo_core::Keypair& firmante, std::span<const base::ByteArray<32>> anillo);

}  // namespace ormelan_libro::ceremonia
