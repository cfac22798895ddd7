// The desk's printable receipt for a certificate: a self-contained HTML page naming the
// book, the entry and the signed head the certificate covers, with the certificate as an
// embedded QR image (a PNG in standard base64 carrying the certificate's compact encoding),
// its token printed below for when the code does not scan, and how to verify it.
//
// Every text inserted into the page is HTML-escaped. Pure; safe from any thread.
#pragma once

#include <marlit_core/tipos.h>
#include <marlit_mesa/error.h>

#include <cstddef>
#include <expected>
#include <string>

namespace marlit_mesa::ticket {

// `modulo` pixels per module (0 counts as 1) and a quiet zone of 4 modules. Fails only with
// the errors of the certificate's encoding, the QR symbol or the PNG encoder (`Qr`).
std::expected<std::string, Error> ticket_html(const marlit_core::tipos::Constancia& constancia,
                                              size_t modulo);

}  // namespace marlit_mesa::ticket
