#include <format/agente.h>
#include <format/campos.h>
#include <format/unidad.h>

#include <utility>

namespace format {

namespace {

void append_texto(base::Bytes& out, std::string_view texto) {
  base::append_le(out, static_cast<uint32_t>(texto.size()));
  base::append(out, base::as_bytes(texto));
}

void append_ventana(base::Bytes& out, uint64_t desde, std::optional<uint64_t> hasta) {
  base::append_le(out, desde);
  out.push_back(hasta ? 0x01 : 0x00);
  if (hasta) base::append_le(out, *hasta);
}

}  // namespace

namespace agente {

std::string_view display(Error error) {
  switch (error) {
    case Error::Serializacion:
      return "concesion_agente :: serializacion fallida";
    case Error::Deserializacion:
      return "concesion_agente :: deserializacion fallida";
  }
  return "";
}

Result<base::Bytes> ConcesionAgente::serializar() const {
  return TRY_OR(compact::serializar_utf8(*this), Error::Serializacion);
}

Result<ConcesionAgente> ConcesionAgente::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<ConcesionAgente>(bytes), Error::Deserializacion);
}

base::Bytes ConcesionAgente::mensaje() const {
  return mensaje_concesion_agente(patron, permisos, agente, desde, hasta);
}

uint32_t ConcesionAgente::concede(std::string_view recurso, uint64_t momento) const {
  if (momento < desde) return 0;
  if (hasta && momento >= *hasta) return 0;
  if (patron == "*" || patron == recurso) return permisos & kMascaraPermisos;
  return 0;
}

base::Bytes mensaje_concesion_agente(std::string_view patron, uint32_t permisos,
                                     std::string_view agente, uint64_t desde,
                                     std::optional<uint64_t> hasta) {
  constexpr std::string_view kEtiqueta = "merivan-agent-grant";
  base::Bytes out;
  out.reserve(49 + patron.size() + agente.size());
  base::append(out, base::as_bytes(kEtiqueta));
  out.push_back(0x01);
  append_texto(out, patron);
  base::append_le(out, permisos);
  append_texto(out, agente);
  append_ventana(out, desde, hasta);
  return out;
}

}  // namespace agente

namespace unidad {

std::string_view display(Error error) {
  switch (error) {
    case Error::Serializacion:
      return "concesion_unidad :: serializacion fallida";
    case Error::Deserializacion:
      return "concesion_unidad :: deserializacion fallida";
  }
  return "";
}

Result<base::Bytes> ConcesionUnidad::serializar() const {
  return TRY_OR(compact::serializar_utf8(*this), Error::Serializacion);
}

Result<ConcesionUnidad> ConcesionUnidad::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<ConcesionUnidad>(bytes), Error::Deserializacion);
}

base::Bytes ConcesionUnidad::mensaje() const {
  return mensaje_concesion_unidad(unidad, permisos, desde, hasta);
}

base::Bytes mensaje_concesion_unidad(std::string_view unidad, uint32_t permisos, uint64_t desde,
                                     std::optional<uint64_t> hasta) {
  constexpr std::string_view kEtiqueta = "merivan-unit-grant";
  base::Bytes out;
  out.reserve(44 + unidad.size());
  base::append(out, base::as_bytes(kEtiqueta));
  out.push_back(0x01);
  append_texto(out, unidad);
  base::append_le(out, permisos);
  append_ventana(out, desde, hasta);
  return out;
}

}  // namespace unidad

}  // namespace format
