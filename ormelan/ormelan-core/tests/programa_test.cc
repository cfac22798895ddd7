/*
 * Pins the byte layout of a program authorisation, its seal and the outcomes of reading it back.
 * Expected bytes come from fixed vectors or are assembled by hand from `kMagia`, so a change in
 * the encoding shows up even when writing and reading still agree with each other. The tests share
 * no state.
 */
#include <base/hex.h>
#include <gtest/gtest.h>
#include <ormelan_core/programa.h>

#include "comunidad.h"
#include "vectores.h"

namespace ormelan_core::programa {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::lleno;

TEST(AutorizacionPrograma, BinaryFormAndSealMatchTheHandBuiltVectors) {
  const AutorizacionPrograma a{lleno(0x55), 300, "faena, s\u00ed"};
  EXPECT_EQ(*a.serializar(), prueba::bytes_hex(vectores::kAutorizacion));
  EXPECT_EQ(base::hex::encode(*a.sello()), vectores::kSelloAutorizacion);

  // 5 fits one varint byte and an empty text is only its zero length byte, so the size is 8 of
  // magic + 32 + 1 + 1 = 42.
  const AutorizacionPrograma cinco{lleno(0x55), 5, ""};
  base::Bytes esperado(kMagia.begin(), kMagia.end());
  base::append(esperado, lleno(0x55));
  esperado.push_back(0x05);
  esperado.push_back(0x00);
  EXPECT_EQ(*cinco.serializar(), esperado);
  EXPECT_EQ(esperado.size(), 42u);
}

TEST(AutorizacionPrograma, ReadingTellsThreeOutcomesApart) {
  const AutorizacionPrograma a{lleno(0x55), 300, "faena"};
  base::Bytes bytes = *a.serializar();
  EXPECT_EQ(*AutorizacionPrograma::deserializar(bytes), a);
  // A byte left over after the description is ignored: reading still yields the same value.
  bytes.push_back(0x07);
  EXPECT_EQ(*AutorizacionPrograma::deserializar(bytes), a);

  const std::string ilegible = "autorizacion :: cuerpo ilegible";
  const base::Bytes magia(kMagia.begin(), kMagia.end());
  auto con = [&](base::Bytes resto) {
    base::Bytes out = magia;
    base::append(out, resto);
    return out;
  };
  base::Bytes programa(32, 0x55);
  auto tras_programa = [&](base::Bytes resto) {
    base::Bytes out = programa;
    base::append(out, resto);
    return con(out);
  };
  // Not an authorisation at all.
  EXPECT_FALSE(
      AutorizacionPrograma::deserializar(base::Bytes(magia.begin(), magia.end() - 1)).has_value());
  // Eight bytes, as long as the magic but different from it, so the content decides and not the
  // length.
  EXPECT_FALSE(
      AutorizacionPrograma::deserializar(prueba::bytes_hex("76656c6b2d617532")).has_value());
  // An authorisation whose body does not read.
  const std::vector<base::Bytes> ilegibles = {
      magia,                                                // the magic alone
      con(base::Bytes(31, 0x55)),                           // a short program hash
      tras_programa({0xff, 0xff, 0xff, 0xff, 0x1f, 0x00}),  // permissions over 32 bits
      tras_programa({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),  // an overlong varint
      tras_programa({0x05, 0x02, 0xc3}),                    // a text cut short
      tras_programa({0x05, 0x01, 0xff}),                    // a text that is not UTF-8
  };
  // The outer optional holds a value because the magic matched; the failure sits in the inner
  // expected, with one text for every cause. In the 32-bit case, four 0xff bytes give 28 bits and
  // 0x1f five more, 33 in all.
  for (const base::Bytes& b : ilegibles)
    EXPECT_EQ(*AutorizacionPrograma::deserializar(b), std::unexpected(ilegible));
}

TEST(AutorizacionPrograma, SealCoversEveryByte) {
  const AutorizacionPrograma a{lleno(0x55), 300, "faena, s\u00ed"};
  AutorizacionPrograma coma = a;
  coma.descripcion = "faena s\u00ed";
  AutorizacionPrograma permisos = a;
  permisos.permisos = 301;
  EXPECT_NE(*coma.sello(), *a.sello());
  EXPECT_NE(*permisos.sello(), *a.sello());
  // A description that is not UTF-8 has no encoding, so there is nothing to seal and both calls
  // give the same error.
  AutorizacionPrograma mala = a;
  mala.descripcion = "\xff";
  EXPECT_EQ(mala.serializar(), std::unexpected(std::string("autorizacion :: no serializa")));
  EXPECT_EQ(mala.sello(), std::unexpected(std::string("autorizacion :: no serializa")));
  // Permission bits 300 take the two bytes 0xAC 0x02.
  EXPECT_EQ((*a.serializar())[40], 0xAC);
  // The varint starts at 8 + 32 = 40: the low seven bits of 300 are 0x2C, 0xAC with the
  // continuation bit, and 300 >> 7 = 2.
  EXPECT_EQ((*a.serializar())[41], 0x02);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_core::programa
