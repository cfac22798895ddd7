// Bytes from outside as UTF-8: decoding never crashes or steps outside the input, the
// replaced text is well-formed and equals the input exactly when the input was, and the
// trimmed text is a well-placed part of the input.
#include <base/fatal.h>
#include <base/texto.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace base::texto;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string reemplazado = con_reemplazo(bytes);
  if (!es_utf8(reemplazado)) base::fatal("replacement left ill-formed bytes");
  if (es_utf8(bytes) != (reemplazado == bytes)) base::fatal("validation and replacement disagree");
  // Decoding step by step covers every byte once.
  size_t caracteres = 0;
  for (std::string_view resto = bytes; !resto.empty(); ++caracteres) {
    const Caracter c = decodificar(resto);
    if (c.largo == 0 || c.largo > 4 || c.largo > resto.size()) base::fatal("bad length");
    resto.remove_prefix(c.largo);
  }
  const std::string_view recortado = recortar(bytes);
  if (recortado.data() < bytes.data() || recortado.data() + recortado.size() > bytes.data() + size)
    base::fatal("trimmed text outside the input");
  if (recortar(recortado) != recortado) base::fatal("trimming is not stable");
  (void)caracteres;
  return 0;
}
