// The stored state of one registry: the desk's `estado.marlit` and the community folder's
// `libro.estado` both hold it.
//
// Its compact encoding is the chain seed (32 raw bytes), the book's name, the genesis chain
// key (32 raw bytes) and the log's entries, each its index, previous hash (32 raw bytes),
// payload (a byte string) and chain signature (64 raw bytes, no count). Bytes after the
// record are ignored. The state holds a secret, the seed of the current chain key: whoever
// stores it keeps it readable by its owner only.
//
// Plain values and pure functions; safe from any thread.
#pragma once

#include <base/bytes.h>
#include <format/campos.h>
#include <format/compact.h>
#include <marlit_core/error.h>
#include <marlit_core/llaves.h>
#include <marlit_core/registro.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace marlit_core {

// One log entry as stored: the four values of an `EntradaFirmada`, one for one.
struct EntradaPersistida {
  uint64_t seq = 0;
  Hash prev{};
  base::Bytes datos;
  Firma firma{};

  using Campos = format::compact::Campos<&EntradaPersistida::seq, &EntradaPersistida::prev,
                                         &EntradaPersistida::datos, &EntradaPersistida::firma>;

  friend bool operator==(const EntradaPersistida&, const EntradaPersistida&) = default;
};

struct EstadoRegistro {
  Semilla semilla{};  // the current chain key is par_desde_semilla(semilla)
  std::string libro;
  Clave genesis{};
  std::vector<EntradaPersistida> entradas;

  // The seed is taken as given; whether it belongs to the registry is not checked.
  static EstadoRegistro desde_registro(const Semilla& semilla, const Registro& registro);
  // `SemillaAjena` when the seed's key is not the log's current chain key; nothing else is
  // checked (replay is verify.h's). A state about to go moves its entries into the log
  // rather than copying their payloads.
  std::expected<Registro, Error> reconstruir() const&;
  std::expected<Registro, Error> reconstruir() &&;

  // `EstadoSerializacion` when the book's name is not UTF-8.
  std::expected<base::Bytes, Error> serializar() const;
  // `EstadoCorrupto`; bytes after the record are ignored.
  static std::expected<EstadoRegistro, Error> deserializar(base::ByteView bytes);

  // Written into a larger record, the name is not checked.
  using Campos = format::compact::Campos<&EstadoRegistro::semilla, &EstadoRegistro::libro,
                                         &EstadoRegistro::genesis, &EstadoRegistro::entradas>;

  friend bool operator==(const EstadoRegistro&, const EstadoRegistro&) = default;
};

// The entries as the log holds them, for `Registro::desde_entradas`.
std::vector<EntradaFirmada> entradas_firmadas(std::vector<EntradaPersistida> entradas);

// The encoding of `EstadoRegistro::desde_registro(semilla, registro)`, written from the
// registry itself so that the entries' payloads are not copied; none when the book's name is
// not UTF-8, for such a state could never be read again.
std::optional<base::Bytes> serializar_estado(const Semilla& semilla, const Registro& registro);

}  // namespace marlit_core
