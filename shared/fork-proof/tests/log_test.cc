/*
 * Checks a signed log from single digests up to proofs that one author signed two histories. A
 * writer made from a seed appends payloads, and each entry's prev holds the digest of the one
 * before, or the root for entry 0. Verification walks the log from a root that the caller supplies
 * and reports the first fault in index, chain or signature. Two logs of one author are then
 * compared to find where they part. The vector constants pin the digests, keys and signatures, so
 * a change in byte format or key derivation shows up here.
 */
#include <fork_proof/fork_proof.h>
#include <gtest/gtest.h>

#include <optional>

#include "ayuda.h"
#include "vectores.h"

namespace fork_proof {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayuda::array;
using ayuda::hex;
using ayuda::lleno;
using ayuda::log_de;
using ayuda::texto;

TEST(Resumen, MatchesKnownAnswers) {
  EXPECT_EQ(hex(EntradaFirmada::resumen(0, Hash{}, {})), vectores::kResumenVacio);
  EXPECT_EQ(hex(EntradaFirmada::resumen(5, lleno(0x11), texto("hola"))), vectores::kResumenHola);
  // hash() has to agree with the static resumen over indice, prev and carga. It does so whatever
  // firma holds, because the signature is not an input of the digest.
  const EntradaFirmada entrada{
      .indice = 5, .prev = lleno(0x11), .carga = texto("hola"), .firma = {}};
  EXPECT_EQ(hex(entrada.hash()), vectores::kResumenHola);
}

TEST(Escritor, AppendsEntriesThatMatchKnownAnswers) {
  Seed seed;
  // The seed bytes count up from 0. The key, digests and signatures in vectores follow from this
  // seed and the two payloads below, so changing one of them invalidates the constants.
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(i);
  Escritor escritor = Escritor::desde_semilla(seed);
  EXPECT_EQ(hex(escritor.log().autor), vectores::kEscritorClave);
  EXPECT_EQ(escritor.cabeza(), Hash{});
  escritor.anexar(texto("primera"));
  escritor.anexar(texto("segunda"));

  const auto& entradas = escritor.log().entradas;
  ASSERT_EQ(entradas.size(), 2u);
  EXPECT_EQ(entradas[0].indice, 0u);
  EXPECT_EQ(entradas[0].prev, Hash{});
  EXPECT_EQ(hex(entradas[0].hash()), vectores::kEntrada0Resumen);
  EXPECT_EQ(hex(entradas[0].firma), vectores::kEntrada0Firma);
  EXPECT_EQ(entradas[1].indice, 1u);
  EXPECT_EQ(hex(entradas[1].prev), vectores::kEntrada0Resumen);
  EXPECT_EQ(hex(entradas[1].firma), vectores::kEntrada1Firma);
  EXPECT_EQ(hex(escritor.cabeza()), vectores::kEntrada1Resumen);
  EXPECT_EQ(hex(escritor.log().cabeza()), vectores::kEntrada1Resumen);

  const PublicKey autor = array<32>(vectores::kEscritorClave);
  EXPECT_TRUE(entradas[0].verificar_firma(autor));
  EXPECT_FALSE(entradas[0].verificar_firma(lleno(0x07)));  // another key
  EXPECT_TRUE(escritor.log().verificar().has_value());
}

TEST(Escritor, FirmarMensajeSignsTheBytesThemselves) {
  const Escritor escritor = Escritor::desde_semilla(lleno(3));
  const base::Bytes mensaje = texto("mensaje");
  // The check runs over mensaje as it stands, so firmar_mensaje must not put a prefix in front of
  // it.
  EXPECT_TRUE(crypto::verify(escritor.log().autor, mensaje, escritor.firmar_mensaje(mensaje)));
}

TEST(Escritor, SeedDerivations) {
  EXPECT_FALSE(Escritor::desde_semilla_estandar_con_raiz(Seed{}, Hash{}).has_value());
  const auto estandar = Escritor::desde_semilla_estandar_con_raiz(lleno(9), lleno(1));
  ASSERT_TRUE(estandar.has_value());
  EXPECT_EQ(estandar->log().autor, crypto::KeyPair::from_seed(lleno(9)).public_key());
  // One seed gives two different authors: the standard derivation feeds the seed straight to the
  // key pair, while desde_semilla hashes it first. Mixing the two up would continue a log under
  // another key.
  EXPECT_NE(estandar->log().autor, Escritor::desde_semilla(lleno(9)).log().autor);
  EXPECT_EQ(Escritor::desde_semilla(lleno(9)).log().autor,
            crypto::KeyPair::from_seed(format::cable::hash(lleno(9))).public_key());
  EXPECT_EQ(estandar->cabeza(), lleno(1));
}

TEST(Escritor, RootedWriterChainsItsFirstEntryToTheRoot) {
  const Hash raiz = lleno(0x5a);
  Escritor escritor = Escritor::desde_semilla_con_raiz(lleno(1), raiz);
  EXPECT_EQ(escritor.cabeza(), raiz);
  // The writer knows its root, but the log holds just author and entries. While empty, it
  // therefore reports the zero hash where the writer reports raiz.
  EXPECT_EQ(escritor.log().cabeza(), Hash{});
  escritor.anexar(texto("a"));
  escritor.anexar(texto("b"));
  EXPECT_EQ(escritor.log().entradas[0].prev, raiz);
  EXPECT_TRUE(escritor.log().verificar_desde(raiz).has_value());
  // verificar starts from the zero hash, while entry 0 has raiz as its prev, so the first link
  // already fails.
  EXPECT_EQ(escritor.log().verificar().error(), VerificacionLog::CadenaRota);
}

TEST(Escritor, ReanudarTakesOverOnlyTheAuthorsVerifiedLog) {
  const Hash raiz = lleno(0x21);
  Escritor original = Escritor::desde_semilla_con_raiz(lleno(1), raiz);
  original.anexar(texto("a"));
  original.anexar(texto("b"));

  auto reanudado = Escritor::reanudar_desde(lleno(1), original.log(), raiz);
  ASSERT_TRUE(reanudado.has_value());
  EXPECT_EQ(reanudado->cabeza(), original.cabeza());
  reanudado->anexar(texto("c"));
  original.anexar(texto("c"));
  EXPECT_EQ(reanudado->log(), original.log());

  // Refused because the key from lleno(2) is not the log's author. The next line has the right key
  // but the wrong root, so prev of entry 0 does not match.
  EXPECT_FALSE(Escritor::reanudar_desde(lleno(2), original.log(), raiz).has_value());
  EXPECT_FALSE(Escritor::reanudar_desde(lleno(1), original.log(), Hash{}).has_value());
  EXPECT_FALSE(Escritor::reanudar(lleno(2), log_de(1, 2)).has_value());
  EXPECT_TRUE(Escritor::reanudar(lleno(1), log_de(1, 2)).has_value());
  auto vacio =
      Escritor::reanudar(lleno(1), LogFirmado{.autor = log_de(1, 0).autor, .entradas = {}});
  ASSERT_TRUE(vacio.has_value());
  EXPECT_EQ(vacio->cabeza(), Hash{});
}

TEST(LogFirmado, EmptyLogVerifiesWithZeroHead) {
  const LogFirmado vacio = log_de(1, 0);
  EXPECT_EQ(vacio.cabeza(), Hash{});
  EXPECT_TRUE(vacio.verificar().has_value());
  // With no entry there is no prev to compare, so a nonzero root passes too.
  EXPECT_TRUE(vacio.verificar_desde(lleno(3)).has_value());
}

TEST(LogFirmado, TamperedLogsFailWithTheirFirstFault) {
  struct Case {
    const char* name;
    void (*tamper)(LogFirmado&);
    VerificacionLog expected;
  };
  // Several tampers cause more than one fault, and the expected value fixes which one is reported.
  // Within an entry the index is judged before prev, and prev before the signature: changing prev
  // of entry 3 also spoils its signature, yet CadenaRota is expected. Between entries the earlier
  // one wins: a changed payload in entry 1 breaks that entry's signature before entry 2's prev is
  // reached. After the swap, position 1 holds index 2, so the index fails first.
  const Case cases[] = {
      {"swapped entries", [](LogFirmado& l) { std::swap(l.entradas[1], l.entradas[2]); },
       VerificacionLog::IndiceFueraDeOrden},
      {"payload byte of an entry with a successor",
       [](LogFirmado& l) { l.entradas[1].carga[0] ^= 1; }, VerificacionLog::FirmaInvalida},
      {"last entry's prev", [](LogFirmado& l) { l.entradas[3].prev[0] ^= 1; },
       VerificacionLog::CadenaRota},
      {"signature bit", [](LogFirmado& l) { l.entradas[2].firma[10] ^= 1; },
       VerificacionLog::FirmaInvalida},
      {"author not a curve point", [](LogFirmado& l) { l.autor = lleno(0xff); },
       VerificacionLog::FirmaInvalida},
      {"index gap", [](LogFirmado& l) { l.entradas[2].indice = 7; },
       VerificacionLog::IndiceFueraDeOrden},
      {"entry dropped", [](LogFirmado& l) { l.entradas.erase(l.entradas.begin() + 1); },
       VerificacionLog::IndiceFueraDeOrden},
  };
  for (const Case& c : cases) {
    LogFirmado log = log_de(4, 4);
    ASSERT_TRUE(log.verificar().has_value());
    c.tamper(log);
    for (size_t hilos : {1u, 8u}) {
      crypto::Verifier verificador(hilos);
      auto result = log.verificar_desde(Hash{}, verificador);
      ASSERT_FALSE(result.has_value()) << c.name << ", " << hilos << " hilos";
      EXPECT_EQ(result.error(), c.expected) << c.name << ", " << hilos << " hilos";
    }
  }
}

// Signatures are checked ahead in stretches of several thousand entries; the first fault is
// still the one an entry-by-entry check finds, on either side of a stretch's edge and with
// a later fault of another kind behind it.
TEST(LogFirmado, FirstFaultOfALongLogWithOneThreadAndWithMany) {
  // Built once and copied for each case, which saves signing 8200 entries again. The last index is
  // 8199, leaving room for faults on both sides of 8192.
  const LogFirmado honesto = log_de(5, 8200);
  struct Case {
    const char* name;
    void (*tamper)(LogFirmado&);
    std::optional<VerificacionLog> expected;
  };
  const Case cases[] = {
      {"honest", [](LogFirmado&) {}, std::nullopt},
      {"signature at 8191, broken chain at 8192",
       [](LogFirmado& l) {
         // The signature is not part of the digest, so damaging it leaves the link to 8192 intact.
         // That entry is broken by its own change alone, and the earlier 8191 decides.
         l.entradas[8191].firma[0] ^= 1;
         l.entradas[8192].prev[0] ^= 1;
       },
       VerificacionLog::FirmaInvalida},
      {"broken chain at 8192, signature at 8193",
       [](LogFirmado& l) {
         l.entradas[8192].prev[0] ^= 1;
         l.entradas[8193].firma[0] ^= 1;
       },
       VerificacionLog::CadenaRota},
      {"signature at 8199, the last entry", [](LogFirmado& l) { l.entradas[8199].firma[63] ^= 1; },
       VerificacionLog::FirmaInvalida},
      {"index at 5000, signature at 10",
       [](LogFirmado& l) {
         // An index fault can be found without checking signatures, but this one lies behind entry
         // 10. A verifier that looks at the structure first must still report the earlier bad
         // signature.
         l.entradas[5000].indice = 1;
         l.entradas[10].firma[1] ^= 1;
       },
       VerificacionLog::FirmaInvalida},
  };
  for (const Case& c : cases) {
    LogFirmado log = honesto;
    c.tamper(log);
    for (size_t hilos : {1u, 8u}) {
      crypto::Verifier verificador(hilos);
      const auto result = log.verificar_desde(Hash{}, verificador);
      if (!c.expected) {
        EXPECT_TRUE(result.has_value()) << c.name << ", " << hilos << " hilos";
      } else {
        ASSERT_FALSE(result.has_value()) << c.name << ", " << hilos << " hilos";
        EXPECT_EQ(result.error(), *c.expected) << c.name << ", " << hilos << " hilos";
      }
    }
  }
}

TEST(ForkProof, DivergingLogsOfOneAuthorGiveAVerifyingProof) {
  const LogFirmado a = log_de(1, 1, "a");
  const LogFirmado b = log_de(1, 1, "b");
  // Both entries have index 0 and the zero prev and differ in payload. The proof keeps the
  // argument order: its a comes from the first log.
  const auto prueba = detectar_fork(a, b);
  ASSERT_TRUE(prueba.has_value());
  EXPECT_EQ(prueba->indice, 0u);
  EXPECT_EQ(prueba->prev, Hash{});
  EXPECT_EQ(prueba->autor, a.autor);
  EXPECT_EQ(prueba->a, a.entradas[0]);
  EXPECT_EQ(prueba->b, b.entradas[0]);
  EXPECT_TRUE(prueba->verificar());

  // Different authors never fork; neither does a log against itself or its own prefix.
  EXPECT_FALSE(detectar_fork(a, log_de(2, 1, "b")).has_value());
  EXPECT_FALSE(detectar_fork(a, a).has_value());
  EXPECT_FALSE(detectar_fork(log_de(1, 5), log_de(1, 3)).has_value());
}

TEST(ForkProof, FindsTheFirstDivergenceAfterACommonHistory) {
  Escritor uno = Escritor::desde_semilla(lleno(6));
  uno.anexar(texto("x"));
  uno.anexar(texto("y"));
  // The second writer takes over x and y, so the logs share entries 0 and 1 and part at index 2.
  // The unchecked dereference relies on uno's log being valid for this seed.
  Escritor otro = *Escritor::reanudar(lleno(6), uno.log());
  uno.anexar(texto("z1"));
  uno.anexar(texto("w"));
  otro.anexar(texto("z2"));

  const auto prueba = detectar_fork(uno.log(), otro.log());
  ASSERT_TRUE(prueba.has_value());
  EXPECT_EQ(prueba->indice, 2u);
  EXPECT_EQ(prueba->prev, uno.log().entradas[1].hash());
  EXPECT_TRUE(prueba->verificar());
}

TEST(ForkProof, DivergenceWithDifferentHistoriesIsNoProof) {
  // Two writers of one key but different roots differ at entry 0 with different prev.
  Escritor uno = Escritor::desde_semilla_con_raiz(lleno(6), lleno(1));
  Escritor otro = Escritor::desde_semilla_con_raiz(lleno(6), lleno(2));
  // Key, index and payload are equal, but prev is the root and so differs. A proof has a single
  // prev for both entries, which these two cannot satisfy.
  uno.anexar(texto("x"));
  otro.anexar(texto("x"));
  EXPECT_FALSE(detectar_fork(uno.log(), otro.log()).has_value());
}

TEST(ForkProof, VerificarRefusesEveryBrokenCondition) {
  const ForkProof valida = *detectar_fork(log_de(1, 1, "a"), log_de(1, 1, "b"));
  ASSERT_TRUE(valida.verificar());
  struct Case {
    const char* name;
    void (*tamper)(ForkProof&);
  };
  // Each case changes one field of a valid proof. Copying a into b leaves both signatures good and
  // fails because nothing diverges. The extra payload byte changes b's digest, so its signature no
  // longer fits.
  const Case cases[] = {
      {"index of the proof", [](ForkProof& p) { p.indice = 1; }},
      {"index of b", [](ForkProof& p) { p.b.indice = 1; }},
      {"prev of the proof", [](ForkProof& p) { p.prev[0] ^= 1; }},
      {"prev of a", [](ForkProof& p) { p.a.prev[0] ^= 1; }},
      {"same entry twice", [](ForkProof& p) { p.b = p.a; }},
      {"signature of a", [](ForkProof& p) { p.a.firma[0] ^= 1; }},
      {"signature of b", [](ForkProof& p) { p.b.firma[63] ^= 1; }},
      {"another author", [](ForkProof& p) { p.autor = log_de(2, 0).autor; }},
      {"payload of b", [](ForkProof& p) { p.b.carga.push_back('!'); }},
  };
  for (const Case& c : cases) {
    ForkProof prueba = valida;
    c.tamper(prueba);
    EXPECT_FALSE(prueba.verificar()) << c.name;
  }
}

TEST(ForkProof, SameDigestWithAnotherSignatureIsNoFork) {
  // Entries equal in index, prev and payload have one digest: a different signature
  // alone is not a divergence.
  LogFirmado a = log_de(1, 2);
  LogFirmado b = a;
  b.entradas[1].firma[5] ^= 1;
  EXPECT_FALSE(detectar_fork(a, b).has_value());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace fork_proof
