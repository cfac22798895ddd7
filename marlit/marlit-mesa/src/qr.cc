#include <base/texto.h>
#include <format/base64.h>
#include <marlit_mesa/qr.h>

#include "texto.h"

namespace marlit_mesa::qr {

std::expected<std::string, Error> constancia_token(
    const marlit_core::tipos::Constancia& constancia) {
  const base::Bytes bytes = TRY(constancia.serializar());
  return format::base64::encode(bytes, format::base64::Alphabet::UrlSafe);
}

std::expected<marlit_core::tipos::Constancia, Error> desde_token(std::string_view token) {
  const base::Bytes bytes = TRY_OR(
      format::base64::decode(base::texto::recortar(token), format::base64::Alphabet::UrlSafe),
      Error(Error::Tipo::TokenInvalido));
  return marlit_core::tipos::Constancia::deserializar(bytes);
}

std::expected<::qr::QrMatriz, Error> constancia_matriz(
    const marlit_core::tipos::Constancia& constancia) {
  const base::Bytes bytes = TRY(constancia.serializar());
  auto matriz = ::qr::matriz(bytes);
  if (!matriz) return std::unexpected(Error::con_dato(Error::Tipo::Qr, std::move(matriz).error()));
  return *std::move(matriz);
}

}  // namespace marlit_mesa::qr
