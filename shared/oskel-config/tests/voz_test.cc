#include "oskel_config/voz.h"

#include <gtest/gtest.h>

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

Json parse(std::string_view text) { return parse_json(text).value(); }

TEST(VozTest, EffectiveCallWord) {
  struct Case {
    const char* llamado;
    const char* effective;
  };
  const Case cases[] = {
      {"  hola\n", "hola"},         {"\t\r\n ", "pravon"},      {"", "pravon"},
      {"oye pravon", "oye pravon"}, {"\u00A0eco\u2003", "eco"},
  };
  for (const Case& c : cases) {
    VozSettings voz;
    voz.llamado = c.llamado;
    EXPECT_EQ(voz.effective_llamado(), c.effective) << c.llamado;
  }
  VozSettings voz;
  voz.llamado = " x ";
  // The view points into the record's own text.
  EXPECT_EQ(voz.effective_llamado().data(), voz.llamado.data() + 1);
}

TEST(VozTest, DefaultsAndReading) {
  EXPECT_EQ(VozSettings{}.to_json().dump(),
            R"({"llamado":"","manos_libres":false,"stt":"","tts":"","wake":false})");
  EXPECT_EQ(SemanticSettings{}.to_json().dump(), R"({"dim":0,"enabled":false,"socket":""})");
  for (const char* empty : {"{}", "[]"}) {
    EXPECT_EQ(VozSettings::from_json(parse(empty)).value(), VozSettings{});
    EXPECT_EQ(SemanticSettings::from_json(parse(empty)).value(), SemanticSettings{});
  }
  EXPECT_FALSE(VozSettings::from_json(Json(nullptr)));
  EXPECT_FALSE(SemanticSettings::from_json(Json(nullptr)));
  auto misspelt = VozSettings::from_json(parse(R"({"Wake": true})"));
  ASSERT_TRUE(misspelt);
  EXPECT_FALSE(misspelt->wake);
  EXPECT_FALSE(misspelt->to_json().contains("Wake"));
  for (const char* bad :
       {R"({"dim": -1})", R"({"dim": 2.0})", R"({"dim": 1e3})", R"({"dim": "3"})"}) {
    EXPECT_FALSE(SemanticSettings::from_json(parse(bad))) << bad;
  }
  auto one = SemanticSettings::from_json(parse("[true]"));
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, (SemanticSettings{true, "", 0}));
  EXPECT_FALSE(SemanticSettings::from_json(parse(R"([true, "", 0, 1])")));
  EXPECT_FALSE(VozSettings::from_json(parse(R"(["", "", "", false, false, 1])")));
  EXPECT_FALSE(VozSettings::from_json_text(R"({"wake": true, "wake": false})"));
}

TEST(VozTest, WrittenRecordsReadBackEqual) {
  SemanticSettings semantic{true, "/run/semantic.sock", 18446744073709551615ull};
  VozSettings voz{"whisper", "piper", "", true, true};
  EXPECT_EQ(SemanticSettings::from_json(semantic.to_json()).value(), semantic);
  EXPECT_EQ(VozSettings::from_json(voz.to_json()).value(), voz);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
