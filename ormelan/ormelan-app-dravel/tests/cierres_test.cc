// The window manager's close ends the built program every time, and at once: the close
// (WM_DELETE_WINDOW, as a window manager sends it) asked for as the first frame shows, on El
// libro of a ten-thousand-act book 0 to 400 ms after an F5, and in the middle of a burst of
// keys typed with no gap; sent by a client, or by openbox asked by a client as a task bar asks
// it; with a screen reader listening or none. Each round has an X server of its own (with
// openbox already up, or with no window manager), a D-Bus session from which the
// accessibility bus starts, and the program, beside busy loops that keep every core loaded.
// The program must end with 0 every time, its window off the screen and the process gone
// within `plazo()` of the request; how long each took is printed for each case.
// `ORMELAN_CIERRES` sets how many rounds of each case (2 by default) and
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

// Who asks for the close.
enum class Quien {
  Cliente,  // a client sends the window WM_DELETE_WINDOW itself
  Gestor,   // the window manager, asked by a client with _NET_CLOSE_WINDOW, as a task bar asks
};

struct Caso {
  const char* nombre;
  Momento momento;
  bool gestor;    // with openbox
  bool diez_mil;  // over the ten-thousand-act book, else over the sample folder
  Quien quien = Quien::Cliente;
  bool lector = false;  // with a screen reader listening to the program all along
};

const std::vector<Caso> kTodos{
    Caso{"at the first frame", Momento::PrimerCuadro, false, false},
    Caso{"at the first frame, with openbox", Momento::PrimerCuadro, true, false},
    Caso{"at the first frame, closed by openbox", Momento::PrimerCuadro, true, false,
         Quien::Gestor},
    Caso{"after F5 on a 10^4-act book", Momento::TrasF5, false, true},
    Caso{"after F5 on a 10^4-act book, with openbox", Momento::TrasF5, true, true},
    Caso{"after F5 on a 10^4-act book, closed by openbox", Momento::TrasF5, true, true,
         Quien::Gestor},
    Caso{"amid a burst of keys", Momento::EnRafaga, false, false},
    Caso{"amid a burst of keys, with openbox", Momento::EnRafaga, true, false},
    Caso{"amid a burst of keys, closed by openbox", Momento::EnRafaga, true, false, Quien::Gestor},
    Caso{"after F5 on a 10^4-act book, with a reader", Momento::TrasF5, true, true, Quien::Gestor,
         true},
    Caso{"amid a burst of keys, with a reader", Momento::EnRafaga, false, false, Quien::Cliente,
         true},
};

// How long from the close request the window took to leave the screen and the program to end.
struct Tiempos {
  std::chrono::milliseconds ida, fin;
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

// How long the program may take from the close request to its end, its window gone first:
// a second, unless `ORMELAN_CIERRES_PLAZO` sets it (in ms). It takes the keys typed before
// the close first, in their order, and ends; beside two busy loops a core that takes a few
// hundred ms.
std::chrono::milliseconds plazo() {
  return std::chrono::milliseconds(prueba::entero("ORMELAN_CIERRES_PLAZO", 1'000));
}

// One round: how long the window and the program took from the close to their end, or what
// went wrong.
std::optional<Tiempos> ronda(const Caso& caso, const fs::path& carpeta, int numero,
                             std::string& fallo) {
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
  // The reader listens from before the program starts, as one that runs in the session.
  std::optional<px::Hijo> lector;
  auto parar_lector = [&] {
    if (!lector) return;
    kill(lector->pid, SIGKILL);
    px::esperar(*lector);
  };
  if (caso.lector) {
    lector =
        px::lanzar({ORMELAN_APP_SONDA, "oir", fs::path(ORMELAN_APP_PROGRAMA).filename(), "600"},
                   quitar, del_programa);
    std::string oido;
    if (!px::leer_hasta(*lector, oido, "escuchando\n")) {
      parar_lector();
      parar_gestor();
      fallo = "the reader did not start listening";
      return std::nullopt;
    }
  }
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
    parar_lector();
    parar_gestor();
    fallo = texto + "; it said: «" + salida.stderr_ + "»";
    return std::optional<Tiempos>();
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
  if (!(caso.quien == Quien::Gestor ? vista.pedir_cierre_al_gestor() : vista.pedir_cierre()))
    return terminar("the close could not be sent");
  auto desde_el_pedido = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - pedido);
  };
  const bool ida = vista.esperar_ida(paciencia);
  const std::chrono::milliseconds tardo_ida = desde_el_pedido();
  const px::Salida salida = px::esperar(programa, px::kPaciencia);
  const std::chrono::milliseconds tardo = desde_el_pedido();
  if (rafaga) px::esperar(*rafaga);
  parar_lector();
  parar_gestor();
  if (salida.codigo != 0) {
    fallo = salida.codigo == 128 + SIGKILL
                ? "still running " + std::to_string(px::kPaciencia.count()) + " s after its close"
                : "closed, it ended with " + std::to_string(salida.codigo);
    fallo += "; it said: «" + salida.stderr_ + "»";
    return std::nullopt;
  }
  if (!ida) {
    fallo = "the program ended and its window was still seen";
    return std::nullopt;
  }
  return Tiempos{tardo_ida, tardo};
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
    std::vector<std::chrono::milliseconds> idas, fines;
    for (int i = 0; i < rondas; ++i) {
      std::string fallo;
      const std::optional<Tiempos> tardo =
          ronda(caso, caso.diez_mil ? diez_mil.path() : ejemplo, i, fallo);
      if (!tardo) {
        ADD_FAILURE() << caso.nombre << ", round " << i + 1 << " of " << rondas << ": " << fallo;
        continue;
      }
      idas.push_back(tardo->ida);
      fines.push_back(tardo->fin);
      EXPECT_LE(std::max(tardo->ida, tardo->fin), plazo())
          << caso.nombre << ", round " << i + 1 << " of " << rondas
          << ": the window left the screen after " << tardo->ida.count()
          << " ms and the program ended after " << tardo->fin.count() << " ms";
    }
    if (fines.empty()) continue;
    std::sort(idas.begin(), idas.end());
    std::sort(fines.begin(), fines.end());
    auto ms = [](std::chrono::milliseconds t) { return static_cast<long long>(t.count()); };
    std::printf(
        "%s: %zu of %d closes ended the program; the window left the screen in %lld ms at the "
        "median, %lld ms at most; the program ended in %lld ms at the median, %lld ms at most\n",
        caso.nombre, fines.size(), rondas, ms(idas[idas.size() / 2]), ms(idas.back()),
        ms(fines[fines.size() / 2]), ms(fines.back()));
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
