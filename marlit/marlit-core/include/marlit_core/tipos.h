// The registry's records in their compact encoding (fields in the order declared here),
// and the canonical hashes of an act, a delegation and a head.
//
// Canonical forms carry no tag; integers are 8-byte little-endian and every text ends with
// the byte 0xFF, which never occurs in UTF-8. The act alone is hashed over its compact
// encoding. Fixed-size arrays, signatures included, are written raw with no count.
//
// Plain values; the functions are pure and safe from any thread.
#pragma once

#include <base/bytes.h>
#include <format/compact.h>
#include <marlit_core/error.h>
#include <marlit_core/gestion.h>
#include <marlit_core/llaves.h>
#include <marlit_core/merkle.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace marlit_core::tipos {

using gestion::FirmaGuardian;
using gestion::Traspaso;
using merkle::PruebaInclusion;

struct Acto {
  std::string libro;  // the book (scope); the book of minutes is "asamblea"
  std::string tipo;
  Hash contenido{};
  uint64_t momento = 0;
  std::vector<Hash> referencias;
  std::optional<Hash> lugar;         // carried and hashed, read by nothing
  std::optional<uint64_t> diferido;  // present: replay skips the antedating check

  // BLAKE3 of the act's compact encoding.
  Hash canonico() const;

  friend bool operator==(const Acto&, const Acto&) = default;
};

struct ActoAsentado {
  Acto acto;
  Clave funcionario{};
  Firma firma{};  // the official's signature of acto.canonico()

  friend bool operator==(const ActoAsentado&, const ActoAsentado&) = default;
};

struct Delegacion {
  Clave funcionario{};
  std::string libro;
  uint64_t desde = 0;  // inclusive
  uint64_t hasta = 0;  // inclusive
  std::vector<FirmaGuardian> firmas;

  // BLAKE3 of funcionario | libro | 0xFF | desde | hasta; the signatures are not covered.
  Hash canonico() const;
  // Replaces the signatures with one per key pair, in the given order.
  Delegacion firmar(std::span<const Par> pares) &&;

  friend bool operator==(const Delegacion&, const Delegacion&) = default;
};

// Authenticated only by the chain signature of its log entry.
struct Revocacion {
  Clave funcionario{};
  std::string libro;
  uint64_t en = 0;  // acts at or after this instant are refused
  std::string nota;

  friend bool operator==(const Revocacion&, const Revocacion&) = default;
};

// The payload of one log entry; the alternatives are in the order of their index.
struct Carga {
  std::variant<Delegacion, Revocacion, ActoAsentado, Traspaso> valor;

  // `CargaSerializacion` when a text is not UTF-8.
  std::expected<base::Bytes, Error> serializar() const;
  // `CargaDeserializacion`; trailing bytes are ignored.
  static std::expected<Carga, Error> deserializar(base::ByteView bytes);
  // The same, also returning the bytes after the record.
  static std::expected<std::pair<Carga, base::ByteView>, Error> deserializar_con_resto(
      base::ByteView bytes);

  friend bool operator==(const Carga&, const Carga&) = default;
};

struct Cabeza {
  std::string libro;
  uint64_t tamano = 0;  // entries covered
  Hash raiz{};          // Merkle root of those entries' hashes
  Hash cabeza_log{};    // the log's head when anchored
  uint64_t momento = 0;
  Clave llave{};  // the chain key that signed
  Firma firma{};

  // BLAKE3 of libro | 0xFF | tamano | raiz | cabeza_log | momento | llave.
  Hash canonico() const;

  friend bool operator==(const Cabeza&, const Cabeza&) = default;
};

struct Constancia {
  std::string libro;
  uint64_t seq = 0;  // the entry's position, from 0
  Hash hoja{};       // the entry's hash, before leaf hashing
  PruebaInclusion prueba;
  Cabeza cabeza;

  // `ConstanciaSerializacion` when a text is not UTF-8.
  std::expected<base::Bytes, Error> serializar() const;
  // `ConstanciaDeserializacion`; trailing bytes are ignored.
  static std::expected<Constancia, Error> deserializar(base::ByteView bytes);
  static std::expected<std::pair<Constancia, base::ByteView>, Error> deserializar_con_resto(
      base::ByteView bytes);

  friend bool operator==(const Constancia&, const Constancia&) = default;
};

// A list of heads (the witness-head file): the count, then each head.
base::Bytes escribir_cabezas(std::span<const Cabeza> cabezas);
format::compact::Result<std::vector<Cabeza>> leer_cabezas(base::ByteView bytes);

// The compact form of each record, for readers and writers that embed them.
void escribir(format::compact::Writer& writer, const Acto& acto);
void escribir(format::compact::Writer& writer, const ActoAsentado& asentado);
void escribir(format::compact::Writer& writer, const Delegacion& delegacion);
void escribir(format::compact::Writer& writer, const Revocacion& revocacion);
void escribir(format::compact::Writer& writer, const gestion::Gestion& gestion);
void escribir(format::compact::Writer& writer, const Traspaso& traspaso);
void escribir(format::compact::Writer& writer, const Carga& carga);
void escribir(format::compact::Writer& writer, const PruebaInclusion& prueba);
void escribir(format::compact::Writer& writer, const Cabeza& cabeza);
void escribir(format::compact::Writer& writer, const Constancia& constancia);

format::compact::Result<Acto> leer_acto(format::compact::Reader& reader);
format::compact::Result<gestion::Gestion> leer_gestion(format::compact::Reader& reader);
format::compact::Result<Carga> leer_carga(format::compact::Reader& reader);
format::compact::Result<PruebaInclusion> leer_prueba(format::compact::Reader& reader);
format::compact::Result<Cabeza> leer_cabeza(format::compact::Reader& reader);
format::compact::Result<Constancia> leer_constancia(format::compact::Reader& reader);

}  // namespace marlit_core::tipos
