// The witness-head file as the application reads it: whatever decodes is written back in
// no more bytes than were read, and reads back as the same heads. Read as far as it reads (as a
// file set aside is), it gives the heads that decode whole, which are the file's own when it
// decodes whole, and which read back from their own encoding.
#include <marlit_core/tipos.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto legibles = ormelan_app::modelo::cabezas_legibles({data, size});
  if (!legibles.empty() && marlit_core::tipos::serializar_cabezas(legibles).size() > size)
    std::abort();
  if (ormelan_app::modelo::cabezas_legibles(marlit_core::tipos::serializar_cabezas(legibles)) !=
      legibles)
    std::abort();
  const auto cabezas = ormelan_app::modelo::deserializar_cabezas({data, size});
  if (!cabezas) return 0;
  if (legibles != *cabezas) std::abort();
  const base::Bytes bytes = marlit_core::tipos::serializar_cabezas(*cabezas);
  if (bytes.size() > size) std::abort();
  if (ormelan_app::modelo::deserializar_cabezas(bytes) != cabezas) std::abort();
  return 0;
}
