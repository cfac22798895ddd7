// A call to assembly: the community, the constitution it is made under, the convener, the
// place, when it was issued and when the assembly starts, the agenda and the quorum. Its
// seal is the assembly id. Signed by its convener it is an `ActaConvocatoria`, verified
// against the community's constitution, roll and custom.
//
// Plain values; every function is pure and safe from any thread.
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
#include <format/campos.h>
#include <format/compact.h>
#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>
#include <kelmo_core/multisig.h>
#include <ormelan_core/rojo.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormelan_core::convocatoria {

using format::cable::Hash;
using kelmo_core::IdentityId;

// Appends a text as its length in 8 little-endian bytes followed by its bytes.
void empujar_texto(base::Bytes& out, std::string_view texto);
// Appends 8 little-endian bytes.
void empujar_u64(base::Bytes& out, uint64_t valor);

struct PuntoOrden {
  std::string clave;  // non-empty, unique within the agenda (byte for byte)
  std::string titulo;
  std::optional<Hash> propuesta;
  bool decide = false;

  using Campos = format::compact::Campos<&PuntoOrden::clave, &PuntoOrden::titulo,
                                         &PuntoOrden::propuesta, &PuntoOrden::decide>;

  friend bool operator==(const PuntoOrden&, const PuntoOrden&) = default;
};

struct Convocatoria {
  IdentityId ayllu;
  Hash constitucion{};
  IdentityId convocante;
  std::string lugar;
  uint64_t convocada = 0;  // Unix seconds
  uint64_t inicia = 0;     // Unix seconds
  std::vector<PuntoOrden> orden;
  uint64_t quorum = 0;

  // The hashed form. The quorum stands before the agenda there, unlike in the record.
  base::Bytes canonical_bytes() const;
  // BLAKE3 of the canonical bytes: the assembly id.
  Hash sello() const;

  // The first agenda item whose key equals `clave` byte for byte.
  const PuntoOrden* punto(std::string_view clave) const;

  // The coherence checks (agenda, dates, quorum against `miembros`, keys):
  // `ConvocatoriaInvalida` on the first that fails.
  std::expected<void, RojoAsamblea> validar(uint64_t miembros) const;

  // The stored record's fields, in the order they are written.
  using Campos = format::compact::Campos<&Convocatoria::ayllu, &Convocatoria::constitucion,
                                         &Convocatoria::convocante, &Convocatoria::lugar,
                                         &Convocatoria::convocada, &Convocatoria::inicia,
                                         &Convocatoria::orden, &Convocatoria::quorum>;

  friend bool operator==(const Convocatoria&, const Convocatoria&) = default;
};

struct ActaConvocatoria {
  Convocatoria convocatoria;
  kelmo_core::MultiSignature firmas;  // the convener's signature over the call's seal

  static ActaConvocatoria sellar(Convocatoria convocatoria, const kelmo_core::Keypair& convocante);

  // Checks the call against the constitution, the roll and the custom; the first failing
  // check decides.
  std::expected<void, RojoAsamblea> verificar(const kelmo_ayllu::Constitucion& constitucion,
                                              std::span<const kelmo_core::Identity> padron,
                                              const Costumbre& costumbre) const;

  using Campos =
      format::compact::Campos<&ActaConvocatoria::convocatoria, &ActaConvocatoria::firmas>;

  friend bool operator==(const ActaConvocatoria&, const ActaConvocatoria&) = default;
};

}  // namespace ormelan_core::convocatoria

namespace ormelan_core {
using convocatoria::ActaConvocatoria;
using convocatoria::Convocatoria;
using convocatoria::PuntoOrden;
}  // namespace ormelan_core
