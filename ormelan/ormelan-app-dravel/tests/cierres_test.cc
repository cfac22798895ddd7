// The window manager's close ends the built program every time, and at once: the close
// (WM_DELETE_WINDOW, as a window manager sends it) asked for as the first frame shows, on El
// libro of a ten-thousand-act book 0 to 400 ms after an F5, and in the middle of a burst of
// keys typed with no gap. Each round has an X server of its own (with openbox already up, or
// with no window manager), a D-Bus session from which the accessibility bus starts, and the
// program, beside busy loops that keep every core loaded. The program must end with 0 every
// time. How long it took from the request to its end is printed for each case, not bound: a
// bound in time would fail on a slow machine, and the wait for the end is only bounded by the
// tests' patience. `ORMELAN_CIERRES` sets how many rounds of each case (2 by default) and
// `ORMELAN_CIERRES_CARGA` how many busy loops run per core (1 by default).
#include <ayllu_prueba/carpeta.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "carga.h"
#include "diez_mil.h"
#include "proceso.h"
#include "servidor_x.h"
#include "x11_prueba.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
namespace px = dravel_ui::prueba;
using Reloj = std::chrono::steady_clock;

constexpr const char* kOpenbox = "/usr/bin/openbox";         // openbox
constexpr const char* kXdotool = "/usr/bin/xdotool";         // xdotool
constexpr const char* kTimeout = "/usr/bin/timeout";         // coreutils
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";  // dbus-daemon
constexpr const char* kServicioAtSpi =
    "/usr/share/dbus-1/services/org.a11y.Bus.service";  // at-spi2-core

// When the close is asked for.
enum class Momento {
  PrimerCuadro,  // as the first frame shows (the screen's title, which only a frame sets)
  TrasF5,        // on El libro once the book's code shows, 0 to 400 ms after an F5
  EnRafaga,      // after the first 20 of 80 keys typed with no gap
};

struct Caso {
  const char* nombre;
  Momento momento;
  bool gestor;    // with openbox
  bool diez_mil;  // over the ten-thousand-act book, else over the sample folder
};

const std::vector<Caso> kTodos{
    Caso{"at the first frame", Momento::PrimerCuadro, false, false},
    Caso{"at the first frame, with openbox", Momento::PrimerCuadro, true, false},
    Caso{"after F5 on a 10^4-act book", Momento::TrasF5, false, true},
    Caso{"after F5 on a 10^4-act book, with openbox", Momento::TrasF5, true, true},
    Caso{"amid a burst of keys", Momento::EnRafaga, false, false},
    Caso{"amid a burst of keys, with openbox", Momento::EnRafaga, true, false},
};

// A D-Bus session bus of the round's own, on its X server; the accessibility bus starts from
// it when the program asks. Stopped by its pid.
class Sesion {
 public:
  explicit Sesion(const std::vector<std::string>& entorno) {
    hijo_ = px::lanzar({kDbusDaemon, "--session", "--nofork", "--print-address=1"},
                       {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}, entorno);
    std::string leido;
    if (hijo_.pid > 0 && px::leer_hasta(hijo_, leido, "\n"))
      direccion_ = leido.substr(0, leido.find('\n'));
  }
  ~Sesion() {
    if (hijo_.pid <= 0) return;
    kill(hijo_.pid, SIGTERM);
    px::esperar(hijo_, px::kPaciencia);
  }
  const std::string& direccion() const { return direccion_; }

 private:
  px::Hijo hijo_;
  std::string direccion_;
};

// Whether the window shows the one pure white of the screens: the quiet zone of the book's
// code, which shows once the book is loaded.
bool con_codigo(const std::string& display, unsigned long window) {
  const auto [w, h] = px::tamano(display, window);
  if (w == 0 || h == 0) return false;
  const std::vector<std::array<uint8_t, 3>> p = px::pixeles(display, window, 0, 0, w, h);
  return std::count(p.begin(), p.end(), std::array<uint8_t, 3>{255, 255, 255}) > 100;
}

// One round: how long the program took from the close to its end, or what went wrong.
std::optional<std::chrono::milliseconds> ronda(const Caso& caso, const fs::path& carpeta,
                                               int numero, std::string& fallo) {
  px::ServidorX servidor;
  if (servidor.display().empty()) {
    fallo = servidor.error();
    return std::nullopt;
  }
  const std::vector<std::string> entorno{"DISPLAY=" + servidor.display(),
                                         "XDG_RUNTIME_DIR=" + servidor.runtime().string()};
  const std::set<std::string> quitar{"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                     "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"};
  const Sesion sesion(entorno);
  if (sesion.direccion().empty()) {
    fallo = "the session bus did not start";
    return std::nullopt;
  }
  // Made before the window manager and the program, so that the window is seen from its
  // making.
  px::VistaX vista(servidor.display());
  if (!vista.conectado()) {
    fallo = "no connection to the X server";
    return std::nullopt;
  }
  const auto paciencia = std::chrono::duration_cast<std::chrono::milliseconds>(px::kPaciencia);
  // The program starts in a session whose window manager is up, as a user starts it.
  std::optional<px::Hijo> gestor;
  auto parar_gestor = [&] {
    if (!gestor) return;
    kill(gestor->pid, SIGTERM);
    px::esperar(*gestor, px::kPaciencia);
  };
  if (caso.gestor) {
    gestor = px::lanzar({kOpenbox, "--sm-disable"}, quitar, entorno);
    if (!vista.esperar_gestor(paciencia)) {
      parar_gestor();
      fallo = "openbox did not come up";
      return std::nullopt;
    }
  }
  std::vector<std::string> del_programa = entorno;
  del_programa.push_back("DBUS_SESSION_BUS_ADDRESS=" + sesion.direccion());
  del_programa.push_back("ORMELAN_HOME=" + carpeta.string());
  px::Hijo programa = px::lanzar({ORMELAN_APP_PROGRAMA}, quitar, del_programa);
  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {kTimeout, std::to_string(px::kPaciencia.count()), kXdotool});
    return px::correr(args, quitar, entorno);
  };
  std::optional<px::Hijo> rafaga;  // the keys typed amid which the close comes
  auto terminar = [&](std::string texto) {
    kill(programa.pid, SIGKILL);
    const px::Salida salida = px::esperar(programa);
    if (rafaga) {
      kill(rafaga->pid, SIGTERM);
      px::esperar(*rafaga);
    }
    parar_gestor();
    fallo = texto + "; it said: «" + salida.stderr_ + "»";
    return std::optional<std::chrono::milliseconds>();
  };

  // The window, by the title it is made with; its first frame, by the screen's title.
  const unsigned long ventana = vista.esperar_ventana("ormelan", paciencia);
  if (ventana == 0) return terminar("no window");
  const std::string id = std::to_string(ventana);
  if (!vista.esperar_titulo("La asamblea", paciencia)) return terminar("no first frame");

  // The keyboard to the window: a window manager is asked to activate it, as a click on it
  // would; with none, the server is asked to focus it.
  auto enfocar = [&] {
    return xdotool({caso.gestor ? "windowactivate" : "windowfocus", id}).codigo == 0 &&
           vista.esperar_foco(paciencia);
  };
  if (caso.momento == Momento::TrasF5) {
    if (!enfocar()) return terminar("no focus");
    if (xdotool({"key", "5"}).codigo != 0) return terminar("no key");
    if (!vista.esperar_titulo("El libro", paciencia))
      return terminar("El libro did not show; keys seen in the window: " +
                      std::to_string(vista.teclas()));
    const Reloj::time_point fin = Reloj::now() + px::kPaciencia;
    while (!con_codigo(servidor.display(), ventana)) {
      if (Reloj::now() > fin) return terminar("the book's code did not show");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (xdotool({"key", "F5"}).codigo != 0) return terminar("no F5");
    // The close comes at a moment of the reload that the rounds spread over 0.4 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * (numero % 5)));
  } else if (caso.momento == Momento::EnRafaga) {
    if (!enfocar()) return terminar("no focus");
    std::vector<std::string> teclas{kXdotool, "key", "--delay", "0"};
    for (int i = 0; i < 20; ++i) teclas.insert(teclas.end(), {"Tab", "shift+Tab", "Tab", "5"});
    rafaga = px::lanzar(teclas, quitar, entorno);
    if (!vista.esperar_teclas(20, paciencia)) return terminar("the keys did not come");
  }

  const Reloj::time_point pedido = Reloj::now();
  if (!vista.pedir_cierre()) return terminar("the close could not be sent");
  const px::Salida salida = px::esperar(programa, px::kPaciencia);
  const auto tardo = std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - pedido);
  if (rafaga) px::esperar(*rafaga);
  parar_gestor();
  if (salida.codigo != 0) {
    fallo = salida.codigo == 128 + SIGKILL
                ? "still running " + std::to_string(px::kPaciencia.count()) + " s after its close"
                : "closed, it ended with " + std::to_string(salida.codigo);
    fallo += "; it said: «" + salida.stderr_ + "»";
    return std::nullopt;
  }
  return tardo;
}

TEST(CierresEnVentana, EveryCloseEndsTheProgramUnderLoad) {
  for (const char* falta : {kOpenbox, kXdotool, kDbusDaemon, kServicioAtSpi})
    ASSERT_TRUE(fs::exists(falta)) << falta << " is missing: run scripts/install-deps";
  ayllu_prueba::Carpeta carpeta;
  const fs::path ejemplo = carpeta.ruta() / "ejemplo";
  const px::Salida hecho = px::correr({ORMELAN_APP_PROGRAMA, "ejemplo", ejemplo.string()}, {});
  ASSERT_EQ(hecho.codigo, 0) << hecho.stderr_;
  prueba::Ayllu diez_mil;
  ASSERT_TRUE(prueba::diez_mil_actas(diez_mil));

  const int rondas = prueba::entero("ORMELAN_CIERRES", 2);
  const prueba::Carga carga(prueba::entero("ORMELAN_CIERRES_CARGA", 1));
  for (const Caso& caso : kTodos) {
    std::vector<std::chrono::milliseconds> tiempos;
    for (int i = 0; i < rondas; ++i) {
      std::string fallo;
      const std::optional<std::chrono::milliseconds> tardo =
          ronda(caso, caso.diez_mil ? diez_mil.path() : ejemplo, i, fallo);
      if (tardo)
        tiempos.push_back(*tardo);
      else
        ADD_FAILURE() << caso.nombre << ", round " << i + 1 << " of " << rondas << ": " << fallo;
    }
    std::sort(tiempos.begin(), tiempos.end());
    if (tiempos.empty()) continue;
    std::printf(
        "%s: %zu of %d closes ended the program, in %lld ms at the median, %lld ms at "
        "most\n",
        caso.nombre, tiempos.size(), rondas,
        static_cast<long long>(tiempos[tiempos.size() / 2].count()),
        static_cast<long long>(tiempos.back().count()));
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
