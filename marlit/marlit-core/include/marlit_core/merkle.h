// The binary Merkle tree over a registry's entry hashes, and inclusion proofs.
//
// A leaf is BLAKE3(0x00 | entry hash); an inner node is BLAKE3(0x01 | left | right). Each
// level pairs its nodes two by two from the start, the last node of an odd level paired
// with itself, until one node, the root, is left. The root of no entries is 32 zero bytes.
//
// Pure functions and immutable values; safe from any thread.
#pragma once

#include <format/cable.h>
#include <format/campos.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marlit_core::merkle {

using Hash = format::cable::Hash;

// One step of a path: the sibling at this level, and whether it is the right child.
struct PasoMerkle {
  Hash hermano{};
  bool derecha = false;

  using Campos = format::compact::Campos<&PasoMerkle::hermano, &PasoMerkle::derecha>;

  friend bool operator==(const PasoMerkle&, const PasoMerkle&) = default;
};

// The steps from the leaf level upward.
struct PruebaInclusion {
  std::vector<PasoMerkle> pasos;

  using Campos = format::compact::Campos<&PruebaInclusion::pasos>;

  friend bool operator==(const PruebaInclusion&, const PruebaInclusion&) = default;
};

Hash hash_hoja(const Hash& entrada);
Hash hash_nodo(const Hash& izquierda, const Hash& derecha);

Hash raiz_merkle(std::span<const Hash> entradas);

// None when `posicion` is not below the number of entries.
std::optional<PruebaInclusion> prueba_inclusion(std::span<const Hash> entradas, uint64_t posicion);

// The root that `prueba` leads to from the entry hash `entrada` (not its leaf).
Hash recomputar_raiz(const Hash& entrada, const PruebaInclusion& prueba);

// The sides (`derecha`) of the steps of every honest proof for position `posicion` in a
// tree of `tamano` leaves, from the leaf upward; none when the position is not below the
// size. Its length is the number of steps such a proof has.
std::optional<std::vector<bool>> lados_de_prueba(uint64_t posicion, uint64_t tamano);

// Every level of one tree, built once, so that any number of proofs can be cut from it
// without rebuilding: a root costs about 2n hashes, each proof after it none.
class Arbol {
 public:
  explicit Arbol(std::span<const Hash> entradas);

  uint64_t hojas() const { return niveles_.empty() ? 0 : niveles_.front().size(); }
  Hash raiz() const;
  std::optional<PruebaInclusion> prueba(uint64_t posicion) const;

 private:
  std::vector<std::vector<Hash>> niveles_;
};

}  // namespace marlit_core::merkle
