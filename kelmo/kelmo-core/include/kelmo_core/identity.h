// Identities: Ed25519 key pairs built from a 32-byte seed, the identity id (BLAKE3 of the
// public key), the identity record of a community's roll, and the one signature check
// every signed record of this library goes through.
//
// Every type here is an immutable value and may be shared between threads; every
// function is pure.
#pragma once

#include <base/bytes.h>
#include <crypto/ed25519.h>
#include <format/campos.h>
#include <format/compact.h>

#include <compare>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo_core {

using PublicKey = crypto::PublicKey;
using Signature = crypto::Signature;
using Seed = crypto::Seed;

// The signature error of the library.
enum class KelmoError : uint8_t {
  InvalidPublicKey,
  InvalidSignature,
  AttesterMismatch,
};

std::string_view display(KelmoError error);

// The public name of an identity: BLAKE3 of its 32-byte Ed25519 public key. Ordered byte
// by byte. Written in the compact encoding as its 32 raw bytes.
class IdentityId {
 public:
  IdentityId() = default;
  explicit IdentityId(const base::ByteArray<32>& bytes) : bytes_(bytes) {}

  static IdentityId from_public_key(const PublicKey& public_key);

  const base::ByteArray<32>& bytes() const { return bytes_; }

  // The first 6 bytes in lowercase hex followed by "…"; the form error messages use.
  std::string display() const;
  // "IdentityId([1, 2, …, 32])", the form other records' debug output uses.
  std::string debug() const;

  // Its 32 bytes, raw.
  void escribir(format::compact::Writer& writer) const { writer.raw(bytes_); }
  static format::compact::Result<IdentityId> leer(format::compact::Reader& reader);

  friend auto operator<=>(const IdentityId&, const IdentityId&) = default;

 private:
  base::ByteArray<32> bytes_{};
};

// An Ed25519 signing key pair whose RFC 8032 secret key is the seed as given.
class Keypair {
 public:
  // Any 32 bytes make a key pair, the all-zero seed included; the same seed always gives
  // the same pair.
  static Keypair from_seed(const Seed& seed);

  const PublicKey& public_key() const { return key_pair_.public_key(); }
  const IdentityId& identity_id() const { return identity_id_; }

  // Pure Ed25519 over exactly these bytes; deterministic, cannot fail.
  Signature sign(base::ByteView message) const { return key_pair_.sign(message); }

 private:
  Keypair(crypto::KeyPair key_pair, const IdentityId& identity_id)
      : key_pair_(std::move(key_pair)), identity_id_(identity_id) {}

  crypto::KeyPair key_pair_;
  IdentityId identity_id_;
};

// Checks an Ed25519 signature over the message bytes as given. A key that is not the
// encoding of a curve point is `InvalidPublicKey`; any other failure, a second half not
// below the group order included, is `InvalidSignature`. Keys of small order pass the
// point check and meet no further rejection.
std::expected<void, KelmoError> verify_signature(const PublicKey& public_key,
                                                 base::ByteView message,
                                                 const Signature& signature);

// The kind of an identity. Nothing in the system tells the kinds apart; they are kept and
// written back as their index.
enum class IdentityKind : uint8_t {
  Persona,
  Ayllu,
  Dispositivo,
  Servicio,
};

// One identity record of a community's roll.
struct Identity {
  IdentityKind kind = IdentityKind::Persona;
  PublicKey public_key{};
  std::string name;

  // BLAKE3 of `public_key`; `kind` and `name` play no part.
  IdentityId id() const { return IdentityId::from_public_key(public_key); }

  using Campos = format::compact::Campos<&Identity::kind, &Identity::public_key, &Identity::name>;

  friend bool operator==(const Identity&, const Identity&) = default;
};

}  // namespace kelmo_core

// A kind is written as its index, one of the four.
template <>
struct format::compact::Codec<kelmo_core::IdentityKind>
    : format::compact::Enumeracion<kelmo_core::IdentityKind, 4> {};
