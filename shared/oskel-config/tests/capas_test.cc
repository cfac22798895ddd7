/*
 * Checks how the effective configuration is built from files: the defaults come first, then
 * config.json, credenciales.json and context.json are merged over them in that order.
 * efectiva_hasta returns the merged JSON, optionally stopping before a layer, and
 * OskelConfig::load decodes the result into a record. A file that cannot be read or parsed is
 * skipped with a warning, while a value of the wrong type discards the whole result in favour of
 * the defaults. The fixture supplies a scratch home, an adjustable environment and the captured
 * warnings.
 */
#include "oskel_config/capas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

class CapasTest : public testing::Scratch {
 protected:
  std::filesystem::path user() { return config_folder() / "config.json"; }
  std::filesystem::path credentials() { return config_folder() / "credenciales.json"; }
  std::filesystem::path context() { return config_folder() / "context.json"; }
};

// The System layer has no file of its own, so asking for its path gives nothing.
TEST_F(CapasTest, PathsFollowTheXdgConfigurationHome) {
  EXPECT_EQ(config_dir(), config_folder());
  EXPECT_EQ(user_config_path(), user());
  EXPECT_EQ(OskelConfig::path(), user());
  EXPECT_EQ(OskelConfig::path_for(ConfigLayer::User), user());
  EXPECT_EQ(OskelConfig::path_for(ConfigLayer::Context), context());
  EXPECT_EQ(OskelConfig::path_for(ConfigLayer::System), std::nullopt);
  EXPECT_EQ(credentials_path(), credentials());

  // An absolute XDG_CONFIG_HOME replaces the .config folder under the home, and "oskel" is
  // appended to it. A relative one is ignored, as the XDG specification asks.
  install({{"XDG_CONFIG_HOME", (root_ / "xdg").string()}});
  EXPECT_EQ(config_dir(), root_ / "xdg" / "oskel");
  install({{"XDG_CONFIG_HOME", "relativa"}});
  EXPECT_EQ(config_dir(), config_folder());
  // The account database stands in for an empty HOME; without either there is no folder.
  install({{"HOME", ""}}, /*account_home=*/true);
  EXPECT_EQ(config_dir(), config_folder());
  // A home is required even though XDG_CONFIG_HOME is absolute here. Without a folder, loading
  // still answers with the defaults, while a single layer answers with nothing.
  install({{"HOME", ""}, {"XDG_CONFIG_HOME", (root_ / "xdg").string()}});
  EXPECT_EQ(config_dir(), std::nullopt);
  EXPECT_TRUE(json_equal(efectiva_hasta(std::nullopt), OskelConfig{}.to_json()));
  EXPECT_EQ(OskelConfig::load_layer(ConfigLayer::User), std::nullopt);
  EXPECT_TRUE(json_equal(OskelConfig::load().to_json(), OskelConfig{}.to_json()));
}

TEST_F(CapasTest, LayersAreLaidOverTheDefaultsInOrder) {
  // A null pointer for a layer means that its file is not written, which differs from a file with
  // empty content.
  struct Case {
    const char* name;
    const char* user;
    const char* credentials;
    const char* context;
    // Members of the effective value that the case checks, as JSON pointers and values.
    std::vector<std::pair<const char*, const char*>> expected;
  };
  // In "credentials beside user", the model comes from config.json, the key "k" replaces
  // "de-config", and the backend is still the default, because objects merge member by member.
  // Arrays have no such merge: three accents under a layer with one leave one. The empty pointer
  // in the last case selects the whole document.
  const Case cases[] = {
      {"no files",
       nullptr,
       nullptr,
       nullptr,
       {{"/lang", R"("es-PE")"}, {"/ai/llm/backend", R"("deepseek")"}}},
      {"context over user",
       R"({"lang": "qu"})",
       nullptr,
       R"({"lang": "en"})",
       {{"/lang", R"("en")"}}},
      {"credentials beside user",
       R"({"ai": {"llm": {"model": "m", "api_key": "de-config"}}})",
       R"({"ai": {"llm": {"api_key": "k"}}})",
       nullptr,
       {{"/ai/llm/model", R"("m")"},
        {"/ai/llm/api_key", R"("k")"},
        {"/ai/llm/backend", R"("deepseek")"}}},
      {"context over credentials",
       nullptr,
       R"({"ai": {"llm": {"api_key": "k"}}})",
       R"({"ai": {"llm": {"api_key": "c"}}})",
       {{"/ai/llm/api_key", R"("c")"}}},
      {"nested objects merge",
       R"({"palette": {"bg_app": "#000000"}})",
       nullptr,
       R"({"palette": {"fg_text": "#FFFFFF"}})",
       {{"/palette", R"({"bg_app": "#000000", "fg_text": "#FFFFFF"})"}}},
      {"lists are replaced whole",
       R"({"accents": ["#1", "#2", "#3"]})",
       nullptr,
       R"({"accents": ["#4"]})",
       {{"/accents", R"(["#4"])"}}},
      {"a non-object layer replaces everything", R"({"lang": "qu"})", nullptr, "[]", {{"", "[]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the files of the previous case, since a null layer would otherwise find an old one.
    std::filesystem::remove_all(config_folder());
    if (c.user) write(user(), c.user);
    if (c.credentials) write(credentials(), c.credentials);
    if (c.context) write(context(), c.context);
    Json effective = efectiva_hasta(std::nullopt);
    for (const auto& [pointer, value] : c.expected) {
      EXPECT_TRUE(json_equal(effective.at(Json::json_pointer(pointer)), parse_json(value).value()))
          << pointer;
    }
  }
  EXPECT_TRUE(warnings().empty());
}

// The bound is exclusive, and credentials belong to the user layer: stopping at User leaves out
// both config.json and the token, while stopping at Context includes both.
TEST_F(CapasTest, BoundsStopBeforeTheirLayer) {
  write(user(), R"({"lang": "qu"})");
  write(credentials(), R"({"token": "t"})");
  write(context(), R"({"lang": "en"})");
  EXPECT_EQ(efectiva_hasta(ConfigLayer::System).at("lang"), "es-PE");
  EXPECT_EQ(efectiva_hasta(ConfigLayer::User).at("lang"), "es-PE");
  EXPECT_FALSE(efectiva_hasta(ConfigLayer::User).contains("token"));
  EXPECT_EQ(efectiva_hasta(ConfigLayer::Context).at("lang"), "qu");
  EXPECT_EQ(efectiva_hasta(ConfigLayer::Context).at("token"), "t");
  EXPECT_EQ(efectiva_hasta(std::nullopt).at("lang"), "en");
  EXPECT_EQ(OskelConfig::load().lang, "en");
}

TEST_F(CapasTest, OneWrongTypedValueInAnyLayerGivesTheWholeDefault) {
  write(user(), R"({"lang": "qu", "theme_drift": false})");
  // Null is valid JSON but not a valid rueda_raton. The merge succeeds and decoding then fails, so
  // the sound "qu" from the other file is lost too, and no warning is recorded.
  write(context(), R"({"entrada": {"rueda_raton": null}})");
  OskelConfig loaded = OskelConfig::load();
  EXPECT_TRUE(json_equal(loaded.to_json(), OskelConfig{}.to_json()));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(CapasTest, AnArrayLayerLeavesAbsentKeyValues) {
  // The array replaces the defaults in the merge and then decodes as a positional record without
  // elements. Each member gets the value of an absent key, which for the backend is empty and not
  // "deepseek", though for lang it is still "es-PE".
  write(user(), "[]");
  OskelConfig loaded = OskelConfig::load();
  EXPECT_EQ(loaded.wallpaper_kind, "");
  EXPECT_EQ(loaded.ai.llm.backend, "");
  EXPECT_EQ(loaded.lang, "es-PE");
}

TEST_F(CapasTest, UnparsableFilesAreSkippedWithAWarningThatQuotesNothing) {
  // An empty file, one that starts with a byte order mark, and one cut off before its closing
  // brace.
  for (const char* content : {"", "\xEF\xBB\xBF{\"lang\": \"qu\"}", R"({"lang": "qu")"}) {
    // Each round must count its own two warnings, one for config.json and one for
    // credenciales.json; context.json parses and still applies.
    warnings_->clear();
    write(user(), content);
    write(credentials(), R"({"ai": {"llm": {"api_key": "hunter2-secreto")");
    write(context(), R"({"timefmt_24h": false})");
    OskelConfig loaded = OskelConfig::load();
    EXPECT_EQ(loaded.lang, "es-PE");
    EXPECT_FALSE(loaded.timefmt_24h);
    auto seen = warnings();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, "oskel-config: parse failed");
    EXPECT_EQ(seen[0].path, user().string());
    EXPECT_EQ(seen[1].path, credentials().string());
    // The broken file holds a key, so the parser's message must not carry any of the text it
    // stopped at.
    EXPECT_EQ(seen[1].error.find("hunter2"), std::string::npos) << seen[1].error;
  }
}

TEST_F(CapasTest, UnreadableSourcesAreSkippedWithAWarning) {
  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directories(user());
  write(context(), R"({"lang": "en"})");
  // A failed read costs only its own layer; the context is still laid over the defaults.
  EXPECT_EQ(OskelConfig::load().lang, "en");
  auto seen = warnings();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, "oskel-config: read failed");
  EXPECT_EQ(seen[0].path, user().string());
  EXPECT_FALSE(seen[0].error.empty());
  EXPECT_EQ(OskelConfig::load_layer(ConfigLayer::User), std::nullopt);
}

TEST_F(CapasTest, AFolderThatIsNotOneIsSkippedWithWarnings) {
  // A file where the settings folder should be: every source fails to read, even for the
  // superuser, and loading still answers.
  write(config_folder(), "no soy carpeta");
  EXPECT_TRUE(json_equal(OskelConfig::load().to_json(), OskelConfig{}.to_json()));
  auto seen = warnings();
  // One warning for each of the three files, as each is tried on its own.
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& warning : seen) EXPECT_EQ(warning.message, "oskel-config: read failed");
}

TEST_F(CapasTest, AnUnreadableFolderIsSkippedWithWarnings) {
  // Root reads past permission bits, so the failure this test needs would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  write(user(), R"({"lang": "qu"})");
  std::filesystem::permissions(config_folder(), std::filesystem::perms::none);
  EXPECT_EQ(OskelConfig::load().lang, "es-PE");
  EXPECT_EQ(warnings().size(), 3u);
  // Restores access, without which the folder's contents could not be listed or removed.
  std::filesystem::permissions(config_folder(), std::filesystem::perms::owner_all);
}

TEST_F(CapasTest, LoadLayerAndDeCasaDecodeOneFileAlone) {
  write(user(), R"({"lang": "qu"})");
  write(context(), R"({"lang": "en"})");
  // A layer loaded alone is not laid over the defaults, so wallpaper_kind, absent from the file,
  // reads as empty.
  auto user_layer = OskelConfig::load_layer(ConfigLayer::User);
  ASSERT_TRUE(user_layer);
  EXPECT_EQ(user_layer->lang, "qu");
  EXPECT_EQ(user_layer->wallpaper_kind, "");
  EXPECT_EQ(OskelConfig::load_layer(ConfigLayer::Context)->lang, "en");
  EXPECT_EQ(OskelConfig::load_layer(ConfigLayer::System), std::nullopt);

  // This path refuses a repeated key and names it in the warning, where load accepts the file
  // without one.
  write(user(), R"({"lang": "a", "lang": "b"})");
  EXPECT_EQ(OskelConfig::load_layer(ConfigLayer::User), std::nullopt);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0].message, "oskel-config: parse failed");
  EXPECT_NE(warnings()[0].error.find("`lang`"), std::string::npos);
  // The loader's own reading keeps the last of the repeated keys.
  EXPECT_EQ(OskelConfig::load().lang, "en");

  // de_casa takes the home as an argument and reads .config/oskel/config.json below it. A missing
  // file gives the full defaults, a valid one is decoded alone with absent keys left empty, and a
  // wrong type gives the defaults again.
  std::filesystem::path other = root_ / "otra";
  EXPECT_TRUE(json_equal(OskelConfig::de_casa(other).to_json(), OskelConfig{}.to_json()));
  write(other / ".config/oskel/config.json", R"({"lang": "ay"})");
  OskelConfig from_home = OskelConfig::de_casa(other);
  EXPECT_EQ(from_home.lang, "ay");
  EXPECT_EQ(from_home.wallpaper_procedural, "");
  write(other / ".config/oskel/config.json", R"({"lang": 1})");
  EXPECT_EQ(OskelConfig::de_casa(other).lang, "es-PE");
}

TEST_F(CapasTest, MergeRule) {
  Json target = parse_json(R"({"a": {"b": 1, "c": [1, 2]}, "d": "x"})").value();
  // Only where both sides are objects does the merge go deeper: b stays, c is replaced as a whole,
  // and the string d gives way to an object. Null is stored as a value and does not remove the
  // key.
  merge_json(target, parse_json(R"({"a": {"c": [3], "e": null}, "d": {"f": 1}})").value());
  EXPECT_TRUE(json_equal(
      target, parse_json(R"({"a": {"b": 1, "c": [3], "e": null}, "d": {"f": 1}})").value()));
  // A source that is not an object replaces the target even at the top level.
  merge_json(target, Json(5));
  EXPECT_TRUE(json_equal(target, Json(5)));
}

TEST(ConfigErrorTest, DisplayTexts) {
  // The text shows the given message after the prefix for its kind; the error code does not appear
  // in it.
  EXPECT_EQ(display(ConfigError::io(std::errc::invalid_argument, "config path sin parent")),
            "io: config path sin parent");
  EXPECT_EQ(display(ConfigError::json("x")), "json: x");
  EXPECT_EQ(display(ConfigError::watch("y")), "vigilante de archivos: y");
  // The wording is left open; it only has to be a single line that is not empty.
  std::string no_dirs = display(ConfigError::no_dirs());
  EXPECT_FALSE(no_dirs.empty());
  EXPECT_EQ(no_dirs.find('\n'), std::string::npos);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
