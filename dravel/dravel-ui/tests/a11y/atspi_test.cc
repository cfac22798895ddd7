// The runtime's accessibility tree as an AT-SPI client reads it: the sample application on
// an X server and in a D-Bus session of the test's own, with the accessibility bus and its
// registry started by D-Bus activation; and the same application without a session bus.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "proceso.h"
#include "servidor_x.h"
#include "sesion_atspi.h"
#include "x11_prueba.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;

// The application's name on the accessibility bus: its program's name.
const std::string kNombre = fs::path(DRAVEL_UI_A11Y_APP).filename().string();

// The probe, killed only once its own waits, each bounded by the same patience, have long run
// out.
prueba::Salida sonda(std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/timeout", std::to_string(2 * prueba::kPaciencia.count()),
                             DRAVEL_ATK_SONDA});
  return prueba::correr(args, {});
}

// Run inside the session the test below starts, with DISPLAY naming its X server.
TEST(DISABLED_AtSpiRuntime, ReadsTheWindowFollowsFocusAndPressesReachUpdate) {
  prueba::Hijo app = prueba::lanzar({DRAVEL_UI_A11Y_APP}, {"WAYLAND_DISPLAY"});
  ASSERT_GT(app.pid, 0);
  std::string leido;
  ASSERT_TRUE(prueba::leer_hasta(app, leido, "update: listo\n")) << leido;

  const prueba::Salida primera = sonda({"arbol", kNombre});
  ASSERT_EQ(primera.codigo, 0) << primera.stderr_;
  const auto lineas = [](const std::string& dump) {
    std::vector<std::string> out;
    for (size_t at = 0; at < dump.size();) {
      const size_t fin = dump.find('\n', at);
      out.push_back(dump.substr(at, fin - at));
      at = fin == std::string::npos ? dump.size() : fin + 1;
    }
    return out;
  };
  const auto empieza = [](const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
  };
  const std::vector<std::string> l = lineas(primera.stdout_);
  ASSERT_EQ(l.size(), 5u) << primera.stdout_;
  // The window reports its own size; it opens with its first focusable node focused.
  EXPECT_TRUE(empieza(l[0], "frame|muestra accesible|active,enabled,sensitive,")) << l[0];
  EXPECT_TRUE(l[0].ends_with(" 1040x680")) << l[0];
  EXPECT_TRUE(empieza(l[1], "  panel||enabled,")) << l[1];
  EXPECT_TRUE(empieza(l[2], "    heading|Asamblea|enabled,focusable,focused,")) << l[2];
  EXPECT_TRUE(empieza(l[3],
                      "    push button|Votar|enabled,focusable,sensitive,showing,visible|"
                      "click,focus|"))
      << l[3];
  EXPECT_TRUE(empieza(l[4], "    status bar|votos: 0|")) << l[4];

  // A client that connects later reads the same tree.
  EXPECT_EQ(sonda({"arbol", kNombre}).stdout_, primera.stdout_);

  // The focus action moves the runtime's focus; the next frame publishes it.
  const prueba::Salida foco = sonda({"foco", kNombre, "Votar"});
  EXPECT_EQ(foco.stdout_, "foco: Votar\n") << foco.stderr_;

  // The press reaches `update`, and the next frame's tree shows its effect.
  ASSERT_EQ(sonda({"accion", kNombre, "Votar", "click"}).codigo, 0);
  EXPECT_TRUE(prueba::leer_hasta(app, leido, "update: votar\n")) << leido;
  std::string despues;
  for (const auto fin = std::chrono::steady_clock::now() + prueba::kPaciencia;
       std::chrono::steady_clock::now() < fin;) {
    despues = sonda({"arbol", kNombre}).stdout_;
    if (despues.find("status bar|votos: 1|") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(despues.find("status bar|votos: 1|"), std::string::npos)
      << "no «votos: 1» within " << prueba::kPaciencia.count() << " s:\n"
      << despues;
  EXPECT_NE(despues.find("push button|Votar|enabled,focusable,focused,"), std::string::npos)
      << despues;

  kill(app.pid, SIGTERM);
  prueba::esperar(app, std::chrono::seconds(10));
}

TEST(AtSpiRuntime, AnAtSpiClientReadsAndDrivesTheWindow) {
  ASSERT_EQ(prueba::falta_para_sesion(), "");
  prueba::ServidorX servidor;
  ASSERT_FALSE(servidor.display().empty()) << servidor.error();
  // Each step of the case waits on its own bound; the whole is bounded only to tell a stuck
  // session from a slow one.
  constexpr std::chrono::seconds kLimite(600);
  const prueba::Salida salida = prueba::en_sesion(servidor, "DISABLED_AtSpiRuntime.*", kLimite);
  EXPECT_EQ(salida.codigo, 0) << (salida.codigo == 128 + SIGKILL
                                      ? "the session did not end within " +
                                            std::to_string(kLimite.count()) + " s\n"
                                      : "")
                              << salida.stdout_ << salida.stderr_;
}

TEST(AtSpiRuntime, WithoutASessionBusTheProgramRunsUnchanged) {
  prueba::ServidorX servidor;
  ASSERT_FALSE(servidor.display().empty()) << servidor.error();
  const std::vector<std::string> entorno{"DISPLAY=" + servidor.display(),
                                         "XDG_RUNTIME_DIR=" + servidor.runtime().string()};
  // The runtime's own timing diagnostics are switched off: a busy machine makes the start or
  // a frame slow enough to be reported, and that is not what this test is about.
  std::vector<std::string> sin_diagnosticos = entorno;
  sin_diagnosticos.insert(sin_diagnosticos.end(),
                          {"DRAVEL_UI_SLOW_MS=0", "DRAVEL_UI_SLOW_VIEW_MS=0"});
  prueba::Hijo app = prueba::lanzar(
      {DRAVEL_UI_A11Y_APP},
      {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DRAVEL_TIMING", "DRAVEL_PERF"},
      sin_diagnosticos);
  ASSERT_GT(app.pid, 0);
  std::string leido;
  EXPECT_TRUE(prueba::leer_hasta(app, leido, "update: listo\n")) << leido;
  const prueba::Salida busqueda = prueba::correr(
      {"/usr/bin/timeout", std::to_string(prueba::kPaciencia.count()), "/usr/bin/xdotool", "search",
       "--sync", "--onlyvisible", "--name", "muestra accesible"},
      {}, entorno);
  ASSERT_EQ(busqueda.codigo, 0) << busqueda.stderr_;
  ASSERT_TRUE(prueba::pedir_cierre(
      servidor.display(), std::stoul(busqueda.stdout_.substr(0, busqueda.stdout_.find('\n')))));
  const prueba::Salida salida = prueba::esperar(app, prueba::kPaciencia);
  EXPECT_EQ(salida.codigo, 0);
  EXPECT_EQ(leido + salida.stdout_, "update: listo\n");
  // Nothing but the renderer's line naming its device.
  std::string resto;
  for (size_t i = 0; i < salida.stderr_.size();) {
    const size_t fin = std::min(salida.stderr_.find('\n', i), salida.stderr_.size());
    const std::string linea = salida.stderr_.substr(i, fin - i);
    if (!linea.starts_with("dravel-raster: ")) resto += linea + "\n";
    i = fin + 1;
  }
  EXPECT_EQ(resto, "") << salida.stderr_;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
