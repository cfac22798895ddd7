// The mirror server driven by a stream of requests read one after another from the input,
// checking after each that what it holds is still consistent.
#include <fork_proof/cable.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fork_proof;
  format::compact::Reader reader({data, size});
  cable::Servidor servidor;
  while (!reader.at_end()) {
    const auto peticion = format::compact::leer<cable::Peticion>(reader);
    if (!peticion) break;
    const cable::Respuesta respuesta = servidor.atender(*peticion);
    if (cable::Respuesta::desde_bytes(respuesta.a_bytes()) != respuesta) std::abort();
  }
  for (const auto& [autor, log] : servidor.testigo().logs()) {
    if (log.autor != autor || !log.verificar()) std::abort();
  }
  for (const auto& [autor, prueba] : servidor.pruebas()) {
    if (!prueba.verificar()) std::abort();
  }
  return 0;
}
