// A community's constitution: its members, the thresholds for signing as the community
// and for amending, its fees and shifts of work, and the chain of versions through which
// it was amended. The signed constitution (`ActaConstitucional`) is what the community
// folder keeps as `constitucion.acta`; the constitution's seal is the community's
// constitution id.
//
// Pure values and functions; nothing is shared.
#pragma once

#include <format/cable.h>
#include <kelmo_core/identity.h>
#include <kelmo_core/multisig.h>
#include <umbral/umbral.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo_ayllu {

using kelmo_core::IdentityId;
using kelmo_core::Keypair;
using kelmo_core::MultiSigError;
using kelmo_core::MultiSignature;

// The library's error. `umbral` and `miembros` carry the numbers of the two threshold
// variants, `identidad` the member named by the three variants that name one, and
// `multifirma` the failed threshold check of `Multifirma`.
struct AylluError {
  enum class Kind : uint8_t {
    MembresiaVacia,
    MiembroDuplicado,
    UmbralFueraDeRango,
    TarifaSinTrabajo,
    TarifaDuplicada,
    TurnoSinTrabajo,
    ResponsableAjeno,
    TurnoDuplicado,
    NoEsGenesis,
    FirmanteAjeno,
    FaltaFirmaFundador,
    EnlaceRoto,
    UmbralInalcanzable,
    Multifirma,
  };

  Kind kind = Kind::MembresiaVacia;
  uint64_t umbral = 0;
  uint64_t miembros = 0;
  IdentityId identidad;
  MultiSigError multifirma;

  static AylluError of(Kind kind) { return {.kind = kind}; }
  static AylluError umbral_fuera_de_rango(uint64_t umbral, uint64_t miembros) {
    return {.kind = Kind::UmbralFueraDeRango, .umbral = umbral, .miembros = miembros};
  }
  static AylluError umbral_inalcanzable(uint64_t umbral, uint64_t vigentes) {
    return {.kind = Kind::UmbralInalcanzable, .umbral = umbral, .miembros = vigentes};
  }
  static AylluError with_identity(Kind kind, const IdentityId& id) {
    return {.kind = kind, .identidad = id};
  }
  static AylluError multisig(const MultiSigError& error) {
    return {.kind = Kind::Multifirma, .multifirma = error};
  }

  std::string display() const;

  friend bool operator==(const AylluError&, const AylluError&) = default;
};

// One fee rule.
struct Tarifa {
  std::string trabajo;
  std::string texto;
  uint64_t valor = 0;

  using Campos = format::compact::Campos<&Tarifa::trabajo, &Tarifa::texto, &Tarifa::valor>;

  friend bool operator==(const Tarifa&, const Tarifa&) = default;
};

// One shift rule: who is responsible for a work in a period.
struct Turno {
  std::string trabajo;
  uint64_t epoca = 0;
  IdentityId responsable;

  using Campos = format::compact::Campos<&Turno::trabajo, &Turno::epoca, &Turno::responsable>;

  friend bool operator==(const Turno&, const Turno&) = default;
};

struct Constitucion {
  IdentityId comunidad;
  std::vector<IdentityId> miembros;
  uint64_t umbral = 0;
  uint64_t umbral_enmienda = 0;
  std::vector<Tarifa> tarifas;
  std::vector<Turno> turnos;
  uint64_t version = 0;
  std::optional<format::cable::Hash> prev;
  uint64_t marca = 0;

  // The hashed form; its fields go in another order than the stored record's.
  base::Bytes canonical_bytes() const;
  // BLAKE3 of the canonical bytes: the constitution id.
  format::cable::Hash sello() const;

  std::expected<void, AylluError> validar() const;

  // The first fee for this work, compared byte for byte, or null.
  const Tarifa* tarifa_de(std::string_view trabajo) const;
  // The first shift for this work and epoch, or null.
  const Turno* turno_de(std::string_view trabajo, uint64_t epoca) const;

  // The stored record's fields, in the order they are written.
  using Campos =
      format::compact::Campos<&Constitucion::comunidad, &Constitucion::miembros,
                              &Constitucion::umbral, &Constitucion::umbral_enmienda,
                              &Constitucion::tarifas, &Constitucion::turnos, &Constitucion::version,
                              &Constitucion::prev, &Constitucion::marca>;

  friend bool operator==(const Constitucion&, const Constitucion&) = default;
};

// The signed constitution: the members' signatures over the constitution's seal.
struct ActaConstitucional {
  Constitucion constitucion;
  MultiSignature firmas;

  // Signs a genesis constitution with every key pair in order; each key pair must belong
  // to a member and every member must sign.
  static std::expected<ActaConstitucional, AylluError> sellar(Constitucion constitucion,
                                                              std::span<const Keypair> keypairs);

  // Verifies a genesis constitution: every member must have signed.
  std::expected<umbral::Recuento, AylluError> verificar() const;

  // Chains the proposal onto this version and signs it; the signers must reach this
  // version's amendment threshold among this version's members.
  std::expected<ActaConstitucional, AylluError> enmendar(Constitucion propuesta,
                                                         std::span<const Keypair> keypairs) const;

  // Verifies this act as the amendment that follows `previa`.
  std::expected<umbral::Recuento, AylluError> verificar_enmienda(const Constitucion& previa) const;

  // The content of `constitucion.acta`.
  base::Bytes serializar() const;
  static format::compact::Result<ActaConstitucional> deserializar(base::ByteView bytes);

  using Campos =
      format::compact::Campos<&ActaConstitucional::constitucion, &ActaConstitucional::firmas>;

  friend bool operator==(const ActaConstitucional&, const ActaConstitucional&) = default;
};

// The community signs as the set of its members who sign.
MultiSignature firmar_como_ayllu(std::span<const Keypair> keypairs, base::ByteView message);

// A community signature: distinct valid signatures by members not revoked, at least the
// constitution's `umbral` of them.
std::expected<umbral::Recuento, AylluError> verificar_firma_del_ayllu(
    const Constitucion& constitucion, base::ByteView message, const MultiSignature& firmas,
    std::span<const IdentityId> revocados);

}  // namespace kelmo_ayllu
