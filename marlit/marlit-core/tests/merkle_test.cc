/*
 * Checks Merkle roots and inclusion proofs, first against known vectors and then by recomputing
 * the root from each proof. The free functions take the entries on each call, while an Arbol is
 * built once and then asked for its root and proofs, and both must agree. Entries go in unhashed:
 * the leaf hash is applied inside the tree code.
 */
#include <gtest/gtest.h>
#include <marlit_core/merkle.h>

#include "vectores.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using marlit_core::merkle::Hash;
namespace merkle = marlit_core::merkle;

// Takes the first n hashes of one shared vector list, so n must not exceed its length and a longer
// case extends the entries of a shorter one.
std::vector<Hash> entradas(size_t n) {
  std::vector<Hash> out;
  for (size_t i = 0; i < n; ++i) out.push_back(vectores::arreglo(vectores::todos()["entradas"][i]));
  return out;
}

TEST(Merkle, KnownRootsAndProofs) {
  for (const auto& caso : vectores::todos()["merkle"]) {
    const size_t n = caso["n"];
    const auto hojas = entradas(n);
    const Hash raiz = vectores::arreglo(caso["raiz"]);
    EXPECT_EQ(merkle::raiz_merkle(hojas), raiz) << n;
    const merkle::Arbol arbol(hojas);
    EXPECT_EQ(arbol.raiz(), raiz) << n;
    for (size_t p = 0; p < n; ++p) {
      merkle::PruebaInclusion esperada;
      // A stored step is a sibling hash and a flag that is true when the sibling joins on the
      // right.
      for (const auto& paso : caso["pruebas"][p])
        esperada.pasos.push_back({vectores::arreglo(paso[0]), paso[1].get<bool>()});
      EXPECT_EQ(merkle::prueba_inclusion(hojas, p), esperada) << n << " at " << p;
      EXPECT_EQ(arbol.prueba(p), esperada) << n << " at " << p;
      EXPECT_EQ(merkle::recomputar_raiz(hojas[p], esperada), raiz);
      // The sides follow from position and length alone, so lados_de_prueba needs no hashes and
      // can be compared with the flags of a real proof.
      std::vector<bool> lados;
      for (const auto& paso : esperada.pasos) lados.push_back(paso.derecha);
      EXPECT_EQ(merkle::lados_de_prueba(p, n), lados) << n << " at " << p;
    }
    // Position n is one past the last entry, and all three functions answer it with an empty
    // optional.
    EXPECT_FALSE(merkle::prueba_inclusion(hojas, n).has_value());
    EXPECT_FALSE(arbol.prueba(n).has_value());
    EXPECT_FALSE(merkle::lados_de_prueba(n, n).has_value());
  }
}

TEST(Merkle, EmptyAndSingle) {
  // No entries give the zero hash as root and no proof. A single entry gives its leaf hash, not
  // the entry itself, with a proof that exists but has no steps.
  EXPECT_EQ(merkle::raiz_merkle({}), Hash{});
  EXPECT_FALSE(merkle::prueba_inclusion({}, 0).has_value());
  EXPECT_EQ(merkle::Arbol({}).raiz(), Hash{});
  const auto una = entradas(1);
  EXPECT_EQ(merkle::raiz_merkle(una), merkle::hash_hoja(una[0]));
  EXPECT_TRUE(merkle::prueba_inclusion(una, 0)->pasos.empty());
}

TEST(Merkle, ThreeLeavesByTheRule) {
  const auto h = entradas(3);
  const Hash n1 = merkle::hash_nodo(merkle::hash_hoja(h[0]), merkle::hash_hoja(h[1]));
  // The odd third leaf is paired with itself. Its proof therefore starts with its own leaf hash on
  // the right, followed by n1 on the left.
  const Hash n2 = merkle::hash_nodo(merkle::hash_hoja(h[2]), merkle::hash_hoja(h[2]));
  EXPECT_EQ(merkle::raiz_merkle(h), merkle::hash_nodo(n1, n2));
  const merkle::PruebaInclusion esperada{{{merkle::hash_hoja(h[2]), true}, {n1, false}}};
  EXPECT_EQ(merkle::prueba_inclusion(h, 2), esperada);
  // Repeating the last hash of an odd list does not change the root.
  auto cuatro = h;
  cuatro.push_back(h[2]);
  EXPECT_EQ(merkle::raiz_merkle(cuatro), merkle::raiz_merkle(h));
}

TEST(Merkle, EveryProofOfEveryLengthLeadsToTheRoot) {
  std::vector<Hash> hojas;
  for (size_t n = 1; n <= 33; ++n) {
    // The list grows by one distinct entry per round, so both odd and even lengths are covered.
    // Going from 32 to 33 entries adds a level, and proofs grow from 5 steps to 6.
    Hash h{};
    h[0] = static_cast<uint8_t>(n);
    hojas.push_back(format::cable::hash(h));
    const Hash raiz = merkle::raiz_merkle(hojas);
    const merkle::Arbol arbol(hojas);
    ASSERT_EQ(arbol.raiz(), raiz);
    for (size_t p = 0; p < n; ++p) {
      const auto prueba = merkle::prueba_inclusion(hojas, p);
      ASSERT_EQ(arbol.prueba(p), prueba);
      ASSERT_EQ(merkle::recomputar_raiz(hojas[p], *prueba), raiz) << n << " " << p;
      ASSERT_EQ(prueba->pasos.size(), merkle::lados_de_prueba(p, n)->size());
    }
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
