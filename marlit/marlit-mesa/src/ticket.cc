#include <base/hex.h>
#include <base/try.h>
#include <format/base64.h>
#include <marlit_mesa/qr.h>
#include <marlit_mesa/ticket.h>

namespace marlit_mesa::ticket {
namespace {

constexpr size_t kMargen = 4;

// The text with the characters that could open markup or close an attribute replaced by
// their character references. Numbers, hexadecimal, base64 and tokens come out unchanged.
std::string escapar(std::string_view texto) {
  std::string salida;
  salida.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '&':
        salida += "&amp;";
        break;
      case '<':
        salida += "&lt;";
        break;
      case '>':
        salida += "&gt;";
        break;
      case '"':
        salida += "&quot;";
        break;
      default:
        salida.push_back(c);
    }
  }
  return salida;
}

}  // namespace

std::expected<std::string, Error> ticket_html(const marlit_core::tipos::Constancia& constancia,
                                              size_t modulo) {
  const ::qr::QrMatriz matriz = TRY(qr::constancia_matriz(constancia));
  if (modulo == 0) modulo = 1;
  auto png = ::qr::png(matriz, modulo, kMargen);
  if (!png) return std::unexpected(Error::con_dato(Error::Tipo::Qr, std::move(png).error()));
  const std::string imagen =
      escapar(format::base64::encode(*png, format::base64::Alphabet::Standard));
  const std::string token = escapar(TRY(qr::constancia_token(constancia)));
  const std::string llave = escapar(base::hex::encode(constancia.cabeza.llave));
  const std::string lado = std::to_string(modulo * (matriz.ancho + 2 * kMargen));
  const std::string libro = escapar(constancia.libro);
  const std::string seq = std::to_string(constancia.seq);

  std::string pagina;
  pagina.reserve(imagen.size() + token.size() + 2048);
  const auto linea = [&](std::initializer_list<std::string_view> partes) {
    for (std::string_view parte : partes) pagina += parte;
    pagina += '\n';
  };
  linea({"<!doctype html>"});
  linea({"<html lang=\"es\"><head><meta charset=\"utf-8\">"});
  linea({"<title>Constancia — ", libro, " · acto ", seq, "</title>"});
  linea({"<style>"});
  linea({"  body { font-family: monospace; max-width: 34em; margin: 2em auto; color: #111; }"});
  linea({"  .caja { border: 2px solid #111; padding: 1.2em 1.5em; }"});
  linea({"  h1 { font-size: 1.1em; letter-spacing: .08em; margin: 0 0 .8em; }"});
  linea({"  table { border-collapse: collapse; width: 100%; }"});
  linea({"  td { padding: .15em .4em .15em 0; vertical-align: top; }"});
  linea({"  td.k { color: #444; white-space: nowrap; }"});
  linea({"  img { display: block; margin: 1em auto; image-rendering: pixelated; }"});
  linea({"  .token { word-break: break-all; font-size: .72em; color: #333;"});
  linea({"            border-top: 1px dashed #999; padding-top: .8em; margin-top: .8em; }"});
  linea({"  .pie { font-size: .8em; color: #444; margin-top: 1em; }"});
  linea({"  @media print { body { margin: 0 auto; } }"});
  linea({"</style></head><body>"});
  linea({"<div class=\"caja\">"});
  linea({"<h1>CONSTANCIA DE ASIENTO — REGISTRO PÚBLICO</h1>"});
  linea({"<table>"});
  linea({"<tr><td class=\"k\">serie</td><td>", libro, "</td></tr>"});
  linea({"<tr><td class=\"k\">acto Nº (seq)</td><td>", seq, "</td></tr>"});
  linea({"<tr><td class=\"k\">fecha del ancla</td><td>", std::to_string(constancia.cabeza.momento),
         "</td></tr>"});
  linea({"<tr><td class=\"k\">altura de cabeza</td><td>", std::to_string(constancia.cabeza.tamano),
         "</td></tr>"});
  linea({"<tr><td class=\"k\">autoridad</td><td style=\"word-break: break-all\">", llave,
         "</td></tr>"});
  linea({"</table>"});
  linea({"<img src=\"data:image/png;base64,", imagen, "\" alt=\"QR de la constancia\" width=\"",
         lado, "\" height=\"", lado, "\">"});
  linea(
      {"<div class=\"token\">token (si el QR no escanea, pegue este texto):<br>", token, "</div>"});
  linea({"<div class=\"pie\">Este recibo prueba que el acto está incluido en el registro"});
  linea({"público bajo la autoridad indicada. Verifíquelo usted mismo — sin cuenta, sin"});
  linea({"internet, sin permiso del emisor: <b>marlit verify &lt;constancia&gt;"});
  linea({"--authority ", std::string_view(llave).substr(0, 16),
         "… --witness &lt;testigo&gt;</b>. VERDE = incluido y"});
  linea({"respaldado por testigo independiente; ROJO = no verificable (con el motivo).</div>"});
  linea({"</div>"});
  linea({"</body></html>"});
  return pagina;
}

}  // namespace marlit_mesa::ticket
