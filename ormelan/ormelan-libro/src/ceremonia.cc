/*
 * Grants a signed capability only after a chain of checks, each of which returns its own refusal,
 * and renders those refusals as text for people. The minutes are verified before their results are
 * read, and the signature is the last step, so a refused request leaves nothing signed.
 */
#include <kelmo_channel/channel.h>
#include <ormelan_libro/ceremonia.h>

#include <algorithm>

namespace ormelan_libro::ceremonia {

std::string MotivoCeremonia::display() const {
  switch (kind) {
    case Kind::ActaNoCierra:
      return "el acta no cierra contra la constituci\u00f3n del ayllu (" + detalle +
             "). Sin eso no hay asamblea que respalde nada: falta que firmen los que faltan";
    case Kind::NoTratada:
      return "esta autorizaci\u00f3n no es la que la asamblea trat\u00f3. Se compara por el "
             "contenido exacto de la propuesta, as\u00ed que hasta un t\u00edtulo id\u00e9ntico "
             "con una coma distinta es otra cosa";
    case Kind::NoAprobada:
      return "la asamblea la trat\u00f3 y no la aprob\u00f3. No es una falla: es la respuesta";
    case Kind::LlaveFueraDelAnillo:
      return "esa llave no est\u00e1 en el anillo soberano. Podr\u00eda firmar igual, y el kernel "
             "denegar\u00eda el programa al cargarlo: mejor decirlo ac\u00e1";
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return {};
}

std::expected<format::firma::ConcesionCapacidad, MotivoCeremonia> concesion_desde_acta(
    const ormelan_core::ActaAsamblea& acta, const kelmo_ayllu::Constitucion& constitucion,
    std::span<const kelmo_core::IdentityId> revocados,
    const ormelan_core::programa::AutorizacionPrograma& autorizacion,
    const kelmo_core::Keypair& firmante, std::span<const base::ByteArray<32>> anillo) {
  using Kind = MotivoCeremonia::Kind;
  if (auto verificada = acta.verificar(constitucion, revocados); !verificada)
    return std::unexpected(MotivoCeremonia::acta_no_cierra(verificada.error().debug()));
  const auto sello = autorizacion.sello();
  // An authorisation without an encoding has no seal to look for; its error text travels as the
  // detail of `ActaNoCierra`.
  if (!sello) return std::unexpected(MotivoCeremonia::acta_no_cierra(sello.error()));
  const auto& resultados = acta.cuerpo.resultados;
  // Results are matched by seal, which covers the description too, so permissions 301 instead of
  // 300, or a missing comma, finds nothing.
  const auto resultado =
      std::find_if(resultados.begin(), resultados.end(),
                   [&](const ormelan_core::Resultado& r) { return r.propuesta == *sello; });
  if (resultado == resultados.end()) return std::unexpected(MotivoCeremonia::of(Kind::NoTratada));
  if (!resultado->aprobada) return std::unexpected(MotivoCeremonia::of(Kind::NoAprobada));
  // An empty ring refuses every signer.
  if (std::find(anillo.begin(), anillo.end(), firmante.public_key()) == anillo.end())
    return std::unexpected(MotivoCeremonia::of(Kind::LlaveFueraDelAnillo));

  // Program and permissions come from the authorisation whose seal was matched above, so what is
  // signed is what the assembly approved.
  return kelmo_channel::firmar_capacidad(firmante, autorizacion.programa, autorizacion.permisos);
}

}  // namespace ormelan_libro::ceremonia
