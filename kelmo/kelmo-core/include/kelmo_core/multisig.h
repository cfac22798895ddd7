// Multisignatures: several identities signing the same message, and the threshold check
// that decides whether enough distinct ones did.
//
// Each entry carries its signer's id and public key beside the signature, so it can be
// checked without a directory of keys. Nothing is checked when entries are added; a check
// counts, through the k-of-n tally, the distinct signers whose entry is valid: BLAKE3 of
// the entry's key equals its signer and the signature verifies over the message.
//
// Pure values and functions; nothing is shared.
#pragma once

#include <crypto/verifier.h>
#include <kelmo_core/identity.h>
#include <umbral/umbral.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelmo_core {

// One signature. Written as 129 bytes: the signer id, the public key, then the signature
// as a sequence (the count 64, then its 64 bytes); a reader refuses any other count.
struct SingleSig {
  IdentityId signer;
  PublicKey public_key{};
  Signature signature{};

  using Campos = format::compact::Campos<
      &SingleSig::signer, &SingleSig::public_key,
      format::compact::Como<format::compact::Contado<64>, &SingleSig::signature>{}>;

  friend bool operator==(const SingleSig&, const SingleSig&) = default;
};

// A threshold check that failed: `found` distinct valid signers where `required` were
// asked for.
struct MultiSigError {
  uint64_t required = 0;
  uint64_t found = 0;

  std::string display() const;

  friend bool operator==(const MultiSigError&, const MultiSigError&) = default;
};

struct MultiSignature {
  // In the order the entries were made or added; may hold anybody's, repeats included.
  std::vector<SingleSig> signatures;

  // One entry per key pair, in the given order, each signing the message.
  static MultiSignature create(std::span<const Keypair> keypairs, base::ByteView message);

  // Passes when at least k distinct signers among `allowed` have a valid entry; entries by
  // others appear nowhere in the tally. k = 0 always passes.
  std::expected<umbral::Recuento, MultiSigError> verify_threshold_in(
      base::ByteView message, uint64_t k, std::span<const IdentityId> allowed) const;
  // The same, with the signatures checked by one operation's verifier.
  std::expected<umbral::Recuento, MultiSigError> verify_threshold_in(
      base::ByteView message, uint64_t k, std::span<const IdentityId> allowed,
      crypto::Verifier& verifier) const;
  // The same with every entry counted.
  std::expected<umbral::Recuento, MultiSigError> verify_threshold(base::ByteView message,
                                                                  uint64_t k) const;
  // The tally of every entry, with no threshold.
  umbral::Recuento verdict(base::ByteView message) const;

  // Whether the entry's key hashes to its signer and its signature verifies; the Ed25519
  // check runs only when the id matches.
  static bool firma_valida(const SingleSig& entry, base::ByteView message);
  static bool firma_valida(const SingleSig& entry, base::ByteView message,
                           crypto::Verifier& verifier);

  using Campos = format::compact::Campos<&MultiSignature::signatures>;

  friend bool operator==(const MultiSignature&, const MultiSignature&) = default;
};

}  // namespace kelmo_core
