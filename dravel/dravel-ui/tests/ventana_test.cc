// The real shell on an X server of the test's own: the sample application's window, a job's
// message, a click, keys, Tab, Enter and the wheel reaching `update`, one press for each key
// whatever it typed, Enter and Space on a focused node without a press reaching `on_key`, the
// focus ring in the window's pixels, and the exit when the window is closed or destroyed from
// outside, at every moment of the start and between frames.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "eventloop/input.h"
#include "proceso.h"
#include "servidor_x.h"
#include "shell/sdl.h"
#include "x11_prueba.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::kPaciencia;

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

// A window opens as SDL placed it when it lies whole, frame and all, in the screen's work
// area; else it is made no larger than the area leaves inside the frame, its frame centred
// in the area.
TEST(VentanaX11, AWindowOpensInsideTheWorkArea) {
  using sdl::Marco;
  using sdl::Rectangulo;
  struct Case {
    const char* nombre;
    Rectangulo ventana, area;
    Marco marco;
    Rectangulo esperada;
  };
  const Case cases[] = {
      {"1366x768, no frame: as placed",
       {163, 44, 1040, 680},
       {0, 0, 1366, 768},
       {},
       {163, 44, 1040, 680}},
      {"1366x768, openbox's frame: as placed",
       {163, 44, 1040, 680},
       {0, 0, 1366, 768},
       {1, 1, 20, 5},
       {163, 44, 1040, 680}},
      {"1024x700, no frame: narrower",
       {-8, 10, 1040, 680},
       {0, 0, 1024, 700},
       {},
       {0, 10, 1024, 680}},
      {"1024x700, openbox's frame: smaller both ways",
       {-8, 10, 1040, 680},
       {0, 0, 1024, 700},
       {1, 1, 20, 5},
       {0, 0, 1022, 675}},
      {"a panel above: below it", {-8, 10, 1040, 680}, {0, 24, 1024, 676}, {}, {0, 24, 1024, 676}},
      {"the frame's foot below the area",
       {100, 80, 800, 600},
       {0, 0, 1280, 700},
       {2, 2, 30, 10},
       {238, 30, 800, 600}},
      {"the right-hand monitor's area",
       {1358, 10, 1040, 680},
       {1366, 0, 1024, 700},
       {},
       {1366, 10, 1024, 680}},
      {"an area smaller than the frame: one pixel",
       {0, 0, 1040, 680},
       {0, 0, 10, 10},
       {20, 20, 20, 20},
       {0, 0, 1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sdl::en_el_area(c.ventana, c.area, c.marco), c.esperada) << c.nombre;
}

// The sample application in `modo` on an X server of its own, with its window found.
struct MuestraEnX {
  explicit MuestraEnX(const char* modo) {
    if (servidor.display().empty()) return;
    entorno = {"DISPLAY=" + servidor.display(), "XDG_RUNTIME_DIR=" + servidor.runtime().string()};
    hijo = prueba::lanzar({DRAVEL_UI_MUESTRA, modo}, {"WAYLAND_DISPLAY"}, entorno);
    if (hijo.pid <= 0) return;
    prueba::Salida busqueda = xdotool({"search", "--sync", "--onlyvisible", "--name", "muestra"});
    if (busqueda.codigo != 0) {
      error = busqueda.stderr_;
      return;
    }
    id = busqueda.stdout_.substr(0, busqueda.stdout_.find('\n'));
  }
  prueba::Salida xdotool(std::vector<std::string> args) {
    args.insert(args.begin(),
                {"/usr/bin/timeout", std::to_string(kPaciencia.count()), "/usr/bin/xdotool"});
    return prueba::correr(args, {}, entorno);
  }
  bool lista() const { return !id.empty(); }
  std::string error_total() const { return servidor.error() + error; }

  prueba::ServidorX servidor;
  std::vector<std::string> entorno;
  prueba::Hijo hijo;
  std::string id;
  std::string error;
};

TEST(VentanaX11, OpensTheWindowDeliversAJobsMessageAndEndsWhenClosed) {
  MuestraEnX m("x11");
  ASSERT_TRUE(m.lista()) << m.error_total();
  auto& hijo = m.hijo;
  auto& servidor = m.servidor;
  const std::string& id = m.id;
  auto xdotool = [&](std::vector<std::string> args) { return m.xdotool(std::move(args)); };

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
  prueba::Salida salida = prueba::esperar(hijo, kPaciencia);
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  EXPECT_EQ(leido + salida.stdout_,
            "update: listo\nupdate: tecla A texto A\nupdate: tecla b texto b\n");
}

// A key's release ends the runtime's repeat of it whatever its press typed: with Shift held,
// on the keypad, a shifted digit. Each key is let go at once and the test waits well past
// the repeat's delay before the next: every key gives one press.
TEST(VentanaX11, AReleaseEndsTheRepeatWhateverThePressTyped) {
  MuestraEnX m("x11");
  ASSERT_TRUE(m.lista()) << m.error_total();
  std::string leido;
  ASSERT_TRUE(prueba::leer_hasta(m.hijo, leido, "update: listo\n")) << leido;
  EXPECT_EQ(m.xdotool({"windowfocus", "--sync", m.id}).codigo, 0);
  for (const char* tecla : {"shift+a", "KP_1", "shift+1"}) {
    EXPECT_EQ(m.xdotool({"key", tecla}).codigo, 0) << tecla;
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
  }
  // The next press would end a repeat still running; what came before it is what counts.
  EXPECT_EQ(m.xdotool({"type", "z"}).codigo, 0);
  EXPECT_TRUE(prueba::leer_hasta(m.hijo, leido, "update: tecla z texto z\n")) << leido;

  ASSERT_TRUE(prueba::pedir_cierre(m.servidor.display(), std::stoul(m.id)));
  prueba::Salida salida = prueba::esperar(m.hijo, kPaciencia);
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  EXPECT_EQ(leido + salida.stdout_,
            "update: listo\nupdate: tecla A texto A\nupdate: tecla 1 texto 1\n"
            "update: tecla ! texto !\nupdate: tecla z texto z\n");
}

// A window destroyed by another client, not closed through the window manager: the program
// ends as if asked to close, without dying of the X errors about the window that is gone.
TEST(VentanaX11, AWindowDestroyedFromOutsideEndsTheProgramCleanly) {
  MuestraEnX m("x11");
  ASSERT_TRUE(m.lista()) << m.error_total();
  std::string leido;
  ASSERT_TRUE(prueba::leer_hasta(m.hijo, leido, "update: listo\n")) << leido;
  ASSERT_EQ(m.xdotool({"windowclose", m.id}).codigo, 0);
  const prueba::Salida salida = prueba::esperar(m.hijo, kPaciencia);
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  EXPECT_EQ(salida.stderr_.find("X Error"), std::string::npos) << salida.stderr_;
}

// A window destroyed by another client at moments of the start and after it, each moment an
// event the test waits on: its map; the first frame's view ("vista: primera"), after which
// the frame waits for the device and the surface still being made, and no event is read
// before they are; the first present ("primer-present"); and frames drawn one after another
// ("update: latido 3"). Every time the program ends as a close ends it: with 0, with no fatal
// error, and without dying of the X errors about the window that is gone.
TEST(VentanaX11, AWindowDestroyedAtAnyMomentOfTheStartEndsTheProgramAsAClose) {
  struct Caso {
    const char* momento;
    const char* linea_de_error;   // the milestone waited for on standard error, if any
    const char* linea_de_salida;  // the line waited for on standard output, if any
  };
  const Caso casos[] = {
      {"at its map", nullptr, nullptr},
      {"while its first frame waits for its surface", nullptr, "vista: primera\n"},
      {"at its first present", "] primer-present epoch_ms=", nullptr},
      {"between frames", nullptr, "update: latido 3\n"},
  };
  constexpr auto kLimite = std::chrono::seconds(90);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.momento);
    prueba::ServidorX servidor;
    ASSERT_FALSE(servidor.display().empty()) << servidor.error();
    prueba::MapasX mapas(servidor.display());
    ASSERT_TRUE(mapas.conectado()) << "no connection to " << servidor.display();
    struct Vivo {
      prueba::Hijo hijo;
      ~Vivo() {
        if (hijo.pid <= 0) return;
        kill(hijo.pid, SIGKILL);
        prueba::esperar(hijo, std::chrono::seconds(10));
      }
    } vivo{prueba::lanzar({DRAVEL_UI_MUESTRA, "latido"}, {"WAYLAND_DISPLAY", "DRAVEL_PERF"},
                          {"DISPLAY=" + servidor.display(),
                           "XDG_RUNTIME_DIR=" + servidor.runtime().string(), "DRAVEL_TIMING=1"})};
    ASSERT_GT(vivo.hijo.pid, 0);

    const unsigned long ventana = mapas.siguiente(kLimite);
    ASSERT_NE(ventana, 0u) << "no window mapped within " << kLimite.count() << " s";
    std::string err, out;
    if (c.linea_de_error) {
      ASSERT_TRUE(prueba::leer_hasta(vivo.hijo.err, err, c.linea_de_error, kLimite))
          << "no «" << c.linea_de_error << "» within " << kLimite.count() << " s:\n"
          << err;
    }
    if (c.linea_de_salida) {
      ASSERT_TRUE(prueba::leer_hasta(vivo.hijo.out, out, c.linea_de_salida, kLimite))
          << "no «" << c.linea_de_salida << "» within " << kLimite.count() << " s:\n"
          << out;
    }
    ASSERT_TRUE(mapas.destruir(ventana)) << "the window was gone before it was destroyed";

    const prueba::Salida salida = prueba::esperar(std::exchange(vivo.hijo, {}), kLimite);
    err += salida.stderr_;
    EXPECT_EQ(salida.codigo, 0) << err;
    EXPECT_EQ(err.find("error fatal"), std::string::npos) << err;
    EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
  }
}

// Whether any pixel of the rectangle is near the ring's colour.
bool hay_anillo(const std::vector<std::array<uint8_t, 3>>& pixeles) {
  const auto& c = eventloop::input::kColorFoco;
  const int r = static_cast<int>(c.r * 255.0f + 0.5f), g = static_cast<int>(c.g * 255.0f + 0.5f),
            b = static_cast<int>(c.b * 255.0f + 0.5f);
  for (const auto& p : pixeles)
    if (std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24) return true;
  return false;
}

// Reads the sample's output until `linea` has come and a view was built after it ("vista"):
// the keys sent then meet the view that the update made.
bool vista_tras(const prueba::Hijo& hijo, std::string& leido, std::string_view linea) {
  if (!prueba::leer_hasta(hijo, leido, linea)) return false;
  const size_t tras = leido.find(linea) + linea.size();
  std::string resto = leido.substr(tras);
  if (!prueba::leer_hasta(hijo, resto, "vista\n")) return false;
  leido = leido.substr(0, tras) + resto;
  return true;
}

// The sample's output without its "vista" lines.
std::string sin_vistas(std::string leido) {
  for (size_t at; (at = leido.find("vista\n")) != std::string::npos;) leido.erase(at, 6);
  return leido;
}

// Waits until the focus ring shows in the rectangle: a frame built after the focus moved
// there was presented.
bool anillo_en(const MuestraEnX& m, int x, int y, int w, int h) {
  const auto fin = std::chrono::steady_clock::now() + kPaciencia;
  do {
    if (hay_anillo(prueba::pixeles(m.servidor.display(), std::stoul(m.id), x, y, w, h)))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < fin);
  return false;
}

TEST(VentanaX11, ClicksKeysTabEnterAndTheWheelReachTheApplication) {
  MuestraEnX m("entrada");
  ASSERT_TRUE(m.lista()) << m.error_total();
  auto& hijo = m.hijo;
  auto& servidor = m.servidor;
  const std::string& id = m.id;
  auto xdotool = [&](std::vector<std::string> args) { return m.xdotool(std::move(args)); };
  const unsigned long ventana = std::stoul(id);
  std::string leido;
  ASSERT_TRUE(prueba::leer_hasta(hijo, leido, "update: listo\n")) << leido;
  EXPECT_EQ(xdotool({"windowfocus", "--sync", id}).codigo, 0);

  // A click on the first button, which also takes the focus.
  EXPECT_EQ(xdotool({"mousemove", "--window", id, "60", "40", "click", "1"}).codigo, 0);
  EXPECT_TRUE(prueba::leer_hasta(hijo, leido, "update: clic\n")) << leido;
  // A key with its text.
  EXPECT_EQ(xdotool({"type", "--delay", "50", "x"}).codigo, 0);
  EXPECT_TRUE(vista_tras(hijo, leido, "update: tecla x texto x\n")) << leido;
  // Tab moves the focus to the second button, whose ring shows; Enter presses it.
  EXPECT_EQ(xdotool({"key", "Tab"}).codigo, 0);
  EXPECT_TRUE(anillo_en(m, 14, 114, 212, 72))
      << "no focus ring around the second button within " << kPaciencia.count() << " s";
  EXPECT_FALSE(hay_anillo(prueba::pixeles(servidor.display(), ventana, 14, 14, 212, 72)))
      << "none around the first";
  EXPECT_EQ(xdotool({"key", "Return"}).codigo, 0);
  EXPECT_TRUE(prueba::leer_hasta(hijo, leido, "update: segundo\n")) << leido;
  // The wheel over the panel.
  EXPECT_EQ(xdotool({"mousemove", "--window", id, "400", "100", "click", "5"}).codigo, 0);
  EXPECT_TRUE(prueba::leer_hasta(hijo, leido, "update: rueda")) << leido;

  ASSERT_TRUE(prueba::pedir_cierre(servidor.display(), ventana));
  prueba::Salida salida = prueba::esperar(hijo, kPaciencia);
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// Enter and Space press only a focused node that takes a press; on a focused box without one
// they reach `on_key`, as they do with nothing focused.
TEST(VentanaX11, EnterAndSpaceOnAFocusedNodeWithoutAPressReachOnKey) {
  MuestraEnX m("entrada");
  ASSERT_TRUE(m.lista()) << m.error_total();
  auto xdotool = [&](std::vector<std::string> args) { return m.xdotool(std::move(args)); };
  std::string leido;
  ASSERT_TRUE(prueba::leer_hasta(m.hijo, leido, "update: listo\n")) << leido;
  EXPECT_EQ(xdotool({"windowfocus", "--sync", m.id}).codigo, 0);
  // The click focuses the first button; two Tabs bring the focus to the box, each once the
  // frame that shows where the focus is has come.
  EXPECT_EQ(xdotool({"mousemove", "--window", m.id, "60", "40", "click", "1"}).codigo, 0);
  ASSERT_TRUE(vista_tras(m.hijo, leido, "update: clic\n")) << leido;
  EXPECT_EQ(xdotool({"key", "Tab"}).codigo, 0);
  ASSERT_TRUE(anillo_en(m, 14, 114, 212, 72)) << "no focus ring around the second button";
  EXPECT_EQ(xdotool({"key", "Tab"}).codigo, 0);
  ASSERT_TRUE(anillo_en(m, 14, 354, 212, 72)) << "no focus ring around the box";
  EXPECT_EQ(xdotool({"key", "Return", "space"}).codigo, 0);
  // A key typed after them: what the two gave arrived before it.
  EXPECT_EQ(xdotool({"type", "x"}).codigo, 0);
  ASSERT_TRUE(prueba::leer_hasta(m.hijo, leido, "update: tecla x texto x\n")) << leido;
  EXPECT_EQ(sin_vistas(leido),
            "update: listo\nupdate: clic\nupdate: tecla Enter\nupdate: tecla con nombre texto  \n"
            "update: tecla x texto x\n");

  ASSERT_TRUE(prueba::pedir_cierre(m.servidor.display(), std::stoul(m.id)));
  prueba::Salida salida = prueba::esperar(m.hijo, kPaciencia);
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
