// An assembly file from the community folder: decoding, writing back, and the attendance
// and tallies the assembly screen computes from it.
#include <ormelan_core/asamblea.h>

#include "ida_y_vuelta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::ByteView input(data, size);
  const auto asamblea = ormelan_core::Asamblea::deserializar(input);
  if (!asamblea) return 0;
  const auto bytes = asamblea->serializar();
  if (!bytes) std::abort();  // what was read is valid UTF-8, so it must encode
  ormelan_fuzz::ida_y_vuelta(input, *asamblea, *bytes, ormelan_core::Asamblea::deserializar);

  // Members drawn from the signers present, so that the checks have work to do.
  kelmo_ayllu::Constitucion constitucion;
  for (const auto& firma : asamblea->presencias.signatures)
    constitucion.miembros.push_back(firma.signer);
  (void)asamblea->asistentes(constitucion.miembros);
  for (size_t i = 0; i <= asamblea->deliberaciones.size(); ++i)
    (void)asamblea->escrutar(i, constitucion);
  (void)asamblea->cerrar(constitucion, {}, {}, 0);
  return 0;
}
