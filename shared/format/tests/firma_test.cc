/*
 * Checks the stored forms of signed records: a capability, a notebook and an overlay of
 * revocations, plus which author seals count as plural. The records are built from filler bytes or
 * from record_vectors, written, and read back whole, cut short or altered. Nothing here verifies a
 * signature, so a successful read says only that the bytes have the right shape. Malformed bytes
 * and an unknown overlay version are told apart by their messages.
 */
#include <ayllu_prueba/llenos.h>
#include <format/firma.h>
#include <format/grafo.h>
#include <gtest/gtest.h>

#include "record_vectors.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;
using format::firma::ConcesionCapacidad;
using format::firma::CuadernoFirmado;
using format::firma::Error;
using format::firma::FirmaRevocacion;
using format::firma::OverlayRevocacion;
using format::firma::RevocacionFirmada;

base::ByteArray<64> filled64(uint8_t value) {
  base::ByteArray<64> out;
  out.fill(value);
  return out;
}

TEST(ConcesionCapacidad, StoredFormMatchesTheHandBuiltBytes) {
  ConcesionCapacidad capacidad{
      .objeto = record_vectors::hash_a(),
      .permisos = 300,
      .clave = record_vectors::array<32>("capacidad_300", "public_key"),
      .firma = record_vectors::array<64>("capacidad_300", "signature"),
  };
  const base::Bytes stored = capacidad.serializar().value();
  // The size is 32 for the object, 2 for the permissions, 32 for the key and 64 for the signature.
  // The check also guards the indexing below.
  ASSERT_EQ(stored.size(), 130u);
  EXPECT_EQ(record_vectors::hex(stored), record_vectors::all()["capacidad_300"]["stored"]);
  // 300 is stored as a varint, low seven bits first: 300 & 0x7F is 0x2C, which becomes 0xAC with
  // the continuation bit, and 300 >> 7 leaves 0x02.
  EXPECT_EQ(stored[32], 0xAC);
  EXPECT_EQ(stored[33], 0x02);
  EXPECT_EQ(ConcesionCapacidad::deserializar(stored).value(), capacidad);
}

TEST(ConcesionCapacidad, EveryCutIsRefusedAndTrailingBytesIgnored) {
  const ConcesionCapacidad capacidad{lleno(1), 7, lleno(2), filled64(3)};
  base::Bytes stored = capacidad.serializar().value();
  // The fields carry no total length, so a cut is noticed when a field runs out of bytes. Even
  // losing the last signature byte must fail.
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = ConcesionCapacidad::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value()) << cut;
    EXPECT_EQ(display(read.error()), "concesion_capacidad :: deserializacion fallida");
  }
  stored.push_back(0x99);
  EXPECT_EQ(ConcesionCapacidad::deserializar(stored).value(), capacidad);
}

// Two 32-byte fields and a 64-byte signature make 128 bytes with no length prefixes. That is the
// minimum for reading: 127 bytes fail, while three extra ones are ignored.
TEST(CuadernoFirmado, NeedsExactly128Bytes) {
  const CuadernoFirmado cuaderno{lleno(4), lleno(5), filled64(6)};
  base::Bytes stored = cuaderno.serializar().value();
  ASSERT_EQ(stored.size(), 128u);
  const auto short_read = CuadernoFirmado::deserializar(base::ByteView(stored).first(127));
  ASSERT_FALSE(short_read.has_value());
  EXPECT_EQ(display(short_read.error()), "cuaderno_firmado :: deserializacion fallida");
  stored.insert(stored.end(), {1, 2, 3});
  EXPECT_EQ(CuadernoFirmado::deserializar(stored).value(), cuaderno);
}

TEST(OverlayRevocacion, RoundTripsKeepingEveryFieldAsItStands) {
  OverlayRevocacion overlay;
  overlay.revocaciones.push_back(RevocacionFirmada{
      .clave = lleno(7),
      .motivo = 0xFF,  // no range check
      .momento = uint64_t{1} << 40,
      .extra = 12,
      .firmas = {FirmaRevocacion{lleno(8), filled64(9)}, FirmaRevocacion{lleno(8), filled64(9)}},
  });
  // This entry has no signatures, so the record ends in an empty list whose count must still be
  // present; the cut that removes just that last byte is refused too.
  overlay.revocaciones.push_back(RevocacionFirmada{.clave = lleno(1), .motivo = 0});
  const base::Bytes stored = overlay.serializar().value();
  const OverlayRevocacion read = OverlayRevocacion::deserializar(stored).value();
  EXPECT_EQ(read, overlay);
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto partial = OverlayRevocacion::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(partial.has_value()) << cut;
    EXPECT_EQ(display(partial.error()), "overlay_revocacion :: deserializacion fallida") << cut;
  }
  EXPECT_EQ(read.revocaciones[0].motivo, 0xFF);
  // Reading does not merge equal signatures, so code that counts signers has to remove duplicates
  // itself.
  EXPECT_EQ(read.revocaciones[0].firmas.size(), 2u);  // duplicates kept
}

TEST(OverlayRevocacion, VersionIsCheckedOnlyOnReading) {
  // An empty overlay is its version, 1, followed by a count of 0. The extra parentheses keep the
  // macro from splitting the braced list at its comma.
  EXPECT_EQ(OverlayRevocacion{}.serializar().value(), (base::Bytes{0x01, 0x00}));
  // Writing stores the version it is given, so a caller can produce bytes that deserializar() will
  // then refuse.
  const base::Bytes stored = OverlayRevocacion{.version = 2}.serializar().value();
  EXPECT_EQ(stored, (base::Bytes{0x02, 0x00}));
  const auto read = OverlayRevocacion::deserializar(stored);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(display(read.error()), "overlay_revocacion :: version de format desconocida");
}

TEST(OverlayRevocacion, HostileInputsAreRefused) {
  struct Case {
    const char* what;
    base::Bytes bytes;
  };
  // The padded varint would decode to 1, the accepted version, so it is refused for its length and
  // not its value. The count of 4294967295 has no bytes behind it. In the last entry a count of 1
  // fits the two bytes left, and the failure comes from the 32-byte key.
  const Case cases[] = {
      {"empty", {}},
      {"overlong version varint", {0x81, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"count far above the bytes left", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"revocation cut inside its key", {0x01, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const auto read = OverlayRevocacion::deserializar(c.bytes);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(display(read.error()), "overlay_revocacion :: deserializacion fallida") << c.what;
  }
  // An optional `extra` byte other than 0 or 1.
  OverlayRevocacion overlay;
  overlay.revocaciones.push_back(RevocacionFirmada{.clave = lleno(1), .momento = 5});
  base::Bytes stored = overlay.serializar().value();
  // Offset 36 skips the version and count, the 32-byte key, one byte of motivo and one of momento,
  // which fits a single byte because it is 5.
  stored[2 + 32 + 1 + 1] = 2;
  EXPECT_FALSE(OverlayRevocacion::deserializar(stored).has_value());
}

TEST(SelloAutor, OnlyTheCommunityVariantIsPlural) {
  using format::firma::SelloAutor;
  EXPECT_FALSE(SelloAutor{SelloAutor::Individual{}}.es_plural());
  // The variant alone decides: this seal is plural even with no cosignatures, so es_plural() says
  // nothing about how many signed.
  EXPECT_TRUE((SelloAutor{SelloAutor::Ayllu{.valor = 3, .cofirmas = {}}}.es_plural()));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
