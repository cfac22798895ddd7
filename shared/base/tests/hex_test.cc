#include <base/hex.h>
#include <gtest/gtest.h>

#include <optional>

namespace AYLLU_ARCHIVO_PRUEBA {

base::Bytes bytes_of(std::string_view text) {
  const auto view = base::as_bytes(text);
  return base::Bytes(view.begin(), view.end());
}

TEST(Hex, EncodesLowercase) {
  EXPECT_EQ(base::hex::encode({}), "");
  EXPECT_EQ(base::hex::encode(bytes_of("foobar")), "666f6f626172");  // RFC 4648 base16
  EXPECT_EQ(base::hex::encode(base::Bytes{0x00, 0x0f, 0xf0, 0xff, 0xab}), "000ff0ffab");
}

TEST(Hex, Decodes) {
  EXPECT_EQ(base::hex::decode(""), base::Bytes{});
  EXPECT_EQ(base::hex::decode("666f6f626172"), bytes_of("foobar"));
  EXPECT_EQ(base::hex::decode("666F6F626172"), bytes_of("foobar"));
  for (std::string_view bad : {"0", "abc", "0g", "g0", " 0", "0x00", "-1", "zz", "0\n"}) {
    EXPECT_EQ(base::hex::decode(bad), std::nullopt) << bad;
  }
}

TEST(Hex, DecodeLowercaseNeedsExactlyTwoDigitsPerByte) {
  using Array = base::ByteArray<2>;
  EXPECT_EQ(base::hex::decode_lowercase<2>("00ff"), (Array{0x00, 0xff}));
  EXPECT_EQ(base::hex::decode_lowercase<2>("abcd"), (Array{0xab, 0xcd}));
  for (std::string_view bad : {"00FF", "00fF", "00f", "00ff0", "00ff00", "", "00fg", "+0ff"}) {
    EXPECT_EQ(base::hex::decode_lowercase<2>(bad), std::nullopt) << bad;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
