#include <base/fatal.h>
#include <crypto/ed25519.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <string>

#include "sodium_ready.h"

namespace crypto {

namespace {

[[noreturn]] void fail(const char* what) { base::fatal(std::string("ed25519: ") + what); }

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

}  // namespace

void ensure_sodium() {
  // sodium_init only picks implementations; it is safe to call from several threads.
  static const bool ready = sodium_init() >= 0;
  if (!ready) fail("no se pudo iniciar libsodium");
}

// libcrypto's key holds the only copy of the seed and wipes it when freed.
struct KeyPair::Secret {
  PkeyPtr key;
};

std::string_view display(VerifyError error) {
  switch (error) {
    case VerifyError::InvalidPublicKey:
      return "clave pública ed25519 inválida";
    case VerifyError::InvalidSignature:
      return "firma inválida: no corresponde al mensaje y la clave";
  }
  return "";
}

KeyPair KeyPair::from_seed(const Seed& seed) {
  auto secret = std::make_shared<Secret>();
  secret->key.reset(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!secret->key) fail("no se pudo crear la clave");
  PublicKey public_key;
  size_t length = public_key.size();
  if (EVP_PKEY_get_raw_public_key(secret->key.get(), public_key.data(), &length) != 1 ||
      length != public_key.size()) {
    fail("no se pudo derivar la clave pública");
  }
  return KeyPair(std::move(secret), public_key);
}

Signature KeyPair::sign(base::ByteView message) const {
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, secret_->key.get()) != 1) {
    fail("no se pudo preparar la firma");
  }
  Signature signature;
  size_t length = signature.size();
  if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) !=
          1 ||
      length != signature.size()) {
    fail("no se pudo firmar");
  }
  return signature;
}

bool strict_check_accepts(const PublicKey& public_key, base::ByteView message,
                          const Signature& signature) {
  ensure_sodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     public_key.data()) == 0;
}

std::expected<void, VerifyError> verify(const PublicKey& public_key, base::ByteView message,
                                        const Signature& signature) {
  if (strict_check_accepts(public_key, message, signature)) return {};
  return verify_full(public_key, message, signature);
}

std::expected<void, VerifyError> verify_full(const PublicKey& public_key, base::ByteView message,
                                             const Signature& signature) {
  if (!is_curve_point(public_key)) return std::unexpected(VerifyError::InvalidPublicKey);
  PkeyPtr key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  if (!key) return std::unexpected(VerifyError::InvalidPublicKey);
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    fail("no se pudo preparar la verificación");
  }
  // libcrypto checks that the second half is below the group order.
  if (EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                       message.size()) != 1) {
    return std::unexpected(VerifyError::InvalidSignature);
  }
  return {};
}

}  // namespace crypto
