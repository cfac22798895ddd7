// Ed25519 signatures (RFC 8032: pure Ed25519, no pre-hashing, no context string).
//
// Signing is deterministic. Verification tells a public key that is not a point of the
// curve apart from a signature that does not verify; a signature whose second half is not
// below the group order does not verify. Keys of small order are not rejected.
//
// `verify` asks libsodium first. libsodium is stricter than the rule kept here: it also
// refuses keys and R values of small order and non-canonical encodings. Every signature it
// accepts satisfies the same cofactorless equation over the same decoded key, so its yes is
// final; only its no goes on to the full check (libcrypto's verification after our own
// decoding of the key), which decides the verdict.
//
// Every type here is an immutable value and may be shared between threads; the functions
// are pure and safe from any thread.
#pragma once

#include <base/bytes.h>

#include <expected>
#include <memory>
#include <string_view>

namespace crypto {

using Seed = base::ByteArray<32>;
using PublicKey = base::ByteArray<32>;
using Signature = base::ByteArray<64>;

enum class VerifyError : uint8_t {
  InvalidPublicKey,
  InvalidSignature,
};

std::string_view display(VerifyError error);

// A key pair whose RFC 8032 secret key is the seed exactly as given.
class KeyPair {
 public:
  static KeyPair from_seed(const Seed& seed);

  const PublicKey& public_key() const { return public_key_; }

  Signature sign(base::ByteView message) const;

 private:
  struct Secret;
  KeyPair(std::shared_ptr<const Secret> secret, const PublicKey& public_key)
      : secret_(std::move(secret)), public_key_(public_key) {}

  std::shared_ptr<const Secret> secret_;
  PublicKey public_key_;
};

// Whether the 32 bytes are the canonical compressed encoding of a point of the curve
// (RFC 8032, section 5.1.3).
bool is_curve_point(const PublicKey& public_key);

std::expected<void, VerifyError> verify(const PublicKey& public_key, base::ByteView message,
                                        const Signature& signature);

// The two checks `verify` combines, for the tests and benchmarks that compare them: the
// strict check alone (libsodium), and the full check alone (our point decoding, then
// libcrypto), whose verdict is the one kept.
bool strict_check_accepts(const PublicKey& public_key, base::ByteView message,
                          const Signature& signature);
std::expected<void, VerifyError> verify_full(const PublicKey& public_key, base::ByteView message,
                                             const Signature& signature);

}  // namespace crypto
