// The real shell on an X server of the test's own: the sample application's window, a job's
// message reaching `update`, and the exit when the window is closed.
#include <dravel_ui/sdl_shell.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "proceso.h"
#include "servidor_x.h"
#include "x11_prueba.h"

namespace dravel_ui {
namespace {

TEST(VentanaX11, ScaleFromXftDpi) {
  struct Case {
    std::optional<std::string_view> valor;
    double escala;
  };
  const Case cases[] = {{std::nullopt, 1.0}, {"96", 1.0},  {"192", 2.0}, {"120", 1.25},
                        {"144.0", 1.5},      {"0", 1.0},   {"-96", 1.0}, {"abc", 1.0},
                        {" 192\n", 2.0},     {"inf", 1.0}, {"", 1.0}};
  for (const Case& c : cases)
    EXPECT_EQ(sdl::escala_de_xft_dpi(c.valor), c.escala) << c.valor.value_or("(none)");
}

TEST(VentanaX11, OpensTheWindowDeliversAJobsMessageAndEndsWhenClosed) {
  prueba::ServidorX servidor;
  ASSERT_FALSE(servidor.display().empty()) << servidor.error();
  const std::vector<std::string> entorno{"DISPLAY=" + servidor.display(),
                                         "XDG_RUNTIME_DIR=" + servidor.runtime().string()};
  prueba::Hijo hijo = prueba::lanzar({DRAVEL_UI_MUESTRA, "x11"}, {"WAYLAND_DISPLAY"}, entorno);
  ASSERT_GT(hijo.pid, 0);

  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/timeout", "20", "/usr/bin/xdotool"});
    return prueba::correr(args, {}, entorno);
  };
  prueba::Salida busqueda = xdotool({"search", "--sync", "--onlyvisible", "--name", "muestra"});
  ASSERT_EQ(busqueda.codigo, 0) << busqueda.stderr_;
  const std::string id = busqueda.stdout_.substr(0, busqueda.stdout_.find('\n'));

  EXPECT_EQ(xdotool({"getwindowname", id}).stdout_, "muestra · ventana\n");
  const std::string geometria = xdotool({"getwindowgeometry", id}).stdout_;
  EXPECT_NE(geometria.find("Geometry: 1040x680"), std::string::npos) << geometria;

  std::string leido;
  EXPECT_TRUE(prueba::leer_hasta(hijo, leido, "update: listo\n")) << leido;

  // A key press arrives with the text it typed.
  EXPECT_EQ(xdotool({"windowfocus", "--sync", id}).codigo, 0);
  EXPECT_EQ(xdotool({"type", "--delay", "50", "Ab"}).codigo, 0);
  EXPECT_TRUE(prueba::leer_hasta(hijo, leido, "update: tecla b texto b\n")) << leido;

  ASSERT_TRUE(prueba::pedir_cierre(servidor.display(), std::stoul(id)));
  prueba::Salida salida = prueba::esperar(hijo, std::chrono::seconds(20));
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  EXPECT_EQ(leido + salida.stdout_,
            "update: listo\nupdate: tecla A texto A\nupdate: tecla b texto b\n");
}

}  // namespace
}  // namespace dravel_ui
