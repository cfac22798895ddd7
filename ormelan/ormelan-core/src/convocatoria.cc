/*
 * Encodes the call to an assembly, seals it with the convener's signature and judges it against a
 * constitution, a roll of identities and the community's custom. The encoding feeds the seal, and
 * the seal is the message the convener signs. Verification goes from the call's own coherence to
 * its signature, then to custom and the roll, and returns the first failure.
 */
#include <base/try.h>
#include <ormelan_core/convocatoria.h>

#include <algorithm>

namespace ormelan_core::convocatoria {

void empujar_u64(base::Bytes& out, uint64_t valor) { base::append_le(out, valor); }

// The byte length goes first so that neighbouring texts cannot trade characters: "ab" then "c" and
// "a" then "bc" give different bytes.
void empujar_texto(base::Bytes& out, std::string_view texto) {
  empujar_u64(out, texto.size());
  base::append(out, base::as_bytes(texto));
}

base::Bytes Convocatoria::canonical_bytes() const {
  base::Bytes out;
  // 136 is three 32-byte values and five 8-byte numbers. A point takes up to 50 bytes besides its
  // texts, so 82 leaves 32 for key and title.
  out.reserve(136 + lugar.size() + orden.size() * 82);
  base::append(out, ayllu.bytes());
  base::append(out, constitucion);
  base::append(out, convocante.bytes());
  empujar_texto(out, lugar);
  empujar_u64(out, convocada);
  empujar_u64(out, inicia);
  empujar_u64(out, quorum);
  empujar_u64(out, orden.size());
  for (const PuntoOrden& punto : orden) {
    empujar_texto(out, punto.clave);
    empujar_texto(out, punto.titulo);
    // The leading byte tells a point with a proposal from one without, so the 32 bytes of a hash
    // are not confused with what follows.
    if (punto.propuesta) {
      out.push_back(0x01);
      base::append(out, *punto.propuesta);
    } else {
      out.push_back(0x00);
    }
    out.push_back(punto.decide ? 0x01 : 0x00);
  }
  return out;
}

Hash Convocatoria::sello() const { return format::cable::hash(canonical_bytes()); }

const PuntoOrden* Convocatoria::punto(std::string_view clave) const {
  for (const PuntoOrden& item : orden)
    if (item.clave == clave) return &item;
  return nullptr;
}

std::expected<void, RojoAsamblea> Convocatoria::validar(uint64_t miembros) const {
  const auto invalida = std::unexpected(RojoAsamblea::of(RojoAsamblea::Kind::ConvocatoriaInvalida));
  if (orden.empty()) return invalida;
  if (inicia < convocada) return invalida;
  // The quorum runs from 1 to the number of members, so an empty membership admits no valid call.
  if (quorum == 0 || quorum > miembros) return invalida;
  for (size_t i = 0; i < orden.size(); ++i) {
    if (orden[i].clave.empty()) return invalida;
    // Keys must be unique because punto returns the first match and would hide a second one.
    for (size_t j = i + 1; j < orden.size(); ++j)
      if (orden[j].clave == orden[i].clave) return invalida;
  }
  return {};
}

ActaConvocatoria ActaConvocatoria::sellar(Convocatoria convocatoria,
                                          const kelmo_core::Keypair& convocante) {
  const Hash sello = convocatoria.sello();
  return ActaConvocatoria{
      .convocatoria = std::move(convocatoria),
      .firmas = kelmo_core::MultiSignature::create(std::span(&convocante, 1), sello),
  };
}

std::expected<void, RojoAsamblea> ActaConvocatoria::verificar(
    const kelmo_ayllu::Constitucion& constitucion, std::span<const kelmo_core::Identity> padron,
    const Costumbre& costumbre) const {
  using Kind = RojoAsamblea::Kind;
  const Convocatoria& c = convocatoria;
  if (c.constitucion != constitucion.sello())
    return std::unexpected(RojoAsamblea::of(Kind::ConstitucionAjena));
  TRY(c.validar(constitucion.miembros.size()));
  const auto& miembros = constitucion.miembros;
  if (std::find(miembros.begin(), miembros.end(), c.convocante) == miembros.end())
    return std::unexpected(RojoAsamblea::convocante_ajeno(c.convocante));
  // With the convener as the one allowed signer, another member's signature cannot stand in.
  if (!firmas.verify_threshold_in(c.sello(), 1, std::span(&c.convocante, 1)))
    return std::unexpected(RojoAsamblea::of(Kind::ConvocatoriaSinFirma));
  // validar has already refused a start before the issue, so the subtraction does not wrap. Issued
  // at 1000 and starting at 4600 gives 3600, which meets a minimum of 3600.
  const uint64_t antelacion = c.inicia >= c.convocada ? c.inicia - c.convocada : 0;
  if (antelacion < costumbre.antelacion_minima)
    return std::unexpected(RojoAsamblea::sin_antelacion(antelacion, costumbre.antelacion_minima));
  if (costumbre.quorum_minimo && c.quorum < *costumbre.quorum_minimo)
    return std::unexpected(RojoAsamblea::of(Kind::ConvocatoriaInvalida));
  // The roll's ids are hashed once, not once per member.
  std::vector<IdentityId> ids;
  ids.reserve(padron.size());
  for (const kelmo_core::Identity& identidad : padron) ids.push_back(identidad.id());
  // The binary search below needs this order.
  std::sort(ids.begin(), ids.end());
  for (const IdentityId& miembro : miembros) {
    // Members must all be on the roll; extra identities on the roll do no harm.
    if (!std::binary_search(ids.begin(), ids.end(), miembro))
      return std::unexpected(RojoAsamblea::of(Kind::ConvocatoriaInvalida));
  }
  return {};
}

}  // namespace ormelan_core::convocatoria
