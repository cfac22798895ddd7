/*
 * Checks two kinds of stored grant, for an agent and for a unit, through their write and read
 * paths, and for the agent also which permission bits it yields for a resource at a moment.
 * Reading restores the fields without judging them: reversed windows, unknown permission bits and
 * made-up signatures come back as written. The limits on window, pattern and bits take effect in
 * concede(), which answers with a mask where 0 means nothing is granted.
 */
#include <format/agente.h>
#include <format/unidad.h>
#include <gtest/gtest.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using format::agente::ConcesionAgente;
using format::unidad::ConcesionUnidad;

// The key and signature are left empty, yet concede() still yields permissions for such grants: it
// does not verify the signature, so a caller cannot take a non-zero mask as proof of one.
ConcesionAgente agent_grant(std::string patron, uint32_t permisos, uint64_t desde,
                            std::optional<uint64_t> hasta) {
  return ConcesionAgente{.patron = std::move(patron),
                         .permisos = permisos,
                         .agente = "asistente",
                         .desde = desde,
                         .hasta = hasta,
                         .clave = {},
                         .firma = {}};
}

// The result is the grant's bits masked with 0x1FF when both window and pattern match, and 0
// otherwise. So 0x3FF yields 0x1FF, while 0x200 has only bit 9 set and yields 0 even though
// everything else matches. Unlike patron_cubre for woven grants, "red.*" is no prefix here and
// matches only a resource with that literal name.
TEST(ConcesionAgente, Concede) {
  struct Case {
    const char* patron;
    uint32_t permisos;
    uint64_t desde;
    std::optional<uint64_t> hasta;
    const char* recurso;
    uint64_t momento;
    uint32_t expected;
  };
  const Case cases[] = {
      // The window: from inclusive, until exclusive, no end when absent.
      {"*", 0x7, 10, 20, "x", 9, 0},
      {"*", 0x7, 10, 20, "x", 10, 0x7},
      {"*", 0x7, 10, 20, "x", 19, 0x7},
      {"*", 0x7, 10, 20, "x", 20, 0},
      {"*", 0x7, 10, std::nullopt, "x", UINT64_MAX, 0x7},
      {"*", 0x7, 0, 0, "x", 0, 0},
      // Only the low nine bits pass.
      {"*", 0xFFFFFFFF, 0, std::nullopt, "cualquiera", 5, 0x1FF},
      {"red", 0x200, 0, std::nullopt, "red", 5, 0},
      {"red", 0x3FF, 0, std::nullopt, "red", 5, 0x1FF},
      // Patterns: "*" covers everything, anything else only the resource of that name.
      {"*", 0x1, 0, std::nullopt, "", 0, 0x1},
      {"", 0x1, 0, std::nullopt, "", 0, 0x1},
      {"", 0x1, 0, std::nullopt, "a", 0, 0},
      {"**", 0x1, 0, std::nullopt, "**", 0, 0x1},
      {"**", 0x1, 0, std::nullopt, "ab", 0, 0},
      {"red*", 0x1, 0, std::nullopt, "red.a", 0, 0},
      {"red.*", 0x1, 0, std::nullopt, "red.a", 0, 0},
      {"red.*", 0x1, 0, std::nullopt, "red.*", 0, 0x1},
      {"red", 0x1, 0, std::nullopt, "red ", 0, 0},
      {"red", 0x1, 0, std::nullopt, "Red", 0, 0},
      {"red", 0x1, 0, std::nullopt, "re", 0, 0},
  };
  for (const Case& c : cases) {
    const ConcesionAgente grant = agent_grant(c.patron, c.permisos, c.desde, c.hasta);
    EXPECT_EQ(grant.concede(c.recurso, c.momento), c.expected)
        << "patron '" << c.patron << "' recurso '" << c.recurso << "' momento " << c.momento;
  }
}

TEST(ConcesionAgente, RoundTripReadsWhatTheChecksWouldRefuse) {
  // All 32 permission bits must survive storage, although concede() would pass only the low nine.
  ConcesionAgente grant = agent_grant("red.nodo-ñ", 0xFFFFFFFF, 50, 10);  // until before from
  grant.clave.fill(3);
  grant.firma.fill(4);  // not a real signature
  base::Bytes stored = grant.serializar().value();
  EXPECT_EQ(ConcesionAgente::deserializar(stored).value(), grant);
  // A byte after the record is ignored, so different stored bytes can read back as equal grants.
  stored.push_back(0xFF);
  EXPECT_EQ(ConcesionAgente::deserializar(stored).value(), grant);
  // An absent end must come back as absent and not as 0, which would close the window at once.
  EXPECT_EQ(ConcesionAgente::deserializar(agent_grant("", 0, 0, std::nullopt).serializar().value())
                .value()
                .hasta,
            std::nullopt);
}

TEST(ConcesionAgente, HostileInputsAreRefused) {
  const base::Bytes stored = agent_grant("*", 1, 2, 3).serializar().value();
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = ConcesionAgente::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value()) << cut;
    EXPECT_EQ(display(read.error()), "concesion_agente :: deserializacion fallida");
  }
  // "*" (2 bytes), permisos (1), "asistente" (10), desde (1), then the tag of `hasta`.
  ASSERT_EQ(stored[14], 0x01);
  base::Bytes bad_tag = stored;
  bad_tag[14] = 2;
  EXPECT_FALSE(ConcesionAgente::deserializar(bad_tag).has_value());
  base::Bytes bad_utf8 = stored;
  // Byte 0 is the length of the pattern and byte 1 its only character, so the length stays right
  // and just the text becomes invalid.
  bad_utf8[1] = 0xFF;
  EXPECT_FALSE(ConcesionAgente::deserializar(bad_utf8).has_value());
  // Text is checked on writing as well, and that failure has its own message.
  EXPECT_EQ(display(agent_grant("\xff", 1, 0, {}).serializar().error()),
            "concesion_agente :: serializacion fallida");
}

TEST(ConcesionUnidad, RoundTripAndHostileInputs) {
  ConcesionUnidad grant{.unidad = "unidad-ñ", .permisos = 9, .desde = 7, .hasta = 8};
  grant.clave.fill(1);
  grant.firma.fill(2);
  const base::Bytes stored = grant.serializar().value();
  EXPECT_EQ(ConcesionUnidad::deserializar(stored).value(), grant);
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = ConcesionUnidad::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value()) << cut;
    EXPECT_EQ(display(read.error()), "concesion_unidad :: deserializacion fallida");
  }
  // The bytes C0 80 are an overlong form of U+0000, which UTF-8 forbids.
  EXPECT_EQ(display(ConcesionUnidad{.unidad = "\xc0\x80"}.serializar().error()),
            "concesion_unidad :: serializacion fallida");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
