// The minutes of an assembly: the body produced by closing it (assembly id, constitution,
// attendees, quorum, one result per deliberation, closing time), whose seal members sign
// and the book records, and the signed minutes that carry those signatures.
//
// Plain values; every function is pure and safe from any thread.
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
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
#include <vector>

namespace ormelan_core::acta {

using format::cable::Hash;
using kelmo_core::IdentityId;

struct Resultado {
  std::string punto;
  Hash propuesta{};
  uint32_t a_favor = 0;
  uint32_t en_contra = 0;
  uint32_t abstenciones = 0;
  bool aprobada = false;  // a_favor > en_contra

  using Campos = format::compact::Campos<&Resultado::punto, &Resultado::propuesta,
                                         &Resultado::a_favor, &Resultado::en_contra,
                                         &Resultado::abstenciones, &Resultado::aprobada>;

  friend bool operator==(const Resultado&, const Resultado&) = default;
};

struct CuerpoActa {
  Hash convocatoria{};  // the assembly id
  Hash constitucion{};
  std::vector<IdentityId> asistentes;  // in constitution order
  uint64_t quorum = 0;
  std::vector<Resultado> resultados;
  uint64_t cerrada = 0;  // Unix seconds

  // 96 bytes, plus 32 per attendee, plus 53 and the key's length per result.
  base::Bytes canonical_bytes() const;
  // BLAKE3 of the canonical bytes; the signatures never enter it.
  Hash sello() const;

  using Campos = format::compact::Campos<&CuerpoActa::convocatoria, &CuerpoActa::constitucion,
                                         &CuerpoActa::asistentes, &CuerpoActa::quorum,
                                         &CuerpoActa::resultados, &CuerpoActa::cerrada>;

  friend bool operator==(const CuerpoActa&, const CuerpoActa&) = default;
};

struct ActaAsamblea {
  CuerpoActa cuerpo;
  kelmo_core::MultiSignature firmas;  // over the body's seal, in the order added

  // The minutes signed as the community by the given key pairs, in order (none: unsigned).
  static ActaAsamblea sellar(CuerpoActa cuerpo, std::span<const kelmo_core::Keypair> firmantes);
  // Appends one signature over the body's seal; nothing is checked.
  void firmar(const kelmo_core::Keypair& miembro);
  // How many of `miembros` have a valid signature; each counts once.
  uint64_t firmantes_validos(std::span<const IdentityId> miembros) const;
  // `ConstitucionAjena`, or `ActaSinUmbral` when the members not revoked who signed do not
  // reach the constitution's threshold.
  std::expected<void, RojoAsamblea> verificar(const kelmo_ayllu::Constitucion& constitucion,
                                              std::span<const IdentityId> revocados) const;

  // The compact encoding; none when a text is not UTF-8, since it could not be read back.
  std::optional<base::Bytes> serializar() const;
  static format::compact::Result<ActaAsamblea> deserializar(base::ByteView bytes);

  using Campos = format::compact::Campos<&ActaAsamblea::cuerpo, &ActaAsamblea::firmas>;

  friend bool operator==(const ActaAsamblea&, const ActaAsamblea&) = default;
};

}  // namespace ormelan_core::acta

namespace ormelan_core {
using acta::ActaAsamblea;
using acta::CuerpoActa;
using acta::Resultado;
}  // namespace ormelan_core
