#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <kelmo_core/desafio.h>

namespace kelmo_core::desafio {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

TEST(Desafio, Message) {
  const PublicKey key = par<Keypair>(1).public_key();
  const base::Bytes empty = mensaje("", "", key);
  ASSERT_EQ(empty.size(), 51u);
  EXPECT_EQ(base::as_text(base::ByteView(empty).first(16)), "kelmo-desafio-v1");
  EXPECT_EQ(empty[16], 0x00);
  EXPECT_EQ(empty[17], 0x1e);
  EXPECT_EQ(empty[18], 0x1e);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), empty.begin() + 19));
  const base::Bytes full = mensaje("reino", "n1", key);
  EXPECT_EQ(full.size(), 51u + 5 + 2);
  EXPECT_EQ(base::as_text(base::ByteView(full).subspan(17, 9)), "reino\x1en1\x1e");
}

TEST(Desafio, ChallengeLines) {
  struct Case {
    const char* line;
    std::optional<Desafio> expected;
  };
  const Case cases[] = {
      {"Kelmo realm=\"ayllu\", nonce=\"abc\"", Desafio{"ayllu", "abc"}},
      {"kELMO nonce=abc", Desafio{"", "abc"}},
      {"  Kelmo   NONCE = \"x=y\" ,  Realm=r , extra=1 ", Desafio{"r", "x=y"}},
      {"\u3000Kelmo\u00a0nonce=\u2003n\u2003\u2028", Desafio{"", "n"}},
      {"Kelmo nonce=\"\"\"n\"\"\"", Desafio{"", "n"}},
      {"Kelmo nonce=a, nonce=b, realm=1, realm=2", Desafio{"1", "a"}},
      {"Kelmo realm=\"a,b\", nonce=n", Desafio{"a", "n"}},
      {"Kelmo", std::nullopt},
      {"Kelmo   ", std::nullopt},
      {"Kelmo,nonce=a", std::nullopt},
      {"Kelmo, nonce=a", std::nullopt},
      {"Kelmos nonce=a", std::nullopt},
      {"Kelm nonce=a", std::nullopt},
      {"Kelmo\u200bnonce=a", std::nullopt},
      {"Kelmo realm=a", std::nullopt},
      {"Kelmo nonce=", std::nullopt},
      {"Kelmo nonce=\"\"", std::nullopt},
      {"Kelmo nonce=a\"b", std::nullopt},
      {"Kelmo nonce, nonce=a", Desafio{"", "a"}},
      {"Kelmo nonce=a\x1e"
       "b",
       std::nullopt},
      {"Kelmo realm=r\x1e, nonce=b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Desafio::de_cabecera(c.line), c.expected) << c.line;
}

TEST(Desafio, ChallengeRoundTrip) {
  const Desafio plain{"ayllu de prueba", "0123abcd"};
  EXPECT_EQ(plain.cabecera(), "Kelmo realm=\"ayllu de prueba\", nonce=\"0123abcd\"");
  EXPECT_EQ(Desafio::de_cabecera(plain.cabecera()), plain);

  // A quote in the realm is dropped on the way, so the parsed realm differs from the one
  // sent and a response to it does not verify against the original.
  const Desafio quoted{"re\"ino", "n"};
  const auto parsed = Desafio::de_cabecera(quoted.cabecera());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->realm, "reino");
  const auto response = Respuesta::firmar(par<Keypair>(1), parsed->realm, parsed->nonce);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->verificar(quoted.realm, quoted.nonce).error(), KelmoError::InvalidSignature);
  // A comma cuts the realm.
  EXPECT_EQ(Desafio::de_cabecera(Desafio{"a,b", "n"}.cabecera())->realm, "a");
}

TEST(Respuesta, SignAndVerify) {
  const Keypair responder = par<Keypair>(7);
  const auto response = Respuesta::firmar(responder, "reino", "nonce");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->cara, responder.public_key());
  EXPECT_TRUE(response->verificar("reino", "nonce"));
  EXPECT_EQ(response->verificar("reino", "otro").error(), KelmoError::InvalidSignature);
  EXPECT_EQ(response->verificar("nonce", "reino").error(), KelmoError::InvalidSignature);
  Respuesta changed = *response;
  changed.cara[3] ^= 0x40;
  EXPECT_FALSE(changed.verificar("reino", "nonce"));
  Respuesta off_curve = *response;
  off_curve.cara = PublicKey{2};
  EXPECT_EQ(off_curve.verificar("reino", "nonce").error(), KelmoError::InvalidPublicKey);
}

TEST(Respuesta, RecordSeparatorIsRefused) {
  // ("a\x1eb", "c") and ("a", "b\x1ec") would give the same message.
  const Keypair responder = par<Keypair>(7);
  EXPECT_EQ(mensaje("a\x1e"
                    "b",
                    "c", responder.public_key()),
            mensaje("a",
                    "b\x1e"
                    "c",
                    responder.public_key()));
  EXPECT_FALSE(Respuesta::firmar(responder,
                                 "a\x1e"
                                 "b",
                                 "c"));
  EXPECT_FALSE(Respuesta::firmar(responder, "a",
                                 "b\x1e"
                                 "c"));
  const Respuesta forged{responder.sign(mensaje("a",
                                                "b\x1e"
                                                "c",
                                                responder.public_key())),
                         responder.public_key()};
  EXPECT_EQ(forged
                .verificar("a\x1e"
                           "b",
                           "c")
                .error(),
            KelmoError::InvalidSignature);
}

TEST(Respuesta, ResponseLines) {
  const auto response = *Respuesta::firmar(par<Keypair>(3), "r", "n");
  const std::string cara = hex(response.cara), sig = hex(response.firma);
  const std::string line = response.cabecera();
  EXPECT_EQ(line, "Kelmo cara=\"" + cara + "\", sig=\"" + sig + "\"");
  EXPECT_EQ(Respuesta::de_cabecera(line), response);

  std::string upper_sig = sig;
  std::transform(upper_sig.begin(), upper_sig.end(), upper_sig.begin(), ::toupper);
  std::string with_g = sig, accented = sig;
  with_g[10] = 'g';
  accented.replace(10, 2, "\xc3\xa1");
  struct Case {
    std::string line;
    bool parses;
  };
  const Case cases[] = {
      {"KELMO SIG=" + upper_sig + " , Cara = \"" + cara + "\", otro=1", true},
      {"Kelmo cara=" + cara + ", sig=" + sig + ", cara=zz", true},
      {"Kelmo cara=" + cara.substr(0, 63) + ", sig=" + sig, false},
      {"Kelmo cara=" + cara + "00, sig=" + sig, false},
      {"Kelmo cara=" + cara + "0, sig=" + sig, false},
      {"Kelmo cara=" + cara + ", sig=" + with_g, false},
      {"Kelmo cara=" + cara + ", sig=" + accented, false},
      {"Kelmo cara=" + cara, false},
      {"Kelmo sig=" + sig, false},
      {"Kelmo cara=zz, cara=" + cara + ", sig=" + sig, false},
      {"Kelmo cara=\"" + cara + ", sig=" + sig + "\"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Respuesta::de_cabecera(c.line).has_value(), c.parses) << c.line;
  }
}

TEST(Desafio, Parameters) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parametros(" A = \"1\" ,b==2=, sin igual ,, A=3,\"q\"=\"\"\""),
            (Pairs{{"a", "1"}, {"b", "=2="}, {"a", "3"}, {"\"q\"", ""}}));
  EXPECT_EQ(parametros(""), Pairs{});
}

TEST(Desafio, Hex) {
  EXPECT_EQ(hex(base::Bytes{0x00, 0xab, 0x0f}), "00ab0f");
  EXPECT_EQ(de_hex("00aBf0"), (base::Bytes{0x00, 0xab, 0xf0}));
  EXPECT_EQ(de_hex(""), base::Bytes{});
  for (const char* bad : {"0", "0g", " 0", "\xc3\xa1", "0x"}) EXPECT_FALSE(de_hex(bad)) << bad;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_core::desafio
