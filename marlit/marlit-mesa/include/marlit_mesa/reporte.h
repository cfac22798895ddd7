// Citizens' reports: acts of type "reporte" whose content is a `Reporte` record, the
// normalised identity of a place, the grouping of reports by place, the state and quietness
// of each report's case file, and the place a photo's EXIF data declares.
//
// A `Reporte` is written in the compact encoding: `lugar` (text), `descripcion` (text),
// `adjunto` (optional 32 bytes).
//
// Pure functions over values held in memory; safe from any thread.
#pragma once

#include <base/bytes.h>
#include <fork_proof/fork_proof.h>
#include <format/campos.h>
#include <marlit_core/llaves.h>
#include <marlit_mesa/error.h>
#include <marlit_mesa/expediente.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlit_mesa::reporte {

using marlit_core::Hash;

struct Reporte {
  std::string lugar;  // as the reporter wrote it
  std::string descripcion;
  std::optional<Hash> adjunto;  // carried, read by nothing here

  // `ReporteSerializacion` when a text is not UTF-8.
  std::expected<base::Bytes, Error> serializar() const;
  // `ReporteIlegible`; bytes after the record are ignored.
  static std::expected<Reporte, Error> deserializar(base::ByteView bytes);
  Hash lugar_id() const;

  using Campos = format::compact::Campos<&Reporte::lugar, &Reporte::descripcion, &Reporte::adjunto>;

  friend bool operator==(const Reporte&, const Reporte&) = default;
};

// The state of a report's case file.
enum Estado : uint8_t { kRecibido = 0, kConInforme = 1, kResuelto = 2, kRechazado = 3 };

struct FilaReporte {
  std::string lugar;        // empty when the report cannot be read
  std::string descripcion;  // likewise
  uint64_t seq = 0;
  Hash lugar_id{};
  uint64_t hitos = 0;    // milestones in the report's case file
  uint64_t ultima = 0;   // the latest time among them
  uint64_t quietud = 0;  // seconds from `ultima` to the present, 0 if the present is earlier
  uint8_t estado = kRecibido;

  friend bool operator==(const FilaReporte&, const FilaReporte&) = default;
};

// BLAKE3 of the text trimmed, with inner runs of Unicode white space made one space, and
// each character lower-cased by the full Unicode mapping on its own.
Hash id_de_lugar(std::string_view lugar);

// The positions of the rows at each place with two or more rows, in row order; rows with an
// empty place are left out. Places in ascending byte order of their identity.
std::map<Hash, std::vector<uint64_t>> grupos_de_lugar(std::span<const FilaReporte> filas);

// The GPS position (latitude, longitude) in the photo's EXIF data, when complete.
std::optional<std::pair<double, double>> lugar_declarado_por_la_foto(base::ByteView jpeg);

// Seconds since the latest milestone; 0 for none or a present before it.
uint64_t quietud(std::span<const expediente::Hito> hitos, uint64_t ahora);

using Lector = std::function<std::optional<base::Bytes>(const Hash&)>;

// One row per entered act of type "reporte", in log order. A content the reader does not
// have, or bytes that are not a report, give empty texts. The state walks the case file in
// order: "rechazo" sets 3, "resolucion" 2, and "informe" 1 while still 0. The log is indexed
// once for all rows, so the cost is linear in the log and its references.
std::vector<FilaReporte> tablero(const fork_proof::LogFirmado& log, uint64_t ahora,
                                 const Lector& lector);

}  // namespace marlit_mesa::reporte
