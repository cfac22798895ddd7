// The desk's queue: plain acts, references given by entry number, and queue rows.
#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/cola.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace marlit_mesa::cola;
using marlit_core::Registro;

marlit_core::Hash hash_de(std::string_view texto) {
  return format::cable::hash(base::as_bytes(texto));
}

// A delegation, an act, an unreadable payload and a second act referencing the first.
Registro registro() {
  Registro r = Registro::nuevo("mesa", lleno(1));
  const auto funcionario = marlit_core::par_desde_semilla(lleno(2));
  r.delegar(funcionario.public_key(), 0, 10);
  r.asentar(funcionario, acto_simple("mesa", "ingreso", hash_de("uno"), 5, {}));
  r.anexar_bytes({0xFF, 0x00});
  r.asentar(funcionario, acto_simple("mesa", std::string("informe"), hash_de("dos"), 7,
                                     {r.log.entradas[1].hash()}));
  return r;
}

TEST(MesaCola, SimpleAct) {
  const auto acto = acto_simple("libro", std::string_view("tipo"), hash_de("x"), 9, {hash_de("r")});
  EXPECT_EQ(acto,
            (marlit_core::tipos::Acto{
                "libro", "tipo", hash_de("x"), 9, {hash_de("r")}, std::nullopt, std::nullopt}));
}

TEST(MesaCola, ParseRefs) {
  const Registro r = registro();
  const auto& e = r.log.entradas;
  struct Caso {
    std::string_view texto;
    std::expected<std::vector<marlit_core::Hash>, std::string> esperado;
  };
  const Caso casos[] = {
      {"0, 2,,2", std::vector{e[0].hash(), e[2].hash(), e[2].hash()}},
      {"\u00a03\t,\u2003 1 ", std::vector{e[3].hash(), e[1].hash()}},
      {"", std::vector<marlit_core::Hash>{}},
      {" , \n,", std::vector<marlit_core::Hash>{}},
      {"1,x", std::unexpected("--refs: \"x\" no es un seq")},
      {"-1", std::unexpected("--refs: \"-1\" no es un seq")},
      {"+1", std::unexpected("--refs: \"+1\" no es un seq")},
      {"1 2", std::unexpected("--refs: \"1 2\" no es un seq")},
      {"\"a\\\tb\x01", std::unexpected("--refs: \"\\\"a\\\\\\tb\\u{1}\" no es un seq")},
      {"4", std::unexpected("--refs: no existe la entrada seq 4")},
      {"18446744073709551615",
       std::unexpected("--refs: no existe la entrada seq 18446744073709551615")},
      {"18446744073709551616", std::unexpected("--refs: \"18446744073709551616\" no es un seq")},
      {"0,x,99", std::unexpected("--refs: \"x\" no es un seq")},
  };
  for (const Caso& c : casos) {
    const auto hashes = parse_refs(r.log, c.texto);
    if (hashes)
      EXPECT_EQ(hashes.value(), c.esperado) << c.texto;
    else
      EXPECT_EQ(std::unexpected(display(hashes.error())), c.esperado) << c.texto;
  }
}

TEST(MesaCola, RowsSkipOtherPayloads) {
  const Registro r = registro();
  const std::vector<ActoRow> esperado = {{1, "ingreso", 5, hash_de("uno"), ""},
                                         {3, "informe", 7, hash_de("dos"), ""}};
  EXPECT_EQ(cola_de(r.log), esperado);

  const auto con_texto =
      cola_de_con(r.log, [](const marlit_core::Hash& h) -> std::optional<std::string> {
        if (h == hash_de("dos")) return "segundo";
        return std::nullopt;
      });
  ASSERT_EQ(con_texto.size(), 2u);
  EXPECT_EQ(con_texto[0].texto, "");
  EXPECT_EQ(con_texto[1].texto, "segundo");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
