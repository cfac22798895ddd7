/*
 * Forwards the UTF-8 check and the environment lookup to the base library, adding no logic of its
 * own.
 */
#include "entorno.h"

#include "base/entorno.h"
#include "base/texto.h"

namespace dravel_compositor::render::entorno {

bool utf8_valido(std::string_view text) { return base::texto::es_utf8(text); }

std::optional<std::string> leer(const char* name) { return base::entorno::variable(name); }

}  // namespace dravel_compositor::render::entorno
