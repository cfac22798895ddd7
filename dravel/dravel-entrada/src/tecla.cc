#include "dravel_entrada/tecla.h"

#include <fmt/format.h>

#include <algorithm>

namespace dravel_entrada {

std::string depuracion(const Modifiers& m) {
  return fmt::format("Modifiers {{ shift: {}, ctrl: {}, alt: {}, meta: {} }}", m.shift, m.ctrl,
                     m.alt, m.meta);
}

std::optional<size_t> destino_diente(SaltoDiente salto, size_t index, size_t current,
                                     size_t count) {
  if (count == 0) return std::nullopt;
  switch (salto) {
    case SaltoDiente::Siguiente:
      return (current + 1) % count;
    case SaltoDiente::Anterior:
      return (current + count - 1) % count;
    case SaltoDiente::Directo:
      return std::min(index, count - 1);
    case SaltoDiente::Ultimo:
      return count - 1;
    case SaltoDiente::TabAdelante:
    case SaltoDiente::TabAtras:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace dravel_entrada
