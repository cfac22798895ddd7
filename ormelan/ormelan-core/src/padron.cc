#include <ormelan_core/padron.h>

#include <algorithm>

namespace ormelan_core {

std::expected<void, LlaveAjena> llave_de_miembro(const kelmo_core::PublicKey& llave,
                                                 std::string_view alias,
                                                 std::span<const kelmo_core::Identity> padron,
                                                 const kelmo_ayllu::Constitucion& constitucion,
                                                 Alias nombre) {
  const auto nombrado = std::find_if(
      padron.begin(), padron.end(), [&](const kelmo_core::Identity& i) { return i.name == alias; });
  if (nombrado == padron.end() && nombre == Alias::DelPadron)
    return std::unexpected(LlaveAjena::SinInscripcion);
  if (nombrado != padron.end() && nombrado->public_key != llave)
    return std::unexpected(LlaveAjena::OtraLlave);
  const auto suya =
      nombrado != padron.end()
          ? nombrado
          : std::find_if(padron.begin(), padron.end(),
                         [&](const kelmo_core::Identity& i) { return i.public_key == llave; });
  if (suya == padron.end()) return std::unexpected(LlaveAjena::FueraDelPadron);
  const auto& miembros = constitucion.miembros;
  if (std::find(miembros.begin(), miembros.end(), suya->id()) == miembros.end())
    return std::unexpected(LlaveAjena::NoMiembro);
  return {};
}

}  // namespace ormelan_core
