/*
 * Pins down how a certificate becomes a base64 text token and a QR matrix, and how a token is read
 * back. One fixed certificate, rebuilt on demand, is compared with a literal token made outside
 * this code, so a change in field order or width shows up even if writer and reader change
 * together. Reading trims white space, decodes the base64 and then parses the bytes, and the error
 * text tells which of the last two stages refused the input.
 */
#include <gtest/gtest.h>
#include <marlit_mesa/qr.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using marlit_core::tipos::Constancia;
namespace mesa = marlit_mesa::qr;

marlit_core::Hash b3(std::string_view texto) { return format::cable::hash(base::as_bytes(texto)); }

// The token below was written with python3 (base64.urlsafe_b64encode) over the
// certificate's bytes assembled by hand, the hashes taken with b3sum.
constexpr std::string_view kToken =
    "CGFzYW1ibGVhAWNVSuSb1CXMcASGKMnUN2OQ-1kSU7__WoJ3-aFPJlWCAdQnUNbI3vDkEsClvOojmK6Ir3H667b9LF7"
    "i4T8ZC6xlAAhhc2FtYmxlYQIyuXHDvT55dG7g2q2cYlitaBKVHAEnzbSGZC-JrwgSWZ-_SPgiQzizKn8pgUDubFKymi"
    "LQWzXJvpfhm2FORya6B8g0XMkw9wOKq-uDvzSR3I_"
    "tYSpCxjNWqbFgr6D5cBHrERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERE"
    "REREREREREREQ==";
// The same certificate followed by the bytes 01 02 inside the base64.
constexpr std::string_view kTokenConCola =
    "CGFzYW1ibGVhAWNVSuSb1CXMcASGKMnUN2OQ-1kSU7__WoJ3-aFPJlWCAdQnUNbI3vDkEsClvOojmK6Ir3H667b9LF7"
    "i4T8ZC6xlAAhhc2FtYmxlYQIyuXHDvT55dG7g2q2cYlitaBKVHAEnzbSGZC-JrwgSWZ-_SPgiQzizKn8pgUDubFKymi"
    "LQWzXJvpfhm2FORya6B8g0XMkw9wOKq-uDvzSR3I_"
    "tYSpCxjNWqbFgr6D5cBHrERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERERE"
    "REREREREREREQEC";

// Encodes to 247 bytes: book 9, seq 1, leaf 32, path 34 (count, hash, side flag), then the head
// with 9 + 1 + 32 + 32 + 1 + 32 + 64 = 171. Changing any value here invalidates both literal
// tokens.
Constancia constancia() {
  Constancia c;
  c.libro = "asamblea";
  c.seq = 1;
  c.hoja = b3("hoja");
  c.prueba.pasos = {{b3("hermano"), false}};
  c.cabeza = {"asamblea", 2, b3("raiz"), b3("log"), 7, b3("llave"), {}};
  c.cabeza.firma.fill(0x11);
  return c;
}

TEST(Token, KnownTokenAndRoundTrip) {
  auto token = mesa::constancia_token(constancia());
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(*token, kToken);
  // 247 bytes are 82 groups of three plus one byte, so 83 groups of four characters, 332 in all,
  // the last padded with "==".
  EXPECT_EQ(token->size(), 4 * ((247 + 2) / 3));
  EXPECT_EQ(mesa::desde_token(kToken), constancia());
  EXPECT_EQ(mesa::desde_token(kTokenConCola), constancia());
}

TEST(Token, SurroundingWhiteSpaceIsRemoved) {
  const std::string token(kToken);
  // Several of these blanks take two or three bytes in UTF-8, so trimming has to go by character,
  // not by byte.
  for (const std::string blanco : {" ", "\t", "\r\n", "\u00a0", "\u3000", "\u2028 \u202f"}) {
    EXPECT_EQ(mesa::desde_token(blanco + token + blanco), constancia()) << blanco;
  }
}

TEST(Token, MalformedTokens) {
  const std::string token(kToken);
  std::string estandar = token;
  for (char& c : estandar) c = c == '-' ? '+' : c == '_' ? '/' : c;
  ASSERT_NE(estandar, token);
  struct Caso {
    std::string texto;
    std::string error;
  };
  // Padding is required, and the URL alphabet is the one accepted. Empty and blank texts decode to
  // zero bytes and fail only when parsed; so do the first 100 characters, which give 75 bytes and
  // stop just before the path's side flag.
  const Caso casos[] = {
      {token.substr(0, 40) + " " + token.substr(40), "token base64 inválido"},
      {token.substr(0, 40) + "\n" + token.substr(40), "token base64 inválido"},
      {token.substr(0, token.size() - 2), "token base64 inválido"},
      {estandar, "token base64 inválido"},
      {token.substr(0, token.size() - 4) + "EQ=A", "token base64 inválido"},
      {"", "marlit::constancia :: deserializacion fallida"},
      {" \t\u00a0 ", "marlit::constancia :: deserializacion fallida"},
      {token.substr(0, 100), "marlit::constancia :: deserializacion fallida"},
      {"\xff" + token, "token base64 inválido"},
      // Overlong forms of a space and of U+00A0 are not characters, so not white space.
      {"\xc0\xa0" + token, "token base64 inválido"},
      {token + "\xe0\x82\xa0", "token base64 inválido"},
      {"\xc0\x89" + token + "\xc0\xa0", "token base64 inválido"},
  };
  for (const Caso& caso : casos) {
    auto leida = mesa::desde_token(caso.texto);
    ASSERT_FALSE(leida.has_value()) << caso.texto;
    EXPECT_EQ(display(leida.error()), caso.error) << caso.texto;
  }
}

TEST(Token, MatrixCarriesTheBinaryEncoding) {
  auto matriz = mesa::constancia_matriz(constancia());
  ASSERT_TRUE(matriz.has_value());
  // The QR code holds the serialized bytes themselves, not the longer base64 text.
  EXPECT_EQ(::qr::matriz(*constancia().serializar()), *matriz);
  Constancia mala = constancia();
  // A lone UTF-8 lead byte makes the name invalid text, so serialization fails and both outputs
  // pass on the same error.
  mala.libro = "\xc3";
  EXPECT_EQ(display(mesa::constancia_matriz(mala).error()),
            "marlit::constancia :: serializacion fallida");
  EXPECT_EQ(display(mesa::constancia_token(mala).error()),
            "marlit::constancia :: serializacion fallida");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
