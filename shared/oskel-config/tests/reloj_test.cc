#include "oskel_config/reloj.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "test_support.h"

namespace oskel_config::reloj {
namespace AYLLU_ARCHIVO_PRUEBA {

constexpr double kNow = 1'700'000'000;

class RelojTest : public testing::Scratch {
 protected:
  std::filesystem::path clock_file() {
    return home_ / ".local/state/oskel/reloj-de-grabacion.json";
  }
  void set_now(double seconds) {
    clocks_->system_nanoseconds = static_cast<int64_t>(seconds * 1e9);
  }
  void expire_cache() { clocks_->steady_nanoseconds += 1'000'000'000; }
};

RelojDeGrabacion with_stakes(std::initializer_list<Estaca> stakes) {
  RelojDeGrabacion state;
  state.estacas = stakes;
  return state;
}

TEST_F(RelojTest, WhereTheFileLies) {
  EXPECT_EQ(ruta_del_reloj(root_ / "otra"),
            root_ / "otra/.local/state/oskel/reloj-de-grabacion.json");
  EXPECT_EQ(ruta_del_reloj(std::nullopt), clock_file());
  install({{"XDG_STATE_HOME", (root_ / "estado").string()}});
  EXPECT_EQ(ruta_del_reloj(std::nullopt), root_ / "estado/oskel/reloj-de-grabacion.json");
  install({{"HOME", ""}});
  EXPECT_EQ(ruta_del_reloj(std::nullopt), std::nullopt);
  EXPECT_EQ(reloj_de_grabacion(), RelojDeGrabacion{});
}

TEST_F(RelojTest, GradientTimeWithoutAFile) {
  set_now(kNow);
  EXPECT_EQ(reloj_de_grabacion(), RelojDeGrabacion{});
  struct Case {
    uint32_t speed;
    double factor;
  };
  for (Case c : {Case{100, 1.0}, Case{250, 2.5}, Case{5000, 10.0}, Case{0, 0.0}}) {
    OskelConfig record;
    record.accent_gradient_speed = c.speed;
    EXPECT_DOUBLE_EQ(tiempo_del_gradiente(record), kNow * c.factor) << c.speed;
  }
  EXPECT_DOUBLE_EQ(reloj_ahora(), kNow);
  EXPECT_EQ(arco_del_gradiente(OskelConfig{}), 180u);
}

TEST_F(RelojTest, ReadingTheFile) {
  struct Case {
    const char* text;
    bool recording;
  };
  const Case cases[] = {
      {R"({"grabando": true})", true},
      {R"({"grabando": true, "otro": {"x": [1]}})", true},
      {R"({"grabando": true, "velocidad": null})", false},
      {R"({"grabando": true, "estacas": [{"n": 0, "gradiente": 1}]})", false},
      {R"({"grabando": true, "grabando": true})", false},
      {R"({"grabando": true, "arco": 1.5})", false},
      {R"({"grabando": true, "arco": 4294967296})", false},
      {R"([true, 0, 0, 0, 0, 0, "", 0, 0, [[0, 1, 2]], null, 0])", true},
      {R"([true, 0, 0, 0, 0, 0, "", 0, 0, [], null, 0, 1])", false},
      {R"({"grabando": true, "estacas": [[0, 1]]})", false},
      {R"({"grabando": true, "estacas": [[0, 1, 2, null, 0, "", 7]]})", false},
      {"\xEF\xBB\xBF{\"grabando\": true}", false},
  };
  for (const Case& c : cases) {
    write(clock_file(), c.text);
    EXPECT_EQ(reloj_de_grabacion_en(std::nullopt).grabando, c.recording) << c.text;
  }
  write(clock_file(), R"({"grabando": true})");
  expire_cache();
  RelojDeGrabacion only_recording = reloj_de_grabacion();
  EXPECT_TRUE(only_recording.grabando);
  EXPECT_EQ(only_recording.velocidad, 0);
  EXPECT_EQ(tiempo_del_gradiente(OskelConfig{}), 0);
}

TEST_F(RelojTest, TheFileFormIsOrderedAndPretty) {
  RelojDeGrabacion state;
  state.grabando = true;
  state.real_inicio = 1000.5;
  state.hora_inicio = 5000;
  state.gradiente_inicio = 10;
  state.velocidad = 2;
  state.arco = 90;
  state.hora_pedida = "2024-05-01";
  state.estacas = {Estaca{0, 5000, 10, std::nullopt, 1000.5, ""}};
  state.toma_desde = 0;
  guardar(state, std::nullopt, std::nullopt);
  EXPECT_EQ(read(clock_file()), R"({
  "grabando": true,
  "real_inicio": 1000.5,
  "hora_inicio": 5000.0,
  "gradiente_inicio": 10.0,
  "velocidad": 2.0,
  "arco": 90,
  "hora_pedida": "2024-05-01",
  "hora_fin": 0.0,
  "gradiente_fin": 0.0,
  "estacas": [
    {
      "n": 0,
      "hora": 5000.0,
      "gradiente": 10.0,
      "desde": null,
      "creada": 1000.5,
      "archivo": ""
    }
  ],
  "desde": null,
  "toma_desde": 0
})");
  EXPECT_EQ(reloj_de_grabacion_en(std::nullopt), state);
  // Nothing but the clock file is left in its folder.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(clock_file().parent_path())) {
    EXPECT_EQ(entry.path(), clock_file());
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  // A value that is not finite is written as null and reads back as the default state.
  state.velocidad = std::nan("");
  guardar(state, std::nullopt, std::nullopt);
  EXPECT_EQ(reloj_de_grabacion_en(std::nullopt), RelojDeGrabacion{});
}

TEST_F(RelojTest, TheCacheHoldsForHalfASecond) {
  write(clock_file(), R"({"arco": 1})");
  EXPECT_EQ(reloj_de_grabacion().arco, 1u);
  write(clock_file(), R"({"arco": 2})");
  clocks_->steady_nanoseconds += 499'999'999;
  EXPECT_EQ(reloj_de_grabacion().arco, 1u);
  clocks_->steady_nanoseconds += 1;
  EXPECT_EQ(reloj_de_grabacion().arco, 2u);
}

TEST(LeerHoraFalsaTest, LocalTimes) {
  const char* previous = std::getenv("TZ");
  std::string saved = previous ? previous : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  struct Case {
    const char* text;
    std::optional<double> epoch;
  };
  const Case cases[] = {
      {"2024-05-01 13:45", 1714563900},
      {" 2024-05-01 13:45:00\n", 1714563900},
      {"2024-05-01", 1714514400},
      {"2024-01-15 10:05:07", 1705309507},
      {"2024-03-31 02:30", std::nullopt},  // skipped when clocks go forward
      {"2024-10-27 02:30", 1729989000},    // occurs twice: the earlier instant
      {"13:45", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-05-01 24:00", std::nullopt},
      {"2024-05-01 13:45 extra", std::nullopt},
      {"2024-05-01T13:45", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(leer_hora_falsa(c.text), c.epoch) << c.text;
  if (previous) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(RelojStateTest, StartingARecording) {
  OskelConfig record;
  record.recording_gradient_speed = 300;
  record.recording_gradient_span = 90;

  RelojDeGrabacion first = arranque(RelojDeGrabacion{}, record, 1000);
  EXPECT_TRUE(first.grabando);
  EXPECT_EQ(first.real_inicio, 1000);
  EXPECT_EQ(first.hora_inicio, 1000);
  EXPECT_EQ(first.gradiente_inicio, 1000);  // the desktop's gradient time
  EXPECT_EQ(first.velocidad, 3);
  EXPECT_EQ(first.arco, 90u);
  ASSERT_EQ(first.estacas.size(), 1u);
  EXPECT_EQ(first.estacas[0], (Estaca{0, 1000, 1000, std::nullopt, 1000, ""}));
  EXPECT_EQ(first.toma_desde, 0u);
  RelojDeGrabacion again = arranque(cierre(first, 1100), record, 1200);
  EXPECT_EQ(again.estacas.size(), 1u);
  EXPECT_EQ(again.hora_inicio, 1200);
  EXPECT_EQ(again.gradiente_inicio, 1300);  // where the last recording's gradient ended
}

TEST(RelojStateTest, ContinuingTheSameFakeTime) {
  OskelConfig record;
  record.recording_fake_time = "2024-05-01";
  double fake = leer_hora_falsa("2024-05-01").value();
  RelojDeGrabacion started = arranque(RelojDeGrabacion{}, record, 1000);
  EXPECT_EQ(started.hora_inicio, fake);
  EXPECT_EQ(started.hora_pedida, "2024-05-01");
  EXPECT_EQ(started.estacas.size(), 1u);
  RelojDeGrabacion ended = cierre(started, 1060);
  EXPECT_EQ(ended.hora_fin, fake + 60);
  EXPECT_EQ(ended.gradiente_fin, 1000 + 60);

  RelojDeGrabacion continued = arranque(ended, record, 2000);
  EXPECT_EQ(continued.hora_inicio, fake + 60);
  EXPECT_EQ(continued.gradiente_inicio, 1060);
  EXPECT_EQ(continued.estacas.size(), 1u);

  record.recording_fake_time = " 2024-06-01 ";
  RelojDeGrabacion other = arranque(ended, record, 2000);
  EXPECT_EQ(other.hora_inicio, leer_hora_falsa("2024-06-01").value());
  EXPECT_EQ(other.hora_pedida, "2024-06-01");
  ASSERT_EQ(other.estacas.size(), 2u);
  EXPECT_EQ(other.estacas[1].n, 1u);
  EXPECT_EQ(other.toma_desde, 1u);

  record.recording_fake_time = "no es fecha";
  EXPECT_EQ(arranque(ended, record, 3000).hora_inicio, 3000);
}

TEST(RelojStateTest, ResumingFromAChosenStake) {
  OskelConfig record;
  RelojDeGrabacion state =
      with_stakes({Estaca{0, 10, 20, std::nullopt, 0, ""}, Estaca{4, 500, 600, 0, 0, "a.mkv"}});
  state.desde = 4;
  EXPECT_EQ(state.partida(), 4u);
  RelojDeGrabacion resumed = arranque(state, record, 9000);
  EXPECT_EQ(resumed.hora_inicio, 9000);  // no fake time: the clock shows now
  EXPECT_EQ(resumed.gradiente_inicio, 600);
  EXPECT_EQ(resumed.toma_desde, 4u);
  EXPECT_EQ(resumed.desde, std::nullopt);
  EXPECT_EQ(resumed.estacas.size(), 2u);
  record.recording_fake_time = "2024-05-01";
  EXPECT_EQ(arranque(state, record, 9000).hora_inicio, 500);

  state.desde = 9;
  state.toma_desde = 0;
  EXPECT_EQ(state.partida(), 0u);
  EXPECT_EQ(state.proxima(), 5u);
}

TEST(RelojStateTest, SettingAStake) {
  RelojDeGrabacion state;
  state.grabando = true;
  state.real_inicio = 1000;
  state.hora_inicio = 5000;
  state.gradiente_inicio = 10;
  state.velocidad = 2;
  state.toma_desde = 3;
  state.desde = 3;
  state.estacas = {Estaca{3, 0, 0, std::nullopt, 0, ""}};
  RelojDeGrabacion staked = clavar(state, 1060, "toma.mkv");
  EXPECT_FALSE(staked.grabando);
  ASSERT_EQ(staked.estacas.size(), 2u);
  EXPECT_EQ(staked.estacas[1], (Estaca{4, 5060, 130, 3, 1060, "toma.mkv"}));
  EXPECT_EQ(staked.toma_desde, 4u);
  EXPECT_EQ(staked.desde, std::nullopt);
  // Ending a recording that does not run changes nothing else.
  RelojDeGrabacion idle = cierre(staked, 5000);
  EXPECT_EQ(idle, staked);
}

TEST(RelojStateTest, RemovingStakes) {
  RelojDeGrabacion state =
      with_stakes({Estaca{0, 0, 0, std::nullopt, 0, ""}, Estaca{1, 0, 0, 0, 0, "uno.mkv"},
                   Estaca{2, 0, 0, 1, 0, "dos.mkv"}});
  state.toma_desde = 2;
  auto [moved, files] = quitar_estacas(state, {2, 1});
  EXPECT_EQ(files, (std::vector<std::string>{"uno.mkv", "dos.mkv"}));
  EXPECT_EQ(moved.estacas.size(), 1u);
  EXPECT_EQ(moved.desde, 0u);
  EXPECT_EQ(moved.toma_desde, 0u);

  auto [untouched, none] = quitar_estacas(state, {7});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(untouched, state);

  auto [surviving_anchor, one] = quitar_estacas(state, {1});
  EXPECT_EQ(one, std::vector<std::string>{"uno.mkv"});
  EXPECT_EQ(surviving_anchor.toma_desde, 2u);
  EXPECT_EQ(surviving_anchor.desde, std::nullopt);

  auto [emptied, all] = quitar_estacas(state, {0, 1, 2});
  EXPECT_EQ(emptied, RelojDeGrabacion{});
  EXPECT_EQ(all.size(), 2u);

  // Origins that form a cycle end the walk with no stake.
  RelojDeGrabacion cycle = with_stakes(
      {Estaca{0, 0, 0, 1, 0, ""}, Estaca{1, 0, 0, 0, 0, ""}, Estaca{2, 0, 0, std::nullopt, 0, ""}});
  cycle.desde = 0;
  auto [broken, ignored] = quitar_estacas(cycle, {0, 1});
  EXPECT_EQ(broken.desde, std::nullopt);
  EXPECT_EQ(broken.toma_desde, std::nullopt);
}

TEST_F(RelojTest, WritingOperations) {
  set_now(1000);
  OskelConfig record;
  empezar_grabacion_en(std::nullopt, std::nullopt, record);
  EXPECT_TRUE(reloj_de_grabacion_en(std::nullopt).grabando);
  set_now(1060);
  clavar_estaca_en(std::nullopt, Propietario{1000, 1000}, "toma.mkv");
  RelojDeGrabacion staked = reloj_de_grabacion_en(std::nullopt);
  EXPECT_FALSE(staked.grabando);
  ASSERT_EQ(staked.estacas.size(), 2u);
  EXPECT_EQ(staked.estacas[1].archivo, "toma.mkv");

  elegir_estaca(0);
  EXPECT_EQ(reloj_de_grabacion_en(std::nullopt).partida(), 0u);
  elegir_estaca(42);
  EXPECT_EQ(reloj_de_grabacion_en(std::nullopt).desde, std::nullopt);

  EXPECT_TRUE(borrar_tomas({9}).empty());
  EXPECT_EQ(reloj_de_grabacion_en(std::nullopt), staked);
  EXPECT_EQ(borrar_tomas({1}), std::vector<std::string>{"toma.mkv"});
  EXPECT_EQ(reloj_de_grabacion_en(std::nullopt).estacas.size(), 1u);

  terminar_grabacion_en(std::nullopt, std::nullopt);
  borrar_estacas();
  EXPECT_EQ(reloj_de_grabacion_en(std::nullopt), RelojDeGrabacion{});

  // With a home folder the writing operations use its own file.
  empezar_grabacion_en(root_ / "otra", std::nullopt, record);
  EXPECT_TRUE(reloj_de_grabacion_en(root_ / "otra").grabando);
  terminar_grabacion_en(root_ / "otra", std::nullopt);
  EXPECT_FALSE(reloj_de_grabacion_en(root_ / "otra").grabando);
}

TEST_F(RelojTest, RemovedTakesAreHandedBackOnlyWhenSaved) {
  guardar(with_stakes({Estaca{0, 0, 0, std::nullopt, 0, "a.mkv"}, Estaca{1, 0, 0, 0, 0, "b.mkv"}}),
          std::nullopt, std::nullopt);
  std::string before = read(clock_file());
  // Files may not grow beyond a few bytes: the new state cannot be written.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  ::getrlimit(RLIMIT_FSIZE, &original);
  rlimit tiny = original;
  tiny.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::vector<std::string> handed = borrar_tomas({1});
  ::setrlimit(RLIMIT_FSIZE, &original);
  EXPECT_TRUE(handed.empty());
  EXPECT_EQ(read(clock_file()), before);
  EXPECT_EQ(borrar_tomas({1}), std::vector<std::string>{"b.mkv"});
}

TEST_F(RelojTest, ConcurrentWritersLeaveOneWholeFile) {
  std::vector<RelojDeGrabacion> states;
  for (int i = 0; i < 6; ++i) {
    RelojDeGrabacion state;
    state.hora_pedida = std::string(20000 * (i + 1), static_cast<char>('a' + i));
    states.push_back(state);
  }
  std::vector<std::thread> writers;
  for (const auto& state : states) {
    writers.emplace_back([&state] {
      for (int round = 0; round < 20; ++round) guardar(state, std::nullopt, std::nullopt);
    });
  }
  for (auto& writer : writers) writer.join();
  auto last = RelojDeGrabacion::from_json_text(read(clock_file()));
  ASSERT_TRUE(last) << last.error().message;
  EXPECT_NE(std::find(states.begin(), states.end(), *last), states.end());
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(clock_file().parent_path()))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config::reloj
