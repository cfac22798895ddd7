// The sleep record: whatever decodes is written back as the same record in no more bytes
// than were read, and waking from it queues exactly one load and nothing for a refusal.
#include <ormelan_app/dormir.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ormelan_app;
  const base::ByteView bytes(data, size);
  const auto sueno = dormir::deserializar_sueno(bytes);
  size_t trabajos = 0;
  const auto modelo = dormir::despertar(bytes, [&](Trabajo) { ++trabajos; });
  if (!sueno) {
    if (modelo || trabajos != 0) std::abort();
    return 0;
  }
  if ((sueno->version == dormir::kVersionSueno) != modelo.has_value()) std::abort();
  if (trabajos != (modelo ? 1u : 0u)) std::abort();
  if (modelo && static_cast<uint8_t>(modelo->ventana.vista) > 4) std::abort();
  const auto escrito = dormir::serializar_sueno(*sueno);
  if (!escrito || escrito->size() > size) std::abort();
  if (dormir::deserializar_sueno(*escrito) != sueno) std::abort();
  return 0;
}
