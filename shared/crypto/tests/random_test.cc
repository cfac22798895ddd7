#include <crypto/random.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace AYLLU_ARCHIVO_PRUEBA {

// Two draws of 32 bytes collide or come out all zero with probability 2^-256: either
// means the buffer was not filled.
TEST(Random, FillsEveryByte) {
  const auto first = crypto::random_array<32>();
  const auto second = crypto::random_array<32>();
  EXPECT_NE(first, second);
  EXPECT_NE(first, (base::ByteArray<32>{}));

  // Large requests may be served in several reads; the tail must be filled too.
  base::Bytes large(1 << 20, 0);
  crypto::random_bytes(large);
  EXPECT_FALSE(std::all_of(large.end() - 64, large.end(), [](uint8_t b) { return b == 0; }));

  // The fallible form fills the same way and reports success.
  base::Bytes checked(1 << 20, 0);
  ASSERT_TRUE(crypto::try_random_bytes(checked));
  EXPECT_FALSE(std::all_of(checked.end() - 64, checked.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_NE(checked, large);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
