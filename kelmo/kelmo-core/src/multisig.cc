#include <fmt/format.h>
#include <kelmo_core/multisig.h>

namespace kelmo_core {

namespace {

umbral::Recuento tally(std::span<const SingleSig> signatures, base::ByteView message,
                       std::optional<std::span<const IdentityId>> allowed,
                       crypto::Verifier* verifier = nullptr) {
  return umbral::evaluar<SingleSig, IdentityId>(
      signatures,
      [&](const SingleSig& entry) {
        return std::pair<IdentityId, bool>(
            entry.signer, verifier ? MultiSignature::firma_valida(entry, message, *verifier)
                                   : MultiSignature::firma_valida(entry, message));
      },
      allowed);
}

std::expected<umbral::Recuento, MultiSigError> against(const umbral::Recuento& recuento,
                                                       uint64_t k) {
  if (recuento.distintas >= k) return recuento;
  return std::unexpected(MultiSigError{k, recuento.distintas});
}

}  // namespace

std::string MultiSigError::display() const {
  return fmt::format("multifirma insuficiente: {} firmantes distintos válidos, se requerían {}",
                     found, required);
}

MultiSignature MultiSignature::create(std::span<const Keypair> keypairs, base::ByteView message) {
  MultiSignature multisig;
  multisig.signatures.reserve(keypairs.size());
  for (const Keypair& keypair : keypairs) {
    multisig.signatures.push_back(
        SingleSig{keypair.identity_id(), keypair.public_key(), keypair.sign(message)});
  }
  return multisig;
}

std::expected<umbral::Recuento, MultiSigError> MultiSignature::verify_threshold_in(
    base::ByteView message, uint64_t k, std::span<const IdentityId> allowed) const {
  return against(tally(signatures, message, allowed), k);
}

std::expected<umbral::Recuento, MultiSigError> MultiSignature::verify_threshold_in(
    base::ByteView message, uint64_t k, std::span<const IdentityId> allowed,
    crypto::Verifier& verifier) const {
  return against(tally(signatures, message, allowed, &verifier), k);
}

std::expected<umbral::Recuento, MultiSigError> MultiSignature::verify_threshold(
    base::ByteView message, uint64_t k) const {
  return against(verdict(message), k);
}

umbral::Recuento MultiSignature::verdict(base::ByteView message) const {
  return tally(signatures, message, std::nullopt);
}

bool MultiSignature::firma_valida(const SingleSig& entry, base::ByteView message) {
  if (IdentityId::from_public_key(entry.public_key) != entry.signer) return false;
  return verify_signature(entry.public_key, message, entry.signature).has_value();
}

bool MultiSignature::firma_valida(const SingleSig& entry, base::ByteView message,
                                  crypto::Verifier& verifier) {
  if (IdentityId::from_public_key(entry.public_key) != entry.signer) return false;
  return verifier.verify(entry.public_key, message, entry.signature).has_value();
}

}  // namespace kelmo_core
