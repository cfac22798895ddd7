#include <ayllu_prueba/llenos.h>
#include <format/cable.h>
#include <gtest/gtest.h>
#include <kelmo_core/multisig.h>

namespace kelmo_core {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

const format::cable::Hash kMessage = format::cable::hash(base::as_bytes("sello"));

TEST(MultiSignature, CreateSignsInOrder) {
  const std::vector<Keypair> keypairs = {par<Keypair>(1), par<Keypair>(2), par<Keypair>(1)};
  const MultiSignature multisig = MultiSignature::create(keypairs, kMessage);
  ASSERT_EQ(multisig.signatures.size(), 3u);
  for (size_t i = 0; i < keypairs.size(); ++i) {
    EXPECT_EQ(multisig.signatures[i].signer, keypairs[i].identity_id());
    EXPECT_EQ(multisig.signatures[i].public_key, keypairs[i].public_key());
    EXPECT_EQ(multisig.signatures[i].signature, keypairs[i].sign(kMessage));
  }
  EXPECT_TRUE(MultiSignature::create({}, kMessage).signatures.empty());
}

TEST(MultiSignature, ThresholdCountsDistinctAllowedSigners) {
  const Keypair a = par<Keypair>(1), b = par<Keypair>(2), c = par<Keypair>(3),
                outsider = par<Keypair>(9);
  const std::vector<IdentityId> members = {a.identity_id(), b.identity_id(), c.identity_id()};
  const std::vector<Keypair> signers = {a, a, outsider, b};
  MultiSignature multisig = MultiSignature::create(signers, kMessage);
  // A copy from another message, by c: counted as invalid.
  multisig.signatures.push_back(
      MultiSignature::create(std::span(&c, 1), base::as_bytes("otro")).signatures[0]);

  auto two = multisig.verify_threshold_in(kMessage, 2, members);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (umbral::Recuento{3, 1, 2}));
  EXPECT_EQ(multisig.verify_threshold_in(kMessage, 3, members).error(), (MultiSigError{3, 2}));
  // Without an allowed list the outsider counts.
  EXPECT_EQ(multisig.verify_threshold(kMessage, 3)->distintas, 3u);
  EXPECT_EQ(multisig.verdict(kMessage), (umbral::Recuento{4, 1, 3}));
  // Duplicates count once: a alone, twice, does not reach 2.
  const std::vector<IdentityId> only_a = {a.identity_id()};
  EXPECT_EQ(multisig.verify_threshold_in(kMessage, 2, only_a).error(), (MultiSigError{2, 1}));
}

TEST(MultiSignature, EmptyAndZeroThreshold) {
  const MultiSignature empty;
  const std::vector<IdentityId> members = {par<Keypair>(1).identity_id()};
  EXPECT_EQ(empty.verify_threshold_in(kMessage, 1, members).error(), (MultiSigError{1, 0}));
  EXPECT_EQ(empty.verify_threshold_in(kMessage, 0, members), umbral::Recuento{});
}

TEST(MultiSignature, SignerMustMatchTheKey) {
  const Keypair a = par<Keypair>(1), b = par<Keypair>(2);
  MultiSignature multisig = MultiSignature::create(std::span(&a, 1), kMessage);
  EXPECT_TRUE(MultiSignature::firma_valida(multisig.signatures[0], kMessage));
  multisig.signatures[0].signer = b.identity_id();
  EXPECT_FALSE(MultiSignature::firma_valida(multisig.signatures[0], kMessage));
  const std::vector<IdentityId> both = {a.identity_id(), b.identity_id()};
  EXPECT_EQ(multisig.verdict(kMessage), (umbral::Recuento{0, 1, 0}));
  EXPECT_EQ(multisig.verify_threshold_in(kMessage, 1, both).error(), (MultiSigError{1, 0}));
}

TEST(MultiSigError, Display) {
  EXPECT_EQ((MultiSigError{3, 2}).display(),
            "multifirma insuficiente: 2 firmantes distintos válidos, se requerían 3");
}

TEST(MultiSignature, EncodingAndSignatureCount) {
  const Keypair a = par<Keypair>(1);
  const MultiSignature multisig = MultiSignature::create(std::span(&a, 1), kMessage);
  format::compact::Writer writer;
  format::compact::escribir(writer, multisig);
  const base::Bytes bytes = std::move(writer).finish();
  ASSERT_EQ(bytes.size(), 130u);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[65], 0x40);
  format::compact::Reader reader(bytes);
  EXPECT_EQ(format::compact::leer<MultiSignature>(reader), multisig);

  struct Case {
    const char* what;
    base::Bytes input;
    format::compact::Error error;
  };
  auto with_count = [&](uint8_t count, size_t keep) {
    base::Bytes out(bytes.begin(), bytes.begin() + 65);
    out.push_back(count);
    out.insert(out.end(), bytes.begin() + 66, bytes.begin() + 66 + keep);
    return out;
  };
  base::Bytes overlong = with_count(0xc0, 0);
  overlong.insert(overlong.end(), 10, 0x80);
  const Case cases[] = {
      {"count 63", with_count(0x3f, 64), format::compact::Error::UnexpectedLength},
      {"count 65", with_count(0x41, 64), format::compact::Error::Truncated},
      {"count 65 with the bytes there",
       [&] {
         auto v = with_count(0x41, 64);
         v.push_back(0);
         return v;
       }(),
       format::compact::Error::UnexpectedLength},
      {"truncated signature", with_count(0x40, 30), format::compact::Error::Truncated},
      {"overlong count", overlong, format::compact::Error::BadVarint},
      {"entry count above input", base::Bytes{0x05, 0x00}, format::compact::Error::Truncated},
  };
  for (const Case& c : cases) {
    format::compact::Reader hostile(c.input);
    EXPECT_EQ(format::compact::leer<MultiSignature>(hostile).error(), c.error) << c.what;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_core
