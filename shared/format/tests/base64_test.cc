#include <format/base64.h>
#include <gtest/gtest.h>

#include <optional>

namespace AYLLU_ARCHIVO_PRUEBA {

using format::base64::Alphabet;
using format::base64::Error;

base::Bytes bytes_of(std::string_view text) {
  const auto view = base::as_bytes(text);
  return base::Bytes(view.begin(), view.end());
}

// RFC 4648, section 10, and bytes that tell the two alphabets apart (from Python's
// base64 module).
struct Vector {
  std::string_view bytes;
  std::string_view standard;
  std::string_view url_safe;
};

const Vector kVectors[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg=="},
    {"fo", "Zm8=", "Zm8="},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg=="},
    {"fooba", "Zm9vYmE=", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/", "-_-_"},
    {"\xfb\xef", "++8=", "--8="},
    {"\xff", "/w==", "_w=="},
    {"\x14\xfb\x9c\x03\xd9\x7e", "FPucA9l+", "FPucA9l-"},
};

TEST(Base64, KnownVectors) {
  for (const auto& vector : kVectors) {
    const base::Bytes bytes = bytes_of(vector.bytes);
    EXPECT_EQ(format::base64::encode(bytes, Alphabet::Standard), vector.standard);
    EXPECT_EQ(format::base64::encode(bytes, Alphabet::UrlSafe), vector.url_safe);
    EXPECT_EQ(format::base64::decode(vector.standard, Alphabet::Standard), bytes)
        << vector.standard;
    EXPECT_EQ(format::base64::decode(vector.url_safe, Alphabet::UrlSafe), bytes) << vector.url_safe;
  }
}

struct Reject {
  std::string_view text;
  Alphabet alphabet;
  Error error;
};

const Reject kRejects[] = {
    // Length not a multiple of four, including unpadded forms.
    {"Zg", Alphabet::UrlSafe, Error::BadLength},
    {"Zm8", Alphabet::UrlSafe, Error::BadLength},
    {"Zm9vY", Alphabet::Standard, Error::BadLength},
    {"Zg=", Alphabet::Standard, Error::BadLength},
    {"Zg===", Alphabet::Standard, Error::BadLength},
    // Characters outside the alphabet, white space and the other alphabet's symbols.
    {"Zm9v\n", Alphabet::Standard, Error::BadLength},
    {"Zm 9", Alphabet::Standard, Error::BadCharacter},
    {"Zm9\n", Alphabet::Standard, Error::BadCharacter},
    {"+/+/", Alphabet::UrlSafe, Error::BadCharacter},
    {"-_-_", Alphabet::Standard, Error::BadCharacter},
    {"Zm.v", Alphabet::Standard, Error::BadCharacter},
    {"Zm\xc3\xa9", Alphabet::Standard, Error::BadCharacter},
    {std::string_view("Zm\0v", 4), Alphabet::Standard, Error::BadCharacter},
    // Padding anywhere but at the end, or too much of it.
    {"====", Alphabet::Standard, Error::BadPadding},
    {"Z===", Alphabet::Standard, Error::BadPadding},
    {"Zg==Zm8=", Alphabet::Standard, Error::BadPadding},
    {"Zm=v", Alphabet::Standard, Error::BadPadding},
    {"=m9v", Alphabet::Standard, Error::BadPadding},
    {"Zm8=Zm9v", Alphabet::UrlSafe, Error::BadPadding},
    // Unused bits of the last symbol set: a second spelling of "f" and "fo".
    {"Zh==", Alphabet::Standard, Error::BadPadding},
    {"Zv==", Alphabet::UrlSafe, Error::BadPadding},
    {"Zm9=", Alphabet::Standard, Error::BadPadding},
    {"_x==", Alphabet::UrlSafe, Error::BadPadding},
};

TEST(Base64, StrictDecodingRejects) {
  for (const auto& reject : kRejects) {
    const auto decoded = format::base64::decode(reject.text, reject.alphabet);
    ASSERT_FALSE(decoded.has_value()) << reject.text;
    EXPECT_EQ(decoded.error(), reject.error) << reject.text;
  }
}

TEST(Base64, RoundTripsEveryByteAndLength) {
  base::Bytes bytes;
  for (int i = 0; i < 300; ++i) {
    for (Alphabet alphabet : {Alphabet::Standard, Alphabet::UrlSafe}) {
      const std::string text = format::base64::encode(bytes, alphabet);
      EXPECT_EQ(text.size() % 4, 0u);
      EXPECT_EQ(format::base64::decode(text, alphabet), bytes) << text;
    }
    bytes.push_back(static_cast<uint8_t>(255 - i));
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
