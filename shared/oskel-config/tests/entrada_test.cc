/*
 * Covers the small records nested in the settings: scroll direction, quota and rundel. They share
 * one set of reading rules: objects or positional arrays, defaults for what is left out, and no
 * conversion between kinds. Each is tested alone, and the scroll record also inside the full
 * settings, where a bad nested value refuses the whole.
 */
#include "oskel_config/entrada.h"

#include <gtest/gtest.h>

#include "oskel_config/config.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

// Takes value() without a check, so it is meant for valid JSON only.
Json parse(std::string_view text) { return parse_json(text).value(); }

// Trimming covers Unicode spaces such as U+00A0 and U+3000 as well as ASCII ones. What remains
// must equal "natural" in lower case; other text, including the empty string, means not natural.
// Each row is tried on both devices to show that neither setting affects the other.
TEST(EntradaTest, NaturalDirectionIsTheTrimmedWordExactly) {
  struct Case {
    const char* text;
    bool natural;
  };
  const Case cases[] = {
      {"natural", true},  {" natural\n", true}, {"natural\u00A0", true}, {"\u3000natural\t", true},
      {"Natural", false}, {"NATURAL", false},   {"natural-x", false},    {"nat ural", false},
      {"", false},        {"inverso", false},
  };
  for (const Case& c : cases) {
    EntradaConfig mouse{c.text, ""};
    EXPECT_EQ(mouse.raton_natural(), c.natural) << c.text;
    EXPECT_FALSE(mouse.touchpad_natural());
    EntradaConfig touchpad{"", c.text};
    EXPECT_EQ(touchpad.touchpad_natural(), c.natural) << c.text;
    EXPECT_FALSE(touchpad.raton_natural());
  }
}

TEST(EntradaTest, WithinTheSettingsRecord) {
  auto record = OskelConfig::from_json(parse(R"({"entrada": {"rueda_raton": "natural"}})"));
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->entrada.raton_natural());
  EXPECT_FALSE(record->entrada.touchpad_natural());
  EXPECT_FALSE(OskelConfig::from_json(parse(R"({"entrada": {"rueda_raton": null}})")));
}

// In these records an absent key gives the same value as the default record, which isn't so for
// the full settings.
TEST(EntradaTest, DefaultsAndAbsentKeysAreOneGoldenTable) {
  EXPECT_EQ(EntradaConfig{}.to_json().dump(), R"({"rueda_raton":"","rueda_touchpad":""})");
  EXPECT_EQ(CuotaSettings{}.to_json().dump(), R"({"certificador_bin":"","historias":0})");
  EXPECT_EQ(RundelSettings{}.to_json().dump(), R"({"reactiva":true,"titila_idle":true})");
  for (const char* empty : {"{}", "[]"}) {
    EXPECT_EQ(EntradaConfig::from_json(parse(empty)).value(), EntradaConfig{});
    EXPECT_EQ(CuotaSettings::from_json(parse(empty)).value(), CuotaSettings{});
    EXPECT_EQ(RundelSettings::from_json(parse(empty)).value(), RundelSettings{});
  }
}

TEST(EntradaTest, ReadingRules) {
  // Elements fill fields by position and the rest keep their defaults: one false sets reactiva and
  // leaves titila_idle true. A third element has no field and is refused.
  EXPECT_EQ(RundelSettings::from_json(parse("[false]")).value(), (RundelSettings{false, true}));
  EXPECT_EQ(RundelSettings::from_json(parse("[false, false]")).value(),
            (RundelSettings{false, false}));
  auto three = RundelSettings::from_json(parse("[false, false, true]"));
  ASSERT_FALSE(three);
  EXPECT_NE(three.error().message.find("fewer elements in array"), std::string::npos);
  EXPECT_FALSE(RundelSettings::from_json(parse(R"({"reactiva": "true"})")));
  for (const char* bad :
       {R"({"historias": -1})", R"({"historias": 2.0})", R"({"historias": "2"})"}) {
    EXPECT_FALSE(CuotaSettings::from_json(parse(bad))) << bad;
  }
  // The largest unsigned 64-bit value must survive; a detour through a double would round it.
  EXPECT_EQ(CuotaSettings::from_json(parse(R"({"historias": 18446744073709551615})"))->historias,
            18446744073709551615ull);
  auto misspelt = EntradaConfig::from_json(parse(R"({"Rueda_raton": "natural"})"));
  ASSERT_TRUE(misspelt);
  EXPECT_EQ(misspelt->rueda_raton, "");
  EXPECT_FALSE(misspelt->to_json().contains("Rueda_raton"));
  for (const char* other : {"null", "true", "1", R"("x")"}) {
    auto error = EntradaConfig::from_json(parse(other));
    ASSERT_FALSE(error);
    EXPECT_NE(error.error().message.find("struct EntradaConfig"), std::string::npos);
  }
  EXPECT_FALSE(CuotaSettings::from_json_text(R"({"historias": 1, "historias": 2})"));
}

// Text is stored as given: the spaces around "natural" are ignored when the direction is asked
// for, not removed on writing.
TEST(EntradaTest, WrittenRecordsReadBackEqual) {
  EntradaConfig entrada{" natural ", "ñandú"};
  CuotaSettings cuota{"/usr/bin/cert", 18446744073709551615ull};
  RundelSettings rundel{false, true};
  EXPECT_EQ(EntradaConfig::from_json(entrada.to_json()).value(), entrada);
  EXPECT_EQ(CuotaSettings::from_json(cuota.to_json()).value(), cuota);
  EXPECT_EQ(RundelSettings::from_json(rundel.to_json()).value(), rundel);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
