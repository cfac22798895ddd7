// The witness-head file as the application reads it: whatever decodes is written back in
// no more bytes than were read, and reads back as the same heads.
#include <marlit_core/tipos.h>
#include <ormelan_modelo/testigo.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto cabezas = ormelan_app::modelo::deserializar_cabezas({data, size});
  if (!cabezas) return 0;
  const base::Bytes bytes = marlit_core::tipos::serializar_cabezas(*cabezas);
  if (bytes.size() > size) std::abort();
  if (ormelan_app::modelo::deserializar_cabezas(bytes) != cabezas) std::abort();
  return 0;
}
