/*
 * Answers two questions about a roll of identities: whether a key belongs to a member under a
 * given alias, and why a founding constitution does not verify. The first returns a distinct error
 * for each way the match fails. The second leaves the verdict to the record's own verification and
 * consults the roll just to put names in the explanation.
 */
#include <base/hex.h>
#include <base/texto.h>
#include <fmt/format.h>
#include <ormelan_core/padron.h>

#include <algorithm>
#include <vector>

namespace ormelan_core {

std::expected<void, LlaveAjena> llave_de_miembro(const kelmo_core::IdentityId& llave,
                                                 std::string_view alias,
                                                 std::span<const kelmo_core::Identity> padron,
                                                 const kelmo_ayllu::Constitucion& constitucion,
                                                 Alias nombre) {
  const auto nombrado = std::find_if(
      padron.begin(), padron.end(), [&](const kelmo_core::Identity& i) { return i.name == alias; });
  // An alias missing from the roll is fatal only for DelPadron; otherwise the search goes on by
  // key.
  if (nombrado == padron.end() && nombre == Alias::DelPadron)
    return std::unexpected(LlaveAjena::SinInscripcion);
  // A name on the roll settles whose key it is, so a different key is refused here even if that
  // key is enrolled under another name.
  if (nombrado != padron.end() && nombrado->id() != llave)
    return std::unexpected(LlaveAjena::OtraLlave);
  const auto suya =
      nombrado != padron.end()
          ? nombrado
          : std::find_if(padron.begin(), padron.end(),
                         [&](const kelmo_core::Identity& i) { return i.id() == llave; });
  if (suya == padron.end()) return std::unexpected(LlaveAjena::FueraDelPadron);
  const auto& miembros = constitucion.miembros;
  if (std::find(miembros.begin(), miembros.end(), suya->id()) == miembros.end())
    return std::unexpected(LlaveAjena::NoMiembro);
  return {};
}

std::expected<void, std::string> constitucion_sellada(
    const kelmo_ayllu::ActaConstitucional& acta, std::span<const kelmo_core::Identity> padron) {
  const auto verificada = acta.verificar();
  if (verificada) return {};
  const kelmo_ayllu::Constitucion& c = acta.constitucion;
  using Kind = kelmo_ayllu::AylluError::Kind;
  switch (verificada.error().kind) {
    case Kind::Multifirma: {
      const auto sello = c.sello();
      std::vector<std::string> faltan;
      for (const kelmo_core::IdentityId& miembro : c.miembros) {
        // The members are tested one by one, since the failed verification does not say here who
        // is missing.
        if (acta.firmas.verify_threshold_in(sello, 1, std::span(&miembro, 1))) continue;
        const auto suyo =
            std::find_if(padron.begin(), padron.end(),
                         [&](const kelmo_core::Identity& i) { return i.id() == miembro; });
        // A member off the roll is shown by the first 12 hex digits of the id, its first 6 bytes.
        faltan.push_back(suyo != padron.end()
                             ? base::texto::a_la_vista(suyo->name, base::texto::kCitaCorta)
                             : base::hex::encode(miembro.bytes()).substr(0, 12));
      }
      // If each member's signature holds alone, there is nobody to name, and the general error
      // text at the end is used.
      if (faltan.empty()) break;
      std::string quienes;
      for (size_t i = 0; i < faltan.size(); ++i) {
        // The last name is joined with " y " and earlier ones with commas: three names read "A, B
        // y C", two read "A y B".
        if (i > 0) quienes += i + 1 == faltan.size() ? " y " : ", ";
        quienes += faltan[i];
      }
      return std::unexpected(fmt::format("le falta la firma válida de {} sobre su sello", quienes));
    }
    case Kind::NoEsGenesis:
      return std::unexpected(
          std::string("no es la constitución con la que se fundó el ayllu (es una enmienda)"));
    case Kind::UmbralFueraDeRango:
      return std::unexpected(fmt::format(
          "sus umbrales no van con su número de miembros: firmar exige {}, enmendar {}, de {}",
          c.umbral, c.umbral_enmienda, c.miembros.size()));
    default:
      break;
  }
  return std::unexpected(verificada.error().display());
}

}  // namespace ormelan_core
