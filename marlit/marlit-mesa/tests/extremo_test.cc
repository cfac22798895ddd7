// A certificate from issue to verification through every outside form: token, QR matrix,
// PNG image, the QR reader, and back.
#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_core/registro.h>
#include <marlit_core/verify.h>
#include <marlit_mesa/qr.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace marlit_core;

struct Libro {
  Registro registro = Registro::nuevo("asamblea", ayllu_prueba::lleno(1));
  tipos::Cabeza cabeza;
  verify::Testigo testigo;

  Libro() {
    const Par funcionario = ayllu_prueba::par<Par>(20);
    registro.delegar(funcionario.public_key(), 0, 10000);
    for (uint64_t i = 0; i < 6; ++i) {
      tipos::Acto acto;
      acto.libro = "asamblea";
      acto.tipo = "acta-asamblea";
      acto.contenido = format::cable::hash(base::as_bytes("acta " + std::to_string(i)));
      acto.momento = 1000 + i;
      registro.asentar(funcionario, acto);
    }
    cabeza = registro.anclar(2000);
    testigo.observar(cabeza);
  }

  verify::VeredictoConstancia verificar(const tipos::Constancia& c) const {
    return verify::verificar_constancia(c, registro.par.public_key(), testigo);
  }
};

base::Bytes leer_unico(const base::Bytes& png) {
  auto leidos = qr::leer_png(png);
  EXPECT_TRUE(leidos.has_value()) << qr::display(leidos.error());
  EXPECT_EQ(leidos->size(), 1u);
  return leidos->at(0);
}

TEST(Extremo, TokenThroughQrAndPngVerifiesGreen) {
  const Libro libro;
  ASSERT_FALSE(libro.registro.log.entradas.empty());
  for (uint64_t seq = 1; seq < libro.cabeza.tamano; seq += 2) {
    const tipos::Constancia constancia = *libro.registro.constancia(seq, libro.cabeza);
    ASSERT_TRUE(std::holds_alternative<verify::Verde>(libro.verificar(constancia)));

    const std::string token = *marlit_mesa::qr::constancia_token(constancia);
    auto matriz = qr::matriz(base::as_bytes(token));
    ASSERT_TRUE(matriz.has_value()) << matriz.error();
    auto png = qr::png(*matriz, 3, 4);
    ASSERT_TRUE(png.has_value());
    const base::Bytes leido = leer_unico(*png);
    auto de_vuelta = marlit_mesa::qr::desde_token(base::as_text(leido));
    ASSERT_TRUE(de_vuelta.has_value()) << display(de_vuelta.error());
    EXPECT_EQ(*de_vuelta, constancia);
    EXPECT_EQ(libro.verificar(*de_vuelta),
              verify::VeredictoConstancia(verify::Verde{seq, 2000, libro.cabeza.tamano}));
  }
}

TEST(Extremo, BinaryMatrixThroughPngVerifiesGreen) {
  const Libro libro;
  const tipos::Constancia constancia = *libro.registro.constancia(3, libro.cabeza);
  auto png = qr::png(*marlit_mesa::qr::constancia_matriz(constancia), 2, 4);
  ASSERT_TRUE(png.has_value());
  auto de_vuelta = tipos::Constancia::deserializar(leer_unico(*png));
  ASSERT_TRUE(de_vuelta.has_value());
  EXPECT_TRUE(std::holds_alternative<verify::Verde>(libro.verificar(*de_vuelta)));
}

TEST(Extremo, AnotherEntryOrBookIsNotGreen) {
  const Libro libro;
  const tipos::Constancia constancia = *libro.registro.constancia(2, libro.cabeza);
  const auto ida_y_vuelta = [](const tipos::Constancia& c) {
    const std::string token = *marlit_mesa::qr::constancia_token(c);
    const base::Bytes leido = leer_unico(*qr::png(*qr::matriz(base::as_bytes(token)), 3, 4));
    return *marlit_mesa::qr::desde_token(base::as_text(leido));
  };
  for (uint64_t seq = 0; seq < libro.cabeza.tamano; ++seq) {
    if (seq == 2) continue;
    tipos::Constancia otra = constancia;
    otra.seq = seq;
    EXPECT_EQ(libro.verificar(ida_y_vuelta(otra)),
              verify::VeredictoConstancia(verify::Rojo{verify::MotivoRojo::NoIncluido}))
        << seq;
  }
  tipos::Constancia otro_libro = constancia;
  otro_libro.libro = "tesoreria";
  EXPECT_EQ(libro.verificar(ida_y_vuelta(otro_libro)),
            verify::VeredictoConstancia(verify::Rojo{verify::MotivoRojo::NoIncluido}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
