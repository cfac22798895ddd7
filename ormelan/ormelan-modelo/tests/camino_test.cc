// The main road through the application's actions over one folder: presence, an open and
// a secret vote, the envelope opened, the assembly closed, two signatures, the entry into
// the book, and the reload that shows the act with a certificate that verifies green.
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <marlit_mesa/qr.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>

#include "ayllu.h"

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(Camino, FromPresenceToAGreenCertificate) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  const Carpeta carpeta = ayllu.path();
  for (const auto& paso : {
           asistir(ayllu.almacen, "ana"),
           asistir(ayllu.almacen, "beto"),
           votar(ayllu.almacen, "ana", "1", 0),
           votar(ayllu.almacen, "beto", "1", 0),
           votar(ayllu.almacen, "ana", "2", 1),
           votar(ayllu.almacen, "beto", "2", 0),
           abrir_sobre(ayllu.almacen, "ana", "2"),
           abrir_sobre(ayllu.almacen, "beto", "2"),
           cerrar(ayllu.almacen, 0),
           firmar(ayllu.almacen, "ana"),
           firmar(ayllu.almacen, "beto"),
           asentar(ayllu.almacen, "ana"),
       })
    ASSERT_TRUE(paso) << paso.error();

  const Modelo modelo = cargar_en(carpeta, Vista::Libro, std::nullopt);
  EXPECT_EQ(modelo.aviso(), "");
  EXPECT_EQ(modelo.asamblea()->presentes, 2u);
  EXPECT_TRUE(modelo.hay_acta());
  EXPECT_TRUE(modelo.acta()->acta_con_umbral);
  EXPECT_EQ(modelo.acta()->firmantes, 2u);
  EXPECT_EQ(modelo.resultados(), (std::vector<FilaResultado>{{"1", "Faena", 2, 0, 0, true},
                                                             {"2", "Cuota", 1, 1, 0, false}}));
  EXPECT_TRUE(modelo.libro_verde()) << modelo.libro_rojo();
  EXPECT_TRUE(modelo.acta_asentada());
  EXPECT_TRUE(modelo.libro()->hay_testigos);
  EXPECT_EQ(modelo.libro()->actas_asentadas, 1u);
  ASSERT_EQ(modelo.actas().size(), 1u);
  const FilaActa& fila = modelo.actas()[0];
  EXPECT_EQ(fila.tipo, "acta-asamblea");
  EXPECT_EQ(fila.numero, modelo.libro()->altura - 1);
  EXPECT_EQ(modelo.acta_elegida(), fila.numero);
  ASSERT_TRUE(fila.token);

  // Anybody holding the token, the book's chain key and the witness heads sees it green.
  const auto constancia = marlit_mesa::qr::desde_token(*fila.token);
  ASSERT_TRUE(constancia) << display(constancia.error());
  marlit_core::verify::Testigo testigo;
  for (const auto& cabeza : cabezas(ayllu.almacen)) testigo.observar(cabeza);
  const auto veredicto = marlit_core::verify::verificar_constancia(
      *constancia, ayllu.libro().par.public_key(), testigo);
  EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(veredicto));
  EXPECT_EQ(constancia->seq, fila.numero);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
