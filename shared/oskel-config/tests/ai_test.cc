/*
 * Pins how AiConfig and its nested records are read from JSON and written back. Objects are
 * matched by key, and the configuration and its llm settings may also come as positional arrays.
 * Entries of ias are stricter: they must be objects, because their name and settings share one
 * flat level. Missing members read as empty values, which differ from the suite default, where a
 * backend is already chosen.
 */
#include "oskel_config/ai.h"

#include <gtest/gtest.h>

#include "oskel_config/config.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

Json parse(std::string_view text) { return parse_json(text).value(); }

TEST(AiConfigTest, AbsentKeysAndSuiteDefault) {
  auto empty = AiConfig::from_json(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, AiConfig{});
  EXPECT_FALSE(empty->llm.is_set());
  // The entry list and the two maps are left out while empty, but empty strings, zeros and nested
  // records are written.
  EXPECT_EQ(
      AiConfig{}.to_json().dump(),
      R"({"llm":{"alcance":"","api_key":"","backend":"","endpoint":"","model":""},"principal_nombre":"",)"
      R"("semantic":{"dim":0,"enabled":false,"socket":""},)"
      R"("voz":{"llamado":"","manos_libres":false,"stt":"","tts":"","wake":false}})");
  Json suite = suite_default_ai().to_json();
  std::vector<std::string> keys;
  for (auto member = suite.begin(); member != suite.end(); ++member) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"llm", "principal_nombre", "semantic", "voz"}));
  EXPECT_EQ(suite.at("llm").at("backend"), "deepseek");
  EXPECT_TRUE(suite_default_ai().llm.is_set());
}

TEST(AiConfigTest, EntriesAreFlattened) {
  // An unknown key is ignored, and a missing name reads as an empty one instead of failing.
  auto read = AiConfig::from_json(
      parse(R"({"ias": [{"nombre": "A", "backend": "b", "extra": 3}, {"model": "m"}]})"));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->ias.size(), 2u);
  EXPECT_EQ(read->ias[0].nombre, "A");
  EXPECT_EQ(read->ias[0].settings, (LlmSettings{"b", "", "", "", ""}));
  EXPECT_EQ(read->ias[1].nombre, "");
  EXPECT_EQ(read->ias[1].settings.model, "m");
  EXPECT_EQ(read->ias[0].to_json().dump(),
            R"({"alcance":"","api_key":"","backend":"b","endpoint":"","model":"","nombre":"A"})");
}

TEST(AiConfigTest, ReadingRules) {
  // Positional arrays may not be longer than the record: llm has five fields and is given six, and
  // the whole configuration has seven and is given eight.
  const char* failing[] = {
      R"({"ias": [["A"]]})",
      R"({"ias": {"nombre": "A"}})",
      R"({"llm": ["a", "b", "c", "d", "e", "f"]})",
      R"({"principal_nombre": null})",
      R"({"llm": {"model": null}})",
      R"({"por_rol": {"x": null}})",
      R"({"ias": [{"nombre": 1}]})",
      R"({"ias": [{"api_key": 1}]})",
      R"([{}, "", [], {}, {}, {}, {}, 1])",
      "3",
  };
  for (const char* text : failing) EXPECT_FALSE(AiConfig::from_json(parse(text))) << text;
  auto pair = AiConfig::from_json(parse(R"({"llm": ["b", "m"]})"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->llm, (LlmSettings{"b", "m", "", "", ""}));
  // Elements follow the order llm, principal_nombre, ias, por_rol; the members after them keep
  // their defaults.
  auto positional = AiConfig::from_json(parse(R"([{}, "Jefe", [{"nombre": "A"}], {"r": "A"}])"));
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->principal_nombre, "Jefe");
  EXPECT_EQ(positional->por_rol.at("r"), "A");
  auto error = AiConfig::from_json(parse(R"({"ias": [["A"]]})")).error().message;
  EXPECT_NE(error.find("struct NamedLlm"), std::string::npos) << error;
  // Repeats are refused both for the entry's own key and for a key of the flattened settings.
  EXPECT_FALSE(NamedLlm::from_json_text(R"({"nombre": "a", "nombre": "b"})"));
  EXPECT_FALSE(NamedLlm::from_json_text(R"({"backend": "a", "backend": "b"})"));
}

TEST(AiConfigTest, IsSetLooksAtTheTrimmedBackend) {
  // The backend alone decides; the other four fields do not make a model count as set.
  EXPECT_FALSE((LlmSettings{"   ", "m", "k", "e", "a"}.is_set()));
  EXPECT_TRUE((LlmSettings{" x ", "", "", "", ""}.is_set()));
}

TEST(AiConfigTest, WrittenRecordReadsBackEqual) {
  AiConfig ai;
  ai.llm = {"b", "m", "k", "e", "a"};
  ai.principal_nombre = "P";
  // Two entries named A are kept as they are: reading does not enforce the unique names that the
  // editing operations give out.
  ai.ias = {{"A", {"x", "", "k2", "", ""}}, {"A", {}}};
  ai.por_rol = {{"r", "A"}};
  ai.por_app = {{"app", "P"}};
  ai.semantic = {true, "s", 4};
  ai.voz = {"a", "b", "c", true, false};
  EXPECT_EQ(AiConfig::from_json(ai.to_json()).value(), ai);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
