// The program authorisation's binary form: reading never crashes, and a record read
// serialises back to the bytes it came from or to a canonical form that reads the same.
#include <ormelan_core/programa.h>

#include "ida_y_vuelta.h"

namespace {

using ormelan_core::programa::AutorizacionPrograma;

std::optional<AutorizacionPrograma> deserializar(base::ByteView bytes) {
  auto leida = AutorizacionPrograma::deserializar(bytes);
  if (!leida || !*leida) return std::nullopt;
  return **leida;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::ByteView input(data, size);
  const auto autorizacion = deserializar(input);
  if (!autorizacion) return 0;
  const auto bytes = autorizacion->serializar();
  if (!bytes) std::abort();
  ormelan_fuzz::ida_y_vuelta(input, *autorizacion, *bytes, deserializar);
  if (!autorizacion->sello()) std::abort();
  return 0;
}
