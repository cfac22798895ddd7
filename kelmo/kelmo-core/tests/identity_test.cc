#include <base/hex.h>
#include <format/cable.h>
#include <gtest/gtest.h>
#include <kelmo_core/identity.h>

namespace kelmo_core {
namespace AYLLU_ARCHIVO_PRUEBA {

template <size_t N>
base::ByteArray<N> from_hex(std::string_view text) {
  auto bytes = base::hex::decode(text);
  EXPECT_TRUE(bytes && bytes->size() == N) << text;
  base::ByteArray<N> out{};
  if (bytes && bytes->size() == N) std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// RFC 8032, section 7.1, TEST 1 to TEST 3.
struct Rfc8032Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};
constexpr Rfc8032Vector kRfc8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Keypair, Rfc8032VectorsSignAndVerify) {
  for (const auto& vector : kRfc8032) {
    const Keypair keypair = Keypair::from_seed(from_hex<32>(vector.seed));
    const base::Bytes message = *base::hex::decode(vector.message);
    EXPECT_EQ(base::hex::encode(keypair.public_key()), vector.public_key);
    EXPECT_EQ(base::hex::encode(keypair.sign(message)), vector.signature);
    EXPECT_TRUE(verify_signature(keypair.public_key(), message, from_hex<64>(vector.signature)));
  }
}

TEST(Keypair, IdentityIdIsTheHashOfThePublicKey) {
  const Keypair keypair = Keypair::from_seed(from_hex<32>(kRfc8032[0].seed));
  const Identity identity{IdentityKind::Servicio, keypair.public_key(), "cualquiera"};
  EXPECT_EQ(keypair.identity_id(), IdentityId::from_public_key(keypair.public_key()));
  EXPECT_EQ(keypair.identity_id(), identity.id());
  EXPECT_EQ(keypair.identity_id().bytes(), format::cable::hash(keypair.public_key()));
  // The all-zero seed is a key pair like any other here.
  const Keypair zero = Keypair::from_seed(Seed{});
  EXPECT_TRUE(
      verify_signature(zero.public_key(), base::as_bytes("m"), zero.sign(base::as_bytes("m"))));
  EXPECT_EQ(Keypair::from_seed(Seed{}).sign(base::as_bytes("m")), zero.sign(base::as_bytes("m")));
}

TEST(VerifySignature, TamperingFails) {
  const auto& vector = kRfc8032[2];
  const PublicKey key = from_hex<32>(vector.public_key);
  const base::Bytes message = *base::hex::decode(vector.message);
  const Signature signature = from_hex<64>(vector.signature);

  base::Bytes other_message = message;
  other_message[0] ^= 1;
  EXPECT_EQ(verify_signature(key, other_message, signature).error(), KelmoError::InvalidSignature);
  for (size_t index : {0u, 31u, 32u, 63u}) {
    Signature other = signature;
    other[index] ^= 0x01;
    EXPECT_EQ(verify_signature(key, message, other).error(), KelmoError::InvalidSignature) << index;
  }
  // Another valid key: the signature does not verify. A key that is no curve point.
  EXPECT_EQ(verify_signature(from_hex<32>(kRfc8032[1].public_key), message, signature).error(),
            KelmoError::InvalidSignature);
}

TEST(VerifySignature, KeysThatDoNotDecode) {
  const Signature signature = from_hex<64>(kRfc8032[0].signature);
  // y = 2 has no x on the curve; y = p is not a canonical encoding.
  for (const char* key : {"0200000000000000000000000000000000000000000000000000000000000000",
                          "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"}) {
    EXPECT_EQ(verify_signature(from_hex<32>(key), {}, signature).error(),
              KelmoError::InvalidPublicKey)
        << key;
  }
}

TEST(VerifySignature, SecondHalfNotBelowTheGroupOrder) {
  // S + L verifies the same equation as S; RFC 8032 refuses it.
  const auto& vector = kRfc8032[0];
  Signature signature = from_hex<64>(vector.signature);
  const auto order =
      from_hex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  for (size_t i = 0; i < 32; ++i) {
    const unsigned sum = signature[32 + i] + order[i] + carry;
    signature[32 + i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);
  EXPECT_EQ(verify_signature(from_hex<32>(vector.public_key), {}, signature).error(),
            KelmoError::InvalidSignature);
}

TEST(VerifySignature, SmallOrderKeyIsNotRejected) {
  // The neutral point is a key of order 1: it passes the point check, and the signature
  // (R = neutral point, S = 0) then verifies for any message.
  PublicKey neutral{};
  neutral[0] = 1;
  Signature forged{};
  forged[0] = 1;
  EXPECT_TRUE(verify_signature(neutral, base::as_bytes("cualquier mensaje"), forged));
  Signature other = forged;
  other[32] = 1;
  EXPECT_EQ(verify_signature(neutral, base::as_bytes("x"), other).error(),
            KelmoError::InvalidSignature);
}

TEST(IdentityId, DisplayAndDebug) {
  base::ByteArray<32> bytes{};
  for (size_t i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(0x0a + i * 0x11);
  const IdentityId id(bytes);
  EXPECT_EQ(id.display(), "0a1b2c3d4e5f\xe2\x80\xa6");
  std::string expected = "IdentityId([";
  for (size_t i = 0; i < 32; ++i) expected += (i ? ", " : "") + std::to_string(bytes[i]);
  EXPECT_EQ(id.debug(), expected + "])");
  EXPECT_LT(IdentityId(base::ByteArray<32>{1}), IdentityId(base::ByteArray<32>{2}));
}

TEST(Identity, EncodingAndHostileInput) {
  const Identity identity{IdentityKind::Dispositivo, from_hex<32>(kRfc8032[1].public_key), "Ñusta"};
  format::compact::Writer writer;
  format::compact::escribir(writer, identity);
  const base::Bytes bytes = std::move(writer).finish();
  ASSERT_EQ(bytes.size(), 1u + 32 + 1 + 6);
  EXPECT_EQ(bytes[0], 2);
  format::compact::Reader reader(bytes);
  EXPECT_EQ(format::compact::leer<Identity>(reader), identity);

  struct Case {
    const char* what;
    base::Bytes input;
    format::compact::Error error;
  };
  base::Bytes kind_four = bytes;
  kind_four[0] = 4;
  base::Bytes bad_utf8 = bytes;
  bad_utf8[34] = 0xff;
  base::Bytes long_name = bytes;
  long_name[33] = 0x7f;
  const Case cases[] = {
      {"kind 4", kind_four, format::compact::Error::UnknownVariant},
      {"truncated key", base::Bytes(bytes.begin(), bytes.begin() + 20),
       format::compact::Error::Truncated},
      {"name longer than input", long_name, format::compact::Error::Truncated},
      {"name not UTF-8", bad_utf8, format::compact::Error::BadUtf8},
  };
  for (const Case& c : cases) {
    format::compact::Reader hostile(c.input);
    EXPECT_EQ(format::compact::leer<Identity>(hostile).error(), c.error) << c.what;
  }
}

TEST(Identity, RollAndIdListRoundTrip) {
  const std::vector<Identity> roll = {
      {IdentityKind::Persona, from_hex<32>(kRfc8032[0].public_key), "a"},
      {IdentityKind::Servicio, from_hex<32>(kRfc8032[2].public_key), ""}};
  const std::vector<IdentityId> ids = {roll[0].id(), roll[1].id()};
  format::compact::Writer writer;
  format::compact::escribir(writer, roll);
  format::compact::escribir(writer, ids);
  const base::Bytes bytes = std::move(writer).finish();
  // Count, then kind + key + name length + name for each; count, then 32 bytes per id.
  EXPECT_EQ(bytes.size(), (1 + 35 + 34) + (1 + 64u));
  format::compact::Reader reader(bytes);
  EXPECT_EQ(format::compact::leer<std::vector<Identity>>(reader), roll);
  EXPECT_EQ(format::compact::leer<std::vector<IdentityId>>(reader), ids);
  // An id needs all 32 bytes.
  const base::Bytes short_id(31, 0);
  format::compact::Reader short_reader(short_id);
  EXPECT_EQ(format::compact::leer<IdentityId>(short_reader).error(),
            format::compact::Error::Truncated);
}

TEST(KelmoError, Displays) {
  EXPECT_EQ(display(KelmoError::InvalidPublicKey), "clave pública ed25519 inválida");
  EXPECT_EQ(display(KelmoError::InvalidSignature),
            "firma inválida: no corresponde al mensaje y la clave");
  EXPECT_EQ(display(KelmoError::AttesterMismatch),
            "el atestador declarado no corresponde a su clave pública");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_core
