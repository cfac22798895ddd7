// `ormelan verificar -` over any bytes on its standard input, against a book's key given as a
// flag: whatever it is given, it answers with an exit code and one line, never a crash.
#include <ormelan_comandos/comandos.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> argumentos = {"verificar", "-", "--autoridad",
                                                      std::string(64, '0')};
  std::ostringstream salida, errores;
  std::istringstream entrada(std::string(reinterpret_cast<const char*>(data), size));
  ormelan_comandos::Contexto contexto{salida, errores, entrada, [] { return uint64_t{0}; },
                                      std::filesystem::path("/nonexistent")};
  const int codigo = ormelan_comandos::ejecutar(argumentos, contexto);
  if (codigo < 0 || codigo > ormelan_comandos::kSinContra) std::abort();
  if (salida.str().empty() && errores.str().empty()) std::abort();
  return 0;
}
