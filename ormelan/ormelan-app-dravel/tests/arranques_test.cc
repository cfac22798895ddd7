// The built program started many times over, each time in an X session of its own as the
// session's window manager comes up: a new X server, then its window manager and the program
// started at the same moment, beside busy loops that keep every core loaded. Every start shows
// its window with its first frame drawn (the screen's title, which only a drawn frame sets) and
// ends with 0 when the window is closed; a start that never shows it, or ends before, is told
// with what the program said. `ORMELAN_ARRANQUES` sets how many starts (8 by default) and
// `ORMELAN_ARRANQUES_CARGA` how many busy loops run per core (1 by default).
#include <ayllu_prueba/carpeta.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "carga.h"
#include "proceso.h"
#include "servidor_x.h"
#include "x11_prueba.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
namespace px = dravel_ui::prueba;

constexpr const char* kOpenbox = "/usr/bin/openbox";  // openbox
constexpr const char* kXdotool = "/usr/bin/xdotool";  // xdotool
constexpr const char* kTimeout = "/usr/bin/timeout";  // coreutils

using prueba::Carga;
using prueba::entero;

// One start: what was seen, and what the program said when something went wrong.
testing::AssertionResult arranca(const fs::path& ayllu) {
  px::ServidorX servidor;
  if (servidor.display().empty()) return testing::AssertionFailure() << servidor.error();
  const std::vector<std::string> entorno{"DISPLAY=" + servidor.display(),
                                         "XDG_RUNTIME_DIR=" + servidor.runtime().string()};
  // No session bus: the accessibility bridge is not what a start waits for.
  const std::set<std::string> quitar{"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  std::vector<std::string> del_programa = entorno;
  del_programa.push_back("ORMELAN_HOME=" + ayllu.string());
  // The window manager and the program, at the same moment.
  px::Hijo gestor = px::lanzar({kOpenbox, "--sm-disable"}, quitar, entorno);
  px::Hijo programa = px::lanzar({ORMELAN_APP_PROGRAMA}, quitar, del_programa);
  // Only a drawn frame gives the window its screen's title.
  const px::Salida busqueda =
      px::correr({kTimeout, std::to_string(px::kPaciencia.count()), kXdotool, "search", "--sync",
                  "--onlyvisible", "--name", "La asamblea$"},
                 quitar, entorno);
  testing::AssertionResult visto = testing::AssertionSuccess();
  px::Salida salida;
  if (busqueda.codigo != 0) {
    kill(programa.pid, SIGKILL);
    salida = px::esperar(programa);
    visto = testing::AssertionFailure()
            << "no window within " << px::kPaciencia.count() << " s (the program "
            << (salida.codigo == 128 + SIGKILL ? "was still running"
                                               : "ended with " + std::to_string(salida.codigo))
            << "); it said: «" << salida.stderr_ << "»";
  } else {
    const std::string id = busqueda.stdout_.substr(0, busqueda.stdout_.find('\n'));
    px::pedir_cierre(servidor.display(), std::stoul(id));
    salida = px::esperar(programa, px::kPaciencia);
    if (salida.codigo != 0)
      visto = testing::AssertionFailure() << "closed, the program ended with " << salida.codigo
                                          << "; it said: «" << salida.stderr_ << "»";
  }
  kill(gestor.pid, SIGTERM);
  px::esperar(gestor, px::kPaciencia);
  return visto;
}

TEST(ArranquesEnVentana, EveryStartAsTheWindowManagerComesUpUnderLoadShowsItsWindow) {
  ASSERT_TRUE(fs::exists(kOpenbox)) << kOpenbox << " is missing: install openbox";
  ASSERT_TRUE(fs::exists(kXdotool)) << kXdotool << " is missing: install xdotool";
  ayllu_prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  const px::Salida ejemplo = px::correr({ORMELAN_APP_PROGRAMA, "ejemplo", ayllu.string()}, {});
  ASSERT_EQ(ejemplo.codigo, 0) << ejemplo.stderr_;

  const int arranques = entero("ORMELAN_ARRANQUES", 8);
  const Carga carga(entero("ORMELAN_ARRANQUES_CARGA", 1));
  int vistos = 0;
  for (int i = 0; i < arranques; ++i) {
    const testing::AssertionResult visto = arranca(ayllu);
    EXPECT_TRUE(visto) << "start " << i + 1 << " of " << arranques;
    if (visto) ++vistos;
  }
  std::printf("%d of %d starts showed their window\n", vistos, arranques);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
