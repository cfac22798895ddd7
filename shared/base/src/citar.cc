// The quoted forms of a text in messages and the visible characters. Apart from the other
// text helpers, so that only the programs that quote link the Unicode character classes they
// need.
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>

#include "base/texto.h"

namespace base::texto {

bool es_visible(char32_t punto) {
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

bool es_visible(std::string_view texto) {
  while (!texto.empty()) {
    const auto c = primero(texto);
    if (!c || !es_visible(c->punto)) return false;
    texto.remove_prefix(c->largo);
  }
  return true;
}

std::string a_la_vista(std::string_view texto, size_t maximo) {
  std::string salida;
  for (size_t caracteres = 0; !texto.empty(); ++caracteres) {
    if (caracteres == maximo) {
      salida += "…";
      break;
    }
    const Caracter c = decodificar(texto);
    texto.remove_prefix(c.largo);
    if (es_visible(c.punto)) {
      anadir(salida, c.punto);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c.punto));
      salida += escape;
    }
  }
  return salida;
}

std::string entre_comillas(std::string_view texto, size_t maximo) {
  return comillas(a_la_vista(texto, maximo));
}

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
        if (es_visible(c->punto)) {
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
