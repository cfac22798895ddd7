#include <base/try.h>
#include <foreign_exif/exif.h>
#include <format/cable.h>
#include <format/compact.h>
#include <marlit_mesa/reporte.h>

#include <algorithm>

#include "grafo.h"
#include "texto.h"

namespace marlit_mesa::reporte {
namespace {

uint8_t siguiente_estado(uint8_t estado, std::string_view tipo) {
  if (tipo == "rechazo") return kRechazado;
  if (tipo == "resolucion") return kResuelto;
  if (tipo == "informe" && estado == kRecibido) return kConInforme;
  return estado;
}

uint64_t desde(uint64_t ultima, uint64_t ahora) { return ahora > ultima ? ahora - ultima : 0; }

}  // namespace

std::expected<base::Bytes, Error> Reporte::serializar() const {
  return TRY_OR(format::compact::serializar_utf8(*this), Error(Error::Tipo::ReporteSerializacion));
}

std::expected<Reporte, Error> Reporte::deserializar(base::ByteView bytes) {
  return TRY_OR(format::compact::deserializar<Reporte>(bytes), Error(Error::Tipo::ReporteIlegible));
}

Hash Reporte::lugar_id() const { return id_de_lugar(lugar); }

Hash id_de_lugar(std::string_view lugar) {
  return format::cable::hash(base::as_bytes(texto::plegar_lugar(lugar)));
}

std::map<Hash, std::vector<uint64_t>> grupos_de_lugar(std::span<const FilaReporte> filas) {
  std::map<Hash, std::vector<uint64_t>> grupos;
  for (const FilaReporte& fila : filas) {
    if (!fila.lugar.empty()) grupos[fila.lugar_id].push_back(fila.seq);
  }
  std::erase_if(grupos, [](const auto& grupo) { return grupo.second.size() < 2; });
  return grupos;
}

std::optional<std::pair<double, double>> lugar_declarado_por_la_foto(base::ByteView jpeg) {
  const auto datos = foreign_exif::de_jpeg(jpeg);
  if (!datos) return std::nullopt;
  return datos->gps;
}

uint64_t quietud(std::span<const expediente::Hito> hitos, uint64_t ahora) {
  if (hitos.empty()) return 0;
  const auto ultima =
      std::max_element(hitos.begin(), hitos.end(),
                       [](const auto& a, const auto& b) { return a.momento < b.momento; });
  return desde(ultima->momento, ahora);
}

std::vector<FilaReporte> tablero(const fork_proof::LogFirmado& log, uint64_t ahora,
                                 const Lector& lector) {
  // A case file is the connected part of the reference graph holding the report, and each
  // figure of a row depends only on that part: its size, its latest time, and the state
  // reached by walking its acts in ascending position. Every part is summed up in one pass
  // in log order, so a part shared by many reports is not walked once per report.
  const grafo::Grafo grafo(log);
  const std::vector<uint32_t> componente = grafo.componentes();
  struct Resumen {
    uint64_t hitos = 0;
    uint64_t ultima = 0;
    uint8_t estado = kRecibido;
  };
  const uint32_t partes =
      componente.empty() ? 0 : *std::max_element(componente.begin(), componente.end()) + 1;
  std::vector<Resumen> resumenes(partes);
  for (uint32_t i = 0; i < grafo.nodos().size(); ++i) {
    Resumen& resumen = resumenes[componente[i]];
    const auto& acto = grafo.nodos()[i].acto;
    resumen.ultima = resumen.hitos == 0 ? acto.momento : std::max(resumen.ultima, acto.momento);
    ++resumen.hitos;
    resumen.estado = siguiente_estado(resumen.estado, acto.tipo);
  }

  std::vector<FilaReporte> filas;
  for (uint32_t i = 0; i < grafo.nodos().size(); ++i) {
    const grafo::Nodo& nodo = grafo.nodos()[i];
    if (nodo.acto.tipo != "reporte") continue;
    FilaReporte fila;
    if (const auto bytes = lector ? lector(nodo.acto.contenido) : std::nullopt) {
      if (auto reporte = Reporte::deserializar(*bytes)) {
        fila.lugar = std::move(reporte->lugar);
        fila.descripcion = std::move(reporte->descripcion);
      }
    }
    const Resumen& resumen = resumenes[componente[i]];
    fila.seq = nodo.seq;
    fila.lugar_id = id_de_lugar(fila.lugar);
    fila.hitos = resumen.hitos;
    fila.ultima = resumen.ultima;
    fila.quietud = desde(resumen.ultima, ahora);
    fila.estado = resumen.estado;
    filas.push_back(std::move(fila));
  }
  return filas;
}

}  // namespace marlit_mesa::reporte
