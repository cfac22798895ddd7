/*
 * Pins how the settings record turns into JSON and back. Records are built from defaults, from a
 * parsed value or straight from text, then encoded again and compared with golden files or single
 * fields. The two decoding routes are run on the same inputs because they must agree, except on
 * repeated keys, which a parsed value has already merged. The remaining tests cover the module
 * map, where a name without an entry counts as enabled, and the independence of clones.
 */
#include "oskel_config/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

// The path is relative, so the tests must run from the folder that holds tests/golden. A file that
// can't be opened gives an empty string, and the golden comparison then fails without an
// exception.
std::string fixture(const char* name) {
  std::ifstream in(std::string("tests/golden/") + name, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Bad text marks the test as failed but doesn't stop it: the caller carries on with a
// default-constructed Json.
Json parse(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

TEST(OskelConfigTest, RecordDefaultEncodesToTheGoldenObject) {
  Json encoded = OskelConfig{}.to_json();
  EXPECT_EQ(encoded.size(), 30u);
  EXPECT_EQ(encoded.dump(2), fixture("default-config.json"));
}

TEST(OskelConfigTest, AbsentKeysTakeTheirAbsentKeyValues) {
  // Empty object, empty array and a record decoded from text all give the same absent-key
  // record, which differs from the record default in exactly three keys.
  for (const char* text : {"{}", "[]"}) {
    auto decoded = OskelConfig::from_json(parse(text));
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(decoded->to_json().dump(2), fixture("absent-key-config.json")) << text;
    auto from_text = OskelConfig::from_json_text(text);
    ASSERT_TRUE(from_text);
    EXPECT_EQ(from_text->to_json().dump(2), fixture("absent-key-config.json"));
  }
  auto decoded = OskelConfig::from_json(Json::object());
  EXPECT_EQ(decoded->wallpaper_kind, "");
  EXPECT_EQ(decoded->wallpaper_procedural, "");
  EXPECT_EQ(decoded->ai.llm.backend, "");
  EXPECT_FALSE(decoded->ai.llm.is_set());
}

// A record may also be written as an array, its fields taken by position. The order is spelled out
// here because a Json object hands its keys back sorted, not in declaration order. Moving a field
// in the record changes what such arrays mean, and this list has to follow.
TEST(OskelConfigTest, ArrayOfTheDefaultsInDeclarationOrderGivesTheDefault) {
  Json defaults = OskelConfig{}.to_json();
  const char* order[] = {"theme_variant",
                         "theme_drift",
                         "theme_drift_hours",
                         "accent_gradient_span",
                         "accent_gradient_intensity",
                         "accent_gradient_speed",
                         "recording_fake_time",
                         "recording_gradient_span",
                         "recording_gradient_speed",
                         "accent",
                         "palette",
                         "icon_palette",
                         "accents",
                         "lang",
                         "timefmt_24h",
                         "confirmar_destructivas",
                         "modules",
                         "dientes_outside",
                         "sidebar_docked",
                         "pravon_opacidad",
                         "wallpaper_provider",
                         "wallpaper_interval_hours",
                         "wallpaper_kind",
                         "wallpaper_anim_path",
                         "wallpaper_procedural",
                         "ai",
                         "cuota",
                         "entrada",
                         "rundel",
                         "agente"};
  Json array = Json::array();
  // at() throws on a key the encoded record lacks, so a renamed field shows up here at once.
  for (const char* key : order) array.push_back(defaults.at(key));
  auto decoded = OskelConfig::from_json(array);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(json_equal(decoded->to_json(), defaults));

  // The array now has 31 elements for 30 fields. A short array is filled up, as "[]" shows above,
  // but a surplus element refuses the whole record.
  array.push_back(true);
  EXPECT_FALSE(OskelConfig::from_json(array));
}

// No conversion takes place between JSON kinds. The hours field holds 32 unsigned bits, so
// 4294967295 passes and 4294967296 does not; the opacity stops at 255. 24.0 and 2.4e1 equal 24 but
// are read as floating point and refused. A null is refused for a known key instead of counting as
// absent, while an unknown key may hold anything.
TEST(OskelConfigTest, DecodingAcceptsOnlyValuesOfTheFieldsType) {
  struct Case {
    const char* text;
    bool decodes;
  };
  const Case cases[] = {
      {R"({"theme_drift_hours": 4294967295})", true},
      {R"({"theme_drift_hours": 4294967296})", false},
      {R"({"theme_drift_hours": -1})", false},
      {R"({"theme_drift_hours": 24.0})", false},
      {R"({"theme_drift_hours": 2.4e1})", false},
      {R"({"theme_drift_hours": "24"})", false},
      {R"({"pravon_opacidad": 255})", true},
      {R"({"pravon_opacidad": 256})", false},
      {R"({"lang": null})", false},
      {R"({"theme_drift": "true"})", false},
      {R"({"palette": {"bg_app": 1}})", false},
      {R"({"modules": {"vistel": "no"}})", false},
      {R"({"accents": "#FFFFFF"})", false},
      {R"({"ai": null})", false},
      {R"({"entrada": {"rueda_raton": null}})", false},
      {R"({"unknown": {"nested": [1, {"x": null}]}, "otro": null})", true},
      {R"("velune")", false},
      {"24", false},
      {"true", false},
      {"null", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OskelConfig::from_json(parse(c.text)).has_value(), c.decodes) << c.text;
    EXPECT_EQ(OskelConfig::from_json_text(c.text).has_value(), c.decodes) << c.text;
  }
  // The message names the record type, so a reader can tell which level of the settings was of the
  // wrong kind.
  auto error = OskelConfig::from_json(Json("velune")).error().message;
  EXPECT_NE(error.find("struct OskelConfig"), std::string::npos) << error;
}

// Matching is case-sensitive: "Theme_variant" counts as unknown, so theme_variant keeps its value
// "velune". Unknown keys aren't carried along, which means decoding and encoding a file drops
// them.
TEST(OskelConfigTest, KeysMatchExactlyAndUnknownKeysLeaveNoTrace) {
  auto decoded = OskelConfig::from_json(parse(R"({"Theme_variant": "x", "extra": {"a": [1]}})"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->theme_variant, "velune");
  Json encoded = decoded->to_json();
  EXPECT_FALSE(encoded.contains("Theme_variant"));
  EXPECT_FALSE(encoded.contains("extra"));
  EXPECT_EQ(encoded.size(), 30u);
}

// Only the text route can see a repetition, since parse_json has already kept one value per key by
// the time from_json runs.
TEST(OskelConfigTest, TextDecodingRefusesARepeatedRecordKey) {
  auto repeated = OskelConfig::from_json_text(R"({"lang": "a", "lang": "b"})");
  ASSERT_FALSE(repeated);
  EXPECT_NE(repeated.error().message.find("`lang`"), std::string::npos);
  // Nested records refuse their own repeated keys too.
  EXPECT_FALSE(OskelConfig::from_json_text(R"({"ai": {"llm": {"model": "a", "model": "b"}}})"));
  // An unknown key or a map entry may repeat: they are not record keys.
  EXPECT_TRUE(OskelConfig::from_json_text(R"({"x": 1, "x": 2})"));
  auto map = OskelConfig::from_json_text(R"({"palette": {"bg_app": "#000", "bg_app": "#111"}})");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->palette.at("bg_app"), "#111");
  // A parsed value keeps the last occurrence, as the loader's reading does.
  auto value = OskelConfig::from_json(parse(R"({"lang": "a", "lang": "b"})"));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->lang, "b");
}

// A modules object in the input replaces the default map instead of merging with it, hence size 1.
// "pravon" then has no entry and still counts as enabled.
TEST(OskelConfigTest, ModuleMap) {
  auto decoded = OskelConfig::from_json(parse(R"({"modules": {"vistel": false}})"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->modules.size(), 1u);
  EXPECT_FALSE(decoded->module_enabled("vistel"));
  EXPECT_TRUE(decoded->module_enabled("pravon"));

  OskelConfig record;
  EXPECT_TRUE(record.module_enabled("nuevo"));
  // Toggling works on the effective state: "nuevo" has no entry and so counts as on, and the first
  // toggle stores false. The second stores true and keeps the entry instead of erasing it.
  record.toggle_module("nuevo");
  EXPECT_FALSE(record.module_enabled("nuevo"));
  ASSERT_TRUE(record.modules.contains("nuevo"));
  record.toggle_module("nuevo");
  EXPECT_TRUE(record.modules.at("nuevo"));
  record.toggle_module("kelmo");
  EXPECT_FALSE(record.module_enabled("kelmo"));
  // Six defaults plus "nuevo" make 7; "kelmo" was already among the defaults, so its toggle added
  // nothing. The next line checks that toggling a record leaves the default map alone.
  EXPECT_EQ(record.modules.size(), 7u);
  EXPECT_EQ(default_modules().size(), 6u);
}

// Changes a list and a map at different depths of the copy; shared storage at one of these places
// would show up in the original.
TEST(OskelConfigTest, CloneIsIndependent) {
  OskelConfig original;
  OskelConfig copy = original.clone();
  copy.ai.ias.push_back({"A", {}});
  copy.palette["accent"] = "#fff";
  copy.agente.autoridades.push_back("x");
  EXPECT_TRUE(original.ai.ias.empty());
  EXPECT_TRUE(original.palette.empty());
  EXPECT_TRUE(original.agente.autoridades.empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
