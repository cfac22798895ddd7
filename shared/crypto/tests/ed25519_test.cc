#include <base/hex.h>
#include <crypto/ed25519.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace AYLLU_ARCHIVO_PRUEBA {

template <size_t N>
base::ByteArray<N> array_from_hex(std::string_view text) {
  auto bytes = base::hex::decode(text);
  EXPECT_TRUE(bytes && bytes->size() == N) << text;
  base::ByteArray<N> out{};
  if (bytes && bytes->size() == N) std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

base::Bytes bytes_from_hex(std::string_view text) {
  auto bytes = base::hex::decode(text);
  EXPECT_TRUE(bytes) << text;
  return bytes.value_or(base::Bytes{});
}

// RFC 8032, section 7.1, tests 1 to 3.
struct Rfc8032Vector {
  const char* secret_key;
  const char* public_key;
  const char* message;
  const char* signature;
};

constexpr Rfc8032Vector kRfc8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, Rfc8032Vectors) {
  for (const auto& vector : kRfc8032) {
    const auto pair = crypto::KeyPair::from_seed(array_from_hex<32>(vector.secret_key));
    const base::Bytes message = bytes_from_hex(vector.message);
    EXPECT_EQ(base::hex::encode(pair.public_key()), vector.public_key);
    const crypto::Signature signature = pair.sign(message);
    EXPECT_EQ(base::hex::encode(signature), vector.signature);
    EXPECT_TRUE(crypto::verify(pair.public_key(), message, signature).has_value());

    // Any change to the message, the signature or the key makes the check fail.
    base::Bytes longer = message;
    longer.push_back(0);
    EXPECT_EQ(crypto::verify(pair.public_key(), longer, signature).error(),
              crypto::VerifyError::InvalidSignature);
    for (size_t i : {0u, 31u, 32u, 63u}) {
      crypto::Signature changed = signature;
      changed[i] ^= 0x01;
      EXPECT_FALSE(crypto::verify(pair.public_key(), message, changed).has_value()) << i;
    }
    const auto other = crypto::KeyPair::from_seed(array_from_hex<32>(kRfc8032[0].secret_key));
    if (other.public_key() != pair.public_key()) {
      EXPECT_EQ(crypto::verify(other.public_key(), message, signature).error(),
                crypto::VerifyError::InvalidSignature);
    }
  }
}

// A second half equal to the group order L, or to S + L, does not verify although
// S + L would pass a check done modulo L.
TEST(Ed25519, RefusesSecondHalfNotBelowTheOrder) {
  const auto& vector = kRfc8032[0];
  const auto public_key = array_from_hex<32>(vector.public_key);
  const crypto::Signature signature = array_from_hex<64>(vector.signature);
  // L = 2^252 + 27742317777372353535851937790883648493, little-endian.
  const auto order =
      array_from_hex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  crypto::Signature plus_order = signature;
  unsigned carry = 0;
  for (size_t i = 0; i < 32; ++i) {
    const unsigned sum = plus_order[32 + i] + order[i] + carry;
    plus_order[32 + i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);
  EXPECT_EQ(crypto::verify(public_key, {}, plus_order).error(),
            crypto::VerifyError::InvalidSignature);
  crypto::Signature order_itself = signature;
  std::copy(order.begin(), order.end(), order_itself.begin() + 32);
  EXPECT_EQ(crypto::verify(public_key, {}, order_itself).error(),
            crypto::VerifyError::InvalidSignature);
}

// Every case of Wycheproof's Ed25519 verification vectors. None of them uses a key of
// small order or a key that does not decode, so the expected result applies as it is, and
// the strict check (libsodium's) and the full check agree on every one.
TEST(Ed25519, Wycheproof) {
  std::ifstream in("tests/data/wycheproof/ed25519_test.json");
  ASSERT_TRUE(in) << "missing tests/data/wycheproof/ed25519_test.json";
  const nlohmann::json document = nlohmann::json::parse(in);
  size_t cases = 0;
  for (const auto& group : document.at("testGroups")) {
    const auto public_key = array_from_hex<32>(group.at("publicKey").at("pk").get<std::string>());
    ASSERT_TRUE(crypto::is_curve_point(public_key));
    for (const auto& test : group.at("tests")) {
      ++cases;
      const int id = test.at("tcId").get<int>();
      const std::string result = test.at("result").get<std::string>();
      const base::Bytes message = bytes_from_hex(test.at("msg").get<std::string>());
      const std::string signature_hex = test.at("sig").get<std::string>();
      // A signature of the wrong length cannot be formed into a Signature: the caller's
      // decoder refuses it before verification, which counts as a failed check.
      if (signature_hex.size() != 128) {
        EXPECT_EQ(result, "invalid") << "tcId " << id;
        continue;
      }
      const auto signature = array_from_hex<64>(signature_hex);
      const auto verified = crypto::verify(public_key, message, signature);
      const auto full = crypto::verify_full(public_key, message, signature);
      EXPECT_EQ(verified, full) << "tcId " << id;
      EXPECT_EQ(crypto::strict_check_accepts(public_key, message, signature), full.has_value())
          << "tcId " << id;
      if (result == "valid") {
        EXPECT_TRUE(verified.has_value()) << "tcId " << id;
      } else {
        ASSERT_EQ(result, "invalid") << "tcId " << id;
        ASSERT_FALSE(verified.has_value()) << "tcId " << id;
        EXPECT_EQ(verified.error(), crypto::VerifyError::InvalidSignature) << "tcId " << id;
      }
    }
  }
  EXPECT_EQ(cases, document.at("numberOfTests").get<size_t>());
}

// Keys and R values of small order, keys of mixed order and non-canonical encodings, with
// the verdicts of signature_cases.py, an RFC 8032 verifier in Python. Where the strict
// check accepts, the full check accepts too, so its yes may stand; where the strict check
// refuses a signature the full check accepts (the rows "valid refuses"), the full check
// alone decides, and `verify` gives its verdict.
TEST(Ed25519, StrictAndFullChecksSideBySide) {
  std::ifstream in("tests/data/signature_cases.txt");
  ASSERT_TRUE(in) << "missing tests/data/signature_cases.txt";
  std::string line;
  size_t only_full_accepts = 0;
  size_t both_accept = 0;
  size_t both_refuse = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key_hex, message_hex, signature_hex, full_verdict, strict_verdict;
    fields >> key_hex >> message_hex >> signature_hex >> full_verdict >> strict_verdict;
    ASSERT_TRUE(strict_verdict == "accepts" || strict_verdict == "refuses") << line;
    const auto key = array_from_hex<32>(key_hex);
    const base::Bytes message = bytes_from_hex(message_hex);
    const auto signature = array_from_hex<64>(signature_hex);

    const bool strict = crypto::strict_check_accepts(key, message, signature);
    const auto full = crypto::verify_full(key, message, signature);
    EXPECT_EQ(strict, strict_verdict == "accepts") << line;
    if (full_verdict == "valid") {
      EXPECT_TRUE(full.has_value()) << line;
    } else {
      ASSERT_TRUE(full_verdict == "invalid" || full_verdict == "bad-key") << line;
      ASSERT_FALSE(full.has_value()) << line;
      EXPECT_EQ(full.error(), full_verdict == "bad-key" ? crypto::VerifyError::InvalidPublicKey
                                                        : crypto::VerifyError::InvalidSignature)
          << line;
    }
    if (strict) {
      EXPECT_TRUE(full.has_value()) << line;
    }
    EXPECT_EQ(crypto::verify(key, message, signature), full) << line;
    if (strict) {
      ++both_accept;
    } else if (full) {
      ++only_full_accepts;
    } else {
      ++both_refuse;
    }
  }
  // Each kind of row is present, so the table shows all three outcomes.
  EXPECT_GT(both_accept, 0u);
  EXPECT_GT(only_full_accepts, 0u);
  EXPECT_GT(both_refuse, 0u);
}

// The expected answers come from curve_points.py, an RFC 8032 decoder in Python.
TEST(Ed25519, CurvePointDecoding) {
  std::ifstream in("tests/data/curve_points.txt");
  ASSERT_TRUE(in) << "missing tests/data/curve_points.txt";
  std::string line;
  size_t cases = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string encoding, verdict;
    fields >> encoding >> verdict;
    ASSERT_TRUE(verdict == "valid" || verdict == "invalid") << line;
    const auto key = array_from_hex<32>(encoding);
    EXPECT_EQ(crypto::is_curve_point(key), verdict == "valid") << line;
    // A key that does not decode is reported apart from a bad signature. The signature
    // R = (0, 1), S = 1 fails for every key that decodes, small order or not: it would
    // need [k]A = B, with k the hash of R, the key and the message.
    crypto::Signature signature{};
    signature[0] = 0x01;
    signature[32] = 0x01;
    const auto verified = crypto::verify(key, base::as_bytes("m"), signature);
    ASSERT_FALSE(verified.has_value()) << line;
    EXPECT_EQ(verified.error(), verdict == "valid" ? crypto::VerifyError::InvalidSignature
                                                   : crypto::VerifyError::InvalidPublicKey)
        << line;
    ++cases;
  }
  EXPECT_GT(cases, 50u);
}

// A key of small order gets no further rejection: with the neutral element as key and R
// = the neutral element, S = 0 satisfies the verification equation for every message.
TEST(Ed25519, SmallOrderKeyIsNotRejected) {
  const auto neutral =
      array_from_hex<32>("0100000000000000000000000000000000000000000000000000000000000000");
  crypto::Signature signature{};
  signature[0] = 0x01;
  EXPECT_TRUE(crypto::verify(neutral, base::as_bytes("any message"), signature).has_value());
  EXPECT_TRUE(crypto::verify(neutral, {}, signature).has_value());
}

TEST(Ed25519, DisplayTexts) {
  EXPECT_EQ(crypto::display(crypto::VerifyError::InvalidPublicKey),
            "clave pública ed25519 inválida");
  EXPECT_EQ(crypto::display(crypto::VerifyError::InvalidSignature),
            "firma inválida: no corresponde al mensaje y la clave");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
