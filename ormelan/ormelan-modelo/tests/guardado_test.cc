#include "ormelan_modelo/guardado.h"

#include <base/bytes.h>
#include <gtest/gtest.h>

#include <string>

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

using ormelan_libro::ActaDelLibro;

// The code of a token is the symbol the encoder gives it, kept while the token is the same,
// shared by the copies that keep it, and encoded anew for another token; a data string too
// long for any symbol keeps its refusal the same way.
TEST(Guardado, KeepsTheCodeOfTheLastTokenAskedFor) {
  const Guardado guardado;
  const std::string uno(400, 'a'), otro(900, 'b'), enorme(3000, 'c');
  const auto primero = guardado.codigo(uno);
  ASSERT_TRUE(*primero);
  EXPECT_EQ(**primero, *qr::matriz(base::as_bytes(uno)));
  const Guardado copia = guardado;
  EXPECT_EQ(copia.codigo(uno), primero) << "kept, and shared with the copy";
  const auto segundo = guardado.codigo(otro);
  ASSERT_TRUE(*segundo);
  EXPECT_EQ(**segundo, *qr::matriz(base::as_bytes(otro)));
  EXPECT_NE(guardado.codigo(uno), segundo);
  const auto rechazo = guardado.codigo(enorme);
  EXPECT_FALSE(*rechazo);
  EXPECT_EQ(guardado.codigo(enorme), rechazo);
}

// The kinds of a book in order of first appearance and its largest number, taken again when
// the list of acts grows or another list takes its place.
TEST(Guardado, KeepsTheKindsOfTheBookSeenLast) {
  const Guardado guardado;
  std::vector<ActaDelLibro> actas{
      {"acta-asamblea", {}, 3}, {"delegación", {}, 9}, {"acta-asamblea", {}, 12}};
  const auto vistos = guardado.tipos(actas);
  EXPECT_EQ(vistos->tipos, (std::vector<std::string>{"acta-asamblea", "delegación"}));
  EXPECT_EQ(vistos->mayor, 12u);
  EXPECT_EQ(guardado.tipos(actas), vistos);
  actas.push_back({"enmienda", {}, 15});
  EXPECT_EQ(guardado.tipos(actas)->tipos.back(), "enmienda");
  EXPECT_EQ(guardado.tipos(actas)->mayor, 15u);
  const std::vector<ActaDelLibro> otro{{"delegación", {}, 2}};
  EXPECT_EQ(guardado.tipos(otro)->tipos, std::vector<std::string>{"delegación"});
  EXPECT_TRUE(guardado.tipos({})->tipos.empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
