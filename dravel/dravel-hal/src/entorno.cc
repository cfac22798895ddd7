/*
 * Lowercases the ASCII letters of a text into a new string.
 */
#include "dravel_hal/entorno.h"

#include <base/texto.h>

namespace dravel_hal::entorno {

std::string minusculas(std::string_view text) { return base::texto::minusculas_ascii(text); }

}  // namespace dravel_hal::entorno
