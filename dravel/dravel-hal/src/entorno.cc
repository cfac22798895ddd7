#include "dravel_hal/entorno.h"

#include "base/entorno.h"
#include "base/texto.h"

namespace dravel_hal::entorno {

std::optional<std::string> leer(const char* name) { return base::entorno::variable(name); }

std::string_view recortar(std::string_view text) { return base::texto::recortar(text); }

std::string minusculas(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace dravel_hal::entorno
