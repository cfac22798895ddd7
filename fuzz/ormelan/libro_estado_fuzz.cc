// The book's state file: decoding and writing back.
#include <ormelan_store/almacen.h>

#include "ida_y_vuelta.h"

namespace {

format::compact::Result<ormelan_store::EstadoLibro> decodificar(base::ByteView bytes) {
  format::compact::Reader reader(bytes);
  return ormelan_store::EstadoLibro::leer(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::ByteView input(data, size);
  const auto estado = decodificar(input);
  if (!estado) return 0;
  format::compact::Writer writer;
  estado->escribir(writer);
  ormelan_fuzz::ida_y_vuelta(input, *estado, writer.data(), decodificar);
  return 0;
}
