#include <ayllu_prueba/llenos.h>
#include <format/grafo.h>
#include <gtest/gtest.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace format::grafo;

EntradaArbol entry(std::string nombre, uint8_t fill, ModoEntrada modo = ModoEntrada::Archivo) {
  return EntradaArbol{std::move(nombre), modo, lleno(fill)};
}

TerminoConflicto term(uint8_t fill) {
  return TerminoConflicto{ModoEntrada::Ejecutable, lleno(fill)};
}

TEST(ObjetoArbol, EmptyTree) {
  const format::tipos::Objeto objeto = objeto_arbol({}).value();
  EXPECT_EQ(objeto.datos, (base::Bytes{0x01, 0x00}));
  EXPECT_TRUE(objeto.enlaces.empty());
}

TEST(ObjetoArbol, SortsByBytesStablyAndLinksInThatOrder) {
  const format::tipos::Objeto objeto =
      objeto_arbol({entry("b", 1), entry("x", 2), entry("a", 3), entry("\xc3\xa9", 4),
                    entry("B", 5), entry("x", 6), entry("ab", 7)})
          .value();
  const Arbol arbol = Arbol::deserializar(objeto.datos).value();
  std::vector<std::string> names;
  for (const EntradaArbol& e : arbol.entradas) names.push_back(e.nombre);
  // "é" (0xc3 0xa9) sorts after every ASCII name: bytes compare unsigned.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "x", "x", "\xc3\xa9"}));
  EXPECT_EQ(objeto.enlaces, (std::vector<Hash>{lleno(5), lleno(3), lleno(7), lleno(1), lleno(2),
                                               lleno(6), lleno(4)}));
}

TEST(Arbol, EntryEncodingAndRoundTrip) {
  const Arbol arbol{.version = 1, .entradas = {entry("a", 0xAB)}};
  base::Bytes expected{0x01, 0x01, 0x01, 0x61, 0x00};
  expected.insert(expected.end(), 32, 0xAB);
  EXPECT_EQ(arbol.serializar().value(), expected);
  // The writer neither sorts nor checks; the reader keeps order and duplicates.
  const Arbol unsorted{.version = 1,
                       .entradas = {entry("z", 1, ModoEntrada::Conflicto), entry("a", 2),
                                    entry("z", 3, ModoEntrada::Directorio)}};
  EXPECT_EQ(Arbol::deserializar(unsorted.serializar().value()).value(), unsorted);
}

TEST(Arbol, DecodingFailures) {
  base::Bytes stored = Arbol{.version = 1, .entradas = {entry("a", 1)}}.serializar().value();
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = Arbol::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(display(read.error()), "arbol :: deserializacion fallida");
  }
  stored[4] = 5;  // kind index above 4
  EXPECT_EQ(display(Arbol::deserializar(stored).error()), "arbol :: deserializacion fallida");
  stored[4] = 4;
  EXPECT_TRUE(Arbol::deserializar(stored).has_value());
  stored[0] = 2;
  EXPECT_EQ(display(Arbol::deserializar(stored).error()), "arbol :: version de format desconocida");
  EXPECT_EQ(display(Arbol{.version = 1, .entradas = {entry("\xff", 1)}}.serializar().error()),
            "arbol :: serializacion fallida");
}

TEST(ValorConflictuado, DeTresOrderAndLinks) {
  const ValorConflictuado valor = ValorConflictuado::de_tres(term(0xB), term(1), term(2));
  EXPECT_EQ(valor.version, 1u);
  EXPECT_EQ(valor.lados, (std::vector<std::optional<TerminoConflicto>>{term(1), term(2)}));
  EXPECT_EQ(valor.bases, (std::vector<std::optional<TerminoConflicto>>{term(0xB)}));
  EXPECT_EQ(objeto_conflicto(valor).value().enlaces,
            (std::vector<Hash>{lleno(1), lleno(2), lleno(0xB)}));

  const ValorConflictuado gaps = ValorConflictuado::de_tres(term(0xB), std::nullopt, term(2));
  EXPECT_EQ(objeto_conflicto(gaps).value().enlaces, (std::vector<Hash>{lleno(2), lleno(0xB)}));
  EXPECT_EQ(ValorConflictuado::deserializar(gaps.serializar().value()).value(), gaps);

  const ValorConflictuado empty =
      ValorConflictuado::de_tres(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(empty.serializar().value(), (base::Bytes{0x01, 0x02, 0x00, 0x00, 0x01, 0x00}));
  const format::tipos::Objeto objeto = objeto_conflicto(empty).value();
  EXPECT_TRUE(objeto.enlaces.empty());
  EXPECT_EQ(objeto.datos, (base::Bytes{0x01, 0x02, 0x00, 0x00, 0x01, 0x00}));
}

TEST(ValorConflictuado, OddInvariant) {
  const ValorConflictuado even{
      .version = 1, .lados = {term(1), term(2)}, .bases = {term(3), term(4)}};
  EXPECT_EQ(display(objeto_conflicto(even).error()), "conflicto :: invariante impar violado");
  const ValorConflictuado single{.version = 1, .lados = {term(1)}, .bases = {}};
  EXPECT_EQ(objeto_conflicto(single).value().enlaces, (std::vector<Hash>{lleno(1)}));

  // The writer checks nothing, so broken values can be stored and then refused on reading,
  // the version before the invariant.
  EXPECT_EQ(display(ValorConflictuado::deserializar(even.serializar().value()).error()),
            "conflicto :: invariante impar violado");
  ValorConflictuado both = even;
  both.version = 2;
  EXPECT_EQ(display(ValorConflictuado::deserializar(both.serializar().value()).error()),
            "conflicto :: version de format desconocida");

  // objeto_conflicto keeps a version other than 1, which then does not read back.
  ValorConflictuado future = single;
  future.version = 3;
  const format::tipos::Objeto objeto = objeto_conflicto(future).value();
  EXPECT_EQ(objeto.datos[0], 0x03);
  EXPECT_EQ(display(ValorConflictuado::deserializar(objeto.datos).error()),
            "conflicto :: version de format desconocida");
}

TEST(ValorConflictuado, DecodingFailures) {
  const base::Bytes stored =
      ValorConflictuado::de_tres(term(1), term(2), std::nullopt).serializar().value();
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = ValorConflictuado::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(display(read.error()), "conflicto :: deserializacion fallida");
  }
  EXPECT_EQ(display(ValorConflictuado::deserializar(base::Bytes{0x01, 0x01, 0x02}).error()),
            "conflicto :: deserializacion fallida");
}

TEST(Celdas, RoundTripAndBooleanByte) {
  const std::vector<CeldaOskel> celdas = {
      {.numero = 0,
       .hash = lleno(1),
       .referencia = std::nullopt,
       .entero = std::nullopt,
       .marca = false},
      {.numero = UINT32_MAX, .hash = lleno(2), .referencia = lleno(3), .entero = -1, .marca = true},
      {.numero = 5,
       .hash = lleno(4),
       .referencia = std::nullopt,
       .entero = INT32_MIN,
       .marca = true},
  };
  base::Bytes stored = serializar_celdas(celdas).value();
  EXPECT_EQ(deserializar_celdas(stored).value(), celdas);
  EXPECT_EQ(serializar_celdas({}).value(), (base::Bytes{0x00}));
  // The second cell's `entero` -1 zigzags to 1.
  base::Bytes one = serializar_celdas(std::span(celdas).subspan(1, 1)).value();
  EXPECT_EQ(one[one.size() - 3], 0x01);
  EXPECT_EQ(one[one.size() - 2], 0x01);
  one.back() = 2;
  EXPECT_EQ(display(deserializar_celdas(one).error()), "celdas :: deserializacion fallida");
  for (size_t cut = 1; cut < stored.size(); ++cut) {
    ASSERT_FALSE(deserializar_celdas(base::ByteView(stored).first(cut)).has_value()) << cut;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
