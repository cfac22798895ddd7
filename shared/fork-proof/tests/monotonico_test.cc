/*
 * Checks a spending counter whose total can be recomputed from a signed log. Each spend becomes a
 * log entry, and the log is rooted in a hash of epoch, starting total and anchor, so a reader must
 * know all three to verify it. Sealing signs a summary of the current state, and a later epoch can
 * name the previous seal's hash as its anchor. The tests then compare pairs of seals to tell
 * progress from a fork or a step back. Vector constants pin the encodings.
 */
#include <fork_proof/monotonico.h>
#include <fork_proof/publicacion.h>
#include <gtest/gtest.h>

#include <limits>

#include "ayuda.h"
#include "vectores.h"

namespace fork_proof::monotonico {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayuda::array;
using ayuda::hex;
using ayuda::lleno;

constexpr uint64_t kMaximo = std::numeric_limits<uint64_t>::max();

// Starts epoch 3 at 1000 and spends 250 and 5, so the total is 1255 with two entries. The vector
// constants for key, head and seal depend on these inputs and their order.
CuentaSoberana cuenta_del_vector() {
  CuentaSoberana cuenta = CuentaSoberana::reanudar_tras(lleno(0x42), 3, 1000, lleno(0xab));
  cuenta.gastar(250);
  cuenta.gastar_por(lleno(0xcd), 5);
  return cuenta;
}

TEST(RaizCuenta, MatchesKnownAnswers) {
  EXPECT_EQ(hex(raiz_cuenta(7, 0, Hash{})), vectores::kRaiz7);
  EXPECT_EQ(hex(raiz_cuenta(3, 1000, lleno(0xab))), vectores::kRaiz3Base1000AnclaAB);
}

TEST(SelloEpoca, CompleteSealMatchesKnownAnswers) {
  const CuentaSoberana cuenta = cuenta_del_vector();
  EXPECT_EQ(hex(cuenta.escritor().log().autor), vectores::kCuentaClave);
  EXPECT_EQ(cuenta.gastado(), 1255u);

  const SelloEpoca sello = cuenta.sellar();
  EXPECT_EQ(sello.epoca, 3u);
  EXPECT_EQ(sello.gastado, 1255u);
  EXPECT_EQ(hex(sello.cabeza), vectores::kCuentaCabeza);
  // Counts the entries of this epoch's log; the starting 1000 has no entry of its own.
  EXPECT_EQ(sello.entradas, 2u);
  EXPECT_EQ(sello.ancla, lleno(0xab));
  EXPECT_EQ(hex(sello.mensaje()), vectores::kSelloMensaje);
  EXPECT_EQ(hex(sello.hash()), vectores::kSelloHash);
  EXPECT_EQ(hex(sello.firma), vectores::kSelloFirma);

  format::compact::Writer writer;
  format::compact::escribir(writer, sello);
  EXPECT_EQ(hex(writer.data()), vectores::kSelloCodificado);
  const base::Bytes codificado = ayuda::bytes(vectores::kSelloCodificado);
  format::compact::Reader reader(codificado);
  EXPECT_EQ(format::compact::leer<SelloEpoca>(reader), sello);
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(verificar_sello(sello));
  EXPECT_EQ(sello, cuenta.sellar());  // deterministic
}

TEST(SelloEpoca, ReaderRefusesTruncatedAndOverlongInput) {
  const base::Bytes codificado = ayuda::bytes(vectores::kSelloCodificado);
  // Covers each strict prefix, the empty one included. A cut inside a field and a cut between two
  // fields must both give Truncated.
  for (size_t length = 0; length < codificado.size(); ++length) {
    format::compact::Reader reader(base::ByteView(codificado).first(length));
    ASSERT_EQ(format::compact::leer<SelloEpoca>(reader).error(), format::compact::Error::Truncated)
        << length;
  }
  // Eleven 0xff bytes all say that more follows, but a 64-bit varint needs at most ten bytes of
  // seven bits. The reader has to stop with BadVarint instead of reading on to the closing 0.
  base::Bytes overlong(11, 0xff);
  overlong.push_back(0);
  format::compact::Reader reader(overlong);
  EXPECT_EQ(format::compact::leer<SelloEpoca>(reader).error(), format::compact::Error::BadVarint);
}

TEST(SelloEpoca, MessageLayoutAndHashIgnoreTheSignature) {
  SelloEpoca sello = CuentaSoberana::nueva(lleno(1), 7).sellar();
  const auto mensaje = sello.mensaje();
  // The 18-byte tag and two more bytes make the first 20. The other 120 fit three 8-byte numbers
  // and three 32-byte values, which leaves no room for the signature.
  ASSERT_EQ(mensaje.size(), 140u);
  EXPECT_EQ(hex(base::ByteView(mensaje).first(20)),
            hex(base::as_bytes("oskel::sello-epoca")) + "0100");
  const Hash hash = sello.hash();
  sello.firma[0] ^= 1;
  EXPECT_EQ(sello.hash(), hash);
  EXPECT_FALSE(verificar_sello(sello));
}

TEST(CuentaSoberana, FreshCounterSealsItsGenesis) {
  const CuentaSoberana cuenta = CuentaSoberana::nueva(lleno(1), 7);
  const SelloEpoca sello = cuenta.sellar();
  EXPECT_EQ(sello.epoca, 7u);
  EXPECT_EQ(sello.gastado, 0u);
  EXPECT_EQ(sello.entradas, 0u);
  EXPECT_EQ(sello.ancla, Hash{});
  // Nothing has been appended, so the head is still the root for epoch 7, total 0 and the zero
  // anchor.
  EXPECT_EQ(hex(sello.cabeza), vectores::kRaiz7);
  EXPECT_TRUE(verificar_sello(sello));
  EXPECT_TRUE(sello_concuerda(sello, 7, 0, sello.autor));
  EXPECT_FALSE(sello_concuerda(sello, 8, 0, sello.autor));
  EXPECT_FALSE(sello_concuerda(sello, 7, 1, sello.autor));
  EXPECT_FALSE(sello_concuerda(sello, 7, 0, lleno(1)));

  const CuentaSoberana reanudada = CuentaSoberana::reanudar(lleno(1), 7, 40);
  EXPECT_EQ(reanudada.gastado(), 40u);
  EXPECT_EQ(reanudada.escritor().raiz(), raiz_cuenta(7, 40, Hash{}));
}

TEST(CuentaSoberana, ZeroSpendStillAppends) {
  CuentaSoberana cuenta = CuentaSoberana::nueva(lleno(1), 0);
  cuenta.gastar(0);
  EXPECT_EQ(cuenta.sellar().entradas, 1u);
  EXPECT_EQ(cuenta.gastado(), 0u);
  const auto avance = Avance::de_carga(cuenta.escritor().log().entradas[0].carga);
  ASSERT_TRUE(avance.has_value());
  EXPECT_EQ(*avance, (Avance{.epoca = 0, .cantidad = 0, .referencia = Hash{}}));
}

TEST(CuentaSoberana, TotalSaturatesWhileEverySpendIsLogged) {
  CuentaSoberana cuenta = CuentaSoberana::nueva(lleno(1), 2);
  cuenta.gastar(kMaximo - 10);
  // The exact sum is one above the maximum, so the total stops at kMaximo and the next spend
  // leaves it there. The three entries keep the real amounts, and reconstruir_gasto refuses a sum
  // that does not fit instead of returning the capped value.
  cuenta.gastar(11);
  cuenta.gastar(5);
  EXPECT_EQ(cuenta.gastado(), kMaximo);
  EXPECT_EQ(cuenta.escritor().log().entradas.size(), 3u);
  EXPECT_FALSE(reconstruir_gasto(cuenta.escritor().log(), 2, 0, Hash{}).has_value());
}

TEST(Avance, PayloadIsExactly48Bytes) {
  const Avance avance{.epoca = 0x0102030405060708, .cantidad = 9, .referencia = lleno(0xee)};
  const base::Bytes carga = avance.a_carga();
  // Two little-endian 8-byte numbers and a 32-byte reference make 48 bytes, so 0x0102030405060708
  // starts with 08 and 9 is written as 09 followed by seven zeros.
  EXPECT_EQ(hex(carga),
            "0807060504030201"
            "0900000000000000" +
                std::string(64, 'e'));
  EXPECT_EQ(Avance::de_carga(carga), avance);
  for (size_t length : {0, 47, 49}) {
    EXPECT_FALSE(Avance::de_carga(base::Bytes(length, 0)).has_value()) << length;
  }
}

TEST(ReconstruirGasto, RecomputesOnlyFromTheRightGenesis) {
  const CuentaSoberana cuenta = cuenta_del_vector();
  const LogFirmado& log = cuenta.escritor().log();
  EXPECT_EQ(reconstruir_gasto(log, 3, 1000, lleno(0xab)), 1255u);
  // These three calls change one genesis input each. That gives another root, which no longer
  // matches prev of entry 0.
  EXPECT_FALSE(reconstruir_gasto(log, 4, 1000, lleno(0xab)).has_value());
  EXPECT_FALSE(reconstruir_gasto(log, 3, 999, lleno(0xab)).has_value());
  EXPECT_FALSE(reconstruir_gasto(log, 3, 1000, lleno(0xac)).has_value());
  // A counter's log is not rooted at zero.
  EXPECT_EQ(log.verificar().error(), VerificacionLog::CadenaRota);
}

TEST(ReconstruirGasto, RefusesEntriesThatAreNotAdvancesOfTheEpoch) {
  struct Case {
    const char* name;
    base::Bytes carga;
  };
  const Case cases[] = {
      {"47 bytes", base::Bytes(47, 0)},
      {"49 bytes", base::Bytes(49, 0)},
      {"another epoch", Avance{.epoca = 6, .cantidad = 1, .referencia = {}}.a_carga()},
  };
  const Hash raiz = raiz_cuenta(5, 0, Hash{});
  for (const Case& c : cases) {
    Escritor escritor = Escritor::desde_semilla_con_raiz(lleno(1), raiz);
    // A good entry comes first, and the whole log passes verification below. The refusal must
    // therefore come from reading the second payload, not from the chain or a signature.
    escritor.anexar(Avance{.epoca = 5, .cantidad = 1, .referencia = {}}.a_carga());
    escritor.anexar(c.carga);
    ASSERT_TRUE(escritor.log().verificar_desde(raiz).has_value());
    EXPECT_FALSE(reconstruir_gasto(escritor.log(), 5, 0, Hash{}).has_value()) << c.name;
  }
}

// Seals of one author for comparison tables.
struct Sellos {
  Seed semilla = lleno(0x11);
  // Initialised from semilla, so semilla has to stay declared before it.
  PublicKey autor = CuentaSoberana::nueva(semilla, 0).sellar().autor;

  // Sealed by the author over whatever fields are given.
  SelloEpoca firmar(SelloEpoca sello) const {
    // The author is filled in before mensaje() is taken, so that the signature belongs to the seal
    // as returned. It verifies because Escritor derives the same key from the seed as
    // CuentaSoberana does.
    sello.autor = autor;
    sello.firma = Escritor::desde_semilla(semilla).firmar_mensaje(sello.mensaje());
    return sello;
  }
};

TEST(CotejarSello, Table) {
  using namespace cotejo_sello;
  const Sellos s;
  const SelloEpoca base = s.firmar({.epoca = 4,
                                    .gastado = 100,
                                    .cabeza = lleno(1),
                                    .entradas = 5,
                                    .ancla = lleno(9),
                                    .autor = {},
                                    .firma = {}});
  // Signs again after the change, so that a case tests the comparison and does not end early as a
  // bad signature.
  auto con = [&](auto change) {
    SelloEpoca sello = base;
    change(sello);
    return s.firmar(sello);
  };
  struct Case {
    const char* name;
    SelloEpoca nuevo;
    CotejoSello expected;
  };
  // The base has epoch 4, total 100 and 5 entries. Within one epoch, a different anchor is a fork
  // even with more entries, and so is a different head at the same count. Retrocede carries the
  // old and new value of whatever fell: entries 5 to 4, total 100 to 99, or epoch 4 to 3.
  const Case cases[] = {
      {"itself", base, Avanza{}},
      {"higher total, same head", con([](SelloEpoca& x) { x.gastado = 150; }), Avanza{}},
      {"same count, other head", con([](SelloEpoca& x) { x.cabeza = lleno(2); }), Fork{}},
      {"other anchor, more entries", con([](SelloEpoca& x) {
         x.ancla = lleno(8);
         x.entradas = 9;
       }),
       Fork{}},
      {"more entries", con([](SelloEpoca& x) {
         x.entradas = 6;
         x.cabeza = lleno(3);
       }),
       Avanza{}},
      {"fewer entries", con([](SelloEpoca& x) { x.entradas = 4; }), Retrocede{5, 4}},
      {"lower total, later epoch", con([](SelloEpoca& x) {
         // A later epoch does not excuse a lower total.
         x.gastado = 99;
         x.epoca = 9;
       }),
       Retrocede{100, 99}},
      {"next epoch linked", con([&](SelloEpoca& x) {
         // Entries start again in a new epoch, so zero after five is no step back.
         x.epoca = 5;
         x.ancla = base.hash();
         x.entradas = 0;
       }),
       Avanza{}},
      {"next epoch unlinked", con([](SelloEpoca& x) {
         // The anchor is still lleno(9) and not the hash of the base seal, so the step counts as
         // progress without a link.
         x.epoca = 5;
         x.entradas = 0;
       }),
       AvanzaSinEslabon{}},
      {"two epochs on", con([](SelloEpoca& x) {
         // Epoch 5 was skipped, so the anchor cannot be held against the base seal, and the result
         // is plain progress.
         x.epoca = 6;
         x.entradas = 0;
       }),
       Avanza{}},
      {"earlier epoch", con([](SelloEpoca& x) { x.epoca = 3; }), Retrocede{4, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cotejar_sello(base, c.nuevo, s.autor), c.expected) << c.name;
  }
}

TEST(CotejarSello, ForeignAuthorsAndBadSignatures) {
  using namespace cotejo_sello;
  const Sellos s;
  const SelloEpoca sello = CuentaSoberana::nueva(s.semilla, 1).sellar();
  const SelloEpoca ajeno = CuentaSoberana::nueva(lleno(0x12), 1).sellar();
  EXPECT_EQ(cotejar_sello(sello, ajeno, s.autor), CotejoSello(OtroAutor{}));
  EXPECT_EQ(cotejar_sello(ajeno, sello, s.autor), CotejoSello(OtroAutor{}));
  EXPECT_EQ(cotejar_sello(sello, sello, ajeno.autor), CotejoSello(OtroAutor{}));

  SelloEpoca volteado = sello;
  volteado.gastado ^= 1;
  EXPECT_EQ(cotejar_sello(sello, volteado, s.autor), CotejoSello(FirmaInvalida{}));
  EXPECT_EQ(cotejar_sello(volteado, sello, s.autor), CotejoSello(FirmaInvalida{}));
  EXPECT_FALSE(verificar_sello(volteado));
  // Epoch 1, total 1 and the author match the altered seal's fields, so the refusal rests on the
  // signature.
  EXPECT_FALSE(sello_concuerda(volteado, 1, 1, s.autor));

  // Signed by another key while naming this author.
  SelloEpoca suplantado = sello;
  suplantado.firma = Escritor::desde_semilla(lleno(0x12)).firmar_mensaje(sello.mensaje());
  EXPECT_EQ(cotejar_sello(sello, suplantado, s.autor), CotejoSello(FirmaInvalida{}));
}

TEST(CuentaSoberana, NextEpochAfterASealLinksToIt) {
  CuentaSoberana primera = CuentaSoberana::nueva(lleno(3), 0);
  primera.gastar(10);
  const SelloEpoca cierre = primera.sellar();
  // The new epoch starts at the sealed total of 10 and is anchored to that seal's hash. Spending 5
  // gives 15, and the matching anchor makes the comparison Avanza and not AvanzaSinEslabon.
  CuentaSoberana segunda =
      CuentaSoberana::reanudar_tras(lleno(3), 1, cierre.gastado, cierre.hash());
  segunda.gastar(5);
  const SelloEpoca siguiente = segunda.sellar();
  EXPECT_EQ(siguiente.gastado, 15u);
  EXPECT_EQ(cotejar_sello(cierre, siguiente, cierre.autor), CotejoSello(cotejo_sello::Avanza{}));
  EXPECT_EQ(reconstruir_gasto(segunda.escritor().log(), 1, 10, cierre.hash()), 15u);
}

TEST(ErrorPublicacion, Display) {
  EXPECT_EQ(publicacion::ErrorPublicacion{"sin red"}.display(),
            "no se pudo publicar el sello: sin red");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace fork_proof::monotonico
