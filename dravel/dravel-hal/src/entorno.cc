#include "dravel_hal/entorno.h"

namespace dravel_hal::entorno {

std::string minusculas(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace dravel_hal::entorno
