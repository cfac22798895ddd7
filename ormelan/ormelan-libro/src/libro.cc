/*
 * Enters assembly minutes in a signed log, finds them there again, and founds a new book in which
 * its guardians may write. Minutes and entry are tied by the seal of the minutes' body:
 * asentar_acta stores it as the act's content, and the lookups recompute it and search the log for
 * it. A new book starts in abrir_libro, which enters the handover first and then the delegations.
 */
#include <base/try.h>
#include <ormelan_libro/libro.h>

#include <algorithm>
#include <limits>

#include "asentado.h"

namespace ormelan_libro {

namespace tipos = marlit_core::tipos;

std::string SinCodificacion::display() const { return "ormelan-libro :: el acta no serializa"; }

// Each alternative held in `valor` must offer its own display(), or this visit does not compile.
std::string ErrorLibro::display() const {
  return std::visit([](const auto& error) { return error.display(); }, valor);
}

std::expected<uint64_t, ErrorLibro> asentar_acta(marlit_core::Registro& libro,
                                                 const marlit_core::Par& funcionario,
                                                 const ormelan_core::ActaAsamblea& acta,
                                                 const kelmo_ayllu::Constitucion& constitucion,
                                                 std::span<const kelmo_core::IdentityId> revocados,
                                                 uint64_t momento) {
  // Verification comes before the book is touched, so minutes that fail it leave no entry behind.
  if (auto verificada = acta.verificar(constitucion, revocados); !verificada)
    return std::unexpected(ErrorLibro{verificada.error()});
  tipos::Acto acto{
      .libro = std::string(kLibro),
      .tipo = std::string(kTipoActa),
      .contenido = sello_asentado(acta),
      .momento = momento,
      .referencias = {acta.cuerpo.convocatoria},
      .lugar = std::nullopt,
      .diferido = std::nullopt,
  };
  return libro.asentar(funcionario, std::move(acto));
}

bool asentada(const marlit_core::Registro& libro, const ormelan_core::ActaAsamblea& acta) {
  return entrada_del_acta(libro, acta).has_value();
}

// Decodes entries from the front and stops at the first match, so with duplicates the earliest
// wins; entries that hold no act are skipped. The result counts from zero: a match in the third
// entry gives 2.
std::optional<uint64_t> entrada_del_acta(const marlit_core::Registro& libro,
                                         const ormelan_core::ActaAsamblea& acta) {
  const format::cable::Hash sello = sello_asentado(acta);
  const auto& entradas = libro.log.entradas;
  const auto it = std::find_if(entradas.begin(), entradas.end(), [&](const auto& e) {
    const auto asentado = acto_de(e);
    return asentado && asentado->acto.contenido == sello;
  });
  if (it == entradas.end()) return std::nullopt;
  return static_cast<uint64_t>(it - entradas.begin());
}

std::expected<base::Bytes, ErrorLibro> cuerpo_para_cas(const ormelan_core::ActaAsamblea& acta) {
  auto bytes = acta.serializar();
  if (!bytes) return std::unexpected(ErrorLibro{SinCodificacion{}});
  return *std::move(bytes);
}

std::optional<tipos::Constancia> constancia_de_acta(const marlit_core::Registro& libro,
                                                    uint64_t seq, const tipos::Cabeza& cabeza) {
  // A head of size n covers entries 0 to n − 1: with size 5, entry 4 can be certified and entry 5
  // gives nullopt.
  if (seq >= cabeza.tamano) return std::nullopt;
  return libro.constancia(seq, cabeza);
}

// Entering and searching both take the seal from here; a change to it would leave minutes already
// entered unfindable.
format::cable::Hash sello_asentado(const ormelan_core::ActaAsamblea& acta) {
  return acta.cuerpo.sello();
}

std::expected<marlit_core::Registro, ErrorLibro> abrir_libro(
    const base::ByteArray<32>& semilla, const kelmo_ayllu::Constitucion& constitucion,
    std::span<const kelmo_core::Identity> padron, std::span<const kelmo_core::Keypair> firmantes,
    uint64_t momento) {
  auto par = marlit_kelmo::par_de_identidad(semilla);
  if (!par) return std::unexpected(ErrorLibro{par.error()});
  // The public key is copied out before the pair moves into the book, where it becomes the log's
  // author.
  const marlit_core::Clave genesis = par->public_key();
  marlit_core::Registro libro{std::string(kLibro), fork_proof::LogFirmado{genesis, {}},
                              *std::move(par)};
  const auto gestion =
      marlit_kelmo::gestion_del_ayllu(constitucion, padron, 0, momento, std::nullopt);
  if (!gestion) return std::unexpected(ErrorLibro{gestion.error()});
  const std::vector<marlit_core::Clave> guardianes = gestion->guardianes;
  libro.traspasar(marlit_kelmo::traspaso_del_ayllu(*gestion, firmantes));

  // Without a delegation no member could enter minutes: replay would judge the first act
  // `ActoSinDelegacion`. Every member receives one for the whole of time, authorised by
  // the same signers as the handover.
  for (const marlit_core::Clave& miembro : guardianes) {
    tipos::Delegacion delegacion{
        .funcionario = miembro,
        .libro = std::string(kLibro),
        .desde = 0,
        .hasta = std::numeric_limits<uint64_t>::max(),
        .firmas = {},
    };
    // Hashed once, before the loop adds signatures, so every signer signs the same value. With 5
    // guardians and 3 signers, the book gets 5 delegations of 3 signatures each.
    const marlit_core::Hash canonico = delegacion.canonico();
    for (const kelmo_core::Keypair& firmante : firmantes)
      delegacion.firmas.push_back(marlit_kelmo::firma_guardian(firmante, canonico));
    libro.delegar_autorizada(std::move(delegacion));
  }
  return libro;
}

}  // namespace ormelan_libro
