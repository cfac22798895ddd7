// The unit grant: permission bits over one unit named by a text, for a window of
// moments, signed by the grantor over a hand-built message of the grant's own fields.
//
// The grant is a value; its functions are pure and thread-safe. Signing and checking are
// the channel library's.
#pragma once

#include <base/bytes.h>
#include <format/campos.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace format::unidad {

enum class Error : uint8_t {
  Serializacion,
  Deserializacion,
};

std::string_view display(Error error);

template <typename T>
using Result = std::expected<T, Error>;

struct ConcesionUnidad {
  std::string unidad;
  uint32_t permisos = 0;
  uint64_t desde = 0;
  std::optional<uint64_t> hasta;  // absent means no end
  base::ByteArray<32> clave{};
  base::ByteArray<64> firma{};

  Result<base::Bytes> serializar() const;
  static Result<ConcesionUnidad> deserializar(base::ByteView bytes);

  using Campos =
      compact::Campos<&ConcesionUnidad::unidad, &ConcesionUnidad::permisos, &ConcesionUnidad::desde,
                      &ConcesionUnidad::hasta, &ConcesionUnidad::clave, &ConcesionUnidad::firma>;

  // The unit-grant message of this grant's own fields (not `clave` nor `firma`).
  base::Bytes mensaje() const;

  bool operator==(const ConcesionUnidad&) const = default;
};

// "merivan-unit-grant", version 0x01, then little-endian fixed-width fields: the unit
// text's length (4 bytes) and bytes, the bits (4), from (8), and 0x00, or 0x01 and until
// (8). 36 + T or 44 + T bytes.
base::Bytes mensaje_concesion_unidad(std::string_view unidad, uint32_t permisos, uint64_t desde,
                                     std::optional<uint64_t> hasta);

}  // namespace format::unidad
