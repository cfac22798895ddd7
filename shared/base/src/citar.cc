// The quoted form of a text in messages. Apart from the other text helpers, so that only the
// programs that quote link the Unicode character classes it needs.
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>

#include "base/texto.h"

namespace base::texto {
namespace {

bool imprimible(char32_t punto) {
  if (punto == U' ') return true;
  switch (u_charType(static_cast<UChar32>(punto))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string citar(std::string_view texto) {
  std::string salida = "\"";
  while (!texto.empty()) {
    const auto c = primero(texto);
    if (!c) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<uint8_t>(texto[0]));
      salida += escape;
      texto.remove_prefix(1);
      continue;
    }
    texto.remove_prefix(c->largo);
    switch (c->punto) {
      case U'"':
        salida += "\\\"";
        break;
      case U'\\':
        salida += "\\\\";
        break;
      case U'\t':
        salida += "\\t";
        break;
      case U'\r':
        salida += "\\r";
        break;
      case U'\n':
        salida += "\\n";
        break;
      case U'\0':
        salida += "\\0";
        break;
      default:
        if (imprimible(c->punto)) {
          anadir(salida, c->punto);
        } else {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c->punto));
          salida += escape;
        }
    }
  }
  salida += '"';
  return salida;
}

}  // namespace base::texto
