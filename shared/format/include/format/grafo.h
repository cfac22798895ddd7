// Content-graph records: a tree of named entries pointing to content by hash, a value in
// conflict that keeps competing versions of one entry with their common bases, a cell
// record kept in plain lists, and the builders that turn a tree or a conflicted value into
// a content object whose links are the hashes it points to.
//
// The module also builds the byte strings other libraries sign (a channel root, a
// capability, a key rotation, a key revocation). They are not in the compact encoding:
// they are built byte by byte with fixed-width little-endian integers and are signed as
// they are, without hashing.
//
// Every function is pure and thread-safe; every type is a value.
#pragma once

#include <base/bytes.h>
#include <format/campos.h>
#include <format/compact.h>
#include <format/tipos.h>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace format::grafo {

using Hash = base::ByteArray<32>;
using Clave = base::ByteArray<32>;

enum class Error : uint8_t {
  ArbolSerializacion,
  ArbolDeserializacion,
  ArbolVersion,
  ConflictoSerializacion,
  ConflictoInvarianteImpar,
  ConflictoDeserializacion,
  ConflictoVersion,
  CeldasSerializacion,
  CeldasDeserializacion,
};

std::string_view display(Error error);

template <typename T>
using Result = std::expected<T, Error>;

inline constexpr uint32_t kVersionArbol = 1;
inline constexpr uint32_t kVersionConflicto = 1;

// The kind of an entry, written as its index 0 to 4.
enum class ModoEntrada : uint8_t {
  Archivo = 0,
  Ejecutable = 1,
  EnlaceSimbolico = 2,
  Directorio = 3,
  Conflicto = 4,
};

// One version of an entry.
}  // namespace format::grafo

// A mode is written as its index, one of the five.
template <>
struct format::compact::Codec<format::grafo::ModoEntrada>
    : format::compact::Enumeracion<format::grafo::ModoEntrada, 5> {};

namespace format::grafo {

struct TerminoConflicto {
  ModoEntrada modo = ModoEntrada::Archivo;
  Hash hash{};

  using Campos = compact::Campos<&TerminoConflicto::modo, &TerminoConflicto::hash>;

  bool operator==(const TerminoConflicto&) const = default;
};

// A value in conflict. Well formed when `lados` holds exactly one item more than `bases`
// (the total number of terms is odd); an absent term still counts.
struct ValorConflictuado {
  uint32_t version = kVersionConflicto;
  std::vector<std::optional<TerminoConflicto>> lados;
  std::vector<std::optional<TerminoConflicto>> bases;

  // Version 1, the two sides in order, and the base.
  static ValorConflictuado de_tres(std::optional<TerminoConflicto> base,
                                   std::optional<TerminoConflicto> primero,
                                   std::optional<TerminoConflicto> segundo);

  // Writes the value as it stands, with no check.
  Result<base::Bytes> serializar() const;
  // Refuses a version other than 1, then a broken invariant.
  static Result<ValorConflictuado> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&ValorConflictuado::version, &ValorConflictuado::lados,
                                 &ValorConflictuado::bases>;

  bool operator==(const ValorConflictuado&) const = default;
};

// One entry of a tree.
struct EntradaArbol {
  std::string nombre;
  ModoEntrada modo = ModoEntrada::Archivo;
  Hash hash{};

  using Campos = compact::Campos<&EntradaArbol::nombre, &EntradaArbol::modo, &EntradaArbol::hash>;

  bool operator==(const EntradaArbol&) const = default;
};

// A tree. `objeto_arbol` sorts its entries by name; a tree read back is not checked for
// order, and duplicate names are kept.
struct Arbol {
  uint32_t version = kVersionArbol;
  std::vector<EntradaArbol> entradas;

  // Writes the tree as it stands: it neither sorts nor checks order.
  Result<base::Bytes> serializar() const;
  static Result<Arbol> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&Arbol::version, &Arbol::entradas>;

  bool operator==(const Arbol&) const = default;
};

// A cell; cells have no version and are stored only as a plain list.
struct CeldaOskel {
  uint32_t numero = 0;
  Hash hash{};
  std::optional<Hash> referencia;
  std::optional<int32_t> entero;
  bool marca = false;

  using Campos = compact::Campos<&CeldaOskel::numero, &CeldaOskel::hash, &CeldaOskel::referencia,
                                 &CeldaOskel::entero, &CeldaOskel::marca>;

  bool operator==(const CeldaOskel&) const = default;
};

// The tree of the entries sorted by name (bytewise, stable), version 1, as an object
// whose links are the entries' hashes in that order.
Result<tipos::Objeto> objeto_arbol(std::vector<EntradaArbol> entradas);
// The value as an object whose links are the hashes of its present sides, then of its
// present bases. Refuses a broken invariant; the version is written as it stands.
Result<tipos::Objeto> objeto_conflicto(const ValorConflictuado& valor);

Result<base::Bytes> serializar_celdas(std::span<const CeldaOskel> celdas);
Result<std::vector<CeldaOskel>> deserializar_celdas(base::ByteView bytes);

// The signed message of a channel root: the prefix (the channel's name) with no length,
// the timestamp as 8 bytes, the root. n + 40 bytes.
base::Bytes mensaje_a_firmar(base::ByteView prefijo, uint64_t timestamp, const Hash& raiz);
// The signed message of a capability: the object hash and the permission bits as 4 bytes.
base::ByteArray<36> mensaje_capacidad(const Hash& objeto, uint32_t permisos);
// The signed message of a key rotation: "kelmo-key-rotation", version 0x01, the previous
// and the new key, the time as 8 bytes. 91 bytes.
base::ByteArray<91> mensaje_rotacion_clave(const Clave& anterior, const Clave& nueva,
                                           uint64_t momento);
// The signed message of a key revocation: "kelmo-revocation", version 0x01, the revoked
// key, the reason byte, the time as 8 bytes, then 0x00, or 0x01 and the optional value as 8
// bytes. 59 or 67 bytes.
base::Bytes mensaje_revocacion_clave(const Clave& revocada, uint8_t motivo, uint64_t momento,
                                     std::optional<uint64_t> extra);

}  // namespace format::grafo
