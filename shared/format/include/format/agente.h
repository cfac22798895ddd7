// The agent grant: permission bits over the resources a pattern names ("*" for every
// resource, or one resource name), for a half-open window of moments, signed by the
// grantor over a hand-built message of the grant's own fields.
//
// The grant is a value; its functions are pure and thread-safe. Signing and checking are
// the channel library's; `concede` does not check the signature.
#pragma once

#include <base/bytes.h>
#include <format/campos.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace format::agente {

enum class Error : uint8_t {
  Serializacion,
  Deserializacion,
};

std::string_view display(Error error);

template <typename T>
using Result = std::expected<T, Error>;

// `concede` passes on only the low nine permission bits.
inline constexpr uint32_t kMascaraPermisos = 0x1FF;

struct ConcesionAgente {
  std::string patron;
  uint32_t permisos = 0;
  std::string agente;             // signed with the grant and carried; `concede` does not read it
  uint64_t desde = 0;             // inclusive
  std::optional<uint64_t> hasta;  // exclusive; absent means no end
  base::ByteArray<32> clave{};
  base::ByteArray<64> firma{};

  Result<base::Bytes> serializar() const;
  static Result<ConcesionAgente> deserializar(base::ByteView bytes);

  using Campos =
      compact::Campos<&ConcesionAgente::patron, &ConcesionAgente::permisos,
                      &ConcesionAgente::agente, &ConcesionAgente::desde, &ConcesionAgente::hasta,
                      &ConcesionAgente::clave, &ConcesionAgente::firma>;

  // The agent-grant message of this grant's own fields (not `clave` nor `firma`).
  base::Bytes mensaje() const;

  // The permission bits granted for the resource at the moment, masked to the low nine
  // bits; 0 outside the window or when the pattern neither is "*" nor equals the resource.
  uint32_t concede(std::string_view recurso, uint64_t momento) const;

  bool operator==(const ConcesionAgente&) const = default;
};

// "merivan-agent-grant", version 0x01, then little-endian fixed-width fields: the
// pattern's length (4 bytes) and bytes, the bits (4), the agent text's length (4) and
// bytes, from (8), and 0x00, or 0x01 and until (8). 41 + P + A or 49 + P + A bytes.
base::Bytes mensaje_concesion_agente(std::string_view patron, uint32_t permisos,
                                     std::string_view agente, uint64_t desde,
                                     std::optional<uint64_t> hasta);

}  // namespace format::agente
