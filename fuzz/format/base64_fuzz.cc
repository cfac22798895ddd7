// Decodes the input as base64 in both alphabets and as hex. Strict decoding gives every
// byte string exactly one text, so whatever decodes must encode back to the input
// itself; and whatever is encoded must decode back to the bytes.
#include <base/hex.h>
#include <format/base64.h>

#include <cstdlib>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::ByteView bytes(data, size);
  const std::string_view text = base::as_text(bytes);
  for (auto alphabet : {format::base64::Alphabet::Standard, format::base64::Alphabet::UrlSafe}) {
    if (auto decoded = format::base64::decode(text, alphabet)) {
      check(format::base64::encode(*decoded, alphabet) == text);
    }
    const std::string encoded = format::base64::encode(bytes, alphabet);
    const auto back = format::base64::decode(encoded, alphabet);
    check(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()));
  }
  if (auto decoded = base::hex::decode(text)) {
    check(decoded->size() * 2 == text.size());
    const std::string lower = base::hex::encode(*decoded);
    for (size_t i = 0; i < text.size(); ++i) {
      check(lower[i] == (text[i] >= 'A' && text[i] <= 'F' ? text[i] - 'A' + 'a' : text[i]));
    }
  }
  return 0;
}
