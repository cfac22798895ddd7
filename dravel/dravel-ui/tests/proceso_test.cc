// `run` in a process of its own: its exit codes and lines, and what a job writing at the exit
// leaves on disk.
#include "proceso.h"

#include <archivo/archivo.h>
#include <ayllu_prueba/carpeta.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;

// Each case runs the sample program as a child process, since these endings would take the test
// runner down with them. A fatal error, an escaped exception and an abort inside a job must all
// end with the same code, 101, and with their own text on stderr.
TEST(Run, ExitCodesAndLines) {
  struct Case {
    const char* modo;
    int codigo;
    // Null means that stderr is not checked.
    const char* en_stderr;
  };
  const Case cases[] = {
      {"cerrar", 0, nullptr},
      {"fatal-en-job", 101, "el job no pudo seguir"},
      {"terminate-en-job", 101, "el job lanzó"},
      {"abort-en-job", 101, "el job aborta"},
  };
  for (const Case& c : cases) {
    prueba::Salida salida = prueba::correr({DRAVEL_UI_MUESTRA, c.modo}, {});
    EXPECT_EQ(salida.codigo, c.codigo) << c.modo << "\n" << salida.stderr_;
    if (c.en_stderr) {
      EXPECT_NE(salida.stderr_.find(c.en_stderr), std::string::npos) << salida.stderr_;
    }
    EXPECT_EQ(salida.stdout_, "") << c.modo << ": no application callback after the end";
  }
}

TEST(Run, ASlowUpdateIsReportedWithItsPlace) {
  // The sample's update sleeps 5 ms in this mode, above the 2 ms limit set through the
  // environment, so the report is due.
  prueba::Salida salida = prueba::correr({DRAVEL_UI_MUESTRA, "lento"}, {}, {"DRAVEL_UI_SLOW_MS=2"});
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  const std::string comienzo = "dravel: update bloqueó el hilo de UI ";
  const std::string lugar = " ms (src/eventloop/despacho.cc:";
  const std::string fin =
      ") — el trabajo pesado va a un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)\n";
  const size_t at = salida.stderr_.find(comienzo);
  ASSERT_NE(at, std::string::npos) << salida.stderr_;
  // Cut from the start of the report to the end of stderr, so the check on the ending also demands
  // that nothing is printed after it. The measured time and the source line number are left open
  // because they vary.
  const std::string linea = salida.stderr_.substr(at);
  EXPECT_NE(linea.find(lugar), std::string::npos) << linea;
  EXPECT_TRUE(linea.ends_with(fin)) << linea;
}

TEST(Run, WithoutADisplayTheLoopCannotBeBuilt) {
  // Both variables are removed from the child's environment, so neither an X11 nor a Wayland
  // display can be found, even when the tests run inside a desktop session.
  prueba::Salida salida =
      prueba::correr({DRAVEL_UI_MUESTRA, "x11"}, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(salida.codigo, 3);
  const std::string comienzo = "dravel-ui · no pude crear el event loop (";
  const std::string fin = "): no hay compositor/display accesible. Salgo sin panichear.\n";
  EXPECT_TRUE(salida.stderr_.starts_with(comienzo)) << salida.stderr_;
  EXPECT_TRUE(salida.stderr_.ends_with(fin)) << salida.stderr_;
  // The start and end together must not be the whole text: something has to stand between the
  // brackets.
  EXPECT_GT(salida.stderr_.size(), comienzo.size() + fin.size()) << "the shell's error is named";
}

// The process ends as the window closes, with a job replacing a file over and over: the
// replacement under way is written to its end, and no temporary file is left behind.
TEST(Run, AJobWritingAtTheExitFinishesItsFile) {
  const ayllu_prueba::Carpeta scratch;
  const fs::path carpeta = scratch.ruta();
  const fs::path ruta = carpeta / "datos";
  // The sample closes the window at a random moment, up to about 20 ms after the first complete
  // write, so several runs hit different points of a replacement. From the second run on, the file
  // already exists when the job starts.
  for (int vez = 0; vez < 6; ++vez) {
    prueba::Salida salida = prueba::correr({DRAVEL_UI_MUESTRA, "escritura", ruta.string()}, {});
    ASSERT_EQ(salida.codigo, 0) << salida.stderr_;
    // The writing job never returns a message, so only the other job's message reaches update.
    EXPECT_EQ(salida.stdout_, "update: cortar\n");
    std::ifstream entrada(ruta, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(entrada)), {});
    // Stops the test on a missing or short file, which also guarantees that bytes[0] exists in the
    // next check.
    ASSERT_EQ(bytes.size(), size_t{4} << 20) << "vez " << vez;
    // Each write is 4 MiB of a single letter, so a second letter anywhere would mean that two
    // writes were mixed.
    EXPECT_TRUE(bytes.find_first_not_of(bytes[0]) == std::string::npos &&
                (bytes[0] == 'a' || bytes[0] == 'b'))
        << "vez " << vez << ": a mix of old and new";
    EXPECT_EQ(archivo::limpiar_temporales(carpeta), 0u) << "vez " << vez << ": a write was cut off";
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
