/*
 * Exercises saving, from the comparison of records down to the files on disk. A save encodes the
 * record, keeps only what differs from the layers beneath, moves secrets into a file of their own
 * for a user save, and writes the result. Loading stacks the layers again, so most tests save,
 * inspect the raw files and load. Two tables at the end test the comparison and the splitting of
 * secrets without touching the disk.
 */
#include "oskel_config/guardar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "oskel_config/capas.h"
#include "test_support.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

class GuardarTest : public testing::Scratch {
 protected:
  std::filesystem::path user() { return config_folder() / "config.json"; }
  std::filesystem::path credentials() { return config_folder() / "credenciales.json"; }
  std::filesystem::path context() { return config_folder() / "context.json"; }
  // Keeps only the permission bits. If stat fails the expectation reports it, and the zeroed
  // struct gives mode 0.
  static mode_t mode_of(const std::filesystem::path& path) {
    struct stat metadata {};
    EXPECT_EQ(::stat(path.c_str(), &metadata), 0) << path;
    return metadata.st_mode & 0777;
  }
};

// Maps and nested records are written member by member, but a list is written whole once one
// element differs, because a list can't be merged by position. The temporary file must be gone
// after each save.
TEST_F(GuardarTest, OnlyWhatDiffersIsWritten) {
  struct Case {
    const char* name;
    void (*change)(OskelConfig&);
    const char* written;
  };
  const Case cases[] = {
      {"the default", [](OskelConfig&) {}, "{}"},
      {"one text", [](OskelConfig& c) { c.lang = "qu"; }, "{\n  \"lang\": \"qu\"\n}"},
      {"one map entry more", [](OskelConfig& c) { c.palette["bg_app"] = "#000000"; },
       "{\n  \"palette\": {\n    \"bg_app\": \"#000000\"\n  }\n}"},
      {"one list element", [](OskelConfig& c) { c.accents[1] = "#FFFFFF"; },
       "{\n  \"accents\": [\n    \"#6E8CDC\",\n    \"#FFFFFF\",\n    \"#E8C97A\",\n    "
       "\"#E89B6E\",\n    \"#8FB58C\"\n  ]\n}"},
      {"a nested member", [](OskelConfig& c) { c.ai.voz.wake = true; },
       "{\n  \"ai\": {\n    \"voz\": {\n      \"wake\": true\n    }\n  }\n}"},
      {"a removed map entry is not recorded", [](OskelConfig& c) { c.modules.erase("kelmo"); },
       "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OskelConfig record;
    c.change(record);
    auto saved = record.save();
    ASSERT_TRUE(saved) << display(saved.error());
    EXPECT_EQ(*saved, user());
    EXPECT_EQ(read(user()), c.written);
    EXPECT_FALSE(std::filesystem::exists(config_folder() / "config.json.tmp"));
  }
  // Reads the file left by the last case, so that case has to stay last. Erasing "kelmo" leaves no
  // trace in the difference, and loading takes it from the defaults again: switching a module off
  // needs a stored false.
  EXPECT_EQ(OskelConfig::load().modules.count("kelmo"), 1u);
}

TEST_F(GuardarTest, SavedValuesComeBack) {
  OskelConfig record;
  record.lang = "ay";
  record.theme_drift_hours = 5;
  record.ai.ias.push_back({"A", {"b", "m", "clave-de-lista", "", ""}});
  record.agente.root = false;
  ASSERT_TRUE(record.save());
  OskelConfig loaded = OskelConfig::load();
  EXPECT_TRUE(json_equal(loaded.to_json(), record.to_json()));
}

// The key is taken out of the difference and stored under the same path in the credentials file.
// Objects emptied by this vanish, which is why the user file is just "{}". Both files are readable
// and writable by their owner only, and loading puts the key back in place.
TEST_F(GuardarTest, SecretsGoToTheCredentialsFile) {
  OskelConfig record;
  record.ai.llm.api_key = "sk-123";
  ASSERT_TRUE(record.save());
  EXPECT_EQ(read(credentials()),
            "{\n  \"ai\": {\n    \"llm\": {\n      \"api_key\": \"sk-123\"\n    }\n  }\n}");
  EXPECT_EQ(read(user()), "{}");
  EXPECT_EQ(mode_of(user()), 0600u);
  EXPECT_EQ(mode_of(credentials()), 0600u);
  EXPECT_EQ(OskelConfig::load().ai.llm.api_key, "sk-123");

  // Other members of the same object stay in the user file; a key inside a list stays too.
  record.ai.llm.model = "m";
  record.ai.ias.push_back({"A", {"", "", "clave-de-lista", "", ""}});
  ASSERT_TRUE(record.save());
  Json user_file = parse_json(read(user())).value();
  EXPECT_EQ(user_file.at("ai").at("llm").at("model"), "m");
  EXPECT_FALSE(user_file.at("ai").at("llm").contains("api_key"));
  EXPECT_EQ(user_file.at("ai").at("ias").at(0).at("api_key"), "clave-de-lista");

  // With no secret left the credentials file goes.
  record.ai.llm.api_key.clear();
  ASSERT_TRUE(record.save());
  EXPECT_FALSE(std::filesystem::exists(credentials()));
  // A second save finds no credentials file to remove, and that must not count as an error.
  ASSERT_TRUE(record.save());
}

// A context save is compared with what the user files give, not with the defaults. "lang" comes
// from config.json and so is left out. timefmt_24h must be written although it equals the default,
// or the false in config.json would win on the next load.
TEST_F(GuardarTest, ContextLayerLiesOverTheUserFile) {
  write(user(), R"({"lang": "qu", "timefmt_24h": false})");
  write(credentials(), R"({"ai": {"llm": {"api_key": "k"}}})");
  OskelConfig record = OskelConfig::load();
  record.timefmt_24h = true;  // differs from config.json, equals the default
  record.ai.llm.api_key = "otra";
  auto saved = record.save_to(ConfigLayer::Context);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, context());
  Json context_file = parse_json(read(context())).value();
  EXPECT_FALSE(context_file.contains("lang"));
  EXPECT_EQ(context_file.at("timefmt_24h"), true);
  // Secrets of a context save stay in the context file, and the credentials file is untouched.
  EXPECT_EQ(context_file.at("ai").at("llm").at("api_key"), "otra");
  EXPECT_EQ(read(credentials()), R"({"ai": {"llm": {"api_key": "k"}}})");
}

TEST_F(GuardarTest, Failures) {
  // Runs before any successful save, so the missing folder shows that a refused layer creates
  // nothing on disk.
  auto system = OskelConfig{}.save_to(ConfigLayer::System);
  ASSERT_FALSE(system);
  EXPECT_EQ(system.error().kind(), ConfigError::Kind::NoDirs);
  EXPECT_FALSE(std::filesystem::exists(config_folder()));

  write(root_ / "no-carpeta", "x");
  // The configuration home is a regular file here, so no folder can be made inside it and the
  // failure is reported as Io. An empty HOME is different: no location can be worked out at all,
  // which gives NoDirs.
  install({{"XDG_CONFIG_HOME", (root_ / "no-carpeta").string()}});
  auto blocked = OskelConfig{}.save();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), ConfigError::Kind::Io);

  install({{"HOME", ""}});
  auto homeless = OskelConfig{}.save();
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error().kind(), ConfigError::Kind::NoDirs);

  install({});
  OskelConfig unprintable;
  // A lone 0xFF byte is not valid UTF-8 and can't be printed as JSON, so the save fails with a
  // Json error.
  unprintable.lang = "\xFF";
  auto bad_text = unprintable.save();
  ASSERT_FALSE(bad_text);
  EXPECT_EQ(bad_text.error().kind(), ConfigError::Kind::Json);
}

// Eight threads save 20 times each to the same path. Every writer uses its own letter and length,
// for example 3000 times 'c' for i = 2, so a file mixed from two writers would show a second
// letter, an odd length or broken JSON. Which writer ends up last doesn't matter.
TEST_F(GuardarTest, ConcurrentSavesLeaveOneWholeFile) {
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([i] {
      OskelConfig record;
      record.lang = std::string(1000 * (i + 1), static_cast<char>('a' + i));
      for (int round = 0; round < 20; ++round) ASSERT_TRUE(record.save());
    });
  }
  for (auto& writer : writers) writer.join();
  auto value = parse_json(read(user()));
  ASSERT_TRUE(value) << value.error().message;
  std::string lang = value->at("lang");
  EXPECT_EQ(lang.size() % 1000, 0u);
  EXPECT_EQ(lang, std::string(lang.size(), lang[0]));
}

// An empty object means "no difference". Number kinds count, so 1.0 against 1 is a change. A key
// gone from the current value isn't recorded, and lists are taken whole. A new key keeps its empty
// object, while a number replaced by an empty object leaves no entry.
TEST(DiffSparseTest, Table) {
  struct Case {
    const char* base;
    const char* current;
    const char* difference;
  };
  const Case cases[] = {
      {"1.0", "1", "1"},
      {"1", "1", "{}"},
      {"[1, 2]", "[1, 2]", "{}"},
      {"[1, 2]", "[1, 3]", "[1, 3]"},
      {R"({"a": 1, "b": 2})", R"({"a": 1})", "{}"},
      {R"({"a": 1})", R"({"a": 1, "n": {}})", R"({"n": {}})"},
      {R"({"a": 1})", R"({"a": {}})", "{}"},
      {R"({"a": {"b": 1, "c": 2}})", R"({"a": {"b": 1, "c": 3}})", R"({"a": {"c": 3}})"},
      {R"({"a": null})", R"({"a": false})", R"({"a": false})"},
      {R"({"a": "x"})", R"({"a": "x"})", "{}"},
  };
  for (const Case& c : cases) {
    Json difference = diff_sparse(parse_json(c.base).value(), parse_json(c.current).value());
    EXPECT_TRUE(json_equal(difference, parse_json(c.difference).value()))
        << c.base << " / " << c.current;
  }
}

// Secrets are recognised by exact key name, whatever the kind of their value, so "Token" stays.
// Lists aren't searched, and a key inside one remains where it is. Empty objects are dropped from
// the remainder, even "vacio", which held no secret.
TEST(ExtraerSecretosTest, Table) {
  struct Case {
    const char* value;
    const char* remaining;
    const char* secrets;
  };
  const Case cases[] = {
      {R"({"ai": {"llm": {"api_key": "k"}}})", "{}", R"({"ai": {"llm": {"api_key": "k"}}})"},
      {R"({"ai": {"llm": {"api_key": "k", "model": "m"}}})", R"({"ai": {"llm": {"model": "m"}}})",
       R"({"ai": {"llm": {"api_key": "k"}}})"},
      {R"({"token": 1, "secret": null, "password": [1], "passphrase": {"x": 1}, "Token": "t"})",
       R"({"Token": "t"})",
       R"({"token": 1, "secret": null, "password": [1], "passphrase": {"x": 1}})"},
      {R"({"ias": [{"api_key": "k"}], "vacio": {}})", R"({"ias": [{"api_key": "k"}]})", "{}"},
      {R"([{"token": "t"}])", R"([{"token": "t"}])", "{}"},
  };
  for (const Case& c : cases) {
    Json value = parse_json(c.value).value();
    // The call changes its argument: value is left with the remainder, and the secrets come back
    // under their original paths. Both halves are checked, so a key can neither be lost nor appear
    // twice.
    Json secrets = extraer_secretos(value);
    EXPECT_TRUE(json_equal(value, parse_json(c.remaining).value()))
        << c.value << " -> " << value.dump();
    EXPECT_TRUE(json_equal(secrets, parse_json(c.secrets).value()))
        << c.value << " -> " << secrets.dump();
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
