#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <kelmo_core/attest.h>

namespace kelmo_core {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

Claim sample_claim() {
  Claim claim{"ab", "c", {}, 5};
  claim.sujeto.fill(0x11);
  return claim;
}

TEST(Claim, CanonicalBytes) {
  // Built by hand: tag, 0x01, subject, mark, then each text after its 8-byte length.
  EXPECT_EQ(base::hex::encode(sample_claim().canonical_bytes()),
            "6b656c6d6f5f6170702d636c61696d01111111111111111111111111111111111111111111111111111111"
            "1111111111050000000000000002000000000000006162010000000000000063");
  EXPECT_EQ(Claim{}.canonical_bytes().size(), 72u);
  // The length prefixes keep "ab" + "c" apart from "a" + "bc".
  Claim moved = sample_claim();
  moved.predicado = "a";
  moved.valor = "bc";
  EXPECT_NE(moved.canonical_bytes(), sample_claim().canonical_bytes());
}

TEST(Attestation, CreateVerifyAndStableHash) {
  const Keypair signer = par<Keypair>(1);
  const Attestation attestation = Attestation::create(signer, sample_claim());
  EXPECT_EQ(attestation.atestador, signer.identity_id());
  EXPECT_EQ(attestation.signature, signer.sign(sample_claim().canonical_bytes()));
  EXPECT_TRUE(attestation.verify());
  // BLAKE3 (b3sum) of the canonical bytes, the key and the signature.
  EXPECT_EQ(base::hex::encode(attestation.stable_hash()),
            "43bbad9e650327d24922ab17a44d56820cd29989223735024a97da19465931ea");
  EXPECT_EQ(Attestation::create(signer, sample_claim()).stable_hash(), attestation.stable_hash());
}

TEST(Attestation, TamperingFails) {
  const Attestation original = Attestation::create(par<Keypair>(1), sample_claim());
  const Keypair other = par<Keypair>(2);
  struct Case {
    const char* what;
    void (*change)(Attestation&, const Keypair&);
    KelmoError error;
    bool hashed = true;  // whether the change reaches the stable hash
  };
  const Case cases[] = {
      {"marca", [](Attestation& a, const Keypair&) { ++a.claim.marca; },
       KelmoError::InvalidSignature},
      {"sujeto", [](Attestation& a, const Keypair&) { a.claim.sujeto[0] ^= 1; },
       KelmoError::InvalidSignature},
      {"predicado", [](Attestation& a, const Keypair&) { a.claim.predicado += "x"; },
       KelmoError::InvalidSignature},
      {"valor", [](Attestation& a, const Keypair&) { a.claim.valor.clear(); },
       KelmoError::InvalidSignature},
      {"atestador alone", [](Attestation& a, const Keypair& k) { a.atestador = k.identity_id(); },
       KelmoError::AttesterMismatch, false},
      {"atestador and key together",
       [](Attestation& a, const Keypair& k) {
         a.atestador = k.identity_id();
         a.public_key = k.public_key();
       },
       KelmoError::InvalidSignature},
      {"key that is no curve point",
       [](Attestation& a, const Keypair&) {
         a.public_key = PublicKey{2};
         a.atestador = IdentityId::from_public_key(a.public_key);
       },
       KelmoError::InvalidPublicKey},
  };
  for (const Case& c : cases) {
    Attestation changed = original;
    c.change(changed, other);
    EXPECT_EQ(changed.verify().error(), c.error) << c.what;
    EXPECT_EQ(changed.stable_hash() != original.stable_hash(), c.hashed) << c.what;
  }
  Attestation bad_signature = original;
  bad_signature.signature[5] ^= 1;
  EXPECT_NE(bad_signature.stable_hash(), original.stable_hash());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_core
