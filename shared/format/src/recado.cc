#include <format/campos.h>
#include <format/recado.h>

#include <utility>

namespace format::recado {

namespace {

constexpr ErrorRecado kCodificacion{ErrorRecado::Variante::Codificacion};

}  // namespace

Result<cable::Hash> CuerpoRecado::id() const {
  // A text that is not UTF-8 would be written but could never be read back.
  return cable::hash(TRY_OR(compact::serializar_utf8(*this), kCodificacion));
}

Result<void> CuerpoRecado::validar() const {
  if (version != kVersion) return std::unexpected(ErrorRecado::version_desconocida(version));
  if (numero == 0) return std::unexpected(ErrorRecado{ErrorRecado::Variante::NumeroCero});
  // Only the first dot is examined: it must have at least one byte on each side.
  const size_t punto = tipo.find('.');
  if (punto == std::string::npos || punto == 0 || punto == tipo.size() - 1)
    return std::unexpected(ErrorRecado{ErrorRecado::Variante::TipoMalFormado});
  return {};
}

Result<base::Bytes> Recado::serializar() const {
  return TRY_OR(compact::serializar_utf8(*this), kCodificacion);
}

Result<Recado> Recado::deserializar(base::ByteView bytes) {
  Recado out = TRY_OR(compact::deserializar<Recado>(bytes), kCodificacion);
  TRY(out.cuerpo.validar());
  return out;
}

}  // namespace format::recado
