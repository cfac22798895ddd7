#include <base/hex.h>
#include <kelmo_ayllu/sello.h>

namespace kelmo_ayllu {

std::string ErrorSelloAyllu::display() const {
  switch (kind) {
    case Kind::SelloIndividual:
      return "el sello no es de autoría plural (individual)";
    case Kind::AutorAjeno:
      return "el autor declarado no es la comunidad de esta constitución";
    case Kind::FirmaDelAyllu:
      return ayllu.display();
  }
  return "";
}

format::firma::SelloAutor sellar_sello_del_ayllu(const format::cable::Hash& mensaje,
                                                 std::span<const Keypair> keypairs,
                                                 uint32_t valor) {
  format::firma::SelloAutor::Ayllu plural{valor, {}};
  plural.cofirmas.reserve(keypairs.size());
  for (const Keypair& keypair : keypairs)
    plural.cofirmas.push_back({keypair.public_key(), keypair.sign(mensaje)});
  return format::firma::SelloAutor{std::move(plural)};
}

std::expected<umbral::Recuento, ErrorSelloAyllu> verificar_sello_del_ayllu(
    const format::firma::SelloAutor& sello, const kelmo_core::PublicKey& autor,
    const format::cable::Hash& mensaje, const Constitucion& constitucion,
    std::span<const IdentityId> revocados) {
  const auto* plural = std::get_if<format::firma::SelloAutor::Ayllu>(&sello.variante);
  if (plural == nullptr)
    return std::unexpected(ErrorSelloAyllu::of(ErrorSelloAyllu::Kind::SelloIndividual));
  if (IdentityId::from_public_key(autor) != constitucion.comunidad)
    return std::unexpected(ErrorSelloAyllu::of(ErrorSelloAyllu::Kind::AutorAjeno));
  MultiSignature firmas;
  firmas.signatures.reserve(plural->cofirmas.size());
  for (const format::firma::CoFirma& cofirma : plural->cofirmas) {
    firmas.signatures.push_back(
        {IdentityId::from_public_key(cofirma.clave), cofirma.clave, cofirma.firma});
  }
  auto checked = verificar_firma_del_ayllu(constitucion, mensaje, firmas, revocados);
  if (!checked) return std::unexpected(ErrorSelloAyllu::firma_del_ayllu(checked.error()));
  return *checked;
}

std::vector<kelmo_core::Attestation> anclas_constitucionales(const Constitucion& constitucion,
                                                             std::span<const Keypair> keypairs) {
  const std::string seal = base::hex::encode(constitucion.sello());
  std::vector<kelmo_core::Attestation> anchors;
  anchors.reserve(keypairs.size());
  for (const Keypair& keypair : keypairs) {
    kelmo_core::Claim claim{"ayllu.constitucion", seal, constitucion.comunidad.bytes(),
                            constitucion.marca};
    anchors.push_back(kelmo_core::Attestation::create(keypair, std::move(claim)));
  }
  return anchors;
}

}  // namespace kelmo_ayllu
