#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <kelmo_core/lifecycle.h>

namespace kelmo_core {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

TEST(KeyRotation, CreateAndVerify) {
  const Keypair old_pair = par<Keypair>(1), new_pair = par<Keypair>(2);
  const KeyRotation rotation = KeyRotation::create(old_pair, new_pair, 1700000000);
  EXPECT_TRUE(rotation.verify());
  EXPECT_EQ(KeyRotation::canonical_bytes(old_pair.public_key(), new_pair.public_key(), 1).size(),
            91u);
  EXPECT_EQ(rotation.old_id(), old_pair.identity_id());
  EXPECT_EQ(rotation.new_id(), new_pair.identity_id());

  KeyRotation swapped = rotation;
  std::swap(swapped.old_signature, swapped.new_signature);
  EXPECT_EQ(swapped.verify().error(), KelmoError::InvalidSignature);
  // A changed time fails on the previous key's signature first: only that one is broken
  // here, and the new key's signature is made to match the new time.
  KeyRotation retimed = rotation;
  retimed.time += 1;
  retimed.new_signature =
      new_pair.sign(KeyRotation::canonical_bytes(retimed.old_key, retimed.new_key, retimed.time));
  EXPECT_EQ(retimed.verify().error(), KelmoError::InvalidSignature);
  // A rotation to the same key still verifies.
  EXPECT_TRUE(KeyRotation::create(old_pair, old_pair, 5).verify());
}

TEST(Revocation, MessageAndThreshold) {
  const PublicKey target = par<Keypair>(9).public_key();
  const base::Bytes plain = Revocation::canonical_bytes(target, RevReason::Reemplazo, 7, {});
  ASSERT_EQ(plain.size(), 59u);
  EXPECT_EQ(plain.back(), 0x00);
  EXPECT_EQ(plain[16 + 1 + 32], 1);  // the reason's index
  const base::Bytes extra = Revocation::canonical_bytes(target, RevReason::Reemplazo, 7, 0x0102);
  ASSERT_EQ(extra.size(), 67u);
  EXPECT_EQ(base::hex::encode(base::ByteView(extra).last(9)), "010201000000000000");

  const Keypair a = par<Keypair>(1), b = par<Keypair>(2), outsider = par<Keypair>(3);
  const std::vector<Keypair> signers = {a, outsider};
  const Revocation revocation = Revocation::create(target, RevReason::Compromiso, 7, {}, signers);
  const std::vector<IdentityId> allowed = {a.identity_id(), b.identity_id()};
  EXPECT_EQ(revocation.verify(2, allowed).error(), (MultiSigError{2, 1}));
  EXPECT_EQ(revocation.verify(1, allowed), (umbral::Recuento{1, 0, 1}));
  EXPECT_EQ(revocation.target_id(), par<Keypair>(9).identity_id());
}

TEST(Revocation, SignaturesValid) {
  const PublicKey target = par<Keypair>(9).public_key();
  const Keypair a = par<Keypair>(1), b = par<Keypair>(2);
  EXPECT_FALSE(Revocation::create(target, RevReason::Otro, 1, {}, {}).signatures_valid());
  const std::vector<Keypair> twice = {a, a};
  EXPECT_TRUE(Revocation::create(target, RevReason::Otro, 1, {}, twice).signatures_valid());
  const std::vector<Keypair> both = {a, b};
  Revocation one_bad = Revocation::create(target, RevReason::Otro, 1, {}, both);
  one_bad.signatures.signatures[1].signature[0] ^= 1;
  EXPECT_FALSE(one_bad.signatures_valid());
  Revocation changed = Revocation::create(target, RevReason::Otro, 1, {}, both);
  changed.extra = 4;
  EXPECT_FALSE(changed.signatures_valid());
}

TEST(Retractacion, MessageAndChecks) {
  const auto message = Retractacion::canonical_bytes({}, 1);
  std::string expected = base::hex::encode(base::as_bytes("kelmo-retractacion")) + "01" +
                         std::string(64, '0') + "0100000000000000";
  EXPECT_EQ(base::hex::encode(message), expected);

  const Keypair signer = par<Keypair>(4);
  base::ByteArray<32> target{};
  target.fill(0x5a);
  const Retractacion retraction = Retractacion::create(signer, target, 99);
  EXPECT_TRUE(retraction.verify());
  Retractacion other_time = retraction;
  other_time.time = 100;
  EXPECT_EQ(other_time.verify().error(), KelmoError::InvalidSignature);
  // A changed retractor is caught before the signature, even a broken one.
  Retractacion other_retractor = retraction;
  other_retractor.retractor = par<Keypair>(5).identity_id();
  other_retractor.signature = {};
  EXPECT_EQ(other_retractor.verify().error(), KelmoError::AttesterMismatch);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_core
