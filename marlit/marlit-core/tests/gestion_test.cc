/*
 * Checks governance records: their canonical hash against known vectors, the validity rules, how
 * signatures are tallied, and whose approval a new governance needs. The tally tests sign a
 * Gestion with several key pairs, then count the signatures against a guardian list and a
 * threshold that are passed in separately. Guardians come from par<Par>(n), where the same number
 * gives the same key.
 */
#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_core/gestion.h>

#include "vectores.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

using namespace marlit_core;
using namespace marlit_core::gestion;

TEST(Gestion, KnownCanonicalHashes) {
  const auto& v = vectores::todos();
  const Clave g1 = vectores::arreglo(v["gestion"]["g1"]);
  const Clave g2 = vectores::arreglo(v["gestion"]["g2"]);
  Gestion gestion{1, {g1, g2}, 2, 1234, vectores::arreglo(v["gestion"]["llave"])};
  // Each guardian adds 32 bytes and a declared chain key 32 more, so one guardian without a chain
  // key gives 25 + 32 = 57 below.
  EXPECT_EQ(v["gestion"]["bytes"], 25 + 64 + 32);
  EXPECT_EQ(gestion.canonico(), vectores::arreglo(v["gestion"]["canonico"]));

  Gestion uno{0, {g1}, 1, 0, std::nullopt};
  EXPECT_EQ(v["gestion_uno"]["bytes"], 57);
  EXPECT_EQ(uno.canonico(), vectores::arreglo(v["gestion_uno"]["canonico"]));

  // Guardian order is part of the hash, so the same set listed in another order is a different
  // record to sign.
  Gestion invertida = gestion;
  std::swap(invertida.guardianes[0], invertida.guardianes[1]);
  EXPECT_NE(invertida.canonico(), gestion.canonico());
}

TEST(Gestion, Validity) {
  const Clave a = par<Par>(1).public_key(), b = par<Par>(2).public_key();
  struct Caso {
    Gestion gestion;
    bool valida;
  };
  // Refused in turn: no guardians, threshold 0, threshold 2 over a single guardian, and a repeated
  // guardian even with threshold 1. A threshold equal to the number of guardians is still valid.
  const Caso casos[] = {
      {{0, {}, 1, 0, {}}, false},        {{0, {a}, 0, 0, {}}, false},   {{0, {a}, 2, 0, {}}, false},
      {{0, {a, b, a}, 1, 0, {}}, false}, {{0, {a, b}, 2, 0, {}}, true}, {{0, {a}, 1, 0, {}}, true},
  };
  for (const Caso& caso : casos) EXPECT_EQ(caso.gestion.valida(), caso.valida);
}

TEST(Gestion, ThresholdCountsDistinctAllowedGuardians) {
  const Par a = par<Par>(1), b = par<Par>(2), ajeno = par<Par>(9);
  const Gestion gestion{0, {a.public_key(), b.public_key()}, 2, 0, {}};
  const std::vector<Clave> guardianes = gestion.guardianes;

  // Two signatures by one guardian count once, which leaves the tally at 1 of 2.
  const Par dos_veces_a[] = {a, a};
  EXPECT_FALSE(Traspaso::firmar(gestion, dos_veces_a).autorizado_por(guardianes, 2));
  const Par a_y_b[] = {a, b};
  EXPECT_TRUE(Traspaso::firmar(gestion, a_y_b).autorizado_por(guardianes, 2));
  const Par a_y_ajeno[] = {a, ajeno};
  const Traspaso con_ajeno = Traspaso::firmar(gestion, a_y_ajeno);
  // A signer outside the list leaves the second number at 0, while the broken signature below
  // raises it to 1.
  EXPECT_EQ(con_ajeno.verdicto(guardianes), (umbral::Recuento{1, 0, 1}));

  // A signature over another hash is invalid, and counted as such.
  Traspaso falsa = Traspaso::firmar(gestion, a_y_b);
  falsa.firmas[1].firma[0] ^= 1;
  EXPECT_EQ(falsa.verdicto(guardianes), (umbral::Recuento{1, 1, 1}));

  // Traspaso::firmar signs the canonical hash, so signing that hash directly must give equal
  // signatures. The comparison relies on signing being deterministic.
  const auto firmas = firmar_guardianes(gestion.canonico(), a_y_b);
  EXPECT_EQ(firmas, Traspaso::firmar(gestion, a_y_b).firmas);
  EXPECT_TRUE(umbral_alcanzado(gestion.canonico(), firmas, guardianes, 2));
  EXPECT_FALSE(umbral_alcanzado(gestion.canonico(), firmas, guardianes, 3));
}

TEST(Gestion, WhoAuthorises) {
  const Gestion previa{0, {par<Par>(1).public_key()}, 1, 0, {}};
  const Gestion nueva{1, {par<Par>(2).public_key(), par<Par>(3).public_key()}, 2, 0, {}};
  // With no previous governance the new one authorises itself. Otherwise the previous guardians
  // and threshold decide, here 1 rather than the 2 that the new one declares.
  EXPECT_EQ(autorizantes_de(std::nullopt, nueva).guardianes, nueva.guardianes);
  EXPECT_EQ(autorizantes_de(std::nullopt, nueva).umbral, 2u);
  EXPECT_EQ(autorizantes_de(previa, nueva).guardianes, previa.guardianes);
  EXPECT_EQ(autorizantes_de(previa, nueva).umbral, 1u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
