#include <base/texto.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace base::texto {
namespace AYLLU_ARCHIVO_PRUEBA {

// ICU's decoder, the oracle: the character or U+FFFD, and the bytes it takes.
Caracter segun_icu(std::string_view texto) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(texto.data());
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, static_cast<int32_t>(texto.size()), c);
  return {c < 0 ? kReemplazo : static_cast<char32_t>(c), static_cast<size_t>(i)};
}

std::string utf8(char32_t c) {
  std::string salida;
  anadir(salida, c);
  return salida;
}

TEST(Texto, DecodesEveryShortSequenceAsIcuDoes) {
  // Every sequence of one to three bytes, and every four-byte sequence whose last two bytes
  // are drawn from the edges of the continuation range and from outside it.
  const uint8_t bordes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
  auto comparar = [](std::string_view texto) {
    const Caracter esperado = segun_icu(texto);
    ASSERT_EQ(decodificar(texto), esperado) << testing::PrintToString(texto);
    const auto c = primero(texto);
    ASSERT_EQ(c.has_value(), esperado.punto != kReemplazo || texto.starts_with("\xEF\xBF\xBD"));
  };
  for (unsigned a = 0; a < 256; ++a) {
    comparar(std::string{static_cast<char>(a)});
    for (unsigned b = 0; b < 256; ++b) {
      comparar(std::string{static_cast<char>(a), static_cast<char>(b)});
      for (unsigned c = 0; c < 256; ++c) {
        comparar(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        if (a < 0xF0 || a > 0xF4) continue;
        for (uint8_t d : bordes) {
          comparar(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                               static_cast<char>(d)});
        }
      }
    }
  }
}

TEST(Texto, ReplacesEachMaximalIllFormedSubsequence) {
  // Expected texts from Python's bytes.decode("utf-8", "replace").
  struct Caso {
    std::string_view bytes;
    std::string_view esperado;
  };
  const Caso casos[] = {
      {"", ""},
      {"a\xC3\xA9z", "a\xC3\xA9z"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // The Unicode standard's own example of maximal subparts.
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF8\x80\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82", "\uFFFD"},  // truncated
      {"a\xE2\x82z", "a\uFFFDz"},
      {"\xF0\x9F\x98"
       "x",
       "\uFFFDx"},
      {"\xFF", "\uFFFD"},
      {"\x80", "\uFFFD"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(con_reemplazo(caso.bytes), caso.esperado) << testing::PrintToString(caso.bytes);
    EXPECT_EQ(es_utf8(caso.bytes), caso.bytes == caso.esperado)
        << testing::PrintToString(caso.bytes);
  }
}

TEST(Texto, EncodesWhatItDecodes) {
  for (char32_t c : {U'\0', U'a', U'\u007f', U'\u0080', U'\u07ff', U'\u0800', U'\ud7ff', U'\ue000',
                     U'\uffff', U'\U00010000', U'\U0010ffff'}) {
    const std::string texto = utf8(c);
    EXPECT_EQ(primero(texto), (Caracter{c, texto.size()})) << static_cast<uint32_t>(c);
    EXPECT_EQ(ultimo("x" + texto), (Caracter{c, texto.size()})) << static_cast<uint32_t>(c);
  }
  EXPECT_EQ(primero(""), std::nullopt);
  EXPECT_EQ(ultimo(""), std::nullopt);
  EXPECT_EQ(ultimo("a\xE2\x82"), std::nullopt);
}

TEST(Texto, WhiteSpaceIsUnicodeWhiteSpace) {
  for (char32_t c = 0; c <= 0x10ffff; ++c) {
    ASSERT_EQ(es_blanco(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << static_cast<uint32_t>(c);
  }
}

TEST(Texto, BoundariesFallBetweenCharacters) {
  // "a", "ñ", "€" and "😀" take 1, 2, 3 and 4 bytes: the characters start at 0, 1, 3 and 6.
  const std::string texto = "a\u00f1\u20ac\U0001F600";
  ASSERT_EQ(texto.size(), 10u);
  std::string vistas;
  for (size_t i = 0; i <= texto.size() + 1; ++i) vistas += es_frontera(texto, i) ? '|' : '.';
  EXPECT_EQ(vistas, "||.|..|...|.");
  EXPECT_TRUE(es_frontera("", 0));
  EXPECT_FALSE(es_frontera("", 1));
}

TEST(Texto, TrimsWhiteSpaceOnly) {
  // Every white-space character trims, whatever its UTF-8 length.
  for (char32_t c : {U'\t', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2007', U'\u2028', U'\u202f',
                     U'\u205f', U'\u3000'}) {
    EXPECT_EQ(recortar(utf8(c) + "a b" + utf8(c) + utf8(c)), "a b") << static_cast<uint32_t>(c);
  }
  // Look-alikes that are not white space stay, and so do bytes that are not UTF-8 (an
  // overlong space, a lone continuation byte, a truncated character) on either side.
  for (std::string kept : {"\u200b", "\ufeff", "\u180e", "\xc0\xa0", "\xa0", "\xe2\x80"}) {
    EXPECT_EQ(recortar(kept + "a"), kept + "a") << testing::PrintToString(kept);
    EXPECT_EQ(recortar("a" + kept), "a" + kept) << testing::PrintToString(kept);
    EXPECT_EQ(recortar(" " + kept + " "), kept) << testing::PrintToString(kept);
  }
  EXPECT_EQ(recortar(" \t\nab c\r\n"), "ab c");
  EXPECT_EQ(recortar(" \u3000 "), "");
  EXPECT_EQ(recortar(""), "");
  // A space after a truncated lead byte is trimmed; the lead byte stays.
  EXPECT_EQ(recortar("\xe2\x80 "), "\xe2\x80");
}

// What a terminal would act on or hide: the controls of C0 (escape, line feed, tab), DEL and
// C1, the bidirectional and zero-width format characters, the line separator and the
// no-break space. Letters, symbols, emoji and the replacement character stand.
TEST(Texto, ShowsOnlyVisibleCharactersAsTheyStand) {
  for (char32_t c : {U'\x1b', U'\n', U'\t', U'\0', U'\x7f', U'\u0085', U'\u009b', U'\u202e',
                     U'\u2066', U'\u200b', U'\u200d', U'\ufeff', U'\u2028', U'\u00a0', U'\ue000'}) {
    EXPECT_FALSE(es_visible(c)) << static_cast<uint32_t>(c);
    EXPECT_FALSE(es_visible("a" + utf8(c))) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U' ', U'a', U'\u00f1', U'\u20ac', U'\U0001F600', U'\ufffd', U'\u00bb'})
    EXPECT_TRUE(es_visible(c)) << static_cast<uint32_t>(c);
  EXPECT_TRUE(es_visible("Casa comunal, Ñuñoa"));
  EXPECT_FALSE(es_visible("an\xff"));

  EXPECT_EQ(a_la_vista("a\x1b[2Jb\u202ec\nd"), "a\\u{1b}[2Jb\\u{202e}c\\u{a}d");
  EXPECT_EQ(a_la_vista("an\xff"), "an\ufffd");
  EXPECT_EQ(a_la_vista("\u00f1and\u00fa", 3), "\u00f1an\u2026");
  EXPECT_EQ(a_la_vista("abc", 3), "abc");
  EXPECT_EQ(entre_comillas(std::string(10000, 'x')),
            "\u00ab" + std::string(kCitaCorta, 'x') + "\u2026\u00bb");
  EXPECT_EQ(entre_comillas(""), "\u00ab\u00bb");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace base::texto
