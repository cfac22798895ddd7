// Bytes from outside as UTF-8: decoding never crashes or steps outside the input, the
// replaced text is well-formed and equals the input exactly when the input was, and the
// trimmed text is a well-placed part of the input.
#include <base/texto.h>

#include <cstdio>
#include <cstdlib>

namespace {

void fallar(const char* que) {
  std::fprintf(stderr, "%s\n", que);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace base::texto;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string reemplazado = con_reemplazo(bytes);
  if (!es_utf8(reemplazado)) fallar("replacement left ill-formed bytes");
  if (es_utf8(bytes) != (reemplazado == bytes)) fallar("validation and replacement disagree");
  // Decoding step by step covers every byte once.
  size_t caracteres = 0;
  for (std::string_view resto = bytes; !resto.empty(); ++caracteres) {
    const Caracter c = decodificar(resto);
    if (c.largo == 0 || c.largo > 4 || c.largo > resto.size()) fallar("bad length");
    resto.remove_prefix(c.largo);
  }
  const std::string_view recortado = recortar(bytes);
  if (recortado.data() < bytes.data() || recortado.data() + recortado.size() > bytes.data() + size)
    fallar("trimmed text outside the input");
  if (recortar(recortado) != recortado) fallar("trimming is not stable");
  (void)caracteres;
  return 0;
}
