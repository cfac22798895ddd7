#include <base/hex.h>
#include <fmt/format.h>
#include <format/cable.h>
#include <kelmo_core/identity.h>

namespace kelmo_core {

std::string_view display(KelmoError error) {
  switch (error) {
    case KelmoError::InvalidPublicKey:
      return "clave pública ed25519 inválida";
    case KelmoError::InvalidSignature:
      return "firma inválida: no corresponde al mensaje y la clave";
    case KelmoError::AttesterMismatch:
      return "el atestador declarado no corresponde a su clave pública";
  }
  return "";
}

IdentityId IdentityId::from_public_key(const PublicKey& public_key) {
  return IdentityId(format::cable::hash(public_key));
}

std::string IdentityId::display() const {
  return base::hex::encode(base::ByteView(bytes_).first(6)) + "\u2026";
}

std::string IdentityId::debug() const {
  return fmt::format("IdentityId([{}])", fmt::join(bytes_, ", "));
}

format::compact::Result<IdentityId> IdentityId::leer(format::compact::Reader& reader) {
  return IdentityId(TRY(reader.raw<32>()));
}

Keypair Keypair::from_seed(const Seed& seed) {
  crypto::KeyPair key_pair = crypto::KeyPair::from_seed(seed);
  const IdentityId identity_id = IdentityId::from_public_key(key_pair.public_key());
  return Keypair(std::move(key_pair), identity_id);
}

std::expected<void, KelmoError> verify_signature(const PublicKey& public_key,
                                                 base::ByteView message,
                                                 const Signature& signature) {
  auto verified = crypto::verify(public_key, message, signature);
  if (verified) return {};
  switch (verified.error()) {
    case crypto::VerifyError::InvalidPublicKey:
      return std::unexpected(KelmoError::InvalidPublicKey);
    case crypto::VerifyError::InvalidSignature:
      break;
  }
  return std::unexpected(KelmoError::InvalidSignature);
}

}  // namespace kelmo_core
