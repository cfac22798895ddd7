// Stored records from the community folder: decoding must never crash, and whatever
// decodes is written back to the bytes it came from (less any trailing bytes).
#include <kelmo_ayllu/constitucion.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename Record>
void round_trip(base::ByteView input) {
  format::compact::Reader reader(input);
  auto value = format::compact::leer<Record>(reader);
  if (!value) return;
  format::compact::Writer writer;
  format::compact::escribir(writer, *value);
  const base::Bytes& out = writer.data();
  if (out.size() > input.size() || !std::equal(out.begin(), out.end(), input.begin())) {
    // Varints may be written longer than needed on input; only a shorter canonical form
    // is acceptable, and it must decode to the same value.
    format::compact::Reader again(out);
    auto reread = format::compact::leer<Record>(again);
    if (!reread || !(*reread == *value)) {
      std::fprintf(stderr, "record changed on the way back\n");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const base::ByteView input(data, size);
  round_trip<kelmo_ayllu::ActaConstitucional>(input);
  round_trip<std::vector<kelmo_core::Identity>>(input);
  round_trip<kelmo_core::MultiSignature>(input);
  if (const auto acta = kelmo_ayllu::ActaConstitucional::deserializar(input))
    (void)acta->verificar();
  return 0;
}
