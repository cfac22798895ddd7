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
#include <format/campos.h>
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

  using Campos =
      format::compact::Campos<&Acto::libro, &Acto::tipo, &Acto::contenido, &Acto::momento,
                              &Acto::referencias, &Acto::lugar, &Acto::diferido>;

  friend bool operator==(const Acto&, const Acto&) = default;
};

struct ActoAsentado {
  Acto acto;
  Clave funcionario{};
  Firma firma{};  // the official's signature of acto.canonico()

  using Campos = format::compact::Campos<&ActoAsentado::acto, &ActoAsentado::funcionario,
                                         &ActoAsentado::firma>;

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

  using Campos =
      format::compact::Campos<&Delegacion::funcionario, &Delegacion::libro, &Delegacion::desde,
                              &Delegacion::hasta, &Delegacion::firmas>;

  friend bool operator==(const Delegacion&, const Delegacion&) = default;
};

// Authenticated only by the chain signature of its log entry.
struct Revocacion {
  Clave funcionario{};
  std::string libro;
  uint64_t en = 0;  // acts at or after this instant are refused
  std::string nota;

  using Campos = format::compact::Campos<&Revocacion::funcionario, &Revocacion::libro,
                                         &Revocacion::en, &Revocacion::nota>;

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

  using Campos = format::compact::Campos<&Carga::valor>;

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

  using Campos =
      format::compact::Campos<&Cabeza::libro, &Cabeza::tamano, &Cabeza::raiz, &Cabeza::cabeza_log,
                              &Cabeza::momento, &Cabeza::llave, &Cabeza::firma>;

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

  using Campos = format::compact::Campos<&Constancia::libro, &Constancia::seq, &Constancia::hoja,
                                         &Constancia::prueba, &Constancia::cabeza>;

  friend bool operator==(const Constancia&, const Constancia&) = default;
};

// A list of heads (the witness-head file): the count, then each head.
base::Bytes serializar_cabezas(std::span<const Cabeza> cabezas);
format::compact::Result<std::vector<Cabeza>> deserializar_cabezas(base::ByteView bytes);

}  // namespace marlit_core::tipos
