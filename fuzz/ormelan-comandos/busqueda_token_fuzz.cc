// The search for a certificate's token over any text, and the measure it takes of a
// certificate's bytes. Whatever the text, the search ends without a crash, and the other
// certificate it names is never the first; over any bytes, the measure agrees with the compact
// reader on whether a certificate is there and how many bytes it takes.
#include <marlit_core/tipos.h>

#include <cstdlib>
#include <string_view>

#include "token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto hallazgo =
      ormelan_comandos::token::buscar(std::string_view(reinterpret_cast<const char*>(data), size));
  if (hallazgo && hallazgo->otra == hallazgo->constancia) std::abort();

  const base::ByteView bytes(data, size);
  const auto leida = marlit_core::tipos::Constancia::deserializar_con_resto(bytes);
  const auto largo = ormelan_comandos::token::largo_de_constancia(bytes);
  if (leida.has_value() != largo.has_value()) std::abort();
  if (leida && size - leida->second.size() != *largo) std::abort();
  return 0;
}
