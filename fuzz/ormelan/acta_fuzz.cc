// A minutes file from the community folder: decoding, writing back, the seal and the
// signature counts the minutes screen shows.
#include <ormelan_core/acta.h>

#include "ida_y_vuelta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::ByteView input(data, size);
  const auto acta = ormelan_core::ActaAsamblea::deserializar(input);
  if (!acta) return 0;
  const auto bytes = acta->serializar();
  if (!bytes) std::abort();
  ormelan_fuzz::ida_y_vuelta(input, *acta, *bytes, ormelan_core::ActaAsamblea::deserializar);
  kelmo_ayllu::Constitucion constitucion;
  constitucion.miembros = acta->cuerpo.asistentes;
  constitucion.umbral = 1;
  (void)acta->firmantes_validos(constitucion.miembros);
  (void)acta->verificar(constitucion, {});
  return 0;
}
