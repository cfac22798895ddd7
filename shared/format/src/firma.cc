#include <format/firma.h>

namespace format::firma {

std::string_view display(Error error) {
  switch (error) {
    case Error::ConcesionCapacidadSerializacion:
      return "concesion_capacidad :: serializacion fallida";
    case Error::ConcesionCapacidadDeserializacion:
      return "concesion_capacidad :: deserializacion fallida";
    case Error::CuadernoFirmadoSerializacion:
      return "cuaderno_firmado :: serializacion fallida";
    case Error::CuadernoFirmadoDeserializacion:
      return "cuaderno_firmado :: deserializacion fallida";
    case Error::OverlayRevocacionSerializacion:
      return "overlay_revocacion :: serializacion fallida";
    case Error::OverlayRevocacionDeserializacion:
      return "overlay_revocacion :: deserializacion fallida";
    case Error::OverlayRevocacionVersion:
      return "overlay_revocacion :: version de format desconocida";
  }
  return "";
}

Result<base::Bytes> ConcesionCapacidad::serializar() const { return compact::serializar(*this); }

Result<ConcesionCapacidad> ConcesionCapacidad::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<ConcesionCapacidad>(bytes),
                Error::ConcesionCapacidadDeserializacion);
}

Result<base::Bytes> OverlayRevocacion::serializar() const { return compact::serializar(*this); }

Result<OverlayRevocacion> OverlayRevocacion::deserializar(base::ByteView bytes) {
  OverlayRevocacion out = TRY_OR(compact::deserializar<OverlayRevocacion>(bytes),
                                 Error::OverlayRevocacionDeserializacion);
  if (out.version != kVersionOverlayRevocacion)
    return std::unexpected(Error::OverlayRevocacionVersion);
  return out;
}

Result<base::Bytes> CuadernoFirmado::serializar() const { return compact::serializar(*this); }

Result<CuadernoFirmado> CuadernoFirmado::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<CuadernoFirmado>(bytes),
                Error::CuadernoFirmadoDeserializacion);
}

}  // namespace format::firma
