// The layer budget and the layer-count probe, with its paths and clock in the test's hands.
#include <ayllu_prueba/carpeta.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "dravel_compositor/render/medicion.h"

namespace dravel_compositor::render::medicion {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A private folder of the test's own, as a runtime folder is.
class RuntimeFolder : public ::testing::Test {
 protected:
  // Built from the fixture's own folder on each call, so a test can change a field of its copy,
  // such as the owner, without touching what later calls give.
  RutasSonda paths() const { return rutas_de_la_sonda(folder_.c_str()); }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Opening for output truncates, so the file ends up holding exactly "x". Later checks read that
  // "x" back to show the file was left alone.
  static void touch(const fs::path& path) { std::ofstream(path).put('x'); }

  // A probe on this folder whose clock stands at `now_`, its lines in `lines_`.
  SondaCapas probe(RutasSonda with, bool environment = false) {
    // The lambdas capture the fixture, so moving `now_` forward moves the clock of a probe already
    // made, and all probes of one test add to the same `lines_`.
    return SondaCapas(
        environment, std::move(with), [this] { return now_; },
        [this](std::string_view line) { lines_.emplace_back(line); });
  }

  const ayllu_prueba::Carpeta carpeta_;
  // Declared after `carpeta_` because members are initialised in declaration order and this path
  // is taken from it.
  const fs::path folder_ = carpeta_.ruta();
  Instant now_{};
  std::vector<std::string> lines_;
};

TEST(LayerBudget, FourUnlessSetAndNeverZero) {
  EXPECT_EQ(max_capas(), 4u);
  set_max_capas(0);
  EXPECT_EQ(max_capas(), 4u);
  set_max_capas(7);
  EXPECT_EQ(max_capas(), 7u);
  // The budget outlives the test, so the starting value is put back for whatever runs next in the
  // process.
  set_max_capas(4);
}

TEST(ProbeSwitch, Environment) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {
      {nullptr, false}, {"0", false}, {"1", true},         {"yes", true},
      {"", true},       {"00", true}, {"\xff\x30", false}, {"s\xc3\xad", true},
  };
  // A null value stands for an unset variable. Only the exact text "0" turns the switch off, so
  // "00" leaves it on; bytes that are not valid UTF-8 count as off, while valid accented text
  // counts as on.
  for (const auto& c : cases)
    EXPECT_EQ(interruptor_de_entorno(c.value), c.on) << (c.value ? c.value : "(unset)");
}

TEST_F(RuntimeFolder, OnlyAPrivateFolderOfTheUsersHoldsTheFiles) {
  const RutasSonda inside = paths();
  EXPECT_EQ(inside.marker, folder_ / "dravel-capas");
  EXPECT_EQ(inside.report, folder_ / "dravel-capas.txt");
  EXPECT_EQ(inside.owner, geteuid());

  touch(folder_ / "file");
  fs::create_directory(folder_ / "open");
  // Set with chmod because the mode a new folder gets is cut down by the umask, and the case needs
  // one that others can write to.
  chmod((folder_ / "open").c_str(), 0777);
  for (const std::string& named :
       {std::string(), std::string("relative/run"), (folder_ / "missing").string(),
        (folder_ / "file").string(), (folder_ / "open").string()}) {
    // A std::string cannot hold null, so the empty entry of the list is turned into a null pointer
    // here.
    const RutasSonda none = rutas_de_la_sonda(named.empty() ? nullptr : named.c_str());
    EXPECT_FALSE(none.marker) << named;
    EXPECT_FALSE(none.report) << named;
  }
}

TEST_F(RuntimeFolder, MarkerLookedAtMostOnceASecond) {
  SondaCapas sonda = probe(paths());
  EXPECT_FALSE(sonda.activa());
  touch(folder_ / "dravel-capas");
  // The file already exists, but the look at 0 ms still answers at 999 ms; at 1000 ms the probe
  // looks again.
  now_ += milliseconds(999);
  EXPECT_FALSE(sonda.activa()) << "the answer of less than a second ago";
  now_ += milliseconds(1);
  EXPECT_TRUE(sonda.activa());
  fs::remove(folder_ / "dravel-capas");
  // The second counts from the latest look: that was at 1000 ms, so the removal goes unnoticed at
  // 1500 ms and shows at 2000 ms.
  now_ += milliseconds(500);
  EXPECT_TRUE(sonda.activa());
  now_ += milliseconds(500);
  EXPECT_FALSE(sonda.activa());

  EXPECT_TRUE(probe({}, true).activa()) << "the environment switch needs no marker";
}

TEST_F(RuntimeFolder, MarkerOfAnyKindButOnlyTheUsersOwn) {
  // The link's target does not exist, so the probe has to examine the link itself; following it
  // would find nothing.
  fs::create_symlink(folder_ / "nowhere", folder_ / "dravel-capas");
  EXPECT_TRUE(probe(paths()).activa()) << "a dangling link of the user's is a marker";
  RutasSonda someone_else = paths();
  // Giving a file to another user takes privileges, so the test shifts the expected owner instead
  // and leaves the file as it is.
  someone_else.owner = geteuid() + 1;
  EXPECT_FALSE(probe(someone_else).activa());
}

TEST_F(RuntimeFolder, ReportLineAtMostOnceASecond) {
  SondaCapas sonda = probe(paths());
  // The first call only starts the period. For each tree, named by the last argument, the first
  // argument is kept as a maximum and the middle two are summed: tree 120 gets 2+2 and 3+3, hence
  // "4/6", with depth 5. The call at 1000 ms is counted in the line it triggers.
  sonda.reportar(1, 0, 0, 7);
  now_ += milliseconds(400);
  sonda.reportar(3, 2, 3, 120);
  EXPECT_TRUE(lines_.empty());
  now_ += milliseconds(600);
  sonda.reportar(5, 2, 3, 120);
  const std::string first =
      "dravel-capas · en 1s por árbol: 120n×2 img 4/6 prof 5 | 7n×1 img 0/0 prof 1 · pico "
      "histórico 5";
  ASSERT_EQ(lines_, std::vector<std::string>{first});

  // The statistics start again; the historical peak stays.
  now_ += milliseconds(999);
  // The new period began with the line at 1000 ms, so 1999 ms is still too early and 2000 ms is
  // not. This call is counted all the same: 1+0 and 1+1 give "1/2".
  sonda.reportar(0, 1, 1, 7);
  EXPECT_EQ(lines_.size(), 1u);
  now_ += milliseconds(1);
  sonda.reportar(2, 0, 1, 7);
  const std::string second =
      "dravel-capas · en 1s por árbol: 7n×2 img 1/2 prof 2 · pico histórico 5";
  EXPECT_EQ(lines_, (std::vector<std::string>{first, second}));

  const fs::path report = folder_ / "dravel-capas.txt";
  EXPECT_EQ(read(report), first + "\n" + second + "\n");
  struct stat file {};
  ASSERT_EQ(stat(report.c_str(), &file), 0);
  // The mask keeps the set-id and sticky bits too, so the mode must be exactly read and write for
  // the owner.
  EXPECT_EQ(file.st_mode & 07777, 0600u);
}

TEST_F(RuntimeFolder, ReportNeverThroughALinkNorIntoAnotherUsersFile) {
  const fs::path victim = folder_ / "victim";
  touch(victim);
  fs::create_symlink(victim, folder_ / "dravel-capas.txt");
  SondaCapas linked = probe(paths());
  now_ += milliseconds(1000);
  linked.reportar(1, 0, 0, 1);  // the first call sets the origin
  now_ += milliseconds(1000);
  linked.reportar(1, 0, 0, 1);
  EXPECT_EQ(lines_.size(), 1u) << "standard error still has the line";
  EXPECT_EQ(read(victim), "x");
  EXPECT_TRUE(fs::is_symlink(folder_ / "dravel-capas.txt"));

  fs::remove(folder_ / "dravel-capas.txt");
  touch(folder_ / "dravel-capas.txt");
  RutasSonda someone_else = paths();
  someone_else.owner = geteuid() + 1;
  SondaCapas other = probe(someone_else);
  // The file really belongs to the test's user but not to the expected owner, so the line reaches
  // `lines_` and the file keeps its "x".
  other.reportar(1, 0, 0, 1);
  now_ += milliseconds(1000);
  other.reportar(1, 0, 0, 1);
  EXPECT_EQ(lines_.size(), 2u);
  EXPECT_EQ(read(folder_ / "dravel-capas.txt"), "x");

  fs::remove(folder_ / "dravel-capas.txt");
  // Opening a pipe for writing normally blocks until a reader comes, which would hang this test.
  ASSERT_EQ(mkfifo((folder_ / "dravel-capas.txt").c_str(), 0600), 0);
  SondaCapas piped = probe(paths());
  piped.reportar(1, 0, 0, 1);
  now_ += milliseconds(1000);
  piped.reportar(1, 0, 0, 1);  // returns: a pipe nobody reads is not waited on
  EXPECT_EQ(lines_.size(), 3u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_compositor::render::medicion
