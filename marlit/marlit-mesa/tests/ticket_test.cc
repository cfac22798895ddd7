// The HTML receipt of a certificate: its texts line by line, the escaping of a hostile book
// name, and the embedded image and token read back as the same certificate.
#include <base/hex.h>
#include <format/base64.h>
#include <gtest/gtest.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/qr.h>
#include <marlit_mesa/ticket.h>
#include <qr/qr.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using marlit_core::tipos::Constancia;

// Splits at line feeds and drops them. A final line feed adds no empty line, so "a\nb\n" gives two
// lines, while blank lines in between are kept and an empty page gives none.
std::vector<std::string> lineas(const std::string& pagina) {
  std::vector<std::string> salida;
  size_t inicio = 0;
  while (inicio < pagina.size()) {
    const size_t fin = pagina.find('\n', inicio);
    if (fin == std::string::npos) {
      salida.push_back(pagina.substr(inicio));
      break;
    }
    salida.push_back(pagina.substr(inicio, fin - inicio));
    inicio = fin + 1;
  }
  return salida;
}

Constancia constancia_de(std::string libro) {
  marlit_core::Semilla semilla;
  semilla.fill(3);
  marlit_core::Registro r = marlit_core::Registro::nuevo(libro, semilla);
  // These two delegations are the log's entries 0 and 1. The certificate is for entry 1, and the
  // head, anchored after both, has height 2; the page test expects exactly these numbers.
  r.delegar(semilla, 0, 1);
  r.delegar(semilla, 0, 2);
  const auto cabeza = r.anclar(1783200000);
  return *r.constancia(1, cabeza);
}

// The fixed lines of the page, 1-based, as the receipt prints them.
const std::pair<int, std::string_view> kFijas[] = {
    {1, "<!doctype html>"},
    {2, "<html lang=\"es\"><head><meta charset=\"utf-8\">"},
    {4, "<style>"},
    {5, "  body { font-family: monospace; max-width: 34em; margin: 2em auto; color: #111; }"},
    {6, "  .caja { border: 2px solid #111; padding: 1.2em 1.5em; }"},
    {7, "  h1 { font-size: 1.1em; letter-spacing: .08em; margin: 0 0 .8em; }"},
    {8, "  table { border-collapse: collapse; width: 100%; }"},
    {9, "  td { padding: .15em .4em .15em 0; vertical-align: top; }"},
    {10, "  td.k { color: #444; white-space: nowrap; }"},
    {11, "  img { display: block; margin: 1em auto; image-rendering: pixelated; }"},
    {12, "  .token { word-break: break-all; font-size: .72em; color: #333;"},
    {13, "            border-top: 1px dashed #999; padding-top: .8em; margin-top: .8em; }"},
    {14, "  .pie { font-size: .8em; color: #444; margin-top: 1em; }"},
    {15, "  @media print { body { margin: 0 auto; } }"},
    {16, "</style></head><body>"},
    {17, "<div class=\"caja\">"},
    {18, "<h1>CONSTANCIA DE ASIENTO — REGISTRO PÚBLICO</h1>"},
    {19, "<table>"},
    {25, "</table>"},
    {28, "<div class=\"pie\">Este recibo prueba que el acto está incluido en el registro"},
    {29, "público bajo la autoridad indicada. Verifíquelo usted mismo — sin cuenta, sin"},
    {30, "internet, sin permiso del emisor: <b>marlit verify &lt;constancia&gt;"},
    {32, "respaldado por testigo independiente; ROJO = no verificable (con el motivo).</div>"},
    {33, "</div>"},
    {34, "</body></html>"},
};

TEST(MesaTicket, PageOfOneCertificate) {
  const Constancia c = constancia_de("mesa-de-partes");
  const auto pagina = marlit_mesa::ticket::ticket_html(c, 4);
  ASSERT_TRUE(pagina.has_value()) << display(pagina.error());
  ASSERT_TRUE(pagina->ends_with("</body></html>\n"));
  const auto l = lineas(*pagina);
  // Must stop the test on failure, since the checks below index lines up to the 34th.
  ASSERT_EQ(l.size(), 34u);
  for (const auto& [numero, texto] : kFijas) EXPECT_EQ(l[numero - 1], texto) << numero;

  const std::string llave = base::hex::encode(c.cabeza.llave);
  EXPECT_EQ(l[2], "<title>Constancia — mesa-de-partes · acto 1</title>");
  EXPECT_EQ(l[19], "<tr><td class=\"k\">serie</td><td>mesa-de-partes</td></tr>");
  EXPECT_EQ(l[20], "<tr><td class=\"k\">acto Nº (seq)</td><td>1</td></tr>");
  EXPECT_EQ(l[21], "<tr><td class=\"k\">fecha del ancla</td><td>1783200000</td></tr>");
  EXPECT_EQ(l[22], "<tr><td class=\"k\">altura de cabeza</td><td>2</td></tr>");
  EXPECT_EQ(l[23], "<tr><td class=\"k\">autoridad</td><td style=\"word-break: break-all\">" +
                       llave + "</td></tr>");
  // The command shows only the first 16 hex digits of the key, 8 of its bytes, followed by an
  // ellipsis; the full key stands in the table row above.
  EXPECT_EQ(l[30], "--authority " + llave.substr(0, 16) +
                       "… --witness &lt;testigo&gt;</b>. VERDE = incluido y");

  // Line 26: the image in standard base64, at 4 pixels per module with a 4-module margin.
  const std::string prefijo = "<img src=\"data:image/png;base64,";
  ASSERT_TRUE(l[25].starts_with(prefijo));
  // Base64 contains no quotation mark, so the first one after the prefix closes the attribute.
  const size_t fin = l[25].find('"', prefijo.size());
  const std::string base64 = l[25].substr(prefijo.size(), fin - prefijo.size());
  const auto matriz = *marlit_mesa::qr::constancia_matriz(c);
  // The margin adds 4 modules on both sides, hence 8. A matrix 21 modules wide would give 4 * 29 =
  // 116 pixels.
  const std::string lado = std::to_string(4 * (matriz.ancho + 8));
  EXPECT_EQ(l[25].substr(fin),
            "\" alt=\"QR de la constancia\" width=\"" + lado + "\" height=\"" + lado + "\">");
  const auto png = format::base64::decode(base64, format::base64::Alphabet::Standard);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(*png, *qr::png(matriz, 4, 4));
  // Reading the image back shows that the QR code carries the binary encoding, which parses
  // directly without passing through the token.
  const auto leidos = qr::leer_png(*png);
  ASSERT_TRUE(leidos.has_value());
  ASSERT_EQ(leidos->size(), 1u);
  EXPECT_EQ(Constancia::deserializar(leidos->at(0)), c);

  // Line 27: the token, which reads back as the same certificate.
  const std::string antes =
      "<div class=\"token\">token (si el QR no escanea, pegue este texto):<br>";
  ASSERT_TRUE(l[26].starts_with(antes) && l[26].ends_with("</div>"));
  // The 6 is the length of the closing "</div>".
  const std::string token = l[26].substr(antes.size(), l[26].size() - antes.size() - 6);
  EXPECT_EQ(marlit_mesa::qr::desde_token(token), c);
}

TEST(MesaTicket, ModuleSizeZeroIsOne) {
  const Constancia c = constancia_de("mesa");
  // Zero would leave an image without pixels, so it is raised to 1 and the whole page, width and
  // height included, is the same.
  EXPECT_EQ(marlit_mesa::ticket::ticket_html(c, 0), marlit_mesa::ticket::ticket_html(c, 1));
}

TEST(MesaTicket, HostileBookNameAddsNoMarkup) {
  // The name holds the four characters that must be escaped, and it is printed in two places, the
  // title and the table.
  const Constancia c = constancia_de("<script>alert(\"x\")</script>&<img src=x onerror=y>");
  const auto pagina = marlit_mesa::ticket::ticket_html(c, 2);
  ASSERT_TRUE(pagina.has_value()) << display(pagina.error());
  const auto l = lineas(*pagina);
  ASSERT_EQ(l.size(), 34u);
  // Each character is escaped once: the ampersand in the name becomes "&amp;", while those of the
  // new entities are not escaped again. Spaces and equals signs stay as they are.
  const std::string escapado =
      "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&lt;img src=x onerror=y&gt;";
  EXPECT_EQ(l[2], "<title>Constancia — " + escapado + " · acto 1</title>");
  EXPECT_EQ(l[19], "<tr><td class=\"k\">serie</td><td>" + escapado + "</td></tr>");
  EXPECT_EQ(pagina->find("<script"), std::string::npos);
  // The words of the name remain as text, so the search includes the raw ">" that would end a tag;
  // escaped, it reads "y&gt;".
  EXPECT_EQ(pagina->find("onerror=y>"), std::string::npos);
  // Only the page's own image tag remains.
  EXPECT_EQ(pagina->find("<img"), pagina->rfind("<img"));
}

TEST(MesaTicket, CertificateThatDoesNotEncode) {
  Constancia c = constancia_de("mesa");
  // The name is changed after the certificate is built, because the byte 0xFF never occurs in
  // UTF-8 and the name must fail at encoding. The page needs that encoding for its image and
  // token, so the error comes back in place of a page.
  c.libro = "\xff";
  EXPECT_EQ(display(marlit_mesa::ticket::ticket_html(c, 1).error()),
            "marlit::constancia :: serializacion fallida");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
