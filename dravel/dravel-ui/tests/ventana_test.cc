// The real shell on an X server of the test's own: the sample application's window, a job's
// message reaching `update`, and the exit when the window is closed.
#include <dravel_ui/sdl_shell.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "proceso.h"
#include "x11_prueba.h"

namespace dravel_ui {
namespace {

namespace fs = std::filesystem;

// Xvfb on a display it chooses itself, with a fresh owner-only runtime folder; stopped by
// its pid.
class ServidorX {
 public:
  ServidorX() {
    char plantilla[] = "/tmp/dravel-ui-xvfb-XXXXXX";
    if (mkdtemp(plantilla) == nullptr) return;
    runtime_ = plantilla;
    chmod(plantilla, 0700);
    const char* programa = "/usr/bin/Xvfb";
    if (access(programa, X_OK) != 0) {
      error_ = "Xvfb is missing; it comes with Debian's package xvfb (scripts/install-deps)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const std::string runtime = "XDG_RUNTIME_DIR=" + runtime_.string();
    std::vector<char*> args{const_cast<char*>(programa),
                            const_cast<char*>("-displayfd"),
                            const_cast<char*>(fd.c_str()),
                            const_cast<char*>("-screen"),
                            const_cast<char*>("0"),
                            const_cast<char*>("1280x1024x24"),
                            const_cast<char*>("-nolisten"),
                            const_cast<char*>("tcp"),
                            nullptr};
    std::vector<std::string> entorno{runtime, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : entorno) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addclose(&acciones, fds[0]);
    posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, programa, &acciones, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acciones);
    close(fds[1]);
    std::string numero;
    char c;
    pollfd espera{fds[0], POLLIN, 0};
    while (poll(&espera, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      numero.push_back(c);
    close(fds[0]);
    if (!numero.empty()) display_ = ":" + numero;
  }
  ~ServidorX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!runtime_.empty()) fs::remove_all(runtime_);
  }
  const std::string& display() const { return display_; }
  const fs::path& runtime() const { return runtime_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  fs::path runtime_;
  std::string display_;
  std::string error_ = "Xvfb did not report a display";
};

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
  ServidorX servidor;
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
