#include "base/entorno.h"

#include <cstdlib>

#include "base/texto.h"

namespace base::entorno {

std::optional<std::string> variable(const char* nombre) {
  std::optional<std::string> valor = en_bruto(nombre);
  if (valor && !texto::es_utf8(*valor)) return std::nullopt;
  return valor;
}

std::optional<std::string> en_bruto(const char* nombre) {
  const char* valor = std::getenv(nombre);
  if (valor == nullptr) return std::nullopt;
  return std::string(valor);
}

}  // namespace base::entorno
