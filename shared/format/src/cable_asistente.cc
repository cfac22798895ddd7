#include <format/cable_asistente.h>
#include <format/campos.h>

#include <utility>

namespace format::cable {

uint64_t MensajeAsistente::id() const {
  return std::visit([](const auto& v) { return v.id; }, variante);
}

compact::Result<base::Bytes> MensajeAsistente::serializar() const {
  return compact::serializar_utf8(*this);
}

compact::Result<MensajeAsistente> MensajeAsistente::deserializar(base::ByteView bytes) {
  return compact::deserializar<MensajeAsistente>(bytes);
}

}  // namespace format::cable
