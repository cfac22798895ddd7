// The errand: a body carrying an origin, a destination, a dotted kind and a payload,
// followed by a 64-byte signature. Its identifier is the hash of the body's encoding, so
// it does not depend on the signature. This module fixes the stored form, the identifier
// and the three rules a well-formed errand obeys; it neither makes nor checks signatures
// and keeps no queue.
//
// Every type is a value; functions are pure and thread-safe.
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
#include <format/campos.h>

#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace format::recado {

inline constexpr uint8_t kVersion = 1;

struct ErrorRecado {
  enum class Variante : uint8_t {
    VersionDesconocida = 0,  // carries the version byte found
    NumeroCero = 1,
    TipoMalFormado = 2,  // no dot with a byte on each side of the first one
    Codificacion = 3,    // the compact encoding failed to write or to read
  };

  Variante variante;
  uint8_t version = 0;  // for VersionDesconocida only

  static ErrorRecado version_desconocida(uint8_t version) {
    return {Variante::VersionDesconocida, version};
  }

  bool operator==(const ErrorRecado&) const = default;
};

template <typename T>
using Result = std::expected<T, ErrorRecado>;

// Where an errand goes; variant indices 0 to 2 on the wire, in this order.
struct Destino {
  struct Clave {
    base::ByteArray<32> clave;
    using Campos = compact::Campos<&Clave::clave>;
    bool operator==(const Clave&) const = default;
  };
  struct Nombre {
    std::string nombre;
    using Campos = compact::Campos<&Nombre::nombre>;
    bool operator==(const Nombre&) const = default;
  };
  struct Ninguno {
    bool operator==(const Ninguno&) const = default;
  };

  std::variant<Clave, Nombre, Ninguno> variante = Ninguno{};

  using Campos = compact::Campos<&Destino::variante>;

  bool operator==(const Destino&) const = default;
};

struct CuerpoRecado {
  uint8_t version = kVersion;
  base::ByteArray<32> origen{};
  Destino destino;
  std::string tipo;  // two non-empty parts around the first dot
  base::Bytes carga;
  uint32_t numero = 0;  // must not be 0
  std::optional<base::ByteArray<32>> referencia_a;
  std::optional<base::ByteArray<32>> referencia_b;

  // The hash of the body's compact encoding.
  Result<cable::Hash> id() const;
  // The version, then the number, then the kind; the first rule broken.
  Result<void> validar() const;

  using Campos =
      compact::Campos<&CuerpoRecado::version, &CuerpoRecado::origen, &CuerpoRecado::destino,
                      &CuerpoRecado::tipo, &CuerpoRecado::carga, &CuerpoRecado::numero,
                      &CuerpoRecado::referencia_a, &CuerpoRecado::referencia_b>;

  bool operator==(const CuerpoRecado&) const = default;
};

struct Recado {
  CuerpoRecado cuerpo;
  base::ByteArray<64> firma{};

  Result<cable::Hash> id() const { return cuerpo.id(); }
  // The body, then the 64 signature bytes; does not validate.
  Result<base::Bytes> serializar() const;
  // Only an errand that passes `validar` is returned.
  static Result<Recado> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&Recado::cuerpo, &Recado::firma>;

  bool operator==(const Recado&) const = default;
};

// The state of an errand. No record of this system stores one.
struct Estado {
  struct Pendiente {
    bool operator==(const Pendiente&) const = default;
  };
  struct Ejecutado {
    uint64_t momento;
    base::Bytes resultado;
    bool operator==(const Ejecutado&) const = default;
  };

  std::variant<Pendiente, Ejecutado> variante = Pendiente{};

  bool operator==(const Estado&) const = default;
};

// An errand waiting in a queue, with the moment it arrived and its state.
struct RecadoEnCola {
  Recado recado;
  uint64_t recibido = 0;
  Estado estado;

  bool operator==(const RecadoEnCola&) const = default;
};

}  // namespace format::recado
