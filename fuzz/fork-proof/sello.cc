// Counter and witness records read from the same bytes: an epoch seal, a seal verdict and
// an advance payload. Each decodes back to itself after encoding.
#include <fork_proof/monotonico.h>
#include <fork_proof/testigo.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fork_proof;
  namespace compact = format::compact;
  const base::ByteView input(data, size);

  compact::Reader sello_reader(input);
  if (const auto sello = compact::leer<monotonico::SelloEpoca>(sello_reader)) {
    compact::Writer writer;
    compact::escribir(writer, *sello);
    compact::Reader again(writer.data());
    if (compact::leer<monotonico::SelloEpoca>(again) != *sello) std::abort();
    (void)monotonico::verificar_sello(*sello);
    (void)monotonico::cotejar_sello(*sello, *sello, sello->autor);
  }

  compact::Reader veredicto_reader(input);
  if (const auto veredicto = compact::leer<testigo::VeredictoSello>(veredicto_reader)) {
    compact::Writer writer;
    compact::escribir(writer, *veredicto);
    compact::Reader again(writer.data());
    if (compact::leer<testigo::VeredictoSello>(again) != *veredicto) std::abort();
  }

  if (const auto avance = monotonico::Avance::de_carga(input)) {
    if (monotonico::Avance::de_carga(avance->a_carga()) != *avance) std::abort();
  }
  return 0;
}
