// Framing for what travels between the suite's programs: the 12-byte "AS" header of a
// message, the 16-byte "PR" header of one fragment of a bridge message, the cutting of a
// bridge message into fragments of at most 1400 bytes and their reassembly, the layouts of
// a bridge request and response, and a length-prefixed record padded to 512-byte blocks.
//
// Header, request and response integers are big-endian; only the 512-byte record's length
// is little-endian. Nothing here opens a connection or owns a thread: every operation
// works on bytes and buffers the caller supplies. Free functions are pure and thread-safe;
// an `ArmadorPuente` is a value owned by one thread.
#pragma once

#include <base/bytes.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace format::cable {

inline constexpr size_t kCabeceraCable = 12;
inline constexpr size_t kCabeceraPuente = 16;
inline constexpr size_t kCargaFragmento = 1400;
inline constexpr size_t kMaximoFragmentos = 64;
inline constexpr size_t kMaximoMensajePuente = kMaximoFragmentos * kCargaFragmento;  // 89,600
inline constexpr size_t kBloqueRegistro = 512;

// Writes "AS", the kind as a big-endian 16-bit value and the id into the first 12 bytes;
// none, writing nothing, when the buffer is shorter.
std::optional<size_t> escribir_cabecera_cable(std::span<uint8_t> buffer, uint8_t tipo, uint64_t id);
// Writes "PR", the kind, the id, the index and the total into the first 16 bytes; none,
// writing nothing, when the buffer is shorter. Checks none of the values.
std::optional<size_t> escribir_cabecera_puente(std::span<uint8_t> buffer, uint8_t tipo, uint64_t id,
                                               uint16_t indice, uint16_t total);

// The fragments of a message, each a header and up to 1400 bytes, in index order; one
// fragment for an empty message; none when the message needs more than 64 fragments. The
// kind is not checked.
std::optional<std::vector<base::Bytes>> trocear_puente(uint8_t tipo, uint64_t id,
                                                       base::ByteView mensaje);

struct ResultadoArmado {
  enum class Estado : uint8_t {
    Ignorado = 0,  // the fragment was refused or out of sequence
    Parcial = 1,   // taken; more are expected
    Completo = 2,  // the message is complete in the caller's buffer
    Desborde = 3,  // the message does not fit the caller's buffer
  };

  Estado estado = Estado::Ignorado;
  // Set only when complete.
  uint16_t tipo = 0;
  uint64_t id = 0;
  size_t longitud = 0;

  bool operator==(const ResultadoArmado&) const = default;
};

// Reassembles one bridge message at a time into a buffer the caller owns and passes with
// every fragment. Fragments must come in order; a fragment with index 0 always starts a new
// message, and any break in the sequence abandons the message under way. Nothing is
// copied from a fragment that would not fit: an overflow writes nothing.
struct ArmadorPuente {
  uint64_t id = 0;
  size_t recibidos = 0;
  uint16_t siguiente = 0;
  uint16_t total = 0;
  uint16_t tipo = 0;
  bool activo = false;

  ResultadoArmado absorber(base::ByteView fragmento, std::span<uint8_t> buffer);
};

// A bridge request: a kind (1 to 5 reads back), two texts of at most 65,535 bytes, a body.
// Read requests are views into the given bytes.
struct SolicitudPuente {
  uint8_t clase = 0;
  std::string_view primero;
  std::string_view segundo;
  base::ByteView cuerpo;
};

// A bridge response: a code, a text of at most 65,535 bytes, a body.
struct RespuestaPuente {
  uint16_t codigo = 0;
  std::string_view texto;
  base::ByteView cuerpo;
};

// The bytes written, 5 + L1 + L2 + body; none, writing nothing, when a text is too long or
// the buffer too short. The kind is not checked.
std::optional<size_t> escribir_solicitud_puente(std::span<uint8_t> buffer,
                                                const SolicitudPuente& solicitud);
// None unless the kind is 1 to 5, both texts lie inside the input and are UTF-8.
std::optional<SolicitudPuente> leer_solicitud_puente(base::ByteView bytes);

// The bytes written, 4 + L + body; none, writing nothing, when the text is too long or the
// buffer too short.
std::optional<size_t> escribir_respuesta_puente(std::span<uint8_t> buffer,
                                                const RespuestaPuente& respuesta);
// None unless the text lies inside the input and is UTF-8.
std::optional<RespuestaPuente> leer_respuesta_puente(base::ByteView bytes);

// The data's length as 4 little-endian bytes, the data, then zeros up to the next multiple
// of 512 bytes. None, reading nothing, when the data has 2^32 bytes or more: the length
// would not fit its 4 bytes.
std::optional<base::Bytes> componer_registro(base::ByteView datos);

}  // namespace format::cable
