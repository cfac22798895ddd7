// Known answers for the records' signed messages and stored forms, built by
// fixtures/make_record_vectors.py by hand (with OpenSSL signatures and b3sum hashes).
#pragma once

#include <base/bytes.h>
#include <base/hex.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace record_vectors {

inline const nlohmann::json& all() {
  static const nlohmann::json vectors = [] {
    std::ifstream in("tests/fixtures/records_vectors.json");
    EXPECT_TRUE(in) << "tests/fixtures/records_vectors.json is missing";
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  }();
  return vectors;
}

inline base::Bytes bytes(const std::string& name, const std::string& field = "message") {
  auto decoded = base::hex::decode(all().at(name).at(field).get<std::string>());
  EXPECT_TRUE(decoded.has_value()) << name << "." << field;
  return decoded.value_or(base::Bytes{});
}

template <size_t N>
base::ByteArray<N> array(const std::string& name, const std::string& field) {
  const base::Bytes raw = bytes(name, field);
  base::ByteArray<N> out{};
  EXPECT_EQ(raw.size(), N) << name << "." << field;
  std::copy_n(raw.begin(), std::min(N, raw.size()), out.begin());
  return out;
}

inline size_t length(const std::string& name) { return all().at(name).at("length").get<size_t>(); }

// The two 32-byte values the generator uses: bytes 0x80 to 0x9f, and 32 bytes 0xee.
inline base::ByteArray<32> hash_a() {
  base::ByteArray<32> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(0x80 + i);
  return out;
}

inline base::ByteArray<32> hash_b() {
  base::ByteArray<32> out;
  out.fill(0xee);
  return out;
}

inline std::string hex(base::ByteView bytes) { return base::hex::encode(bytes); }

}  // namespace record_vectors
