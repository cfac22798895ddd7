#include "texto.h"

#include <base/texto.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace marlit_mesa::texto {
namespace {

using base::texto::anadir;
using base::texto::es_blanco;
using base::texto::primero;

// The full lower-case mapping of one code point, by the root locale.
void anadir_minuscula(std::string& salida, char32_t punto) {
  if (punto < 0x80) {
    salida.push_back(base::texto::minuscula_ascii(static_cast<char>(punto)));
    return;
  }
  UChar entrada[2];
  int32_t largo_entrada = 0;
  U16_APPEND_UNSAFE(entrada, largo_entrada, static_cast<UChar32>(punto));
  // One character lower-cases to at most three.
  UChar menor[8];
  UErrorCode error = U_ZERO_ERROR;
  const int32_t largo = u_strToLower(menor, 8, entrada, largo_entrada, "", &error);
  if (U_FAILURE(error)) {
    anadir(salida, punto);
    return;
  }
  for (int32_t i = 0; i < largo;) {
    UChar32 c;
    U16_NEXT_UNSAFE(menor, i, c);
    anadir(salida, static_cast<char32_t>(c));
  }
}

}  // namespace

std::string plegar_lugar(std::string_view texto) {
  texto = base::texto::recortar(texto);
  std::string salida;
  salida.reserve(texto.size());
  bool en_blanco = false;
  while (!texto.empty()) {
    const auto c = primero(texto);
    if (!c) {
      // A byte outside well-formed UTF-8 is kept as it is, so that texts that differ there
      // still give different places.
      salida.push_back(texto[0]);
      texto.remove_prefix(1);
      en_blanco = false;
      continue;
    }
    texto.remove_prefix(c->largo);
    if (es_blanco(c->punto)) {
      if (!en_blanco) salida.push_back(' ');
      en_blanco = true;
      continue;
    }
    en_blanco = false;
    anadir_minuscula(salida, c->punto);
  }
  return salida;
}

}  // namespace marlit_mesa::texto
