#include <format/tipos.h>

#include <algorithm>
#include <array>
#include <utility>

namespace format::tipos {

namespace {

struct ClaseServicio {
  uint32_t bit;
  std::string_view nombre;
};

constexpr std::array<ClaseServicio, 5> kClasesServicio = {{
    {0x100, "dns"},
    {0x200, "tls-certs"},
    {0x400, "random"},
    {0x800, "tz"},
    {0x1000, "syslog"},
}};

}  // namespace

std::string_view display(Error error) {
  switch (error) {
    case Error::ObjetoSerializacion:
      return "objeto :: serializacion fallida";
    case Error::ObjetoDeserializacion:
      return "objeto :: deserializacion fallida";
    case Error::SuperBloqueSerializacion:
      return "superbloque :: serializacion fallida";
    case Error::SuperBloqueDeserializacion:
      return "superbloque :: deserializacion fallida";
    case Error::ManifiestoSerializacion:
      return "manifiesto :: serializacion fallida";
    case Error::ManifiestoDeserializacion:
      return "manifiesto :: deserializacion fallida";
    case Error::ManifiestoVersion:
      return "manifiesto :: version de format desconocida";
    case Error::ManifiestoFirmadoSerializacion:
      return "manifiesto_firmado :: serializacion fallida";
    case Error::ManifiestoFirmadoDeserializacion:
      return "manifiesto_firmado :: deserializacion fallida";
    case Error::CanalSerializacion:
      return "canal :: serializacion fallida";
    case Error::CanalNombreDemasiadoLargo:
      return "canal :: nombre demasiado largo";
    case Error::CanalDeserializacion:
      return "canal :: deserializacion fallida";
    case Error::CanalVersion:
      return "canal :: version de format desconocida";
    case Error::CanalNombreExcedeTecho:
      return "canal :: nombre excede el techo";
    case Error::ConfiguracionSerializacion:
      return "configuracion :: serializacion fallida";
    case Error::ConfiguracionDeserializacion:
      return "configuracion :: deserializacion fallida";
    case Error::ConfiguracionVersion:
      return "configuracion :: version de format desconocida";
  }
  return "";
}

Result<base::Bytes> Objeto::serializar() const { return compact::serializar(*this); }

Result<Objeto> Objeto::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<Objeto>(bytes), Error::ObjetoDeserializacion);
}

Result<base::Bytes> SuperBloque::serializar() const { return compact::serializar(*this); }

Result<SuperBloque> SuperBloque::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<SuperBloque>(bytes), Error::SuperBloqueDeserializacion);
}

Result<base::Bytes> Manifiesto::serializar() const {
  return TRY_OR(compact::serializar_utf8(*this), Error::ManifiestoSerializacion);
}

Result<Manifiesto> Manifiesto::deserializar(base::ByteView bytes) {
  Manifiesto out =
      TRY_OR(compact::deserializar<Manifiesto>(bytes), Error::ManifiestoDeserializacion);
  if (out.version != kVersionManifiesto) return std::unexpected(Error::ManifiestoVersion);
  return out;
}

Result<base::Bytes> ManifiestoFirmado::serializar() const { return compact::serializar(*this); }

Result<ManifiestoFirmado> ManifiestoFirmado::deserializar(base::ByteView bytes) {
  return TRY_OR(compact::deserializar<ManifiestoFirmado>(bytes),
                Error::ManifiestoFirmadoDeserializacion);
}

Result<base::Bytes> Canal::serializar() const {
  if (nombre.size() > kTechoNombreCanal) return std::unexpected(Error::CanalNombreDemasiadoLargo);
  return TRY_OR(compact::serializar_utf8(*this), Error::CanalSerializacion);
}

Result<Canal> Canal::deserializar(base::ByteView bytes) {
  Canal out = TRY_OR(compact::deserializar<Canal>(bytes), Error::CanalDeserializacion);
  if (out.version != kVersionCanal) return std::unexpected(Error::CanalVersion);
  if (out.nombre.size() > kTechoNombreCanal) return std::unexpected(Error::CanalNombreExcedeTecho);
  return out;
}

Result<base::Bytes> Configuracion::serializar() const { return compact::serializar(*this); }

Result<Configuracion> Configuracion::deserializar(base::ByteView bytes) {
  Configuracion out =
      TRY_OR(compact::deserializar<Configuracion>(bytes), Error::ConfiguracionDeserializacion);
  if (out.version != kVersionConfiguracion) return std::unexpected(Error::ConfiguracionVersion);
  return out;
}

std::optional<std::string_view> nombre_de_clase_servicio(uint32_t bits) {
  for (const ClaseServicio& clase : kClasesServicio) {
    if (clase.bit == bits) return clase.nombre;
  }
  return std::nullopt;
}

std::optional<uint32_t> clase_servicio_desde_nombre(std::string_view nombre) {
  for (const ClaseServicio& clase : kClasesServicio) {
    if (clase.nombre == nombre) return clase.bit;
  }
  return std::nullopt;
}

}  // namespace format::tipos
