#include <base/texto.h>
#include <format/base64.h>
#include <marlit_mesa/qr.h>

#include "texto.h"

namespace marlit_mesa::qr {

std::expected<std::string, std::string> constancia_token(
    const marlit_core::tipos::Constancia& constancia) {
  const base::Bytes bytes = TRY(constancia.serializar());
  return format::base64::encode(bytes, format::base64::Alphabet::UrlSafe);
}

std::expected<marlit_core::tipos::Constancia, std::string> desde_token(std::string_view token) {
  const base::Bytes bytes = TRY_OR(
      format::base64::decode(base::texto::recortar(token), format::base64::Alphabet::UrlSafe),
      std::string("token base64 inválido"));
  return marlit_core::tipos::Constancia::deserializar(bytes);
}

std::expected<::qr::QrMatriz, std::string> constancia_matriz(
    const marlit_core::tipos::Constancia& constancia) {
  const base::Bytes bytes = TRY(constancia.serializar());
  return ::qr::matriz(bytes);
}

}  // namespace marlit_mesa::qr
