// Signed records that travel beside content objects: a capability over one object, a
// signed root of a channel, signed key revocations and their versioned overlay, a signed
// notebook record, and the author seal of a signed document.
//
// These are plain values in the compact encoding. Nothing here makes or checks a
// signature: the channel library signs and checks capabilities and roots, and the
// community seal checks plural author seals. Readers check the encoding (and the overlay's
// version) and nothing else. Every type is a value; functions are pure and thread-safe.
#pragma once

#include <base/bytes.h>
#include <format/campos.h>
#include <format/compact.h>

#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace format::firma {

using Hash = base::ByteArray<32>;
using Clave = base::ByteArray<32>;
using Firma = base::ByteArray<64>;

enum class Error : uint8_t {
  ConcesionCapacidadSerializacion,
  ConcesionCapacidadDeserializacion,
  CuadernoFirmadoSerializacion,
  CuadernoFirmadoDeserializacion,
  OverlayRevocacionSerializacion,
  OverlayRevocacionDeserializacion,
  OverlayRevocacionVersion,
};

std::string_view display(Error error);

template <typename T>
using Result = std::expected<T, Error>;

// The only version of an overlay of revocations that reads back.
inline constexpr uint32_t kVersionOverlayRevocacion = 1;

// Permission bits over one object, signed by the grantor over the capability message
// (the object hash, then the bits as four little-endian bytes; signed as those 36 bytes).
struct ConcesionCapacidad {
  Hash objeto{};
  uint32_t permisos = 0;
  Clave clave{};
  Firma firma{};

  Result<base::Bytes> serializar() const;
  static Result<ConcesionCapacidad> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&ConcesionCapacidad::objeto, &ConcesionCapacidad::permisos,
                                 &ConcesionCapacidad::clave, &ConcesionCapacidad::firma>;

  bool operator==(const ConcesionCapacidad&) const = default;
};

// A root of a channel, signed by the channel key over the root message (the channel's
// name, the timestamp, the root). Stored only inside a channel record.
struct RaizFirmada {
  uint64_t timestamp = 0;
  Hash raiz{};
  Firma firma{};

  using Campos = compact::Campos<&RaizFirmada::timestamp, &RaizFirmada::raiz, &RaizFirmada::firma>;

  bool operator==(const RaizFirmada&) const = default;
};

// One signature on a revocation.
struct FirmaRevocacion {
  Clave clave{};
  Firma firma{};

  using Campos = compact::Campos<&FirmaRevocacion::clave, &FirmaRevocacion::firma>;

  bool operator==(const FirmaRevocacion&) const = default;
};

// A signed revocation of a key. Its first four fields are those of the key-revocation
// message, in the same order.
struct RevocacionFirmada {
  Clave clave{};
  uint8_t motivo = 0;
  uint64_t momento = 0;
  std::optional<uint64_t> extra;
  std::vector<FirmaRevocacion> firmas;

  using Campos = compact::Campos<&RevocacionFirmada::clave, &RevocacionFirmada::motivo,
                                 &RevocacionFirmada::momento, &RevocacionFirmada::extra,
                                 &RevocacionFirmada::firmas>;

  bool operator==(const RevocacionFirmada&) const = default;
};

// A versioned list of signed revocations.
struct OverlayRevocacion {
  uint32_t version = kVersionOverlayRevocacion;
  std::vector<RevocacionFirmada> revocaciones;

  Result<base::Bytes> serializar() const;
  static Result<OverlayRevocacion> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&OverlayRevocacion::version, &OverlayRevocacion::revocaciones>;

  bool operator==(const OverlayRevocacion&) const = default;
};

// A signed notebook record: a 32-byte value, a key and a signature, in 128 bytes.
struct CuadernoFirmado {
  Hash hash{};
  Clave clave{};
  Firma firma{};

  Result<base::Bytes> serializar() const;
  static Result<CuadernoFirmado> deserializar(base::ByteView bytes);

  using Campos =
      compact::Campos<&CuadernoFirmado::hash, &CuadernoFirmado::clave, &CuadernoFirmado::firma>;

  bool operator==(const CuadernoFirmado&) const = default;
};

// One member's co-signature of a seal's 32-byte message, signed as those 32 bytes.
struct CoFirma {
  Clave clave{};
  Firma firma{};

  bool operator==(const CoFirma&) const = default;
};

// The author seal of a signed document. Only the plural form is built and checked in this
// system (by the community seal); a single author's seal carries nothing here.
struct SelloAutor {
  struct Individual {
    bool operator==(const Individual&) const = default;
  };
  struct Ayllu {
    uint32_t valor = 0;
    std::vector<CoFirma> cofirmas;  // one per signing member, in the order of their keys

    bool operator==(const Ayllu&) const = default;
  };

  std::variant<Individual, Ayllu> variante;

  bool es_plural() const { return std::holds_alternative<Ayllu>(variante); }

  bool operator==(const SelloAutor&) const = default;
};

}  // namespace format::firma
