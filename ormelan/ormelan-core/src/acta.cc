/*
 * Turns the minutes of an assembly into one fixed byte string, hashes it into a seal and gathers
 * signatures over that seal. The body supplies the bytes and the hash, and the signed record pairs
 * the body with its signatures. Signing, counting and verifying recompute the seal from the
 * current body, so a body changed after signing leaves the earlier signatures over a different
 * hash.
 */
#include <base/try.h>
#include <ormelan_core/acta.h>
#include <ormelan_core/convocatoria.h>

#include "firmantes.h"

namespace ormelan_core::acta {

namespace compact = format::compact;
using convocatoria::empujar_texto;
using convocatoria::empujar_u64;

namespace {

void empujar_u32(base::Bytes& out, uint32_t valor) { base::append_le(out, valor); }

}  // namespace

base::Bytes CuerpoActa::canonical_bytes() const {
  base::Bytes out;
  // 96 is two 32-byte hashes and four 8-byte numbers. A result takes 53 bytes plus its key, so 64
  // leaves room for a key of 11 bytes.
  out.reserve(96 + 32 * asistentes.size() + 64 * resultados.size());
  base::append(out, convocatoria);
  base::append(out, constitucion);
  empujar_u64(out, asistentes.size());
  for (const IdentityId& id : asistentes) base::append(out, id.bytes());
  empujar_u64(out, quorum);
  empujar_u64(out, resultados.size());
  for (const Resultado& r : resultados) {
    empujar_texto(out, r.punto);
    base::append(out, r.propuesta);
    empujar_u32(out, r.a_favor);
    empujar_u32(out, r.en_contra);
    empujar_u32(out, r.abstenciones);
    out.push_back(r.aprobada ? 0x01 : 0x00);
  }
  empujar_u64(out, cerrada);
  return out;
}

Hash CuerpoActa::sello() const { return format::cable::hash(canonical_bytes()); }

ActaAsamblea ActaAsamblea::sellar(CuerpoActa cuerpo,
                                  std::span<const kelmo_core::Keypair> firmantes) {
  // Taken before the move below, which leaves the body's lists unspecified.
  const Hash sello = cuerpo.sello();
  return ActaAsamblea{
      .cuerpo = std::move(cuerpo),
      .firmas = kelmo_ayllu::firmar_como_ayllu(firmantes, sello),
  };
}

// Appends without looking for an earlier entry by the same member; firmantes_validos counts a
// repeated signer once.
void ActaAsamblea::firmar(const kelmo_core::Keypair& miembro) {
  const auto firma = kelmo_core::MultiSignature::create(std::span(&miembro, 1), cuerpo.sello());
  firmas.signatures.push_back(firma.signatures.front());
}

uint64_t ActaAsamblea::firmantes_validos(std::span<const IdentityId> miembros) const {
  return firmantes_entre(firmas, cuerpo.sello(), miembros).size();
}

std::expected<void, RojoAsamblea> ActaAsamblea::verificar(
    const kelmo_ayllu::Constitucion& constitucion, std::span<const IdentityId> revocados) const {
  // Checked first, because the threshold and the member list used below come from this
  // constitution.
  if (cuerpo.constitucion != constitucion.sello())
    return std::unexpected(RojoAsamblea::of(RojoAsamblea::Kind::ConstitucionAjena));
  const Hash sello = cuerpo.sello();
  if (kelmo_ayllu::verificar_firma_del_ayllu(constitucion, sello, firmas, revocados)) return {};
  return std::unexpected(RojoAsamblea::acta_sin_umbral(
      firmantes_entre(firmas, sello, constitucion.miembros).size(), constitucion.umbral));
}

std::optional<base::Bytes> ActaAsamblea::serializar() const {
  auto bytes = compact::serializar_utf8(*this);
  if (!bytes) return std::nullopt;
  return *std::move(bytes);
}

compact::Result<ActaAsamblea> ActaAsamblea::deserializar(base::ByteView bytes) {
  return compact::deserializar<ActaAsamblea>(bytes);
}

}  // namespace ormelan_core::acta
