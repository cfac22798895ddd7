/*
 * Checks grants that let a subject use resources matching a pattern during a time window: the
 * matching, the rules for a valid body, the stored bytes and the id. The grant tests start from
 * the one body that body() builds and alter copies of it, so no state passes between them. Writing
 * accepts a body that breaks the version, window or pattern rules, while reading applies them,
 * which is how the tests store an invalid grant and see it refused on the way back.
 */
#include <format/concesion_tejido.h>
#include <gtest/gtest.h>

#include "record_vectors.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace format::concesion_tejido;
using Variante = ErrorConcesionTejido::Variante;

// The cuerpo_tejido vector holds the bytes and hash of exactly these values, so changing one here
// breaks that comparison. Other tests rely on the window of 100 to 200 and on the pattern starting
// at a fixed offset.
CuerpoConcesion body() {
  return CuerpoConcesion{.version = 1,
                         .sujeto = record_vectors::hash_a(),
                         .patron = "red.*",
                         .desde = 100,
                         .hasta = 200,
                         .emisor = record_vectors::hash_b()};
}

// A trailing ".*" keeps its dot in the prefix and needs at least one character after it: "red.*"
// matches "red.a" and "red.a.b", but neither "red." nor "redx.a". A lone "*" covers even the empty
// name. Other patterns must equal the resource, so the star in "*.x" is an ordinary character.
TEST(PatronCubre, Table) {
  struct Case {
    std::string_view patron;
    std::string_view recurso;
    bool cubre;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", "a.b.c", true},
      {"red.*", "red.a", true},
      {"red.*", "red.a.b", true},
      {"red.*", "red.", false},
      {"red.*", "red", false},
      {"red.*", "redx.a", false},
      {"red.*", "rex.a", false},
      {"red.local.*", "red.local.x", true},
      {".*", ".x", true},
      {".*", "x", false},
      {"a.b", "a.b", true},
      {"a.b", "a.bc", false},
      {"a.b", "A.b", false},
      {"**", "**", true},
      {"*.x", "a.x", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(patron_cubre(c.patron, c.recurso), c.cubre) << c.patron << " / " << c.recurso;
  }
}

// This is stricter than patron_cubre, which can match "red.local.*" although it is refused here.
// Apart from "*", the table fits a split at the first dot into two non-empty parts, the first
// without stars and the second either "*" or without stars: "a.b." passes as "a" and "b.", while
// "a." has an empty second part.
TEST(PatronBienFormado, Table) {
  for (std::string_view good : {"*", "red.*", "a.b", "a..b", "a.b.", "x.y.z", "é.x"}) {
    EXPECT_TRUE(patron_bien_formado(good)) << good;
  }
  for (std::string_view bad :
       {"", "a", ".a", "a.", "a*b.c", "*.x", "r*d.*", "a.b.*", ".*", "**", "*.*", "red.local.*"}) {
    EXPECT_FALSE(patron_bien_formado(bad)) << bad;
  }
}

TEST(CuerpoConcesion, IdIsTheHashOfTheHandBuiltBody) {
  const ConcesionTejido grant{body(), {}};
  const base::Bytes stored = grant.serializar().value();
  ASSERT_EQ(stored.size(), record_vectors::length("cuerpo_tejido") + 64);
  // Dropping the last 64 bytes, the signature, leaves the body bytes that the id hashes.
  EXPECT_EQ(record_vectors::hex(base::ByteView(stored).first(stored.size() - 64)),
            record_vectors::all()["cuerpo_tejido"]["message"].get<std::string>());
  EXPECT_EQ(record_vectors::hex(body().id().value()),
            record_vectors::all()["cuerpo_tejido"]["hash"].get<std::string>());

  ConcesionTejido other = grant;
  // The id covers the body alone, so two grants with equal ids may carry different signatures.
  other.firma.fill(0x5A);
  EXPECT_EQ(other.id().value(), grant.id().value());
  other.cuerpo.emisor[0] ^= 1;
  EXPECT_NE(other.id().value(), grant.id().value());
}

// The checks run in the order version, window, pattern, and the first failure is the one reported.
// The entry with 2, 5, 5 and "a" breaks all three and gives the version error; with version 1 the
// same values give VentanaVacia. A window needs desde below hasta, so 5 to 5 is empty.
TEST(CuerpoConcesion, ValidarInOrder) {
  struct Case {
    uint8_t version;
    uint64_t desde, hasta;
    std::string patron;
    std::optional<ErrorConcesionTejido> error;
  };
  const Case cases[] = {
      {1, 100, 200, "red.*", std::nullopt},
      {1, 0, 1, "*", std::nullopt},
      {1, 5, 5, "red.*", ErrorConcesionTejido{Variante::VentanaVacia}},
      {1, 6, 5, "red.*", ErrorConcesionTejido{Variante::VentanaVacia}},
      {2, 5, 5, "a", ErrorConcesionTejido::version_desconocida(2)},
      {0, 1, 2, "*", ErrorConcesionTejido::version_desconocida(0)},
      {1, 5, 5, "a", ErrorConcesionTejido{Variante::VentanaVacia}},
      {1, 1, 2, "a", ErrorConcesionTejido{Variante::PatronInvalido}},
  };
  for (const Case& c : cases) {
    CuerpoConcesion cuerpo = body();
    cuerpo.version = c.version;
    cuerpo.desde = c.desde;
    cuerpo.hasta = c.hasta;
    cuerpo.patron = c.patron;
    const auto result = cuerpo.validar();
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << c.patron;
      EXPECT_EQ(result.error(), *c.error) << c.patron;
    } else {
      EXPECT_TRUE(result.has_value()) << c.patron;
    }
    // Reading applies the same checks.
    const auto read =
        ConcesionTejido::deserializar(ConcesionTejido{cuerpo, {}}.serializar().value());
    EXPECT_EQ(read.has_value(), result.has_value());
    if (c.error) {
      EXPECT_EQ(read.error(), *c.error);
    }
  }
}

TEST(CuerpoConcesion, Permite) {
  const CuerpoConcesion cuerpo = body();
  base::ByteArray<32> otro = cuerpo.sujeto;
  // One flipped bit in the last byte shows that the subject is compared to its very end.
  otro[31] ^= 1;
  EXPECT_TRUE(cuerpo.permite(cuerpo.sujeto, "red.a", 100));
  EXPECT_TRUE(cuerpo.permite(cuerpo.sujeto, "red.a", 199));
  EXPECT_FALSE(cuerpo.permite(cuerpo.sujeto, "red.a", 200));
  EXPECT_FALSE(cuerpo.permite(cuerpo.sujeto, "red.a", 99));
  EXPECT_FALSE(cuerpo.permite(otro, "red.a", 150));
  EXPECT_FALSE(cuerpo.permite(cuerpo.sujeto, "azul.a", 150));
  CuerpoConcesion odd = cuerpo;  // neither version nor pattern form is consulted
  odd.version = 9;
  odd.patron = "red.local.*";
  EXPECT_TRUE(odd.permite(cuerpo.sujeto, "red.local.x", 150));
}

TEST(ConcesionTejido, RoundTripAndHostileInputs) {
  ConcesionTejido grant{body(), {}};
  grant.firma.fill(0x77);
  base::Bytes stored = grant.serializar().value();
  EXPECT_EQ(ConcesionTejido::deserializar(stored).value(), grant);
  // The cuts start at 0, so empty input is covered too.
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = ConcesionTejido::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value()) << cut;
    EXPECT_EQ(read.error().variante, Variante::Codificacion) << cut;
  }
  stored.push_back(1);
  EXPECT_EQ(ConcesionTejido::deserializar(stored).value(), grant);
  base::Bytes bad_utf8 = stored;
  // Offset 34 skips the version byte, the 32-byte subject and the one-byte pattern length.
  bad_utf8[1 + 32 + 1] = 0xFF;  // first byte of the pattern
  EXPECT_EQ(ConcesionTejido::deserializar(bad_utf8).error().variante, Variante::Codificacion);
  CuerpoConcesion unwritable = body();
  unwritable.patron = "\xff.*";
  // Computing the id has to encode the body first, so text that is not UTF-8 gives an error here
  // instead of a hash.
  EXPECT_EQ(unwritable.id().error().variante, Variante::Codificacion);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
