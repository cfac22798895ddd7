// The compositing passes' rectangle clipping and its saturating conversion.
#include "dravel_hal/recorte.h"

#include <base/texto.h>
#include <gtest/gtest.h>

#include <limits>

#include "dravel_hal/entorno.h"

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The fractional part is dropped, so 3.99 gives 3, and negatives and NaN give 0. From 2^32 upward
// the result stays at 4294967295 instead of wrapping.
TEST(SaturatingTest, ConvertsFloatsToUnsigned) {
  struct Case {
    float value;
    uint32_t expected;
  };
  // Floats just below 2^32 lie 256 apart, so 4294967040 is the largest that still fits and
  // converts exactly. The next float, 4294967296, is already one past the largest uint32_t.
  for (const Case& c :
       {Case{3.99f, 3}, Case{0.0f, 0}, Case{-0.5f, 0}, Case{-1e9f, 0}, Case{kNan, 0},
        Case{4294967040.0f, 4294967040u}, Case{4294967296.0f, 4294967295u},
        Case{1e20f, 4294967295u}, Case{kInf, 4294967295u}})
    EXPECT_EQ(u32_saturado(c.value), c.expected) << c.value;
}

TEST(ClipTest, ClipsRectanglesToTheTarget) {
  struct Case {
    float x, y, w, h;
    std::optional<Scissor> expected;
  };
  // The edges are clipped, not the size: x = -5 with w = 20 ends at 15, so the width left is 15.
  // Truncation also works on the edges: 0.9 + 2.0 = 2.9 gives 0 to 2, a width of 2. An empty
  // result is nullopt, not a scissor of size 0.
  const Case cases[] = {
      {10, 20, 30, 40, Scissor{10, 20, 30, 40}},
      {-5, -5, 20, 20, Scissor{0, 0, 15, 15}},
      {0.9f, 1.9f, 2.0f, 2.0f, Scissor{0, 1, 2, 2}},  // both ends truncated
      {90, 90, 50, 50, Scissor{90, 90, 10, 10}},      // past the right and bottom edges
      {-200, -200, 1e9f, 1e9f, Scissor{0, 0, 100, 100}},
      {-20, 0, 20, 10, std::nullopt},  // wholly to the left
      {5, 5, 0, 10, std::nullopt},
      {100, 0, 10, 10, std::nullopt},
      {1e20f, 0, 10, 10, std::nullopt},
      {kNan, 0, 10, 10, Scissor{0, 0, 100, 10}},  // min and max pass a NaN over
      {0, 0, kNan, 10, Scissor{0, 0, 100, 10}},
      {0, 0, 10, -kInf, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recortar_a_destino(c.x, c.y, c.w, c.h, 100, 100), c.expected)
        << c.x << "," << c.y << " " << c.w << "×" << c.h;
}

TEST(EnvironmentTest, TrimsUnicodeWhiteSpaceAndLowersAscii) {
  struct Case {
    std::string_view text, trimmed;
  };
  // Bytes that are not valid UTF-8, such as a lone \xFF or \xC2, are no white space and stay in
  // the text.
  for (const Case& c :
       {Case{"  a b \t\n", "a b"}, Case{"\xC2\xA0x\xE2\x80\xA8", "x"}, Case{"\xE3\x80\x80", ""},
        Case{"\xFF a ", "\xFF a"}, Case{"", ""}, Case{"\xC2", "\xC2"}})
    EXPECT_EQ(base::texto::recortar(c.text), c.trimmed);
  EXPECT_EQ(entorno::minusculas("StRaIGHT Ñ"), "straight Ñ");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
