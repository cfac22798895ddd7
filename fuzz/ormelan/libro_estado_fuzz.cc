// The book's state file: decoding and writing back.
#include <ormelan_store/almacen.h>

#include "ida_y_vuelta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::ByteView input(data, size);
  const auto estado = format::compact::deserializar<ormelan_store::EstadoLibro>(input);
  if (!estado) return 0;
  ormelan_fuzz::ida_y_vuelta(input, *estado, format::compact::serializar(*estado),
                             format::compact::deserializar<ormelan_store::EstadoLibro>);
  return 0;
}
