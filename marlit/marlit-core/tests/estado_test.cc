// The registry's stored state: written from the registry itself or from its state, the same
// bytes, and read back into the same registry.
#include <gtest/gtest.h>
#include <marlit_core/estado.h>

#include "libros.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace marlit_core;
using namespace libros;

TEST(EstadoRegistro, TheRegistryAndItsStateWriteTheSameBytes) {
  Registro r = Registro::nuevo("asamblea", lleno(1));
  r.delegar(par<Par>(2).public_key(), 0, 10);
  r.asentar(par<Par>(2), acto(5));
  const EstadoRegistro estado = EstadoRegistro::desde_registro(lleno(1), r);
  const auto bytes = serializar_estado(lleno(1), r);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(estado.serializar(), *bytes);
  EXPECT_EQ(EstadoRegistro::deserializar(*bytes), estado);
  const auto vuelto = estado.reconstruir();
  ASSERT_TRUE(vuelto) << display(vuelto.error());
  EXPECT_EQ(vuelto->log, r.log);

  r.libro = "\xff";
  EXPECT_EQ(serializar_estado(lleno(1), r), std::nullopt);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
