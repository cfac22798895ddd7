#include <dravel_ui/error.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

// Every kind has a row of its own in its table: a kind left without one would display
// nothing, and two kinds sharing a row would print the same debug form. The text a kind
// carries comes out as it stands, braces and all, since it is SDL's or the GPU layer's own.
TEST(Errores, EveryKindHasItsOwnRowAndCarriesItsTextAsItStands) {
  const std::string texto = "falló {0} en {x}";
  std::set<std::string> vistas;
  for (ErrorShell::Tipo tipo : {ErrorShell::Tipo::LoopRepetido, ErrorShell::Tipo::Inicio,
                                ErrorShell::Tipo::Ventana, ErrorShell::Tipo::Loop}) {
    const ErrorShell error{tipo, texto};
    EXPECT_FALSE(display(error).empty()) << depuracion(error);
    if (tipo != ErrorShell::Tipo::LoopRepetido) {
      EXPECT_EQ(display(error), texto);
    }
    EXPECT_TRUE(vistas.insert(depuracion(error)).second) << depuracion(error);
  }
  for (ErrorGpu::Paso paso : {ErrorGpu::Paso::Hal, ErrorGpu::Paso::Surface,
                              ErrorGpu::Paso::Renderer, ErrorGpu::Paso::Render}) {
    const ErrorGpu error{paso, texto};
    EXPECT_EQ(display(error), texto);
    EXPECT_TRUE(vistas.insert(depuracion(error)).second) << depuracion(error);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
