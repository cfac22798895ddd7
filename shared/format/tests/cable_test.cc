#include <base/hex.h>
#include <format/cable.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace AYLLU_ARCHIVO_PRUEBA {

// The input of the official vectors: the bytes 0, 1, ..., 250 repeated.
base::Bytes pattern(size_t length) {
  base::Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  return bytes;
}

struct Vector {
  size_t input_len;
  std::string hash;  // the first 32 bytes of the extended output, in hex
};

std::vector<Vector> official_vectors() {
  std::ifstream in("tests/data/blake3/test_vectors.json");
  EXPECT_TRUE(in) << "missing tests/data/blake3/test_vectors.json";
  const nlohmann::json document = nlohmann::json::parse(in);
  std::vector<Vector> vectors;
  for (const auto& entry : document.at("cases")) {
    vectors.push_back(
        {entry.at("input_len").get<size_t>(), entry.at("hash").get<std::string>().substr(0, 64)});
  }
  return vectors;
}

TEST(Cable, OfficialVectorsOneShot) {
  const auto vectors = official_vectors();
  ASSERT_EQ(vectors.size(), 35u);
  for (const auto& vector : vectors) {
    EXPECT_EQ(base::hex::encode(format::cable::hash(pattern(vector.input_len))), vector.hash)
        << "input_len " << vector.input_len;
  }
}

// Feeding the same bytes in pieces of any size, including empty pieces, gives the
// one-shot digest; piece sizes straddle the 64-byte block and 1024-byte chunk edges.
TEST(Cable, OfficialVectorsIncremental) {
  for (const auto& vector : official_vectors()) {
    const base::Bytes input = pattern(vector.input_len);
    for (size_t piece : {1u, 7u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 4096u}) {
      format::cable::Hasher hasher;
      hasher.update({});
      for (size_t at = 0; at < input.size(); at += piece) {
        hasher.update(base::ByteView(input).subspan(at, std::min(piece, input.size() - at)));
      }
      EXPECT_EQ(base::hex::encode(hasher.finalize()), vector.hash)
          << "input_len " << vector.input_len << ", pieces of " << piece;
    }
  }
}

// Expected digests computed with b3sum over the same bytes.
TEST(Cable, AgreesWithB3sum) {
  EXPECT_EQ(base::hex::encode(format::cable::hash({})),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(base::hex::encode(format::cable::hash(base::as_bytes("abc"))),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  // One MiB of the vectors' pattern:
  //   python3 -c "import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(1 << 20)))" |
  //   b3sum
  EXPECT_EQ(base::hex::encode(format::cable::hash(pattern(1 << 20))),
            "74cb441fd087764ca9c3694da742ebe30cbeb3060a17009ca81825c7a8d10343");
}

// finalize() does not consume the state: more input can follow.
TEST(Cable, FinalizeThenContinue) {
  format::cable::Hasher hasher;
  hasher.update(base::as_bytes("ab"));
  const auto partial = hasher.finalize();
  hasher.update(base::as_bytes("c"));
  EXPECT_EQ(partial, format::cable::hash(base::as_bytes("ab")));
  EXPECT_EQ(hasher.finalize(), format::cable::hash(base::as_bytes("abc")));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
