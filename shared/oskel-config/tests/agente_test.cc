/*
 * Pins the JSON form of AgenteSettings in both directions. The tests build a value from text or
 * piece by piece, decode it with from_json, and compare members or what to_json writes back.
 * Objects are matched by key and arrays by position, and in both forms missing members take their
 * defaults. A refused value comes back as an error holding a message.
 */
#include "oskel_config/agente.h"

#include <gtest/gtest.h>

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

Json parse(std::string_view text) { return parse_json(text).value(); }

TEST(AgenteTest, DefaultWritesExactlyEightKeys) {
  // Unset flags and empty lists are left out of the output, except autoridades, which is written
  // even when empty.
  EXPECT_EQ(AgenteSettings{}.to_json().dump(),
            R"({"autoridades":[],"concedido_en":0,"concesion_path":"","exigir_firma":false,)"
            R"("perfil":"","revocado":false,"sesion":"","vencimiento":""})");
  EXPECT_EQ(AgenteSettings::from_json(parse("{}")).value(), AgenteSettings{});
  EXPECT_EQ(AgenteSettings::from_json(parse("[]")).value(), AgenteSettings{});
}

TEST(AgenteTest, FlagsHaveThreeStates) {
  // A false flag is a stated answer and must survive writing, while null reads the same as an
  // absent key and is not written back.
  auto read =
      AgenteSettings::from_json(parse(R"({"root": false, "deploy": null, "escritorios": []})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->root, std::optional<bool>(false));
  EXPECT_FALSE(read->deploy.has_value());
  Json written = read->to_json();
  EXPECT_EQ(written.at("root"), false);
  EXPECT_FALSE(written.contains("deploy"));
  EXPECT_FALSE(written.contains("escritorios"));
  EXPECT_TRUE(written.at("autoridades").is_array());
  // Keys are case-sensitive, and an unknown one is dropped without an error, so a misspelt flag
  // stays unset.
  auto misspelt = AgenteSettings::from_json(parse(R"({"Root": true})"));
  ASSERT_TRUE(misspelt);
  EXPECT_FALSE(misspelt->root.has_value());
  EXPECT_FALSE(misspelt->to_json().contains("Root"));
}

TEST(AgenteTest, FullRecordReadsBackEqual) {
  AgenteSettings full;
  full.perfil = "operador";
  // Sets all ten flags, with network alone true, so that a flag swapped with network in reading or
  // writing would break the equality below.
  for (auto* flag :
       {&full.turno, &full.observe, &full.compositor, &full.control_plane, &full.deploy,
        &full.unit_restart, &full.identity_bus, &full.network, &full.document_write, &full.root}) {
    *flag = flag == &full.network;
  }
  full.vencimiento = "2030-01-01";
  full.sesion = "s";
  // The largest 64-bit unsigned value, which would not survive a trip through a signed integer or
  // a double.
  full.concedido_en = 18446744073709551615ull;
  full.revocado = true;
  full.exigir_firma = true;
  full.autoridades = {"a", "a", ""};
  full.concesion_path = "/c";
  full.escritorios = {3, 1, 3};
  full.unidades = {"u2", "u1"};
  full.deploy_origenes = {"o"};
  full.deploy_destinos = {"d", "d"};
  full.equipos = {"e"};
  full.documentos = {"x", ""};
  // The 8 keys of the default record, plus 10 flags and 6 optional lists, make 24.
  EXPECT_EQ(full.to_json().size(), 24u);
  EXPECT_EQ(AgenteSettings::from_json(full.to_json()).value(), full);
}

TEST(AgenteTest, ReadingRules) {
  // Null is accepted for flags only; for strings, lists and plain booleans it is an error.
  const char* failing[] = {
      R"({"concedido_en": -1})", R"({"concedido_en": 1.5})",  R"({"concedido_en": "1"})",
      R"({"unidades": "u"})",    R"({"unidades": ["a", 1]})", R"({"escritorios": [1, -2]})",
      R"({"perfil": null})",     R"({"autoridades": null})",  R"({"revocado": null})",
      R"({"turno": "yes"})",
  };
  for (const char* text : failing) EXPECT_FALSE(AgenteSettings::from_json(parse(text))) << text;
  EXPECT_EQ(
      AgenteSettings::from_json(parse(R"({"concedido_en": 18446744073709551615})"))->concedido_en,
      18446744073709551615ull);

  Json full = Json::array();
  full.push_back("p");
  // Even steps give true and odd ones null, so turno (element 1) is true and observe (element 2)
  // is unset.
  for (int i = 0; i < 10; ++i) full.push_back(i % 2 == 0 ? Json(true) : Json(nullptr));
  for (Json item : {Json("v"), Json("s"), Json(7), Json(true), Json(false), Json::array({"a"}),
                    Json("c"), Json::array({1}), Json::array({"u"}), Json::array(), Json::array(),
                    Json::array(), Json::array({"doc"})}) {
    full.push_back(item);
  }
  ASSERT_EQ(full.size(), 24u);
  auto filled = AgenteSettings::from_json(full);
  ASSERT_TRUE(filled) << filled.error().message;
  EXPECT_EQ(filled->turno, std::optional<bool>(true));
  EXPECT_FALSE(filled->observe.has_value());
  EXPECT_EQ(filled->concedido_en, 7u);
  EXPECT_EQ(filled->documentos, std::vector<std::string>{"doc"});
  // A 25th element is refused, whereas an array that stops early is accepted, as the one-element
  // case below shows.
  full.push_back(1);
  auto too_long = AgenteSettings::from_json(full);
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().message.find("fewer elements in array"), std::string::npos);
  auto only_profile = AgenteSettings::from_json(parse(R"(["p"])"));
  ASSERT_TRUE(only_profile);
  AgenteSettings expected;
  expected.perfil = "p";
  EXPECT_EQ(*only_profile, expected);
  EXPECT_NE(AgenteSettings::from_json(Json(1)).error().message.find("struct AgenteSettings"),
            std::string::npos);
  // Repeated keys have to be caught while reading the text, because a parsed object holds one
  // value per key.
  EXPECT_FALSE(AgenteSettings::from_json_text(R"({"perfil": "a", "perfil": "b"})"));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
