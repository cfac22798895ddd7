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

format::compact::Result<IdentityId> IdentityId::read(format::compact::Reader& reader) {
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

void Identity::write(format::compact::Writer& writer) const {
  writer.variant(static_cast<uint32_t>(kind));
  writer.raw(public_key);
  writer.text(name);
}

format::compact::Result<Identity> Identity::read(format::compact::Reader& reader) {
  Identity identity;
  const uint32_t kind = TRY(reader.variant());
  if (kind > static_cast<uint32_t>(IdentityKind::Servicio))
    return std::unexpected(format::compact::Error::UnknownVariant);
  identity.kind = static_cast<IdentityKind>(kind);
  identity.public_key = TRY(reader.raw<32>());
  identity.name = TRY(reader.text());
  return identity;
}

void write_identities(format::compact::Writer& writer, std::span<const Identity> identities) {
  writer.length(identities.size());
  for (const Identity& identity : identities) identity.write(writer);
}

format::compact::Result<std::vector<Identity>> read_identities(format::compact::Reader& reader) {
  return reader.sequence([](format::compact::Reader& r) { return Identity::read(r); });
}

void write_ids(format::compact::Writer& writer, std::span<const IdentityId> ids) {
  writer.length(ids.size());
  for (const IdentityId& id : ids) id.write(writer);
}

format::compact::Result<std::vector<IdentityId>> read_ids(format::compact::Reader& reader) {
  return reader.sequence([](format::compact::Reader& r) { return IdentityId::read(r); });
}

}  // namespace kelmo_core
