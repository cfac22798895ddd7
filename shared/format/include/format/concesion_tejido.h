// The fabric grant: a signed record permitting one party, named by a 32-byte id, to act on
// the resources a pattern covers during a half-open window of moments. Its identity is
// the hash of its body's stored form, so it does not depend on the signature.
//
// Patterns name dotted resources: "*" (everything), an exact name, or a one-level prefix
// followed by ".*". Nothing here makes or checks the signature.
//
// Every type is a value; functions are pure and thread-safe.
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
#include <format/campos.h>

#include <expected>
#include <string>
#include <string_view>

namespace format::concesion_tejido {

inline constexpr uint8_t kVersion = 1;

struct ErrorConcesionTejido {
  enum class Variante : uint8_t {
    VersionDesconocida,  // carries the version byte found
    VentanaVacia,        // `desde` is not less than `hasta`
    PatronInvalido,      // the pattern is not well formed
    Codificacion,        // the record could not be encoded or decoded
  };

  Variante variante;
  uint8_t version = 0;  // for VersionDesconocida only

  static ErrorConcesionTejido version_desconocida(uint8_t version) {
    return {Variante::VersionDesconocida, version};
  }

  bool operator==(const ErrorConcesionTejido&) const = default;
};

template <typename T>
using Result = std::expected<T, ErrorConcesionTejido>;

struct CuerpoConcesion {
  uint8_t version = kVersion;
  base::ByteArray<32> sujeto{};  // the party the grant permits
  std::string patron;
  uint64_t desde = 0;            // inclusive
  uint64_t hasta = 0;            // exclusive
  base::ByteArray<32> emisor{};  // carried; no operation reads it

  using Campos =
      compact::Campos<&CuerpoConcesion::version, &CuerpoConcesion::sujeto, &CuerpoConcesion::patron,
                      &CuerpoConcesion::desde, &CuerpoConcesion::hasta, &CuerpoConcesion::emisor>;

  // The hash of the body's compact encoding, without any signature.
  Result<cable::Hash> id() const;
  // The version, then the window, then the pattern's form.
  Result<void> validar() const;
  // Whether the party may act on the resource at the moment. Checks neither the version,
  // the pattern's form nor any signature.
  bool permite(const base::ByteArray<32>& parte, std::string_view recurso, uint64_t momento) const;

  bool operator==(const CuerpoConcesion&) const = default;
};

struct ConcesionTejido {
  CuerpoConcesion cuerpo;
  base::ByteArray<64> firma{};

  Result<cable::Hash> id() const { return cuerpo.id(); }
  // The body, then the 64 signature bytes; does not validate.
  Result<base::Bytes> serializar() const;
  // Only a grant that passes `validar` is returned.
  static Result<ConcesionTejido> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&ConcesionTejido::cuerpo, &ConcesionTejido::firma>;

  bool operator==(const ConcesionTejido&) const = default;
};

bool patron_cubre(std::string_view patron, std::string_view recurso);
bool patron_bien_formado(std::string_view patron);

}  // namespace format::concesion_tejido
