// The witness-head file's reader over arbitrary bytes.
#include <marlit_core/tipos.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto cabezas = marlit_core::tipos::deserializar_cabezas({data, size});
  if (!cabezas) return 0;
  const base::Bytes bytes = marlit_core::tipos::serializar_cabezas(*cabezas);
  if (bytes.size() > size) std::abort();
  return 0;
}
