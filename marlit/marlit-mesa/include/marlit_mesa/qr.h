// Certificates outside the program: the certificate token (the URL-safe base64, with "="
// padding, of the certificate's compact encoding, and nothing else) and the certificate as
// the modules of a QR symbol carrying its compact encoding.
//
// Pure functions; safe from any thread.
#pragma once

#include <marlit_core/tipos.h>
#include <marlit_mesa/error.h>
#include <qr/qr.h>

#include <expected>
#include <string>
#include <string_view>

namespace marlit_mesa::qr {

std::expected<std::string, Error> constancia_token(const marlit_core::tipos::Constancia& c);

// Leading and trailing Unicode white space is removed; anything else that is not strict
// padded URL-safe base64 is `TokenInvalido`. Nothing is verified.
std::expected<marlit_core::tipos::Constancia, Error> desde_token(std::string_view token);

// The symbol carries the binary encoding itself, not the token text; a symbol that cannot be
// made is `Qr`, with the QR library's text.
std::expected<::qr::QrMatriz, Error> constancia_matriz(
    const marlit_core::tipos::Constancia& constancia);

}  // namespace marlit_mesa::qr
