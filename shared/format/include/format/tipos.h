// The plain records the suite stores and exchanges as byte strings: content objects,
// superblocks, application manifests and their signed heads, channels and configuration
// records, and the table of named service classes.
//
// Each record has a writer `serializar` and a reader `deserializar` over the compact
// encoding; the readers of versioned records also check the version (and a channel its
// name's length). Every failure is one fixed text, given by `display`. Every type is a
// value; functions are pure and thread-safe.
#pragma once

#include <base/bytes.h>
#include <format/campos.h>
#include <format/compact.h>
#include <format/firma.h>
#include <format/sello_epoca.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace format::tipos {

using Hash = base::ByteArray<32>;
using Clave = base::ByteArray<32>;
using Firma = base::ByteArray<64>;

enum class Error : uint8_t {
  ObjetoSerializacion,
  ObjetoDeserializacion,
  SuperBloqueSerializacion,
  SuperBloqueDeserializacion,
  ManifiestoSerializacion,
  ManifiestoDeserializacion,
  ManifiestoVersion,
  ManifiestoFirmadoSerializacion,
  ManifiestoFirmadoDeserializacion,
  CanalSerializacion,
  CanalNombreDemasiadoLargo,
  CanalDeserializacion,
  CanalVersion,
  CanalNombreExcedeTecho,
  ConfiguracionSerializacion,
  ConfiguracionDeserializacion,
  ConfiguracionVersion,
};

std::string_view display(Error error);

template <typename T>
using Result = std::expected<T, Error>;

inline constexpr uint32_t kVersionManifiesto = 7;
inline constexpr uint32_t kVersionCanal = 1;
inline constexpr uint32_t kVersionConfiguracion = 1;
// A channel's name may hold at most this many bytes of UTF-8 (bytes, not characters).
inline constexpr size_t kTechoNombreCanal = 64;

// A content object. Its address is the hash of its encoding; an empty object encodes as
// the two bytes 00 00.
struct Objeto {
  base::Bytes datos;
  std::vector<Hash> enlaces;  // addresses of the objects it refers to, in order

  Result<base::Bytes> serializar() const;
  static Result<Objeto> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&Objeto::datos, &Objeto::enlaces>;

  bool operator==(const Objeto&) const = default;
};

// A superblock. No field but the seal has a meaning in this system: all are carried as
// they stand, and the reader checks nothing beyond the encoding.
struct SuperBloque {
  base::ByteArray<8> marca{};
  uint32_t version = 0;
  uint64_t numero_a = 0;
  uint64_t numero_b = 0;
  std::optional<Hash> referencia_a;
  std::optional<Hash> referencia_b;
  uint64_t numero_c = 0;
  uint64_t numero_d = 0;
  std::optional<SelloEpoca> sello;

  Result<base::Bytes> serializar() const;
  static Result<SuperBloque> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&SuperBloque::marca, &SuperBloque::version, &SuperBloque::numero_a,
                                 &SuperBloque::numero_b, &SuperBloque::referencia_a,
                                 &SuperBloque::referencia_b, &SuperBloque::numero_c,
                                 &SuperBloque::numero_d, &SuperBloque::sello>;

  bool operator==(const SuperBloque&) const = default;
};

// One application of a manifest; written and read only inside a `Manifiesto`.
struct EntradaApp {
  std::string nombre;
  Hash objeto{};  // address of the object holding the application's bytes
  uint32_t numero_a = 0;
  uint32_t numero_b = 0;
  uint32_t numero_c = 0;
  uint32_t numero_d = 0;
  uint32_t numero_e = 0;
  uint32_t numero_f = 0;
  std::optional<Hash> referencia;
  uint32_t permisos = 0;
  // Address of the object holding the signed capability that grants `permisos` over
  // `objeto`.
  std::optional<Hash> capacidad;

  using Campos =
      compact::Campos<&EntradaApp::nombre, &EntradaApp::objeto, &EntradaApp::numero_a,
                      &EntradaApp::numero_b, &EntradaApp::numero_c, &EntradaApp::numero_d,
                      &EntradaApp::numero_e, &EntradaApp::numero_f, &EntradaApp::referencia,
                      &EntradaApp::permisos, &EntradaApp::capacidad>;

  bool operator==(const EntradaApp&) const = default;
};

// An application manifest. The writer writes any version; only version 7 reads back.
struct Manifiesto {
  uint32_t version = kVersionManifiesto;
  std::vector<EntradaApp> apps;
  std::optional<Hash> referencia_a;
  std::optional<Hash> referencia_b;
  std::optional<Hash> referencia_c;

  Result<base::Bytes> serializar() const;
  static Result<Manifiesto> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&Manifiesto::version, &Manifiesto::apps, &Manifiesto::referencia_a,
                                 &Manifiesto::referencia_b, &Manifiesto::referencia_c>;

  bool operator==(const Manifiesto&) const = default;
};

// A signed manifest head: the signature of `autor` over the 32 bytes of `manifiesto`.
struct ManifiestoFirmado {
  Hash manifiesto{};
  Clave autor{};
  Firma firma{};

  Result<base::Bytes> serializar() const;
  static Result<ManifiestoFirmado> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&ManifiestoFirmado::manifiesto, &ManifiestoFirmado::autor,
                                 &ManifiestoFirmado::firma>;

  bool operator==(const ManifiestoFirmado&) const = default;
};

// A channel: its name (at most 64 bytes), its author's key and its signed roots.
struct Canal {
  uint32_t version = kVersionCanal;
  std::string nombre;
  Clave clave{};
  std::vector<firma::RaizFirmada> raices;

  Result<base::Bytes> serializar() const;
  static Result<Canal> deserializar(base::ByteView bytes);

  using Campos = compact::Campos<&Canal::version, &Canal::nombre, &Canal::clave, &Canal::raices>;

  bool operator==(const Canal&) const = default;
};

// A configuration record; its number and block are carried as they stand.
struct Configuracion {
  uint32_t version = kVersionConfiguracion;
  uint16_t numero = 0;
  base::ByteArray<20> bloque{};

  Result<base::Bytes> serializar() const;
  static Result<Configuracion> deserializar(base::ByteView bytes);

  using Campos =
      compact::Campos<&Configuracion::version, &Configuracion::numero, &Configuracion::bloque>;

  bool operator==(const Configuracion&) const = default;
};

// The name of a service class: present only when exactly one bit is set and it is one of
// the five named bits (0x100 "dns" to 0x1000 "syslog").
std::optional<std::string_view> nombre_de_clase_servicio(uint32_t bits);
// The bit of the class whose name equals the text byte for byte.
std::optional<uint32_t> clase_servicio_desde_nombre(std::string_view nombre);

}  // namespace format::tipos
