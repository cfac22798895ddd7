// The settings and clock files met from outside: hostile files in place of them, a link
// planted at a temporary name, writers killed at random moments, and saves over files that
// the record could not take in.
#include <ayllu_prueba/hostil.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "oskel_config/capas.h"
#include "oskel_config/guardar.h"
#include "oskel_config/reloj.h"
#include "oskel_config/watcher.h"
#include "test_support.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ayllu_prueba::Hostil;

class ArchivosTest : public testing::Scratch {
 protected:
  fs::path user() { return config_folder() / "config.json"; }
  fs::path credentials() { return config_folder() / "credenciales.json"; }
  fs::path context() { return config_folder() / "context.json"; }
  fs::path clock_file() { return home_ / ".local/state/oskel/reloj-de-grabacion.json"; }
};

bool is_default(const OskelConfig& record) {
  return json_equal(record.to_json(), OskelConfig{}.to_json());
}

TEST_F(ArchivosTest, HostileFilesAreSkippedAtOnce) {
  write(user(), R"({"lang": "qu"})");
  for (Hostil hostil : ayllu_prueba::kHostiles) {
    SCOPED_TRACE(ayllu_prueba::nombre(hostil));
    for (const fs::path& path : {credentials(), context()}) {
      ayllu_prueba::plantar(path, hostil);
      EXPECT_EQ(OskelConfig::load().lang, "qu") << path;
      fs::remove(path);
    }
    ayllu_prueba::plantar(user(), hostil);
    EXPECT_TRUE(is_default(OskelConfig::load()));
    EXPECT_FALSE(OskelConfig::load_layer(ConfigLayer::User));
    EXPECT_TRUE(is_default(OskelConfig::de_casa(home_)));
    ayllu_prueba::plantar(clock_file(), hostil);
    EXPECT_EQ(reloj::reloj_de_grabacion_en(home_), reloj::RelojDeGrabacion{});
    fs::remove(user());
    write(user(), R"({"lang": "qu"})");
  }
  // Each skipped file was reported as a read failure naming it.
  size_t read_failures = 0;
  for (const auto& warning : warnings()) {
    if (warning.message != "oskel-config: read failed") continue;
    ++read_failures;
    EXPECT_TRUE(warning.path == credentials().string() || warning.path == context().string() ||
                warning.path == user().string());
  }
  EXPECT_GE(read_failures, 9u);
}

TEST_F(ArchivosTest, TheWatcherReloadsPastAPipe) {
  write(user(), R"({"theme_drift": false})");
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<OskelConfig> records;
  auto watcher = ConfigWatcher::spawn([&](OskelConfig record) {
    std::lock_guard guard(mutex);
    records.push_back(std::move(record));
    arrived.notify_all();
  });
  ASSERT_TRUE(watcher);
  // A pipe renamed over the user file: the reload skips it instead of waiting for a writer.
  ayllu_prueba::plantar(config_folder() / "fifo", Hostil::Fifo);
  fs::rename(config_folder() / "fifo", user());
  std::unique_lock lock(mutex);
  ASSERT_TRUE(arrived.wait_for(lock, 5s, [&] { return !records.empty(); }));
  EXPECT_TRUE(is_default(records[0]));
}

TEST_F(ArchivosTest, ALinkAtATemporaryNameNeverReceivesTheSecret) {
  const fs::path outside = root_ / "ajeno";
  write(outside, "ajeno");
  fs::create_directories(config_folder());
  fs::create_symlink(outside, config_folder() / "credenciales.json.tmp");
  fs::create_symlink(outside, config_folder() / "config.json.tmp");
  OskelConfig record;
  record.ai.llm.api_key = "clave-secreta";
  record.lang = "qu";
  ASSERT_TRUE(record.save()) << display(record.save().error());
  EXPECT_EQ(read(outside), "ajeno");
  for (const fs::path& path : {credentials(), user()}) {
    EXPECT_FALSE(fs::is_symlink(path)) << path;
    struct stat metadata {};
    ASSERT_EQ(::lstat(path.c_str(), &metadata), 0);
    EXPECT_EQ(metadata.st_mode & 0777, 0600u) << path;
  }
  EXPECT_NE(read(credentials()).find("clave-secreta"), std::string::npos);
  EXPECT_EQ(ayllu_prueba::nombres(config_folder()),
            (std::vector<std::string>{"config.json", "credenciales.json"}));
}

TEST_F(ArchivosTest, KilledWritersLeaveWholeFilesAndOneTemporaryAtMost) {
  OskelConfig record;
  record.lang = std::string(1 << 18, 'q');
  record.ai.llm.api_key = std::string(1 << 18, 'k');
  reloj::RelojDeGrabacion clock;
  clock.hora_pedida = std::string(1 << 18, 'h');
  ASSERT_TRUE(record.save());
  reloj::guardar(clock, home_, std::nullopt);
  ayllu_prueba::matar_escritor(
      20,
      [&] {
        (void)record.save();
        reloj::guardar(clock, home_, std::nullopt);
      },
      [&] {
        if (fs::exists(user())) {
          EXPECT_EQ(OskelConfig::load().lang, record.lang);
        }
        if (fs::exists(clock_file())) {
          EXPECT_EQ(reloj::reloj_de_grabacion_en(home_), clock);
        }
        for (const std::string& name : ayllu_prueba::nombres(config_folder())) {
          EXPECT_TRUE(name == "config.json" || name == "credenciales.json" ||
                      name == "config.json.tmp" || name == "credenciales.json.tmp")
              << name;
        }
        for (const std::string& name : ayllu_prueba::nombres(clock_file().parent_path())) {
          EXPECT_TRUE(name == "reloj-de-grabacion.json" || name == "reloj-de-grabacion.json.tmp")
              << name;
        }
      });
  // The next save replaces what the killed writers left.
  ASSERT_TRUE(record.save());
  reloj::guardar(clock, home_, std::nullopt);
  EXPECT_EQ(ayllu_prueba::nombres(config_folder()),
            (std::vector<std::string>{"config.json", "credenciales.json"}));
  EXPECT_EQ(ayllu_prueba::nombres(clock_file().parent_path()),
            std::vector<std::string>{"reloj-de-grabacion.json"});
}

// A value in any layer that does not decode makes loading give the record default; saving
// that record would write a near-empty config.json and delete the secrets, so it is refused
// naming the file, and nothing on disk changes.
TEST_F(ArchivosTest, SavingRefusesWhatTheFilesOnDiskDoNotHold) {
  struct Case {
    std::string user, credentials, context;
    ConfigLayer layer;
    fs::path refused;  // empty: the save goes ahead
  };
  const std::string secrets = R"({"ai": {"llm": {"api_key": "k"}}})";
  const Case cases[] = {
      {R"({"lang": null, "timefmt_24h": false})", secrets, "", ConfigLayer::User, user()},
      {R"({"lang": null})", secrets, "", ConfigLayer::Context, user()},
      {R"({"lang": "qu"})", R"({"ai": {"llm": {"api_key": 5}}})", "", ConfigLayer::User,
       credentials()},
      {R"({"lang": "qu"})", secrets, R"({"timefmt_24h": "no"})", ConfigLayer::User, context()},
      // A later layer that mends the value leaves nothing lost.
      {R"({"lang": null})", secrets, R"({"lang": "en"})", ConfigLayer::User, ""},
      // A file that does not parse is refused only when this save would replace it.
      {R"({"lang": )", secrets, "", ConfigLayer::User, user()},
      {R"({"lang": )", secrets, "", ConfigLayer::Context, ""},
      {R"({"lang": "qu"})", "{", "", ConfigLayer::User, credentials()},
      {R"({"lang": "qu"})", secrets, "[1,", ConfigLayer::User, ""},
      {R"({"lang": "qu"})", secrets, "[1,", ConfigLayer::Context, context()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " | " + c.credentials + " | " + c.context);
    fs::remove_all(config_folder());
    write(user(), c.user);
    write(credentials(), c.credentials);
    if (!c.context.empty()) write(context(), c.context);
    const auto saved = OskelConfig::load().save_to(c.layer);
    if (c.refused.empty()) {
      EXPECT_TRUE(saved) << display(saved.error());
      continue;
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), ConfigError::Kind::Json);
    EXPECT_TRUE(
        display(saved.error()).starts_with("json: " + c.refused.string() + " no se entiende ("))
        << display(saved.error());
    EXPECT_TRUE(display(saved.error()).ends_with("); no se guarda para no perder lo que contiene"))
        << display(saved.error());
    EXPECT_EQ(read(user()), c.user);
    EXPECT_EQ(read(credentials()), c.credentials);
    if (!c.context.empty()) {
      EXPECT_EQ(read(context()), c.context);
    }
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
