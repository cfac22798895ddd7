#include "oskel_config/watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "oskel_config/capas.h"
#include "oskel_config/guardar.h"
#include "test_support.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects the records handed to a callback, with the real time of each call.
struct Calls {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::pair<Clock::time_point, OskelConfig>> records;

  ConfigCallback callback() {
    return [this](OskelConfig record) {
      std::lock_guard guard(mutex);
      records.emplace_back(Clock::now(), std::move(record));
      arrived.notify_all();
    };
  }
  // Waits until there are at least `count` calls or `limit` passes; returns the count.
  size_t wait_for(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, limit, [&] { return records.size() >= count; });
    return records.size();
  }
  // Waits until a call satisfies `seen` or `limit` passes; returns whether one did.
  template <typename Seen>
  bool wait_until(Seen seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, limit, [&] {
      return std::any_of(records.begin(), records.end(),
                         [&](const auto& r) { return seen(r.second); });
    });
  }
  size_t count() {
    std::lock_guard guard(mutex);
    return records.size();
  }
};

class WatcherTest : public testing::Scratch {
 protected:
  std::filesystem::path user() { return config_folder() / "config.json"; }
  std::filesystem::path context() { return config_folder() / "context.json"; }
  // Writes through a temporary file and a rename, as an editor or the library's own save does.
  void save_through_temporary(const std::filesystem::path& path, const std::string& content) {
    write(config_folder() / (path.filename().string() + ".tmp"), content);
    std::filesystem::rename(config_folder() / (path.filename().string() + ".tmp"), path);
  }
  void SetUp() override {
    Scratch::SetUp();
    // The drift is off, so only file changes call back.
    write(user(), R"({"theme_drift": false})");
  }
};

TEST_F(WatcherTest, TwoChangesWithinTheDebounceGiveOneCallback) {
  Calls calls;
  auto watcher = ConfigWatcher::spawn(calls.callback());
  ASSERT_TRUE(watcher) << display(watcher.error());
  Clock::time_point first_change = Clock::now();
  save_through_temporary(user(), R"({"theme_drift": false, "lang": "qu"})");
  write(user(), R"({"theme_drift": false, "lang": "ay"})");
  Clock::time_point last_change = Clock::now();
  ASSERT_GE(calls.wait_for(1, 5000ms), 1u);
  // A machine stalled for longer than the debounce between the two writes would rightly
  // call back twice; that says nothing about the debounce.
  const bool close_together = last_change - first_change < 150ms;
  if (close_together) {
    EXPECT_EQ(calls.wait_for(2, 700ms), 1u);
  }
  std::lock_guard guard(calls.mutex);
  if (close_together) {
    EXPECT_GE(calls.records[0].first - last_change, 200ms);
  }
  EXPECT_EQ(calls.records.back().second.lang, "ay");
}

TEST_F(WatcherTest, TheLibrarysOwnSaveGivesOneCallback) {
  Calls calls;
  auto watcher = ConfigWatcher::spawn(calls.callback());
  ASSERT_TRUE(watcher);
  OskelConfig record;
  record.theme_drift = false;
  record.lang = "qu";
  record.ai.llm.api_key = "sk-1";
  ASSERT_TRUE(record.save());
  ASSERT_EQ(calls.wait_for(1, 5000ms), 1u);
  EXPECT_EQ(calls.wait_for(2, 700ms), 1u);
  std::lock_guard guard(calls.mutex);
  EXPECT_EQ(calls.records[0].second.lang, "qu");
  EXPECT_EQ(calls.records[0].second.ai.llm.api_key, "sk-1");
}

TEST_F(WatcherTest, OnlyTheWatchedFilesCount) {
  Calls calls;
  auto watcher = ConfigWatcher::spawn(calls.callback());
  ASSERT_TRUE(watcher);
  write(config_folder() / "config.json.tmp", "{}");
  write(config_folder() / "credenciales.json", R"({"token": "t"})");
  write(config_folder() / "Config.json", "{}");
  write(config_folder() / "otro.txt", "x");
  std::filesystem::create_directories(config_folder() / "sub");
  write(config_folder() / "sub" / "config.json", "{}");
  EXPECT_EQ(calls.wait_for(1, 800ms), 0u);
  // A change of the context file is seen like one of the user file.
  save_through_temporary(context(), R"({"lang": "en"})");
  ASSERT_EQ(calls.wait_for(1, 5000ms), 1u);
  std::lock_guard guard(calls.mutex);
  EXPECT_EQ(calls.records[0].second.lang, "en");
  // The credentials file is read with the reload all the same.
  EXPECT_EQ(efectiva_hasta(std::nullopt).at("token"), "t");
}

TEST_F(WatcherTest, ChangesEveryHundredMillisecondsPostponeTheReload) {
  Calls calls;
  auto watcher = ConfigWatcher::spawn(calls.callback());
  ASSERT_TRUE(watcher);
  Clock::duration longest_gap{};
  Clock::time_point previous = Clock::now();
  for (int i = 0; i < 6; ++i) {
    write(user(), R"({"theme_drift": false, "accent_gradient_speed": )" + std::to_string(i) + "}");
    longest_gap = std::max(longest_gap, Clock::now() - previous);
    previous = Clock::now();
    std::this_thread::sleep_for(100ms);
  }
  // A stalled machine may let the debounce run out between two writes, and reload early:
  // the reload that sees the last write comes all the same.
  ASSERT_TRUE(
      calls.wait_until([](const OskelConfig& r) { return r.accent_gradient_speed == 5u; }, 5000ms));
  if (longest_gap < 180ms) {
    EXPECT_EQ(calls.wait_for(2, 700ms), 1u);
  }
  std::lock_guard guard(calls.mutex);
  if (longest_gap < 180ms) {
    EXPECT_EQ(calls.records.size(), 1u);
  }
  EXPECT_EQ(calls.records.back().second.accent_gradient_speed, 5u);
}

TEST_F(WatcherTest, BadEditsReloadTheDefaultOrSkipTheFile) {
  write(context(), R"({"lang": "en"})");
  Calls calls;
  auto watcher = ConfigWatcher::spawn(calls.callback());
  ASSERT_TRUE(watcher);
  write(user(), R"({"theme_drift": false, "timefmt_24h": "no"})");
  ASSERT_EQ(calls.wait_for(1, 5000ms), 1u);
  {
    std::lock_guard guard(calls.mutex);
    EXPECT_TRUE(json_equal(calls.records[0].second.to_json(), OskelConfig{}.to_json()))
        << diff_sparse(OskelConfig{}.to_json(), calls.records[0].second.to_json()).dump();
  }
  // The default has the drift on; ticks call back only when the step moves, and the injected
  // clock stands still.
  write(user(), R"({"lang": )");
  ASSERT_EQ(calls.wait_for(2, 5000ms), 2u);
  std::lock_guard guard(calls.mutex);
  EXPECT_EQ(calls.records[1].second.lang, "en");
}

TEST_F(WatcherTest, ReleasingTheWatcherEndsItsThread) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch_alive = alive;
  std::atomic<int> calls{0};
  {
    auto watcher =
        ConfigWatcher::spawn([held = std::move(alive), &calls](OskelConfig) { ++calls; });
    ASSERT_TRUE(watcher);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(watch_alive.expired());
  }
  // The thread ends on its own and drops the callback with everything it holds.
  for (int i = 0; i < 100 && !watch_alive.expired(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(watch_alive.expired());
  write(user(), "{}");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(WatcherTest, TheDebounceThreadIsNamed) {
  auto watcher = ConfigWatcher::spawn([](OskelConfig) {});
  ASSERT_TRUE(watcher);
  bool found = false;
  for (int attempt = 0; attempt < 50 && !found; ++attempt) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "oskel-config-de") found = true;
    }
    if (!found) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(found);
}

TEST_F(WatcherTest, StartingFailures) {
  std::filesystem::remove_all(config_folder());
  {
    auto watcher = ConfigWatcher::spawn([](OskelConfig) {});
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(std::filesystem::is_directory(config_folder()));
  }
  install({{"HOME", ""}});
  auto homeless = ConfigWatcher::spawn([](OskelConfig) {});
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error().kind(), ConfigError::Kind::NoDirs);

  write(root_ / "archivo", "x");
  install({{"XDG_CONFIG_HOME", (root_ / "archivo").string()}});
  auto blocked = ConfigWatcher::spawn([](OskelConfig) {});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), ConfigError::Kind::Io);

  auto [sender, receiver] = change_channel();
  auto no_parent = spawn_layer_watcher("config.json", sender, true);
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(display(no_parent.error()), "io: config path sin parent");
  auto missing = spawn_layer_watcher(root_ / "no-existe" / "config.json", sender, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(display(missing.error()), "io: directorio de capa de sistema ausente");
  EXPECT_FALSE(std::filesystem::exists(root_ / "no-existe"));
}

TEST_F(WatcherTest, ADebounceThreadThatCannotStartEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto refuse = [](std::move_only_function<void()>) -> std::expected<std::thread, std::string> {
    return std::unexpected(std::string("Resource temporarily unavailable"));
  };
  EXPECT_DEATH(
      (void)ConfigWatcher::spawn([](OskelConfig) {}, refuse),
      "no se pudo iniciar el hilo oskel-config-debounce: Resource temporarily unavailable");
}

TEST(LayerEventHandlerTest, CountsCreationModificationAndRemovalOfTheFile) {
  using Kind = FileEvent::Kind;
  struct Case {
    Kind kind;
    std::vector<std::filesystem::path> paths;
    bool counts;
  };
  const Case cases[] = {
      {Kind::Creation, {"/c/config.json"}, true},
      {Kind::Modification, {"/c/config.json.tmp", "/c/config.json"}, true},
      {Kind::Removal, {"/c/config.json"}, true},
      {Kind::Access, {"/c/config.json"}, false},
      {Kind::Any, {"/c/config.json"}, false},
      {Kind::Other, {"/c/config.json"}, false},
      {Kind::Modification, {"/c/Config.json"}, false},
      {Kind::Modification, {"/c/config.json.tmp"}, false},
      {Kind::Modification, {}, false},
  };
  for (const Case& c : cases) {
    auto [sender, receiver] = change_channel();
    LayerEventHandler handler("config.json", sender);
    handler.on_event(FileEvent{c.kind, c.paths});
    EXPECT_EQ(receiver.receive_for(0ns) == ChangeReceiver::Wait::Notice, c.counts);
  }
  auto [sender, receiver] = change_channel();
  LayerEventHandler any_file(std::nullopt, sender);
  any_file.on_event(FileEvent{Kind::Creation, {}});
  EXPECT_EQ(receiver.receive_for(0ns), ChangeReceiver::Wait::Notice);
}

TEST(ChangeChannelTest, PendingNoticesOutliveTheSenders) {
  auto [sender, receiver] = change_channel();
  {
    ChangeSender second = sender;
    second.send();
    second.send();
  }
  { ChangeSender gone = std::move(sender); }
  EXPECT_EQ(receiver.receive(), ChangeReceiver::Wait::Notice);
  EXPECT_EQ(receiver.receive_for(1s), ChangeReceiver::Wait::Notice);
  EXPECT_EQ(receiver.receive(), ChangeReceiver::Wait::Closed);
  EXPECT_EQ(receiver.receive_for(1s), ChangeReceiver::Wait::Closed);
}

TEST(TickPeriodTest, Table) {
  struct Case {
    const char* name;
    void (*change)(OskelConfig&, reloj::RelojDeGrabacion&);
    double seconds;
  };
  const Case cases[] = {
      {"default", [](OskelConfig&, reloj::RelojDeGrabacion&) {}, 1.5},
      {"speed 300", [](OskelConfig& c, reloj::RelojDeGrabacion&) { c.accent_gradient_speed = 300; },
       0.5},
      {"speed 1000",
       [](OskelConfig& c, reloj::RelojDeGrabacion&) { c.accent_gradient_speed = 1000; }, 0.25},
      {"speed 5000",
       [](OskelConfig& c, reloj::RelojDeGrabacion&) { c.accent_gradient_speed = 5000; }, 0.25},
      {"speed 50", [](OskelConfig& c, reloj::RelojDeGrabacion&) { c.accent_gradient_speed = 50; },
       1.5},
      {"speed 0", [](OskelConfig& c, reloj::RelojDeGrabacion&) { c.accent_gradient_speed = 0; },
       1.5},
      {"recording at 3",
       [](OskelConfig&, reloj::RelojDeGrabacion& r) { r.grabando = true, r.velocidad = 3; }, 0.5},
      {"speed 3 but not recording",
       [](OskelConfig&, reloj::RelojDeGrabacion& r) { r.velocidad = 3; }, 1.5},
      {"recording at NaN",
       [](OskelConfig&, reloj::RelojDeGrabacion& r) { r.grabando = true, r.velocidad = NAN; }, 1.5},
      {"accent with blanks",
       [](OskelConfig& c, reloj::RelojDeGrabacion&) { c.accent = " gradient "; }, 1.5},
      {"capital G, 24 h", [](OskelConfig& c, reloj::RelojDeGrabacion&) { c.accent = "Gradient"; },
       60},
      {"palette accent, 5 h",
       [](OskelConfig& c, reloj::RelojDeGrabacion&) {
         c.palette["accent"] = "#fff", c.theme_drift_hours = 5;
       },
       12},
      {"palette accent, 1 h",
       [](OskelConfig& c, reloj::RelojDeGrabacion&) {
         c.palette["accent"] = "#fff", c.theme_drift_hours = 1;
       },
       2},
      {"palette accent, 0 h",
       [](OskelConfig& c, reloj::RelojDeGrabacion&) {
         c.palette["accent"] = "#fff", c.theme_drift_hours = 0;
       },
       2},
  };
  for (const Case& c : cases) {
    OskelConfig record;
    reloj::RelojDeGrabacion clock;
    c.change(record, clock);
    EXPECT_DOUBLE_EQ(periodo_de_tick(record, clock).count(), c.seconds) << c.name;
  }
}

class DebounceLoopTest : public testing::Scratch {};

TEST_F(DebounceLoopTest, TicksCallBackOnlyWhenTheDriftStepMoves) {
  // Ticks every 0.25 s; the drift step follows the gradient time, that is the injected clock.
  write(config_folder() / "config.json", R"({"accent_gradient_speed": 1000})");
  auto [sender, receiver] = change_channel();
  Calls calls;
  std::thread loop([receiver = std::move(receiver), callback = calls.callback()]() mutable {
    debounce_loop(std::move(receiver), std::move(callback));
  });
  EXPECT_EQ(calls.wait_for(1, 700ms), 0u);  // the step stands still
  clocks_->system_nanoseconds += 40'000'000'000;
  ASSERT_EQ(calls.wait_for(1, 2000ms), 1u);
  EXPECT_EQ(calls.wait_for(2, 700ms), 1u);

  // On battery the step is absent; when mains returns with the same step, that is a change.
  int64_t before_gap = clocks_->system_nanoseconds.load();
  write(power_ / "BAT0" / "type", "Battery");
  clocks_->steady_nanoseconds += 20'000'000'000;
  clocks_->system_nanoseconds += 40'000'000'000;
  EXPECT_EQ(calls.wait_for(2, 700ms), 1u);
  std::filesystem::remove_all(power_);
  clocks_->system_nanoseconds = before_gap;
  clocks_->steady_nanoseconds += 20'000'000'000;
  ASSERT_EQ(calls.wait_for(2, 2000ms), 2u);

  { ChangeSender closing = std::move(sender); }
  loop.join();
  EXPECT_EQ(calls.count(), 2u);
}

TEST_F(DebounceLoopTest, ANoticeReloadsOnceTheBurstSettles) {
  write(config_folder() / "config.json", R"({"theme_drift": false})");
  auto [sender, receiver] = change_channel();
  Calls calls;
  std::thread loop([receiver = std::move(receiver), callback = calls.callback()]() mutable {
    debounce_loop(std::move(receiver), std::move(callback));
  });
  EXPECT_EQ(calls.wait_for(1, 300ms), 0u);
  write(config_folder() / "config.json", R"({"theme_drift": false, "lang": "qu"})");
  Clock::time_point sent = Clock::now();
  sender.send();
  sender.send();
  ASSERT_EQ(calls.wait_for(1, 3000ms), 1u);
  {
    std::lock_guard guard(calls.mutex);
    EXPECT_GE(calls.records[0].first - sent, 200ms);
    EXPECT_EQ(calls.records[0].second.lang, "qu");
  }
  // A burst reloads and calls back whether or not anything changed.
  sender.send();
  ASSERT_EQ(calls.wait_for(2, 3000ms), 2u);
  { ChangeSender closing = std::move(sender); }
  loop.join();
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
