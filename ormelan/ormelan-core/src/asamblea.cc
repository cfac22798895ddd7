/*
 * Runs a live assembly from signed attendance to the unsigned body of its minutes. Members sign
 * the assembly's id to be present, and the constitution's members with a valid presence become the
 * eligible voters of the deliberations. Closing verifies the call, finds the attendees, checks the
 * quorum, tallies the ballots and fills the body, in that order, stopping at the first failure.
 */
#include <base/try.h>
#include <ormelan_core/asamblea.h>

#include "firmantes.h"

namespace ormelan_core::asamblea {

namespace compact = format::compact;

// A repeated presence adds another entry, but asistentes lists the member once.
void Asamblea::asiste(const kelmo_core::Keypair& miembro) {
  const auto firma = kelmo_core::MultiSignature::create(std::span(&miembro, 1), id());
  presencias.signatures.push_back(firma.signatures.front());
}

std::vector<IdentityId> Asamblea::asistentes(std::span<const IdentityId> miembros) const {
  crypto::Verifier verificador;
  return asistentes(miembros, verificador);
}

std::vector<IdentityId> Asamblea::asistentes(std::span<const IdentityId> miembros,
                                             crypto::Verifier& verificador) const {
  return firmantes_entre(presencias, id(), miembros, verificador);
}

std::expected<voto::Escrutinio, RojoAsamblea> Asamblea::escrutar(
    size_t indice, const kelmo_ayllu::Constitucion& constitucion) const {
  crypto::Verifier verificador;
  return escrutar(indice, constitucion, verificador);
}

std::expected<voto::Escrutinio, RojoAsamblea> Asamblea::escrutar(
    size_t indice, const kelmo_ayllu::Constitucion& constitucion,
    crypto::Verifier& verificador) const {
  // An index equal to the size is already out of range. The quorum is not looked at here; cerrar
  // does that.
  if (indice >= deliberaciones.size())
    return std::unexpected(RojoAsamblea::of(RojoAsamblea::Kind::PropuestaHuerfana));
  const Deliberacion& d = deliberaciones[indice];
  return d.votacion.escrutar(d.propuesta, asistentes(constitucion.miembros, verificador),
                             verificador);
}

std::expected<acta::CuerpoActa, RojoAsamblea> Asamblea::cerrar(
    const kelmo_ayllu::Constitucion& constitucion, std::span<const kelmo_core::Identity> padron,
    const Costumbre& costumbre, uint64_t cerrada) const {
  TRY(convocatoria.verificar(constitucion, padron, costumbre));
  const Convocatoria& c = convocatoria.convocatoria;
  // One verifier serves the attendance and the tallies, instead of one being made for each.
  crypto::Verifier verificador;
  std::vector<IdentityId> presentes = asistentes(constitucion.miembros, verificador);
  // Attending exactly the quorum is enough: with a quorum of 3, 3 present pass and 2 give
  // SinQuorum with 2 and 3.
  if (presentes.size() < c.quorum)
    return std::unexpected(RojoAsamblea::sin_quorum(presentes.size(), c.quorum));

  acta::CuerpoActa cuerpo;
  cuerpo.convocatoria = c.sello();
  cuerpo.constitucion = constitucion.sello();
  cuerpo.quorum = c.quorum;
  cuerpo.cerrada = cerrada;
  cuerpo.resultados.reserve(deliberaciones.size());
  // The attendees are the same for every deliberation, so they are found once.
  for (const Deliberacion& d : deliberaciones) {
    const voto::Escrutinio e = d.votacion.escrutar(d.propuesta, presentes, verificador);
    // Approval needs more votes for than against, and abstentions do not weigh: 3 to 2 with 10
    // abstentions passes, while 2 to 2 or 0 to 0 does not.
    cuerpo.resultados.push_back(acta::Resultado{
        .punto = d.punto,
        .propuesta = d.propuesta,
        .a_favor = e.a_favor,
        .en_contra = e.en_contra,
        .abstenciones = e.abstenciones,
        .aprobada = e.a_favor > e.en_contra,
    });
  }
  // Moved only after the loop, which reads the attendees as the eligible voters.
  cuerpo.asistentes = std::move(presentes);
  return cuerpo;
}

std::optional<base::Bytes> Asamblea::serializar() const {
  auto bytes = compact::serializar_utf8(*this);
  if (!bytes) return std::nullopt;
  return *std::move(bytes);
}

compact::Result<Asamblea> Asamblea::deserializar(base::ByteView bytes) {
  return compact::deserializar<Asamblea>(bytes);
}

}  // namespace ormelan_core::asamblea
