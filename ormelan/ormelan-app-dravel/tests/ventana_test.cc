// The built program in a real window: a community folder made with the program's own commands
// (`ormelan constituir`, `convocar`, `libro abrir`), the program started on it as `bash
// scripts/start` starts it, on an X server and in a D-Bus session of the test's own, and the
// whole road from presence to the book's certificate driven once by the keyboard alone and once
// by AT-SPI actions alone. Every step waits on what an AT-SPI client reads on the screen, and on
// what a screen reader hears: where the focus lands and the statuses announced. A reader's key
// listener takes a key before the program, and an action asked on an object read before the
// window changed presses the control it was aimed at, or nothing. A screenshot of each screen
// is kept in the build folder, and `ormelan verificar` checks the book screen's screenshot.
// Closing the window, or destroying it from outside, ends the program with 0; a folder named by
// bytes that are not UTF-8 is the folder opened. A crowded folder is walked with Tab through
// every control of every screen at three window sizes, each control in the window when it
// holds the focus, and the code of a ten-thousand-act book is read back from the window's
// pixels; that book's acts row is walked by its keys and the wheel, and its labels are looked
// at in the window's pixels at three sizes.
#include <ayllu_prueba/patron.h>
#include <base/entorno.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <marlit_core/verify.h>
#include <marlit_kelmo/puente.h>
#include <marlit_mesa/qr.h>
#include <ormelan_comandos/comandos.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/testigo.h>
#include <poll.h>
#include <qr/qr.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "../../ormelan-modelo/tests/marcas.h"
#include "diez_mil.h"
#include "proceso.h"
#include "servidor_x.h"
#include "sesion_atspi.h"
#include "x11_prueba.h"

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::encaja;

namespace fs = std::filesystem;
namespace px = dravel_ui::prueba;

constexpr const char* kXdotool = "/usr/bin/xdotool";  // xdotool
// The program's name on the accessibility bus.
const std::string kNombre = fs::path(ORMELAN_APP_PROGRAMA).filename().string();
// Every wait below ends as soon as what it waits for comes; this bound, in seconds, only
// tells a program that is stuck from one that is slow on a busy machine.
constexpr int kPaciencia = 120;
const std::string kPacienciaTexto = std::to_string(kPaciencia);
// What an action answers when the assembly it was pressed on is no longer the one in course.
const std::string kOtraAsamblea =
    "la asamblea en curso cambió desde que la viste: ahora es otra; no se hizo nada";

// How the road is driven.
enum class Mando { Teclado, Accion };

// What a screen reader hears of the program, as the probe prints it ("foco|ROL|NOMBRE",
// "texto|ROL|TEXTO", "nombre|ROL|NOMBRE", "ventana|create|NOMBRE"), from a mark on.
class Oido {
 public:
  Oido() {
    // It listens until this is destroyed, however long the road takes.
    hijo_ = px::lanzar({ORMELAN_APP_SONDA, "oir", kNombre, "86400"}, {});
    listo_ = px::leer_hasta(hijo_, leido_, "escuchando\n", std::chrono::seconds(kPaciencia));
  }
  ~Oido() {
    if (hijo_.pid > 0) {
      kill(hijo_.pid, SIGKILL);
      px::esperar(hijo_, std::chrono::seconds(5));
    }
  }
  bool listo() const { return listo_; }
  // How many lines heard since the mark match `patron`, of what has come so far.
  size_t cuantas(const std::string& patron) { return lineas(patron).size(); }
  // The lines heard since the mark that match `patron`, of what has come so far.
  std::vector<std::string> lineas(const std::string& patron) {
    leer(std::chrono::milliseconds(0));
    std::vector<std::string> out;
    for (size_t at = marca_; at < leido_.size();) {
      const size_t fin_linea = std::min(leido_.find('\n', at), leido_.size());
      const std::string_view linea = std::string_view(leido_).substr(at, fin_linea - at);
      if (encaja(linea, patron)) out.emplace_back(linea);
      at = fin_linea + 1;
    }
    return out;
  }
  // Every notification heard since the mark is one short line: at most 150 characters, as
  // speech tells it in a few seconds.
  testing::AssertionResult avisos_breves() {
    for (const std::string& linea : lineas("aviso|*")) {
      const std::string_view dicho = std::string_view(linea).substr(6);
      const size_t caracteres = static_cast<size_t>(
          std::count_if(dicho.begin(), dicho.end(), [](char c) { return (c & 0xc0) != 0x80; }));
      if (caracteres > 150)
        return testing::AssertionFailure() << caracteres << " characters: " << dicho;
    }
    return testing::AssertionSuccess();
  }
  // Waits up to `espera` for more to be heard.
  void espera(std::chrono::milliseconds espera) { leer(espera); }
  // From now on: what was heard before is not looked at.
  void marcar() {
    leer(std::chrono::milliseconds(0));
    marca_ = leido_.size();
  }
  // Waits until every pattern matches a line heard since the mark.
  testing::AssertionResult oye(const std::vector<std::string>& patrones,
                               int segundos = kPaciencia) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    std::vector<std::string> faltan;
    do {
      leer(std::chrono::milliseconds(100));
      faltan.clear();
      for (const std::string& patron : patrones) {
        bool visto = false;
        for (size_t at = marca_; at < leido_.size() && !visto;) {
          const size_t fin_linea = std::min(leido_.find('\n', at), leido_.size());
          visto = encaja(std::string_view(leido_).substr(at, fin_linea - at), patron);
          at = fin_linea + 1;
        }
        if (!visto) faltan.push_back(patron);
      }
    } while (!faltan.empty() && std::chrono::steady_clock::now() < fin);
    if (faltan.empty()) return testing::AssertionSuccess();
    auto fallo = testing::AssertionFailure() << "not heard:";
    for (const std::string& f : faltan) fallo << " [" << f << "]";
    return fallo << "\nheard since the mark:\n" << leido_.substr(marca_);
  }

 private:
  void leer(std::chrono::milliseconds espera) {
    pollfd fd{hijo_.out, POLLIN, 0};
    int ms = static_cast<int>(espera.count());
    while (poll(&fd, 1, ms) > 0) {
      char bloque[4096];
      const ssize_t n = read(hijo_.out, bloque, sizeof bloque);
      if (n <= 0) return;
      leido_.append(bloque, static_cast<size_t>(n));
      ms = 0;
    }
  }

  px::Hijo hijo_;
  bool listo_ = false;
  std::string leido_;
  size_t marca_ = 0;
};

// The program over the folder given, with its window found: on the display and in the session
// of the test's environment, or, given a server, on that server without a session bus.
class Programa {
 public:
  Programa(const fs::path& carpeta, Mando mando, std::string prefijo,
           const px::ServidorX* servidor = nullptr, std::vector<std::string> mas = {})
      : mando_(mando), prefijo_(std::move(prefijo)) {
    std::set<std::string> quitar{"WAYLAND_DISPLAY"};
    if (servidor != nullptr) {
      entorno_ = {"DISPLAY=" + servidor->display(),
                  "XDG_RUNTIME_DIR=" + servidor->runtime().string()};
      quitar.insert("DBUS_SESSION_BUS_ADDRESS");
      display_ = servidor->display();
    } else if (const char* display = std::getenv("DISPLAY")) {
      display_ = display;
    }
    std::vector<std::string> poner = entorno_;
    poner.insert(poner.end(), mas.begin(), mas.end());
    poner.push_back("ORMELAN_HOME=" + carpeta.string());
    hijo_ = px::lanzar({ORMELAN_APP_PROGRAMA}, quitar, poner);
    if (hijo_.pid <= 0) return;
    const px::Salida busqueda = xdotool({"search", "--sync", "--onlyvisible", "--name", "ormelan"});
    if (busqueda.codigo == 0) id_ = busqueda.stdout_.substr(0, busqueda.stdout_.find('\n'));
  }
  ~Programa() {
    if (hijo_.pid > 0) {
      kill(hijo_.pid, SIGKILL);
      px::esperar(hijo_, std::chrono::seconds(5));
    }
  }
  bool lista() const { return !id_.empty(); }

  px::Salida xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), {"/usr/bin/timeout", kPacienciaTexto, kXdotool});
    return px::correr(args, {}, entorno_);
  }
  // The probe, killed after `segundos`: by default a little more than its own waits take.
  px::Salida sonda(std::vector<std::string> args, int segundos = 2 * kPaciencia) const {
    args.insert(args.begin(), {"/usr/bin/timeout", std::to_string(segundos), ORMELAN_APP_SONDA});
    return px::correr(args, {});
  }

  // Waits until every pattern matches a line of what AT-SPI reads ("role|name|states|…",
  // pieces between '*' in order; "!…": no line); the last reading when they do not within
  // the deadline.
  testing::AssertionResult ve(std::vector<std::string> patrones, int segundos = kPaciencia) const {
    patrones.insert(patrones.begin(), {"esperar", kNombre, std::to_string(segundos)});
    const px::Salida s = sonda(std::move(patrones), segundos + 2 * kPaciencia);
    if (s.codigo == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << s.stderr_ << s.stdout_;
  }

  // The first control named `nombre` pressed: with Tab until AT-SPI shows it focused, then
  // Enter; or with its AT-SPI click action. What the reader hears is looked at from the press
  // on. A name "GRUPO//NOMBRE" is the control inside the group whose name matches GRUPO.
  testing::AssertionResult pulsa(const std::string& nombre) const {
    if (mando_ == Mando::Accion) {
      if (oido_ != nullptr) oido_->marcar();
      const px::Salida s = sonda({"accion", kNombre, nombre, "click"});
      if (s.codigo == 0) return testing::AssertionSuccess();
      return testing::AssertionFailure() << "no click on " << nombre << ": " << s.stderr_;
    }
    if (auto enfocado = enfoca(nombre); !enfocado) return enfocado;
    if (oido_ != nullptr) oido_->marcar();
    if (xdotool({"key", "Return"}).codigo != 0) return testing::AssertionFailure() << "Return";
    return testing::AssertionSuccess();
  }

  // The screen titled `titulo`: with the key given (a digit, or Ctrl+PageDown for the next
  // one), or with its rail row's click action.
  testing::AssertionResult muestra(const std::string& titulo, const std::string& tecla) const {
    if (mando_ == Mando::Teclado) {
      if (oido_ != nullptr) oido_->marcar();
      if (xdotool({"key", tecla}).codigo != 0)
        return testing::AssertionFailure() << "key " << tecla;
    } else if (auto pulsado = pulsa(titulo); !pulsado) {
      return pulsado;
    }
    return ve({"heading|" + titulo + "|"});
  }

  // What a reader's review of the screen reads, one "ROLE|TEXT" a line.
  std::string repaso() const { return sonda({"repaso", kNombre}).stdout_; }

  // The window's place and size on the screen, as the X server gives them: x, y, w, h.
  std::optional<std::array<int, 4>> geometria() const {
    const std::string g = xdotool({"getwindowgeometry", id_}).stdout_;
    std::array<int, 4> c{};
    const size_t pos = g.find("Position: ");
    const size_t tam = g.find("Geometry: ");
    if (pos == std::string::npos || tam == std::string::npos ||
        std::sscanf(g.c_str() + pos, "Position: %d,%d", &c[0], &c[1]) != 2 ||
        std::sscanf(g.c_str() + tam, "Geometry: %dx%d", &c[2], &c[3]) != 2)
      return std::nullopt;
    return c;
  }

  // The window's size in pixels, as the X server gives it.
  std::pair<unsigned, unsigned> tamano() const {
    const std::string geometria = xdotool({"getwindowgeometry", id_}).stdout_;
    unsigned w = 0, h = 0;
    if (const size_t at = geometria.find("Geometry: "); at != std::string::npos)
      std::sscanf(geometria.c_str() + at, "Geometry: %ux%u", &w, &h);
    return {w, h};
  }
  // The window's pixels, row by row, `w` × `h` of them.
  std::vector<std::array<uint8_t, 3>> pixeles(unsigned w, unsigned h) const {
    return px::pixeles(display_, std::stoul(id_), 0, 0, w, h);
  }

  // The window's pixels, row by row, and where they were kept as a PNG in the build folder
  // (empty when they could not be read).
  struct Captura {
    fs::path ruta;
    unsigned w = 0, h = 0;
    std::vector<std::array<uint8_t, 3>> pixeles;
    const std::array<uint8_t, 3>& en(int x, int y) const {
      return pixeles[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
    }
  };
  Captura captura(const std::string& nombre) const {
    Captura c;
    std::tie(c.w, c.h) = tamano();
    c.pixeles = pixeles(c.w, c.h);
    fs::create_directories(ORMELAN_APP_ARTEFACTOS);
    const fs::path ruta = fs::path(ORMELAN_APP_ARTEFACTOS) / (prefijo_ + "-" + nombre + ".png");
    if (c.pixeles.size() != size_t{c.w} * c.h || c.w == 0) return {};
    base::Bytes rgba;
    rgba.reserve(c.pixeles.size() * 4);
    for (const auto& p : c.pixeles) rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
    const auto png = qr::png_rgba(c.w, c.h, rgba);
    if (!png) return {};
    prueba::escribir(ruta, *png);
    c.ruta = ruta;
    return c;
  }
  fs::path foto(const std::string& nombre) const { return captura(nombre).ruta; }

  // The window's pixels in the rectangle, as RGB, row by row; empty when they cannot be read.
  std::vector<std::array<uint8_t, 3>> pixeles(int x, int y, unsigned w, unsigned h) const {
    return px::pixeles(display_, std::stoul(id_), x, y, w, h);
  }

  // Asks the window to close, as a window manager does, and waits for the program's end.
  px::Salida cierra() {
    px::pedir_cierre(display_, std::stoul(id_));
    return termina();
  }
  px::Salida termina() {
    px::Salida salida = px::esperar(hijo_, std::chrono::seconds(kPaciencia));
    hijo_.pid = -1;
    return salida;
  }
  const std::string& id() const { return id_; }
  const std::string& display() const { return display_; }
  Mando mando() const { return mando_; }
  void oir(Oido* oido) { oido_ = oido; }
  // What the reader heard since the last press, or nothing to check without a listener.
  testing::AssertionResult oye(const std::vector<std::string>& patrones) const {
    return oido_ != nullptr ? oido_->oye(patrones) : testing::AssertionSuccess();
  }

 private:
  // Tab until AT-SPI shows the control focused: the number of presses comes from the order of
  // the stops it reads, and is checked against the focus it reads after them. The rail's page
  // tabs are one stop, entered at the selected one; a tab is then reached with the arrows.
  testing::AssertionResult enfoca(const std::string& nombre_entero) const {
    const size_t barra = nombre_entero.find("//");
    const std::string grupo = barra == std::string::npos ? "" : nombre_entero.substr(0, barra);
    const std::string nombre =
        barra == std::string::npos ? nombre_entero : nombre_entero.substr(barra + 2);
    std::string ultimo;
    for (int intento = 0; intento < 4; ++intento) {
      const px::Salida arbol = sonda({"arbol", kNombre});
      ultimo = arbol.stdout_;
      std::vector<std::string> enfocables;
      std::optional<size_t> foco;
      std::optional<size_t> objetivo;
      // The page tabs in order, the selected one, the focused one and the one looked for.
      std::vector<std::string> pestanas;
      std::optional<size_t> pestana_elegida, pestana_enfocada, pestana_buscada;
      std::optional<size_t> parada_del_riel;
      std::vector<std::string> arriba;  // the names of the line's ancestors, by depth
      for (size_t at = 0; at < ultimo.size();) {
        const size_t fin = std::min(ultimo.find('\n', at), ultimo.size());
        std::string linea = ultimo.substr(at, fin - at);
        at = fin + 1;
        const size_t hondura = linea.find_first_not_of(' ') / 2;
        std::vector<std::string> campos;
        for (size_t i = linea.find_first_not_of(' '); i <= linea.size();) {
          const size_t bar = std::min(linea.find('|', i), linea.size());
          campos.push_back(linea.substr(i, bar - i));
          i = bar + 1;
        }
        if (campos.size() < 2) continue;
        arriba.resize(hondura);
        const bool en_grupo =
            grupo.empty() || std::any_of(arriba.begin(), arriba.end(),
                                         [&](const std::string& n) { return encaja(n, grupo); });
        arriba.push_back(campos[1]);
        if (campos.size() < 4 || ("," + campos[3] + ",").find(",focus,") == std::string::npos)
          continue;
        const bool enfocado = ("," + campos[2] + ",").find(",focused,") != std::string::npos;
        if (campos[0].ends_with("page tab")) {
          if (!parada_del_riel) {
            parada_del_riel = enfocables.size();
            enfocables.push_back("pantallas");
          }
          if (("," + campos[2] + ",").find(",selected,") != std::string::npos)
            pestana_elegida = pestanas.size();
          if (enfocado) {
            pestana_enfocada = pestanas.size();
            foco = *parada_del_riel;
          }
          if (!pestana_buscada && campos[1] == nombre) {
            pestana_buscada = pestanas.size();
            objetivo = *parada_del_riel;
          }
          pestanas.push_back(campos[1]);
          continue;
        }
        if (enfocado) foco = enfocables.size();
        if (!objetivo && en_grupo && campos[1] == nombre) objetivo = enfocables.size();
        enfocables.push_back(campos[1]);
      }
      if (!objetivo) break;
      if (foco == objetivo && (!pestana_buscada || pestana_enfocada == pestana_buscada))
        return testing::AssertionSuccess();
      std::vector<std::string> args{"key", "--delay", "20"};
      std::string esperado = "|" + nombre + "|*focused";
      if (foco == objetivo) {
        // Inside the rail: the arrows, as many as the tabs between.
        const size_t desde = pestana_enfocada.value_or(0);
        const size_t hasta = *pestana_buscada;
        for (size_t i = std::min(desde, hasta); i < std::max(desde, hasta); ++i)
          args.push_back(hasta > desde ? "Down" : "Up");
      } else {
        const size_t total = enfocables.size();
        const size_t veces = foco ? (*objetivo + total - *foco) % total : 1;
        for (size_t i = 0; i < veces; ++i) args.push_back("Tab");
        // Tab enters the rail at the selected tab.
        if (pestana_buscada && pestana_elegida)
          esperado = "|" + pestanas[*pestana_elegida] + "|*focused";
      }
      if (xdotool(args).codigo != 0) return testing::AssertionFailure() << "keys";
      // Waits for the frame that shows the presses; the next reading checks where they led.
      ve({foco ? esperado : std::string("|*focusable,focused")}, kPaciencia / 4);
    }
    return testing::AssertionFailure() << "Tab does not reach " << nombre << "\n" << ultimo;
  }

  Mando mando_;
  Oido* oido_ = nullptr;
  std::string prefijo_;
  std::vector<std::string> entorno_;
  std::string display_;
  px::Hijo hijo_;
  std::string id_;
};

// The built program as a command over the folder, as a user types it.
px::Salida orden(const fs::path& carpeta, std::vector<std::string> args,
                 std::vector<std::string> entorno = {}) {
  args.insert(args.begin(), ORMELAN_APP_PROGRAMA);
  entorno.push_back("ORMELAN_HOME=" + carpeta.string());
  return px::correr(args, {}, entorno);
}

testing::AssertionResult ordenes(const fs::path& carpeta,
                                 std::initializer_list<std::vector<std::string>> lista,
                                 std::vector<std::string> entorno = {}) {
  for (const auto& args : lista) {
    const px::Salida s = orden(carpeta, args, entorno);
    if (s.codigo != 0)
      return testing::AssertionFailure() << "ormelan " << args[0] << ": " << s.codigo << "\n"
                                         << s.stdout_ << s.stderr_;
  }
  return testing::AssertionSuccess();
}

// The sample community's commands, as `ormelan ejemplo` runs them.
const std::vector<std::string>& kConstituir = ormelan_comandos::pasos_del_ejemplo().constituir;
const std::vector<std::string>& kLibroAbrir = ormelan_comandos::pasos_del_ejemplo().libro_abrir;

// The road's community made with the commands: three members, a call with an open, a secret
// and an informing item, and the book.
testing::AssertionResult constituye(const fs::path& carpeta,
                                    std::vector<std::string> entorno = {}) {
  return ordenes(carpeta,
                 {kConstituir, ormelan_comandos::pasos_del_ejemplo().convocar, kLibroAbrir},
                 std::move(entorno));
}

// `ormelan verificar` on the book screen's screenshot: green against the folder; red for the
// same certificate tampered with, red against another community's book, and no code read in a
// picture without one.
void verifica_la_foto(const fs::path& foto, const fs::path& carpeta) {
  ASSERT_FALSE(foto.empty()) << "no screenshot of the book";
  const px::Salida verde = orden(carpeta, {"verificar", foto.string()});
  EXPECT_EQ(verde.codigo, 0) << verde.stdout_ << verde.stderr_;
  EXPECT_NE(verde.stdout_.find(" · acta-asamblea en el libro «asamblea»\nVERDE: "),
            std::string::npos)
      << verde.stdout_;

  const qr::Lectura lectura = qr::leer_png(prueba::leer_bytes(foto));
  ASSERT_TRUE(lectura) << qr::display(lectura.error()) << " in " << foto;
  ASSERT_EQ(lectura->size(), 1u);
  auto constancia =
      marlit_mesa::qr::desde_token(std::string((*lectura)[0].begin(), (*lectura)[0].end()));
  ASSERT_TRUE(constancia) << display(constancia.error());
  constancia->hoja[0] ^= 1;
  const px::Salida adulterada =
      orden(carpeta, {"verificar", *marlit_mesa::qr::constancia_token(*constancia)});
  EXPECT_EQ(adulterada.codigo, 1);
  EXPECT_NE(adulterada.stdout_.find("ROJO: " + std::string(marlit_core::verify::display(
                                                   marlit_core::verify::MotivoRojo::NoIncluido))),
            std::string::npos)
      << adulterada.stdout_;

  prueba::Carpeta otra;
  ASSERT_TRUE(ordenes(otra.ruta(), {kConstituir, kLibroAbrir}));
  const px::Salida ajena =
      orden(carpeta, {"verificar", foto.string(), "--carpeta", otra.ruta().string()});
  EXPECT_EQ(ajena.codigo, 1);
  EXPECT_NE(ajena.stdout_.find("ROJO: " + std::string(marlit_core::verify::display(
                                              marlit_core::verify::MotivoRojo::FirmaAjena))),
            std::string::npos)
      << ajena.stdout_;

  const fs::path blanca = otra.ruta() / "blanca.png";
  prueba::escribir(blanca, *qr::png_rgba(64, 64, base::Bytes(64 * 64 * 4, 0xff)));
  const px::Salida sin_codigo = orden(carpeta, {"verificar", blanca.string()});
  EXPECT_EQ(sin_codigo.codigo, 2);
  EXPECT_EQ(sin_codigo.stderr_,
            "ormelan verificar: no se leyó ningún código QR en la imagen: si tiene uno, guarda el "
            "código solo y más grande (recortado de la captura, sin reducirla) y vuelve a "
            "verificarla\n");
}

// A line of an AT-SPI dump: role, name, states, actions and extents.
struct Nodo {
  std::string rol, nombre, estados, acciones;
  std::optional<std::array<int, 4>> caja;  // x, y, width, height on the screen
};

std::optional<std::array<int, 4>> caja_de(const std::string& texto) {
  std::array<int, 4> c{};
  if (std::sscanf(texto.c_str(), "%d,%d %dx%d", &c[0], &c[1], &c[2], &c[3]) != 4)
    return std::nullopt;
  return c;
}

std::vector<Nodo> nodos_de(const std::string& dump) {
  std::vector<Nodo> out;
  for (size_t at = 0; at < dump.size();) {
    const size_t fin = std::min(dump.find('\n', at), dump.size());
    const std::string linea = dump.substr(at, fin - at);
    at = fin + 1;
    std::vector<std::string> campos;
    for (size_t i = linea.find_first_not_of(' '); i <= linea.size();) {
      const size_t bar = std::min(linea.find('|', i), linea.size());
      campos.push_back(linea.substr(i, bar - i));
      i = bar + 1;
    }
    if (campos.size() == 3) campos.insert(campos.begin() + 2, 2, "");  // tabular's lines
    if (campos.size() < 5) continue;
    out.push_back({campos[0], campos[1], campos[2], campos[3], caja_de(campos[4])});
  }
  return out;
}

// Every name AT-SPI reads on the screen shown, every text's included, holds no markup.
void sin_marcas_en_pantalla(const Programa& p) {
  const px::Salida arbol = p.sonda({"arbol", kNombre});
  ASSERT_EQ(arbol.codigo, 0) << arbol.stderr_;
  for (const Nodo& n : nodos_de(arbol.stdout_)) EXPECT_TRUE(prueba::sin_marcas(n.nombre));
}

// The focus ring around the heading `titulo` keeps clear of its letters: between the ring's
// inner edge and the letters' ink lie at least 6 pixels on every side (a ring drawn just
// outside the text's own box leaves 3 or 4), so that the heading does not read as a text
// field. The ring and the ink are found in the window's pixels, read again until the frame
// that draws the ring is there.
void el_anillo_deja_aire(const Programa& p, const std::string& titulo) {
  std::optional<std::array<int, 4>> ventana, caja;
  for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_)) {
    if (!ventana && n.rol == "panel") ventana = n.caja;
    if (n.rol == "heading" && n.nombre == titulo) caja = n.caja;
  }
  ASSERT_TRUE(ventana && caja) << titulo;
  constexpr int kMargen = 10;
  const int x0 = (*caja)[0] - (*ventana)[0] - kMargen, y0 = (*caja)[1] - (*ventana)[1] - kMargen;
  const int w = (*caja)[2] + 2 * kMargen, h = (*caja)[3] + 2 * kMargen;
  // The ring's colour, and the heading's letters: light on the dark background.
  const auto es_anillo = [](const std::array<uint8_t, 3>& c) {
    return std::abs(c[0] - 245) < 40 && std::abs(c[1] - 158) < 40 && std::abs(c[2] - 10) < 60;
  };
  const auto es_tinta = [&](const std::array<uint8_t, 3>& c) {
    return !es_anillo(c) && c[0] + c[1] + c[2] > 3 * 110;
  };
  struct Caja {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    void poner(int x, int y) {
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    bool vacia() const { return x1 < 0; }
  };
  Caja anillo, tinta;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  do {
    anillo = tinta = Caja{};
    const auto pixeles = p.pixeles(x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (pixeles.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) continue;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto& c =
            pixeles[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        if (es_anillo(c)) anillo.poner(x, y);
      }
    // The ink inside the ring.
    for (int y = anillo.y0 + 2; !anillo.vacia() && y <= anillo.y1 - 2; ++y)
      for (int x = anillo.x0 + 2; x <= anillo.x1 - 2; ++x) {
        const auto& c =
            pixeles[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        if (es_tinta(c)) tinta.poner(x, y);
      }
  } while ((anillo.vacia() || tinta.vacia()) && std::chrono::steady_clock::now() < fin);
  ASSERT_FALSE(anillo.vacia()) << "no focus ring around " << titulo << " within " << kPaciencia
                               << " s";
  ASSERT_FALSE(tinta.vacia()) << "no letters inside the ring around " << titulo << " within "
                              << kPaciencia << " s";
  // The ring is 2 pixels wide.
  const int izquierda = tinta.x0 - (anillo.x0 + 1), derecha = (anillo.x1 - 1) - tinta.x1;
  const int arriba = tinta.y0 - (anillo.y0 + 1), abajo = (anillo.y1 - 1) - tinta.y1;
  EXPECT_GE(std::min({izquierda, derecha, arriba, abajo}), 6)
      << titulo << ": the ring lies " << izquierda << ", " << derecha << ", " << arriba << " and "
      << abajo << " pixels from the letters (left, right, top, bottom)";
}

// A reader's key listener consumes the key "2" (the screen key of the call): the program
// never sees it, and stays on its screen, while the listener did hear it. The program learns
// of the listener through the registry in its own time: F12, which the program leaves alone,
// is pressed until the listener consumes it, and only then "2".
void tecla_del_lector(const Programa& p) {
  px::Hijo lector = px::lanzar({ORMELAN_APP_SONDA, "teclas", kPacienciaTexto, "2", "F12"}, {});
  std::string oido;
  ASSERT_TRUE(px::leer_hasta(lector, oido, "escuchando\n", std::chrono::seconds(kPaciencia)));
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  bool escucha = false;
  while (!escucha && std::chrono::steady_clock::now() < fin) {
    ASSERT_EQ(p.xdotool({"key", "F12"}).codigo, 0);
    escucha = px::leer_hasta(lector, oido, "consumida|F12|soltada\n", std::chrono::seconds(1));
  }
  ASSERT_TRUE(escucha) << "the reader's listener heard no F12 within " << kPaciencia
                       << " s: " << oido;
  ASSERT_EQ(p.xdotool({"key", "2"}).codigo, 0);
  EXPECT_TRUE(
      px::leer_hasta(lector, oido, "consumida|2|pulsada\n", std::chrono::seconds(kPaciencia)))
      << "the reader did not hear the key: " << oido;
  kill(lector.pid, SIGKILL);
  px::esperar(lector, std::chrono::seconds(kPaciencia));
  EXPECT_TRUE(p.ve(
      {"frame|ormelan · La asamblea|", "heading|La asamblea|", "!heading|La convocatoria|"}, 2));
}

// A client read the vote button "a favor" of the item "Faena" before the member changed: the
// action it then asks of that object is refused, and no other control is pressed (nobody else
// becomes present, nobody votes).
void accion_tardia(const Programa& p) {
  const fs::path senal = fs::temp_directory_path() / ("ormelan-tarde-" + std::to_string(getpid()));
  fs::remove(senal);
  px::Hijo tarde = px::lanzar(
      {ORMELAN_APP_SONDA, "tarde", kNombre, "Faena://a favor", "click", senal.string()}, {});
  std::string leido;
  ASSERT_TRUE(px::leer_hasta(tarde, leido, "listo\n", std::chrono::seconds(kPaciencia))) << leido;
  // The window changes under the client: beto is chosen, who is not present, and the room
  // now offers him presence where ana's vote buttons were.
  ASSERT_TRUE(p.pulsa("beto"));
  ASSERT_TRUE(p.ve({"toggle button|beto, eres tú|*pressed", "push button|estoy presente: beto|",
                    "!push button|a favor|"}));
  std::ofstream(senal).put('\n');
  const px::Salida salida = px::esperar(tarde, std::chrono::seconds(2 * kPaciencia));
  fs::remove(senal);
  EXPECT_NE(salida.stdout_.find("rechazada"), std::string::npos) << salida.stdout_;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(p.ve(
      {"push button|estoy presente: beto|", "status bar|SIN QUÓRUM — 1 de 3 presentes · quórum 2|",
       "panel|Faena: 0 a favor · 0 en contra · 0 abstenciones · sin votos todavía|"},
      2));
  ASSERT_TRUE(p.pulsa("ana"));
  ASSERT_TRUE(p.ve({"toggle button|ana, eres tú|*pressed", "push button|a favor|"}));
}

// Whether every pattern matches a line of `texto` (pieces between '*' in order).
testing::AssertionResult lee(const std::string& texto, const std::vector<std::string>& patrones) {
  std::vector<std::string> faltan;
  for (const std::string& patron : patrones) {
    bool visto = false;
    for (size_t at = 0; at < texto.size() && !visto;) {
      const size_t fin = std::min(texto.find('\n', at), texto.size());
      visto = encaja(std::string_view(texto).substr(at, fin - at), patron);
      at = fin + 1;
    }
    if (!visto) faltan.push_back(patron);
  }
  if (faltan.empty()) return testing::AssertionSuccess();
  auto fallo = testing::AssertionFailure() << "not read:";
  for (const std::string& f : faltan) fallo << " [" << f << "]";
  return fallo << "\nin:\n" << texto;
}

// The screen's status bars as AT-SPI reads them: their names, in order.
std::vector<std::string> barras_de_estado(const Programa& p) {
  std::vector<std::string> out;
  const std::string dump = p.sonda({"arbol", kNombre}).stdout_;
  for (size_t at = 0; at < dump.size();) {
    const size_t fin = std::min(dump.find('\n', at), dump.size());
    const std::string linea = dump.substr(at, fin - at);
    at = fin + 1;
    const size_t rol = linea.find_first_not_of(' ');
    if (rol == std::string::npos || !linea.substr(rol).starts_with("status bar|")) continue;
    const size_t desde = rol + std::string_view("status bar|").size();
    out.push_back(linea.substr(desde, linea.find('|', desde) - desde));
  }
  return out;
}

// The window's one status bar holds `estado` (a pattern where it holds a '*'), showing and
// inside the window: a reader's status-bar key finds it wherever the screen stands. Waits for
// the frame that holds it.
testing::AssertionResult una_barra_a_la_vista(const Programa& p, const std::string& estado) {
  if (auto visto = p.ve({"status bar|" + estado + "|*showing"}, kPaciencia / 4); !visto)
    return visto;
  std::vector<Nodo> barras;
  for (Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_))
    if (n.rol == "status bar") barras.push_back(std::move(n));
  if (barras.size() != 1) return testing::AssertionFailure() << barras.size() << " status bars";
  const Nodo& b = barras[0];
  if (("," + b.estados + ",").find(",showing,") == std::string::npos || !encaja(b.nombre, estado))
    return testing::AssertionFailure()
           << "the status bar reads " << b.nombre << " (" << b.estados << ")";
  const auto ventana = p.geometria();
  if (!b.caja || !ventana || (*b.caja)[2] <= 0 || (*b.caja)[1] < (*ventana)[1] ||
      (*b.caja)[1] + (*b.caja)[3] > (*ventana)[1] + (*ventana)[3])
    return testing::AssertionFailure() << "the status bar lies outside the window";
  return testing::AssertionSuccess();
}

// On every screen, at 1040 × 680 and at 640 × 480, with the focus on its heading and on its
// last stop (Shift+Tab twice from the heading: the rail, then the screen's foot), the one
// status bar is in view and holds the screen's state.
void estados_en_cada_pantalla(const Programa& p,
                              const std::vector<std::array<std::string, 3>>& pantallas) {
  const auto [ancho, alto] = p.tamano();
  for (const auto& [w, h] : {std::pair{1040, 680}, std::pair{640, 480}}) {
    ASSERT_EQ(
        p.xdotool({"windowsize", "--sync", p.id(), std::to_string(w), std::to_string(h)}).codigo,
        0);
    for (const auto& [titulo, tecla, estado] : pantallas) {
      SCOPED_TRACE(fmt::format("{} at {}x{}", titulo, w, h));
      ASSERT_TRUE(p.muestra(titulo, tecla));
      ASSERT_TRUE(p.ve({"heading|" + titulo + "|*focused"}));
      EXPECT_TRUE(una_barra_a_la_vista(p, estado));
      ASSERT_EQ(p.xdotool({"key", "--delay", "20", "shift+Tab", "shift+Tab"}).codigo, 0);
      ASSERT_TRUE(p.ve({"!heading|" + titulo + "|*focused", "!page tab|*focused", "|*focused"}));
      EXPECT_TRUE(una_barra_a_la_vista(p, estado));
    }
  }
  ASSERT_EQ(p.xdotool({"windowsize", "--sync", p.id(), std::to_string(ancho), std::to_string(alto)})
                .codigo,
            0);
}

// The rail is one stop of the Tab order, as GTK's page tabs are: Shift+Tab from the heading
// lands on the shown screen's tab, selected; the arrows (either pair), Home and End move among
// the tabs without showing another screen; Tab leaves the rail for the screen's first stop.
// The screen keys keep working with the focus on the rail.
void el_riel_es_una_parada(const Programa& p, Oido& oido) {
  ASSERT_TRUE(p.muestra("La asamblea", "3"));
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
  oido.marcar();
  ASSERT_EQ(p.xdotool({"key", "shift+Tab"}).codigo, 0);
  ASSERT_TRUE(p.ve({"page tab|La asamblea|*focused*selected"}));
  EXPECT_TRUE(oido.oye({"foco|page tab|La asamblea"}));
  const struct {
    const char* tecla;
    const char* pestana;
  } pasos[] = {{"Down", "El acta"}, {"Right", "El libro"},   {"Right", "El libro"},
               {"Up", "El acta"},   {"Left", "La asamblea"}, {"Home", "El ayllu"},
               {"End", "El libro"}, {"Home", "El ayllu"}};
  for (const auto& paso : pasos) {
    SCOPED_TRACE(paso.tecla);
    ASSERT_EQ(p.xdotool({"key", paso.tecla}).codigo, 0);
    ASSERT_TRUE(p.ve({fmt::format("page tab|{}|*focused", paso.pestana),
                      "page tab|La asamblea|*selected", "frame|ormelan · La asamblea|"}));
  }
  // Tab from the rail: the screen's first stop, its heading, as from its last stop.
  ASSERT_EQ(p.xdotool({"key", "Tab"}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
  // Reached again with the focus on another screen's tab, the rail is entered at the shown one.
  ASSERT_EQ(p.xdotool({"key", "shift+Tab"}).codigo, 0);
  ASSERT_TRUE(p.ve({"page tab|La asamblea|*focused*selected"}));
  EXPECT_TRUE(
      oido.oye({"foco|page tab|El acta", "foco|page tab|El libro", "foco|page tab|El ayllu"}));
  ASSERT_TRUE(p.muestra("El acta", "ctrl+Next"));
  ASSERT_TRUE(p.muestra("La asamblea", "ctrl+Prior"));
}

// What a review of the screen reads, and the one status bar that tells its state: its name is
// `estado`, or matches it where it holds a '*'.
void se_lee(const Programa& p, const std::vector<std::string>& repaso,
            const std::vector<std::string>& estado) {
  std::string leido;
  testing::AssertionResult visto = testing::AssertionFailure();
  // The last frame may still be on its way: the review is read again until it holds it.
  for (int intento = 0; intento < 40 && !visto; ++intento) {
    if (intento > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    leido = p.repaso();
    visto = lee(leido, repaso);
  }
  EXPECT_TRUE(visto);
  const std::vector<std::string> barras = barras_de_estado(p);
  EXPECT_EQ(barras.size(), estado.size()) << ::testing::PrintToString(barras);
  for (size_t i = 0; i < std::min(barras.size(), estado.size()); ++i)
    EXPECT_TRUE(estado[i].find('*') == std::string::npos ? barras[i] == estado[i]
                                                         : encaja(barras[i], estado[i]))
        << barras[i] << " is not " << estado[i];
}

// Since the mark, the screen shown told its title once: the window's new name, which a reader
// tells itself as it changes, and no notification saying it again.
testing::AssertionResult el_titulo_una_vez(Oido& oido, const std::string& pantalla) {
  const std::string titulo = "ormelan · " + pantalla;
  const std::vector<std::string> dichas = oido.lineas(titulo);
  if (dichas != std::vector<std::string>{"nombre|frame|" + titulo})
    return testing::AssertionFailure() << "the title told as " << testing::PrintToString(dichas);
  if (const auto avisos = oido.lineas("aviso|*" + pantalla); !avisos.empty())
    return testing::AssertionFailure() << "told again: " << testing::PrintToString(avisos);
  return testing::AssertionSuccess();
}

// Every line a review reads ("ROL|TEXTO") holds at most `tope` characters of text: a review
// says each line whole, as speech takes a few seconds for a short one.
testing::AssertionResult lineas_breves(const std::string& repaso, size_t tope) {
  if (repaso.empty()) return testing::AssertionFailure() << "the review read nothing";
  for (size_t at = 0; at < repaso.size();) {
    const size_t fin = std::min(repaso.find('\n', at), repaso.size());
    const std::string_view linea = std::string_view(repaso).substr(at, fin - at);
    at = fin + 1;
    const std::string_view dicho = linea.substr(std::min(linea.find('|') + 1, linea.size()));
    const auto caracteres = static_cast<size_t>(
        std::count_if(dicho.begin(), dicho.end(), [](char c) { return (c & 0xc0) != 0x80; }));
    if (caracteres > tope)
      return testing::AssertionFailure() << caracteres << " characters in one line: " << linea;
  }
  return testing::AssertionSuccess();
}

// The book's code is named for what it is and described by how to take its token: neither
// says the token, which the screenshot's code holds, and nor does its text, which a review
// reads. Ctrl+C on the code hands the token over, whole.
void el_codigo_no_dice_su_token(const Programa& p) {
  const std::string dump = p.sonda({"arbol", kNombre}).stdout_;
  const size_t at = dump.find("image|constancia del acta nº ");
  ASSERT_NE(at, std::string::npos) << dump;
  const size_t desde = at + std::string_view("image|").size();
  const std::string codigo = dump.substr(desde, dump.find('|', desde) - desde);
  const px::Salida descripcion = p.sonda({"descripcion", kNombre, codigo});
  ASSERT_EQ(descripcion.codigo, 0) << descripcion.stderr_;
  EXPECT_EQ(descripcion.stdout_, "Ctrl+C copia el token\n");
  const fs::path foto = p.foto("5-libro");
  ASSERT_FALSE(foto.empty());
  const qr::Lectura lectura = qr::leer_png(prueba::leer_bytes(foto));
  ASSERT_TRUE(lectura) << qr::display(lectura.error());
  ASSERT_EQ(lectura->size(), 1u);
  const std::string token((*lectura)[0].begin(), (*lectura)[0].end());
  ASSERT_GT(token.size(), 16u);
  EXPECT_EQ(codigo.find(token.substr(0, 16)), std::string::npos) << codigo;
  EXPECT_EQ(descripcion.stdout_.find(token.substr(0, 16)), std::string::npos);
  const std::string texto = p.sonda({"texto", kNombre, codigo}).stdout_;
  EXPECT_EQ(texto.find(token.substr(0, 16)), std::string::npos) << texto;
  // The focus on the code, the window holding the keyboard, and Ctrl+C: the clipboard holds
  // the token, which the clipboard's owner hands over once the program has taken the keys.
  ASSERT_EQ(p.sonda({"foco", kNombre, codigo}).codigo, 0);
  ASSERT_TRUE(p.ve({"image|" + codigo + "|*focused"}));
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_EQ(p.xdotool({"key", "ctrl+c"}).codigo, 0);
  std::optional<std::string> copiado;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  for (int vez = 0; copiado != token && std::chrono::steady_clock::now() < fin; ++vez) {
    if (vez > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    copiado = px::portapapeles(p.display(), std::chrono::seconds(kPaciencia));
  }
  EXPECT_EQ(copiado, token);
}

// One member's turn on the road: the member, the choices of the open and the secret vote, and
// what the room then tells: the quorum, the open item's card, the secret item's card once the
// envelope is opened, and what the opened envelope tells.
struct Turno {
  std::string alias;
  std::string abierto, secreto;
  std::string quorum, tras_el_abierto;
  std::string tras_el_secreto, tras_el_sobre;
  std::string sobre_oido;
};

// ana then beto. By AT-SPI actions ana's secret vote is asked of an object read before her
// open vote changed the room (and beto votes the other way, for the same results).
std::vector<Turno> turnos_del_camino(bool teclado) {
  const std::string sin = "SIN QUÓRUM — 1 de 3 presentes · quórum 2";
  const std::string hay = "HAY QUÓRUM — 2 de 3 presentes · quórum 2";
  const std::string faena_1 = "Faena: 1 a favor · 0 en contra · 0 abstenciones · va aprobada";
  const std::string faena_2 = "Faena: 2 a favor · 0 en contra · 0 abstenciones · va aprobada";
  const std::string empate = "Cuota: 1 a favor · 1 en contra · 0 abstenciones · no aprobada";
  const std::string a_favor = "sobre abierto: Cuota, cuenta a favor";
  const std::string en_contra = "sobre abierto: Cuota, cuenta en contra";
  // ana's envelope is the first: the item says how many wait to be opened, and where it goes
  // only once they are. beto's waits beside ana's, opened.
  const std::string sellado = "Cuota: 1 sobre cerrado · se sabrá al abrir los sobres";
  const std::string contra = "Cuota: 0 a favor · 1 en contra · 0 abstenciones · no aprobada";
  const std::string favor = "Cuota: 1 a favor · 0 en contra · 0 abstenciones · va aprobada";
  const std::string por_abrir = " · 1 sobre por abrir";
  std::vector<Turno> out(2);
  if (teclado) {
    out[0] = {"ana", "a favor", "en contra", sin, faena_1, sellado, contra, en_contra};
    out[1] = {"beto", "a favor", "a favor", hay, faena_2, contra + por_abrir, empate, a_favor};
  } else {
    out[0] = {"ana", "a favor", "a favor", sin, faena_1, sellado, favor, a_favor};
    out[1] = {"beto", "a favor", "en contra", hay, faena_2, favor + por_abrir, empate, en_contra};
  }
  return out;
}

// The road over a fresh folder, driven by `mando`: each step waits on what AT-SPI reads and on
// what a reader hears.
void recorre(Mando mando, const std::string& prefijo) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  ASSERT_TRUE(constituye(ayllu));
  // The reader is there before the program: it hears the window come up.
  Oido oido;
  ASSERT_TRUE(oido.listo());
  Programa p(ayllu, mando, prefijo);
  ASSERT_TRUE(p.lista()) << "no window";
  p.oir(&oido);
  const bool teclado = mando == Mando::Teclado;
  if (teclado) {
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    // Named from the start, before the first tree names it; then the heading, which holds
    // the focus from the start, is told once.
    EXPECT_TRUE(oido.oye(
        {"ventana|create|ormelan", "ventana|activate|ormelan", "foco|heading|La asamblea"}));
  }
  ASSERT_TRUE(p.ve({"frame|ormelan · La asamblea|", "heading|La asamblea|*focused",
                    "status bar|SIN QUÓRUM — 0 de 3 presentes · quórum 2|"}));
  if (teclado) {
    EXPECT_EQ(oido.cuantas("foco|heading|La asamblea"), 1u);
  }
  // The frame's extents are the window's, so that a review reads what lies inside it.
  std::array<int, 4> ventana{};
  if (const auto g = p.geometria()) ventana = *g;
  ASSERT_GT(ventana[2], 0) << "no window geometry";
  EXPECT_TRUE(p.ve({fmt::format("frame|ormelan · La asamblea|*|{},{} {}x{}", ventana[0], ventana[1],
                                ventana[2], ventana[3])}));
  // The toolkit names itself; the screen's heading is of level 1, an item's of level 2.
  EXPECT_EQ(p.sonda({"kit", kNombre}).stdout_, "kit: dravel 0.1.0\n");
  EXPECT_EQ(p.sonda({"atributo", kNombre, "La asamblea", "level"}).stdout_, "level: 1\n");
  EXPECT_EQ(p.sonda({"atributo", kNombre, "Faena", "level"}).stdout_, "level: 2\n");
  // The screens' tabs name their screen, the shown one selected; their glyphs are no labels.
  EXPECT_TRUE(p.ve({"page tab list|pantallas|", "page tab|La asamblea|*selected",
                    "!page tab|El ayllu|*selected", "!label|⚭|", "!label|▤|"}));
  if (teclado) tecla_del_lector(p);
  if (teclado) el_riel_es_una_parada(p, oido);

  // The community and the call. A screen key names the screen in the window's title and
  // moves the focus to its heading, which the reader tells. A review reads what each shows.
  ASSERT_TRUE(p.muestra("El ayllu", "1"));
  ASSERT_TRUE(p.ve({"frame|ormelan · El ayllu|", "|umbral 2 de 3|", "|ana|", "|beto|", "|ceci|",
                    "|firmada por todos|"}));
  if (teclado) {
    EXPECT_TRUE(p.ve({"heading|El ayllu|*focused"}));
    EXPECT_TRUE(p.oye({"foco|heading|El ayllu", "nombre|frame|ormelan · El ayllu"}));
    el_anillo_deja_aire(p, "El ayllu");
  }
  se_lee(p,
         {"heading|El ayllu", "label|umbral 2 de 3", "status bar|firmada por todos", "label|ana",
          "label|beto", "label|ceci"},
         {"firmada por todos"});
  EXPECT_TRUE(el_titulo_una_vez(oido, "El ayllu"));
  p.foto("1-ayllu");
  ASSERT_TRUE(p.muestra("La convocatoria", "ctrl+Next"));
  ASSERT_TRUE(p.ve({"frame|ormelan · La convocatoria|", "|Casa comunal|", "|Faena|", "|Cuota|",
                    "|Informe de la directiva|"}));
  if (teclado) {
    EXPECT_TRUE(p.oye({"foco|heading|La convocatoria"}));
  }
  se_lee(p,
         {"status bar|se reúne *", "label|Casa comunal", "label|Orden del día*", "label|Faena",
          "label|Cuota", "label|Informe de la directiva"},
         {"se reúne 20*-*-* *:* UTC"});
  EXPECT_TRUE(el_titulo_una_vez(oido, "La convocatoria"));
  p.foto("2-convocatoria");
  // The minutes' screen before the close says why it shows none, in its status bar.
  ASSERT_TRUE(p.muestra("El acta", "4"));
  EXPECT_TRUE(
      una_barra_a_la_vista(p, "la asamblea no se ha cerrado todavía: el acta sale del escrutinio"));
  ASSERT_TRUE(p.muestra("La asamblea", "3"));

  // Two members in turn: presence, the open vote, the secret vote and its envelope opened.
  // After each the focus lands on what tells the result (by the keyboard: the card the
  // pressed button was in) and the reader hears what changed: by a notification when the
  // focus does not tell it. The roles stay right on every frame: no button is ever told as
  // a panel or a heading. The vote buttons are named by what they do, inside their item's card.
  const std::vector<std::string> roles_ciertos = {"!panel|a favor", "!panel|en contra",
                                                  "!panel|estoy presente", "!heading|a favor"};
  const auto con_roles = [&](std::vector<std::string> patrones) {
    patrones.insert(patrones.end(), roles_ciertos.begin(), roles_ciertos.end());
    return patrones;
  };
  const std::vector<Turno> turnos = turnos_del_camino(teclado);
  for (const Turno& t : turnos) {
    SCOPED_TRACE(t.alias);
    // ana is the member chosen when the window opens; the one chosen is named so.
    ASSERT_TRUE(p.pulsa(t.alias == "ana" ? "ana, eres tú" : t.alias));
    ASSERT_TRUE(p.ve({"toggle button|" + t.alias + ", eres tú|*pressed", "panel|quién eres|",
                      "push button|estoy presente: " + t.alias + "|"}));
    ASSERT_TRUE(p.pulsa("estoy presente: " + t.alias));
    const std::string quorum = t.quorum + " · firmaste tu presencia";
    ASSERT_TRUE(p.ve(con_roles({"status bar|" + t.quorum + "|", "label|firmaste tu presencia|",
                                "push button|a favor|", "push button|en contra|"})));
    EXPECT_TRUE(p.oye({"texto|status bar|" + t.quorum}));
    if (!teclado) {
      // An action asked through AT-SPI leaves the focus where it was: the new quorum is told
      // as a notification.
      EXPECT_TRUE(p.oye({"aviso|" + t.quorum}));
    }
    if (teclado) {
      EXPECT_TRUE(p.ve({"panel|" + quorum + "|*focused"}));
      EXPECT_TRUE(p.oye({"foco|panel|" + quorum}));
    }
    if (t.alias == "ana" && !teclado) accion_tardia(p);
    // A client reads ana's secret vote button before her open vote: the open item's three
    // buttons then give way to one text, and every node after them moves up two places, so
    // that the secret item's "me abstengo" now stands where its "a favor" stood.
    const bool tardio = t.alias == "ana" && !teclado;
    const fs::path senal =
        fs::temp_directory_path() / ("ormelan-voto-tardio-" + std::to_string(getpid()));
    px::Hijo voto_tardio;
    if (tardio) {
      fs::remove(senal);
      voto_tardio = px::lanzar(
          {ORMELAN_APP_SONDA, "tarde", kNombre, "Cuota://" + t.secreto, "click", senal.string()},
          {});
      std::string leido;
      ASSERT_TRUE(px::leer_hasta(voto_tardio, leido, "listo\n", std::chrono::seconds(kPaciencia)))
          << leido;
    }
    // The open item's buttons come first; once it is voted only the secret item's are left.
    ASSERT_TRUE(p.pulsa("Faena://" + t.abierto));
    const std::string faena = t.tras_el_abierto;
    // By the keyboard the focus, on the button pressed, lands on the line that takes its place
    // and tells the vote with the item's tally: not on the card, whose proposal a reader would
    // read again.
    const std::string votado = "ya votaste · " + faena;
    ASSERT_TRUE(
        p.ve(con_roles({"heading|Faena|", "panel|" + faena + "|", "label|" + votado + "|"})));
    if (teclado) {
      EXPECT_TRUE(p.ve({"label|" + votado + "|*focused"}));
      EXPECT_TRUE(p.oye({"foco|label|" + votado}));
      EXPECT_EQ(oido.cuantas("foco|panel|Faena*"), 0u);
    } else {
      EXPECT_TRUE(p.oye({"aviso|" + faena}));
    }
    // The vote is told once, briefly: never its proposal again.
    EXPECT_TRUE(oido.avisos_breves());
    EXPECT_EQ(oido.cuantas("aviso|*"), teclado ? 0u : 1u);
    EXPECT_EQ(oido.cuantas("*limpieza del canal*"), 0u);
    // What the member did is the card's description, which the focus on it reads.
    EXPECT_EQ(p.sonda({"descripcion", kNombre, faena}).stdout_, "ya votaste\n");
    if (tardio) {
      // The late action presses the button it was aimed at, and no other.
      std::ofstream(senal).put('\n');
      const px::Salida salida = px::esperar(voto_tardio, std::chrono::seconds(2 * kPaciencia));
      fs::remove(senal);
      EXPECT_NE(salida.stdout_.find("hecha"), std::string::npos) << salida.stdout_;
    } else {
      ASSERT_TRUE(p.pulsa("Cuota://" + t.secreto));
    }
    ASSERT_TRUE(p.ve(con_roles({"push button|abrir mi sobre|", "panel|" + t.tras_el_secreto + "|",
                                "!|sin votos todavía|", "!|*sin contar*"})));
    if (teclado) {
      const std::string sellado = "ya votaste · " + t.tras_el_secreto;
      EXPECT_TRUE(p.oye({"foco|label|" + sellado}));
      EXPECT_EQ(oido.cuantas("foco|panel|Cuota*"), 0u);
    } else {
      EXPECT_TRUE(p.oye({"aviso|" + t.tras_el_secreto}));
    }
    // The sealed vote is told briefly too, never with its proposal.
    EXPECT_TRUE(oido.avisos_breves());
    EXPECT_EQ(oido.cuantas("*bomba de agua*"), 0u);
    ASSERT_TRUE(p.pulsa("Cuota://abrir mi sobre"));
    ASSERT_TRUE(p.ve(con_roles({"panel|" + t.tras_el_sobre + "*", "panel|" + t.sobre_oido + "|"})));
    // What opened is told with its item, alone: not the card around it as well.
    EXPECT_TRUE(p.oye({"aviso|" + t.sobre_oido}));
    EXPECT_EQ(oido.cuantas("aviso|Cuota:*"), 0u);
    // The card says the envelope is open, and its button what a press now does.
    ASSERT_TRUE(p.ve({"label|tu sobre está abierto|", "push button|abrir mi sobre otra vez|",
                      "!|abrir mi sobre|"}));
    if (t.alias == "ana") {
      // Pressed again, it tells that the envelope was open already.
      ASSERT_TRUE(p.pulsa("Cuota://abrir mi sobre otra vez"));
      const std::string ya =
          "tu sobre ya estaba abierto: Cuota, " + t.sobre_oido.substr(t.sobre_oido.find("cuenta"));
      ASSERT_TRUE(p.ve({"alert|" + ya + "|"}));
      EXPECT_TRUE(p.oye({"aviso|" + ya}));
    }
  }
  // A review reads the room: the quorum, each item's tally and where it is heading. The
  // quorum is the room's one status bar.
  se_lee(p,
         {"status bar|HAY QUÓRUM — 2 de 3 presentes · quórum 2", "heading|Faena",
          "label|2 a favor · 0 en contra · 0 abstenciones", "label|va aprobada", "heading|Cuota",
          "label|1 a favor · 1 en contra · 0 abstenciones", "label|no aprobada",
          "push button|cerrar la asamblea"},
         {"HAY QUÓRUM — 2 de 3 presentes · quórum 2"});
  p.foto("3-asamblea");
  // A window too low for the room: what the panel scrolls out of view is not showing, nor
  // visible, and comes back into sight with the window.
  ASSERT_EQ(p.xdotool({"windowsize", "--sync", p.id(), "1040", "400"}).codigo, 0);
  EXPECT_TRUE(p.ve({"heading|La asamblea|*showing",
                    "panel|Informe de la directiva: informa, no se vota|enabled,focusable,"
                    "sensitive|"}));
  EXPECT_TRUE(
      p.ve({fmt::format("frame|ormelan · La asamblea|*|{},{} 1040x400", ventana[0], ventana[1])}));
  EXPECT_FALSE(lee(p.repaso(), {"*|Informe de la directiva"}));
  ASSERT_EQ(p.xdotool({"windowsize", "--sync", p.id(), std::to_string(ventana[2]),
                       std::to_string(ventana[3])})
                .codigo,
            0);
  EXPECT_TRUE(p.ve({"panel|Informe de la directiva: informa, no se vota|*showing,visible|"}));

  sin_marcas_en_pantalla(p);
  ASSERT_TRUE(p.pulsa("cerrar la asamblea"));
  // The reload after the close, read whole: the first and last nodes and none of the button.
  // Each item shows the result the minutes hold, not where the vote was heading.
  const std::string espera = "asamblea cerrada: 1 de 2 puntos aprobados; el acta espera 2 firmas";
  ASSERT_TRUE(p.ve({"heading|La asamblea|", "!|cerrar la asamblea|", "page tab|El libro|",
                    "label|" + espera + "|", "|APROBADA|", "|rechazada|", "!|va aprobada|",
                    "!|no aprobada|"}));
  if (teclado) {
    // The focus lands where the button stood, and tells what closing did: nothing else does.
    EXPECT_TRUE(p.oye({"foco|label|" + espera}));
    EXPECT_EQ(oido.cuantas("aviso|*"), 0u);
  } else {
    // One short notification tells what closing did; each item's result stays on its card.
    EXPECT_TRUE(p.oye({"aviso|" + espera}));
    EXPECT_EQ(oido.lineas("aviso|*"), std::vector<std::string>{"aviso|" + espera});
  }
  EXPECT_TRUE(oido.avisos_breves());
  EXPECT_EQ(barras_de_estado(p), (std::vector<std::string>{espera}));

  // The minutes, signed by one member and then the other, and entered into the book. By the
  // keyboard the screen is shown with Enter on its tab, which the reader does not tell again
  // before the new screen's heading.
  if (teclado) {
    ASSERT_TRUE(p.pulsa("El acta"));
    ASSERT_TRUE(p.ve({"heading|El acta|*focused"}));
    EXPECT_TRUE(p.oye({"nombre|frame|ormelan · El acta", "foco|heading|El acta"}));
    EXPECT_EQ(oido.cuantas("*|page tab|El acta"), oido.cuantas("estado|selected|page tab|*"));
    EXPECT_EQ(oido.cuantas("foco|page tab|*"), 0u);
  } else {
    ASSERT_TRUE(p.muestra("El acta", "4"));
  }
  ASSERT_TRUE(p.ve({"frame|ormelan · El acta|", "|firmaron 0 · el umbral del ayllu es 2|",
                    "push button|firmar el acta|", "|APROBADA|", "|rechazada|",
                    "page tab|El acta|*selected"}));
  // Each result is a stop of the Tab order that tells the item, its outcome and its counts.
  EXPECT_TRUE(
      p.ve({"panel|Faena: APROBADA · 2 a favor · 0 en contra · 0 abstenciones|*focusable",
            "panel|Cuota: rechazada · 1 a favor · 1 en contra · 0 abstenciones|*focusable"}));
  ASSERT_TRUE(p.pulsa("firmar el acta"));
  ASSERT_TRUE(
      p.ve({"status bar|firmaron 1 · el umbral del ayllu es 2|", "list|quién firmó el acta|",
            "list item|beto, firmó|", "list item|ana, no firmó|", "!heading|firmar el acta|",
            "!panel|firmar el acta|"}));
  EXPECT_TRUE(p.oye({"texto|status bar|firmaron 1 · el umbral del ayllu es 2"}));
  if (teclado) {
    EXPECT_TRUE(p.oye({"foco|panel|firmaron 1 · el umbral del ayllu es 2 · firmó beto"}));
    // The signature is told once, by the focus that lands on it: no notification besides.
    EXPECT_EQ(oido.cuantas("foco|*firmaron 1 *"), 1u);
    EXPECT_EQ(oido.cuantas("aviso|*firm*"), 0u);
  } else {
    // By AT-SPI, one notification: the signatures with who signed, the status bar not again.
    EXPECT_TRUE(p.oye({"aviso|firmaron 1 · el umbral del ayllu es 2 · firmó beto"}));
    EXPECT_EQ(oido.cuantas("aviso|*"), 1u);
  }
  ASSERT_TRUE(p.pulsa("ana"));
  ASSERT_TRUE(p.ve({"toggle button|ana, eres tú|*pressed", "push button|firmar el acta|"}));
  ASSERT_TRUE(p.pulsa("firmar el acta"));
  ASSERT_TRUE(p.ve({"status bar|firmaron 2 · el umbral del ayllu es 2|", "list item|ana, firmó|",
                    "list item|beto, firmó|", "push button|asentar en el libro|"}));
  EXPECT_TRUE(p.oye({"texto|status bar|firmaron 2 · el umbral del ayllu es 2"}));
  if (teclado) {
    EXPECT_TRUE(p.oye({"foco|panel|firmaron 2 · el umbral del ayllu es 2 · firmaron ana, beto"}));
    EXPECT_EQ(oido.cuantas("foco|*firmaron 2 *"), 1u);
    EXPECT_EQ(oido.cuantas("aviso|*firm*"), 0u);
  }
  ASSERT_TRUE(p.pulsa("asentar en el libro"));
  ASSERT_TRUE(p.ve({"label|ya está en el libro|", "!|asentar en el libro|"}));
  const std::string asentada =
      "firmaron 2 · el umbral del ayllu es 2 · firmaron ana, beto · ya está en el libro";
  if (teclado) {
    EXPECT_TRUE(p.oye({"foco|panel|" + asentada}));
  } else {
    EXPECT_TRUE(p.oye({"aviso|" + asentada}));
  }
  se_lee(p,
         {"label|Faena", "label|2 a favor · 0 en contra · 0 abstenciones", "label|APROBADA",
          "label|Cuota", "label|1 a favor · 1 en contra · 0 abstenciones", "label|rechazada",
          "status bar|firmaron 2 · el umbral del ayllu es 2", "label|ya está en el libro"},
         {"firmaron 2 · el umbral del ayllu es 2"});
  p.foto("4-acta");
  sin_marcas_en_pantalla(p);

  // The room after the entry says the minutes are in the book, and keeps the results.
  ASSERT_TRUE(p.muestra("La asamblea", "3"));
  ASSERT_TRUE(
      p.ve({"label|asamblea cerrada: 1 de 2 puntos aprobados; el acta está en el libro|",
            "|APROBADA|", "|rechazada|", "!|el acta espera*", "!|va aprobada|", "!|no aprobada|"}));
  p.foto("4-asamblea-asentada");
  sin_marcas_en_pantalla(p);
  ASSERT_TRUE(p.muestra("El acta", "4"));
  ASSERT_TRUE(p.ve({"label|ya está en el libro|", "|firmaron 2 · el umbral del ayllu es 2|",
                    "|APROBADA|", "|rechazada|", "!|asentar en el libro|"}));

  // The book, green, with the act's certificate; its code read back from the screenshot.
  ASSERT_TRUE(p.muestra("El libro", "ctrl+Next"));
  if (teclado) {
    EXPECT_TRUE(p.oye({"foco|heading|El libro", "texto|status bar|el libro verifica verde"}));
  }
  ASSERT_TRUE(p.ve({"frame|ormelan · El libro|", "status bar|el libro verifica verde|",
                    "panel|el libro verifica verde|*focusable", "|LAS ACTAS Y SU CONSTANCIA|",
                    "|nº * · acta-asamblea|",
                    "|Cualquiera puede comprobar esta acta*: se lee con ormelan verificar.|",
                    "image|constancia del acta nº *, código QR|*focusable"}));
  se_lee(p,
         {"status bar|el libro verifica verde", "label|la cadena es íntegra*", "label|altura *",
          "label|actas asentadas *", "label|anclado a un testigo local*",
          "push button|nº * · acta-asamblea"},
         {"el libro verifica verde"});
  EXPECT_TRUE(el_titulo_una_vez(oido, "El libro"));
  // A review reads every text in sight whole, line by line: none is long speech, and the
  // certificate's token is none of them.
  EXPECT_TRUE(lineas_breves(p.repaso(), 200));
  el_codigo_no_dice_su_token(p);
  sin_marcas_en_pantalla(p);
  verifica_la_foto(p.foto("5-libro"), ayllu);
  if (teclado)
    estados_en_cada_pantalla(
        p, {{"El ayllu", "1", "firmada por todos"},
            {"La convocatoria", "2", "se reúne 20*-*-* *:* UTC"},
            {"La asamblea", "3",
             "asamblea cerrada: 1 de 2 puntos aprobados; el acta está en el libro"},
            {"El acta", "4", "firmaron 2 · el umbral del ayllu es 2"},
            {"El libro", "5", "el libro verifica verde"}});

  // Closing the window ends the program with 0.
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// Run inside the session the test below starts, with DISPLAY naming its X server.
TEST(DISABLED_CaminoEnVentana, ByTheKeyboardAlone) { recorre(Mando::Teclado, "teclado"); }
TEST(DISABLED_CaminoEnVentana, ByAtSpiActionsAlone) { recorre(Mando::Accion, "accion"); }

// ORMELAN_HOME names the folder by its bytes, UTF-8 or not: the window opens that community,
// not the one in HOME's ".ormelan"; and what a command changes there shows after F5, without a
// restart.
TEST(DISABLED_CaminoEnVentana, ANonUtf8OrmelanHomeOpensThatFolderAndF5ShowsACommand) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu-\xff";
  const fs::path casa = carpeta.ruta() / "casa";
  const std::vector<std::string> entorno = {"HOME=" + casa.string()};
  ASSERT_TRUE(ordenes(casa / ".ormelan", {{"constituir", "--umbral", "1", "xavi"}}));
  ASSERT_TRUE(ordenes(ayllu, {kConstituir}, entorno));
  Programa p(ayllu, Mando::Teclado, "no-utf8", nullptr, entorno);
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.muestra("El ayllu", "1"));
  ASSERT_TRUE(p.ve({"|umbral 2 de 3|", "|ana|", "|ceci|", "!|xavi|"}));
  ASSERT_TRUE(p.muestra("La convocatoria", "2"));
  ASSERT_TRUE(p.ve({"|no hay asamblea convocada*"}));

  ASSERT_TRUE(
      ordenes(ayllu,
              {{"convocar", "--como", "beto", "--inicia", "+1d", "--quorum", "2", "--lugar",
                "Cancha del barrio", "--punto", "1:Minga", "--propuesta", "1:Minga de limpieza"}},
              entorno));
  ASSERT_EQ(p.xdotool({"key", "F5"}).codigo, 0);
  ASSERT_TRUE(p.ve({"|Cancha del barrio|", "|Minga|", "|beto|"}));
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// The commands take the same folder as the window: ORMELAN_HOME's bytes unchanged.
TEST(OrdenesDelPrograma, ANonUtf8OrmelanHomeIsThatFolder) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu-\xff";
  const fs::path casa = carpeta.ruta() / "casa";
  ASSERT_TRUE(ordenes(ayllu, {kConstituir}, {"HOME=" + casa.string()}));
  EXPECT_TRUE(fs::exists(ayllu / "constitucion.acta"));
  EXPECT_FALSE(fs::exists(casa / ".ormelan"));
  // Unset, the folder is HOME's ".ormelan".
  const px::Salida s = px::correr({ORMELAN_APP_PROGRAMA, "constituir", "--umbral", "1", "xavi"},
                                  {"ORMELAN_HOME"}, {"HOME=" + casa.string()});
  EXPECT_EQ(s.codigo, 0) << s.stderr_;
  EXPECT_TRUE(fs::exists(casa / ".ormelan" / "constitucion.acta"));
}

// How many rounds each sequence typed at once is typed, unless `ORMELAN_RONDAS_SEGUIDAS` says.
constexpr int kRondas = 5;
int rondas_seguidas();

// Runs the cases `filtro` names inside a session of their own: an X server (on a screen of
// `pantalla`, "WxHxDEPTH"), D-Bus and the accessibility registry. Each of its steps waits on
// its own bound; each road takes some 30 s, and four minutes on a machine whose every core is
// busy, and the whole is bounded only to tell a stuck session from a slow one, below the
// suite's own timeout; more rounds of the sequences typed at once (`ORMELAN_RONDAS_SEGUIDAS`)
// are given the time they take.
void en_sesion_propia(const char* filtro, std::string pantalla = "1280x1024x24") {
  ASSERT_EQ(px::falta_para_sesion(), "");
  ASSERT_TRUE(fs::exists(kXdotool)) << kXdotool << " is missing: install xdotool";
  px::ServidorX servidor(std::move(pantalla));
  ASSERT_FALSE(servidor.display().empty()) << servidor.error();
  const std::chrono::seconds limite(600 * std::max(1, (rondas_seguidas() + kRondas - 1) / kRondas));
  const px::Salida salida = px::en_sesion(servidor, filtro, limite);
  EXPECT_EQ(salida.codigo, 0) << (salida.codigo == 128 + SIGKILL
                                      ? fmt::format("{} did not end within {} s\n", filtro,
                                                    limite.count())
                                      : "")
                              << salida.stdout_ << salida.stderr_;
}

// Each road in a session of its own, so that they run side by side.
TEST(CaminoEnVentana, TheWholeRoadByTheKeyboardAlone) {
  en_sesion_propia("DISABLED_CaminoEnVentana.ByTheKeyboardAlone");
}
TEST(CaminoEnVentana, TheWholeRoadByAtSpiActionsAlone) {
  en_sesion_propia("DISABLED_CaminoEnVentana.ByAtSpiActionsAlone");
}
TEST(CaminoEnVentana, ANonUtf8OrmelanHomeOpensThatFolderAndF5ShowsACommand) {
  en_sesion_propia("DISABLED_CaminoEnVentana.ANonUtf8OrmelanHomeOpensThatFolderAndF5ShowsACommand");
}

// The frames of the start, grabbed from the window's map on, over a folder that holds its
// community, an assembly called and its book: until the folder's files are read every frame
// is the placeholder's, whose screen says only that the community is opening, and no frame
// says "no hay …". Many hidden keys in `claves`, each read and derived by the first load, keep
// the placeholder up until the accessibility bridge, which starts after the first frame,
// reads it.
TEST(DISABLED_ArranqueEnVentana, NoFirstFrameSaysThatAFolderLacksWhatItHolds) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  ASSERT_TRUE(constituye(ayllu));
  for (uint32_t i = 0; i < 40000; ++i) {
    base::Bytes semilla(32, 0x5a);
    std::memcpy(semilla.data(), &i, sizeof i);
    prueba::escribir(ayllu / "claves" / fmt::format("_oculta{:05}.seed", i), semilla);
  }

  // Every change of the window's pixels, in order, from its map on until told to stop: the
  // map is seen by a connection made before the program starts.
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  px::MapasX mapas(display);
  ASSERT_TRUE(mapas.conectado());
  struct Cuadro {
    size_t huella;
    bool liso;  // a single colour: nothing drawn on it yet
  };
  auto cuadro = [display](unsigned long ventana, unsigned w, unsigned h) {
    const auto pixeles = px::pixeles(display, ventana, 0, 0, w, h);
    const std::string_view bytes(reinterpret_cast<const char*>(pixeles.data()), pixeles.size() * 3);
    const bool liso = std::all_of(pixeles.begin(), pixeles.end(),
                                  [&](const auto& px) { return px == pixeles.front(); });
    return Cuadro{std::hash<std::string_view>{}(bytes), liso};
  };
  std::mutex guarda;
  std::vector<Cuadro> cuadros;
  std::atomic<bool> seguir = true;
  std::promise<unsigned long> mapa;
  std::future<unsigned long> mapeada = mapa.get_future();
  std::thread captura([&] {
    const unsigned long ventana = mapas.siguiente(std::chrono::seconds(60));
    mapa.set_value(ventana);
    if (ventana == 0) return;
    const auto [w, h] = px::tamano(display, ventana);
    while (seguir) {
      const Cuadro c = cuadro(ventana, w, h);
      const std::lock_guard lock(guarda);
      if (cuadros.empty() || cuadros.back().huella != c.huella) cuadros.push_back(c);
    }
  });
  Programa p(ayllu, Mando::Teclado, "arranque");
  // Stops the grabs before the program ends, whatever ends the test.
  struct Parar {
    std::atomic<bool>& seguir;
    std::thread& hilo;
    ~Parar() {
      seguir = false;
      if (hilo.joinable()) hilo.join();
    }
  } parar{seguir, captura};
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(mapeada.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "no map of the window reached the test's own connection";
  const unsigned long ventana = mapeada.get();
  ASSERT_EQ(ventana, std::stoul(p.id())) << "the first window mapped is not the program's";
  const auto [w, h] = p.tamano();
  ASSERT_GT(w * h, 0u);

  // What the placeholder's screen says, read while it is up, and its frame.
  const px::Salida abriendo = p.sonda({"esperar", kNombre, "60", "status bar|abriendo el ayllu…|"});
  const Cuadro suyo = cuadro(ventana, w, h);
  const px::Salida sigue = p.sonda({"esperar", kNombre, "1", "status bar|abriendo el ayllu…|"});
  // Then the folder's screens.
  const bool cargado = p.ve({"!|abriendo el ayllu…|", "status bar|*QUÓRUM —*"}, 120);
  seguir = false;
  if (captura.joinable()) captura.join();
  ASSERT_EQ(abriendo.codigo, 0) << "the placeholder never reached AT-SPI: " << abriendo.stdout_;
  ASSERT_EQ(sigue.codigo, 0) << "the folder loaded before the placeholder's frame was grabbed";
  ASSERT_TRUE(cargado);

  // The placeholder tells nothing of the folder: none of its lines is a fact about it.
  for (std::string_view falso : {"no hay", "QUÓRUM", "todavía", "se ha cerrado"})
    EXPECT_EQ(abriendo.stdout_.find(falso), std::string::npos) << falso << "\n" << abriendo.stdout_;
  // Every frame before it was blank: the first drawn is the placeholder's.
  const auto primero =
      std::find_if(cuadros.begin(), cuadros.end(), [](const Cuadro& c) { return !c.liso; });
  ASSERT_NE(primero, cuadros.end());
  EXPECT_EQ(primero->huella, suyo.huella)
      << "a frame other than the placeholder's was drawn first, of " << cuadros.size();
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(ArranqueEnVentana, NoFirstFrameSaysThatAFolderLacksWhatItHolds) {
  en_sesion_propia("DISABLED_ArranqueEnVentana.*");
}

// Asked to close as a window manager asks, or destroyed by another client: either way the
// program ends with 0 and without an X error.
TEST(CaminoEnVentana, ClosingTheWindowEndsTheProgramWith0) {
  ASSERT_TRUE(fs::exists(kXdotool)) << kXdotool << " is missing: install xdotool";
  struct Case {
    const char* name;
    bool destruida;
  };
  const Case cases[] = {{"WM_DELETE_WINDOW", false}, {"destroyed from outside", true}};
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  ASSERT_TRUE(constituye(ayllu));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    px::ServidorX servidor;
    ASSERT_FALSE(servidor.display().empty()) << servidor.error();
    Programa p(ayllu, Mando::Teclado, "cierre", &servidor);
    ASSERT_TRUE(p.lista()) << "no window";
    px::Salida salida;
    if (c.destruida) {
      ASSERT_EQ(p.xdotool({"windowclose", p.id()}).codigo, 0);
      salida = p.termina();
    } else {
      salida = p.cierra();
    }
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
    EXPECT_EQ(salida.stderr_.find("X Error"), std::string::npos) << salida.stderr_;
  }
}

// ---- Every control in view, on a crowded folder, at three window sizes ----

// A crowded folder: eight members, twelve acts in the book, and an assembly in course whose
// seven items are all voted, each titled with 100 characters; "ana" signed her presence.
// The last item voted in secret with `ultimo_secreto`.
void llena(prueba::Ayllu& a, bool ultimo_secreto = false) {
  a.constituir();
  a.abrir_libro();
  for (uint64_t k = 0; k < 12; ++k) {
    auto llamada = a.llamada();
    llamada.convocada += k;
    a.convocar(llamada);
    a.asisten({0, 1});
    a.cierra({0, 1});
    ASSERT_TRUE(modelo::asentar(a.almacen, "ana"));
  }
  auto llamada = a.llamada();
  llamada.convocada += 100;
  llamada.orden.clear();
  std::vector<ormelan_core::Deliberacion> deliberaciones;
  for (int i = 1; i <= 7; ++i) {
    std::string titulo = fmt::format("Punto {} del orden del día con un título que sigue", i);
    while (titulo.size() < 100) titulo += " y sigue";
    titulo.resize(100);
    const std::string propuesta = fmt::format("Propuesta del punto {}", i);
    const auto hash = *a.almacen.cas_guardar(base::as_bytes(propuesta));
    llamada.orden.push_back({std::to_string(i), titulo, hash, true});
    ormelan_core::Votacion urna{ormelan_core::voto::Abierta{}};
    if (ultimo_secreto && i == 7) urna.urna = ormelan_core::voto::Secreta{};
    deliberaciones.push_back({std::to_string(i), hash, a.id(0), std::move(urna)});
  }
  ormelan_core::Asamblea asamblea{
      .convocatoria = ormelan_core::ActaConvocatoria::sellar(std::move(llamada), a.pares[0]),
      .presencias = {},
      .deliberaciones = std::move(deliberaciones),
  };
  const auto id = a.almacen.guardar_asamblea(asamblea);
  ASSERT_TRUE(id && a.almacen.fijar_actual(*id));
  a.asisten({0});
}

bool dentro(const std::array<int, 4>& c, const std::array<int, 4>& ventana) {
  return c[2] > 0 && c[3] > 0 && c[0] >= ventana[0] && c[1] >= ventana[1] &&
         c[0] + c[2] <= ventana[0] + ventana[2] && c[1] + c[3] <= ventana[1] + ventana[3];
}

// Where the room's first item heading lies on the screen, read fresh.
std::optional<int> y_del_primer_punto(const Programa& p) {
  const px::Salida arbol = p.sonda({"esperar", kNombre, "1", "heading|Punto 1 del orden*"});
  for (const Nodo& n : nodos_de(arbol.stdout_))
    if (n.rol == "heading" && n.nombre.starts_with("Punto 1 del orden") && n.caja)
      return (*n.caja)[1];
  return std::nullopt;
}

// The first item heading's place, read again until `hecho` holds of it.
std::optional<int> y_cuando(const Programa& p,
                            const std::function<bool(std::optional<int>)>& hecho) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  std::optional<int> y;
  do {
    y = y_del_primer_punto(p);
  } while (!hecho(y) && std::chrono::steady_clock::now() < fin);
  return y;
}

void recorre_en_tamanos() {
  prueba::Ayllu ayllu({"ana", "beto", "ceci", "dora", "eloy", "fito", "gala", "hugo"});
  llena(ayllu);
  Programa p(ayllu.path(), Mando::Teclado, "alcance");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|", "toggle button|ana, eres tú|"}));
  ASSERT_EQ(p.sonda({"accion", kNombre, "ana, eres tú", "click"}).codigo, 0);
  ASSERT_TRUE(p.ve({"toggle button|ana, eres tú|*pressed", "|firmaste tu presencia|"}));

  const std::pair<int, int> tamanos[] = {{1040, 680}, {900, 600}, {640, 480}};
  const char* titulos[] = {"El ayllu", "La convocatoria", "La asamblea", "El acta", "El libro"};
  for (const auto& [w, h] : tamanos) {
    const std::string tam = fmt::format("{}x{}", w, h);
    SCOPED_TRACE(tam);
    ASSERT_EQ(
        p.xdotool({"windowsize", "--sync", p.id(), std::to_string(w), std::to_string(h)}).codigo,
        0);
    // The frame reports the window's extents, and so does its root panel, the window's inside.
    ASSERT_TRUE(p.ve({"frame|ormelan*|* " + tam, "panel||* " + tam}));
    for (int pantalla = 0; pantalla < 5; ++pantalla) {
      SCOPED_TRACE(titulos[pantalla]);
      ASSERT_EQ(p.xdotool({"key", std::to_string(pantalla + 1)}).codigo, 0);
      ASSERT_TRUE(p.ve({std::string("heading|") + titulos[pantalla] + "|"}));
      if (pantalla == 4) {
        ASSERT_TRUE(p.ve({"image|constancia del acta nº *|*focusable*"}));
      }
      // Every focusable control, by AT-SPI's reading, and then Tab through all of them. The
      // acts row is one stop, entered at the shown act (the last one, as nothing else was
      // chosen); its keys reach the others. So is the rail, at the shown screen's tab.
      std::multiset<std::string> enfocables;
      std::optional<std::array<int, 4>> ventana;
      std::optional<std::array<int, 4>> fila;
      std::optional<std::string> ultima_acta;
      bool tras_encabezado = false;
      for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_)) {
        if (!ventana && n.rol == "panel") ventana = n.caja;
        if (tras_encabezado && !fila) fila = n.caja;
        tras_encabezado |= n.nombre == "LAS ACTAS Y SU CONSTANCIA";
        if (("," + n.acciones + ",").find(",focus,") == std::string::npos) continue;
        if (n.rol == "push button" && n.nombre.starts_with("nº "))
          ultima_acta = n.nombre;
        else if (n.rol == "page tab") {
          // The rail is one stop too, entered at the shown screen's tab.
          if (("," + n.estados + ",").find(",selected,") != std::string::npos)
            enfocables.insert(n.nombre);
        } else
          enfocables.insert(n.nombre);
      }
      if (ultima_acta) enfocables.insert(*ultima_acta);
      if (pantalla == 4) {
        ASSERT_TRUE(fila) << "the acts row";
      }
      ASSERT_TRUE(ventana);
      EXPECT_EQ((*ventana)[2], w);
      EXPECT_EQ((*ventana)[3], h);
      ASSERT_GT(enfocables.size(), 8u);  // at least the members and the rail
      // Each press is given the probe's own bound.
      const px::Salida recorrido = p.sonda({"tabular", kNombre, std::to_string(enfocables.size())},
                                           kPaciencia * static_cast<int>(enfocables.size() + 2));
      ASSERT_EQ(recorrido.codigo, 0) << recorrido.stderr_;
      const std::vector<Nodo> vistos = nodos_de(recorrido.stdout_);
      ASSERT_EQ(vistos.size(), enfocables.size() + 1) << recorrido.stdout_;
      std::multiset<std::string> alcanzados;
      for (size_t i = 1; i < vistos.size(); ++i) {
        const Nodo& n = vistos[i];
        alcanzados.insert(n.nombre);
        ASSERT_TRUE(n.caja) << "press " << i << ": " << n.nombre;
        EXPECT_TRUE(dentro(*n.caja, *ventana))
            << "press " << i << ": «" << n.nombre << "» at " << (*n.caja)[0] << "," << (*n.caja)[1]
            << " " << (*n.caja)[2] << "x" << (*n.caja)[3];
      }
      EXPECT_EQ(alcanzados, enfocables) << "Tab reaches every control once";
      p.foto(tam + "-" + std::to_string(pantalla + 1));

      if (pantalla == 4) {
        // The code, focused by AT-SPI with the panel at its top, comes into view; it is named
        // for what it is and described by how to take its token, which neither says.
        ASSERT_EQ(p.xdotool({"key", "Home"}).codigo, 0);
        std::string codigo;
        for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_))
          if (n.rol == "image") codigo = n.nombre;
        ASSERT_TRUE(codigo.starts_with("constancia del acta nº ")) << codigo;
        EXPECT_TRUE(codigo.ends_with(", código QR")) << codigo;
        const px::Salida foco = p.sonda({"foco", kNombre, codigo});
        ASSERT_EQ(foco.codigo, 0) << foco.stderr_;
        ASSERT_TRUE(p.ve({"image|" + codigo + "|*focused"}));
        std::optional<std::array<int, 4>> caja;
        for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_))
          if (n.rol == "image") caja = n.caja;
        ASSERT_TRUE(caja);
        EXPECT_TRUE(dentro(*caja, *ventana)) << codigo << " at " << (*caja)[0] << "," << (*caja)[1]
                                             << " " << (*caja)[2] << "x" << (*caja)[3];
        const px::Salida descripcion = p.sonda({"descripcion", kNombre, codigo});
        ASSERT_EQ(descripcion.codigo, 0);
        EXPECT_EQ(descripcion.stdout_, "Ctrl+C copia el token\n");
      }

      if (pantalla != 2) continue;
      // The room is taller than the window: the wheel over the panel moves it, and so does
      // PageDown once it is back at the top.
      ASSERT_EQ(p.xdotool({"key", "Home"}).codigo, 0);
      const std::optional<int> arriba = y_del_primer_punto(p);
      ASSERT_TRUE(arriba);
      ASSERT_EQ(
          p.xdotool({"mousemove", "--window", p.id(), std::to_string(w / 2), std::to_string(h / 2)})
              .codigo,
          0);
      ASSERT_EQ(p.xdotool({"click", "5"}).codigo, 0);
      const std::optional<int> tras_la_rueda =
          y_cuando(p, [&](std::optional<int> y) { return y && *y != *arriba; });
      ASSERT_TRUE(tras_la_rueda);
      EXPECT_LT(*tras_la_rueda, *arriba) << "the wheel moves the panel";
      p.foto(tam + "-3-rueda");
      ASSERT_EQ(p.xdotool({"key", "Home"}).codigo, 0);
      const std::optional<int> de_vuelta =
          y_cuando(p, [&](std::optional<int> y) { return y == arriba; });
      EXPECT_EQ(de_vuelta, arriba) << "Home brings it back";
      ASSERT_EQ(p.xdotool({"key", "Next"}).codigo, 0);
      const std::optional<int> tras_la_pagina =
          y_cuando(p, [&](std::optional<int> y) { return y && *y != *arriba; });
      ASSERT_TRUE(tras_la_pagina);
      EXPECT_LT(*tras_la_pagina, *tras_la_rueda) << "PageDown moves it by more than a notch";
      p.foto(tam + "-3-pagina");
    }
  }
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(DISABLED_AlcanceEnVentana, EveryControlInViewAtThreeSizes) { recorre_en_tamanos(); }

using prueba::asentar_actas;
using prueba::diez_mil_actas;
using prueba::DiezMil;
using prueba::libro_de_actas;

// A book of ten thousand acts, anchored by one witness head: the shown (last) act's code,
// grown to three pixels a module, is read back from a screenshot at scale 1 and verifies.
TEST(DISABLED_AlcanceEnVentana, TheCodeOfATenThousandActBookReadsFromTheScreen) {
  prueba::Ayllu ayllu;
  const std::optional<DiezMil> diez_mil = diez_mil_actas(ayllu);
  ASSERT_TRUE(diez_mil);
  const marlit_core::Registro& libro = diez_mil->libro;
  const std::vector<marlit_core::tipos::Cabeza>& cabezas = diez_mil->cabezas;
  const uint64_t ultimo = diez_mil->ultimo;

  Programa p(ayllu.path(), Mando::Teclado, "diezmil");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  // The book screen, its panel to its end so that the whole code is in the window. A tree
  // of ten thousand buttons is too slow to read whole over AT-SPI: the screenshot is read
  // again until the load has come and the code shows.
  ASSERT_EQ(p.xdotool({"key", "5"}).codigo, 0);
  fs::path foto;
  std::optional<qr::Lectura> lectura;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(2 * kPaciencia);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(p.xdotool({"key", "End"}).codigo, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    foto = p.foto("libro");
    ASSERT_FALSE(foto.empty());
    lectura = qr::leer_png(prueba::leer_bytes(foto));
  } while (!*lectura && std::chrono::steady_clock::now() < fin);
  ASSERT_TRUE(*lectura) << qr::display(lectura->error()) << " in " << foto;
  ASSERT_EQ((*lectura)->size(), 1u);
  const std::string token((**lectura)[0].begin(), (**lectura)[0].end());
  const auto constancia = marlit_mesa::qr::desde_token(token);
  ASSERT_TRUE(constancia) << display(constancia.error());
  EXPECT_EQ(constancia->seq, ultimo);
  marlit_core::verify::Testigo testigo;
  for (const auto& cabeza : cabezas) testigo.observar(cabeza);
  EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
      marlit_core::verify::verificar_constancia(*constancia, libro.par.public_key(), testigo)));
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// ---- The acts row of a ten-thousand-act book ----

std::string etiqueta_de_acta(uint64_t numero) {
  return fmt::format("nº {} · acta-asamblea", numero);
}

// The acts row as AT-SPI reads it: the row's box (the node after its caption), each act
// button with its number and box, and the act that holds the focus.
struct FilaLeida {
  std::array<int, 4> caja{};
  std::array<int, 4> ventana{};
  std::vector<std::pair<uint64_t, std::array<int, 4>>> actas;
  std::optional<uint64_t> foco;
  std::optional<std::array<int, 4>> caja_de(uint64_t numero) const {
    for (const auto& [n, c] : actas)
      if (n == numero) return c;
    return std::nullopt;
  }
  // Whether act `numero` is whole in the row: inside it, and as big as the acts are, all of
  // one size. An act that the row's edge or the window's cuts reports the part in view only.
  bool entera(uint64_t numero) const {
    int ancho = 0, alto = 0;
    for (const auto& [n, c] : actas) {
      ancho = std::max(ancho, c[2]);
      alto = std::max(alto, c[3]);
    }
    const std::optional<std::array<int, 4>> c = caja_de(numero);
    return c && dentro(*c, caja) && (*c)[2] == ancho && (*c)[3] == alto;
  }
  // The acts whole inside the row.
  std::vector<uint64_t> enteras() const {
    std::vector<uint64_t> out;
    for (const auto& [n, c] : actas)
      if (entera(n)) out.push_back(n);
    return out;
  }
};

std::optional<FilaLeida> fila_leida(const std::string& dump) {
  FilaLeida f;
  bool tras_encabezado = false, hay_fila = false, hay_ventana = false;
  const std::string prefijo = "nº ";
  for (const Nodo& n : nodos_de(dump)) {
    if (!hay_ventana && n.rol == "panel" && n.caja) {
      f.ventana = *n.caja;
      hay_ventana = true;
    }
    if (tras_encabezado && !hay_fila && n.caja) {
      f.caja = *n.caja;
      hay_fila = true;
    }
    tras_encabezado |= n.nombre == "LAS ACTAS Y SU CONSTANCIA";
    if (n.rol != "push button" || !n.nombre.starts_with(prefijo) || !n.caja) continue;
    const uint64_t numero = std::stoull(n.nombre.substr(prefijo.size()));
    f.actas.emplace_back(numero, *n.caja);
    if (("," + n.estados + ",").find(",focused,") != std::string::npos) f.foco = numero;
  }
  if (!hay_fila || !hay_ventana) return std::nullopt;
  return f;
}

// Waits until act `numero` holds the focus, whole in the row and in the window: the row as
// AT-SPI then reads it. The frame that moves the focus and the one that brings the act into
// view may be read apart (a reading takes many requests, and a frame may come between them),
// so the row is read again until both hold.
testing::AssertionResult en_fila(const Programa& p, uint64_t numero, FilaLeida& f) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  std::string leido;
  do {
    const px::Salida s = p.sonda(
        {"esperar", kNombre, "20", "push button|" + etiqueta_de_acta(numero) + "|*focused"});
    leido = s.stderr_ + s.stdout_;
    if (s.codigo != 0) continue;
    const std::optional<FilaLeida> leida = fila_leida(s.stdout_);
    if (!leida) continue;
    f = *leida;
    const std::optional<std::array<int, 4>> caja = f.caja_de(numero);
    if (caja && f.entera(numero) && dentro(*caja, f.ventana)) return testing::AssertionSuccess();
  } while (std::chrono::steady_clock::now() < fin);
  return testing::AssertionFailure() << "nº " << numero << " is not focused and in view\n" << leido;
}

// Presses `tecla` and waits until act `numero` holds the focus, whole in the row and in the
// window.
testing::AssertionResult pulsa_en_fila(const Programa& p, const std::string& tecla, uint64_t numero,
                                       FilaLeida& f) {
  if (p.xdotool({"key", tecla}).codigo != 0) return testing::AssertionFailure() << tecla;
  if (auto visto = en_fila(p, numero, f); !visto) return visto << "after " << tecla;
  return testing::AssertionSuccess();
}

// The window-relative x of act `numero` once it differs from `antes`, read again until then.
std::optional<int> x_movida(const Programa& p, uint64_t numero, int antes) {
  std::optional<int> x;
  for (int i = 0; i < 40 && (!x || *x == antes); ++i) {
    const std::optional<FilaLeida> f = fila_leida(p.sonda({"arbol", kNombre}).stdout_);
    if (!f) continue;
    if (const auto c = f->caja_de(numero)) x = (*c)[0] - f->ventana[0];
  }
  return x;
}

// The distance of the point (x, y) to the outline of a rectangle with rounded corners:
// negative inside.
double a_la_linea(double x, double y, const std::array<int, 4>& c, double radio) {
  const double mx = c[2] / 2.0, my = c[3] / 2.0;
  const double qx = std::abs(x - (c[0] + mx)) - (mx - radio);
  const double qy = std::abs(y - (c[1] + my)) - (my - radio);
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radio;
}

// Every label of an act wholly in the row lies inside its button, clear of the outline: in
// the window's pixels, each bright pixel around such a button is on its outline (within 2.5
// pixels of it) or at least 5 pixels inside it, and there are some of the latter.
testing::AssertionResult etiquetas_dentro(const Programa::Captura& c, const FilaLeida& f) {
  if (c.pixeles.empty()) return testing::AssertionFailure() << "no screenshot";
  const std::vector<uint64_t> enteras = f.enteras();
  if (enteras.size() < 2) return testing::AssertionFailure() << "fewer than two acts in the row";
  for (uint64_t numero : enteras) {
    std::array<int, 4> b = *f.caja_de(numero);
    b[0] -= f.ventana[0];
    b[1] -= f.ventana[1];
    size_t dentro_de_la_etiqueta = 0;
    for (int y = b[1] - 3; y < b[1] + b[3] + 3; ++y)
      for (int x = b[0] - 3; x < b[0] + b[2] + 3; ++x) {
        if (x < 0 || y < 0 || x >= static_cast<int>(c.w) || y >= static_cast<int>(c.h)) continue;
        const auto& px = c.en(x, y);
        if (std::max({px[0], px[1], px[2]}) < 0x50) continue;
        const double d = a_la_linea(x + 0.5, y + 0.5, b, 8.0);
        if (std::abs(d) <= 2.5) continue;
        if (d <= -5.0) {
          ++dentro_de_la_etiqueta;
          continue;
        }
        return testing::AssertionFailure()
               << "nº " << numero << ": a bright pixel at " << x << "," << y << " lies " << d
               << " from the outline of its button at " << b[0] << "," << b[1] << " " << b[2] << "x"
               << b[3] << " in " << c.ruta;
      }
    if (dentro_de_la_etiqueta == 0)
      return testing::AssertionFailure() << "nº " << numero << ": no label in " << c.ruta;
  }
  return testing::AssertionSuccess();
}

// A book of ten thousand acts on its screen: the code with its quiet zone is in view as it
// opens; Tab enters the acts row at the shown (last) act; Home, End, the arrows and the page
// keys move the focus and the row, the focused act in view each time, so that the first act
// is a few keys away; the wheel, sideways, plain and with Shift, moves the row the way it
// turns; and at three window sizes every label in the row lies inside its button, at the
// row's start and at its end.
TEST(DISABLED_FilaEnVentana, TheActsRowOfATenThousandActBookByItsKeysAndTheWheel) {
  prueba::Ayllu ayllu;
  const std::optional<DiezMil> diez_mil = diez_mil_actas(ayllu);
  ASSERT_TRUE(diez_mil);
  const uint64_t primero = diez_mil->primero, ultimo = diez_mil->ultimo;
  Programa p(ayllu.path(), Mando::Teclado, "fila");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_EQ(p.xdotool({"key", "5"}).codigo, 0);
  const std::string codigo = "constancia del acta nº " + std::to_string(ultimo) + ", código QR";
  ASSERT_TRUE(p.ve({"heading|El libro|", "image|" + codigo + "|",
                    "push button|" + etiqueta_de_acta(ultimo) + "|"},
                   120));

  // The code and its quiet zone, the one pure white of the screen, form a whole square in the
  // window, and it reads.
  {
    SCOPED_TRACE("the code in view");
    std::optional<qr::Lectura> lectura;
    Programa::Captura c;
    for (int i = 0; i < 10 && (!lectura || !*lectura); ++i) {
      ASSERT_TRUE(p.ve({"image|" + codigo + "|"}));
      c = p.captura("codigo");
      ASSERT_FALSE(c.ruta.empty());
      lectura = qr::leer_png(prueba::leer_bytes(c.ruta));
    }
    ASSERT_TRUE(*lectura) << qr::display(lectura->error()) << " in " << c.ruta;
    ASSERT_EQ((*lectura)->size(), 1u);
    const auto constancia =
        marlit_mesa::qr::desde_token(std::string((**lectura)[0].begin(), (**lectura)[0].end()));
    ASSERT_TRUE(constancia) << display(constancia.error());
    EXPECT_EQ(constancia->seq, ultimo);
    int x0 = static_cast<int>(c.w), y0 = static_cast<int>(c.h), x1 = -1, y1 = -1;
    for (int y = 0; y < static_cast<int>(c.h); ++y)
      for (int x = 0; x < static_cast<int>(c.w); ++x)
        if (c.en(x, y) == std::array<uint8_t, 3>{255, 255, 255}) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    ASSERT_GE(x1, 0);
    EXPECT_EQ(x1 - x0, y1 - y0) << "the white square is cut: " << x0 << "," << y0 << " to " << x1
                                << "," << y1 << " in " << c.ruta;
    EXPECT_LT(y1, static_cast<int>(c.h) - 1);
  }

  // Tab enters the row at the shown act: the header's heading and members come before it.
  int tabs = 0;
  FilaLeida f;
  for (; tabs < 12; ++tabs) {
    const px::Salida paso = p.sonda({"tabular", kNombre, "1"});
    ASSERT_EQ(paso.codigo, 0) << paso.stderr_;
    if (paso.stdout_.find("|" + etiqueta_de_acta(ultimo) + "|") != std::string::npos) break;
  }
  ASSERT_LT(tabs, 12) << "Tab does not enter the row at the shown act";
  ASSERT_TRUE(pulsa_en_fila(p, "Right", ultimo, f)) << "the last act stays";
  ASSERT_TRUE(pulsa_en_fila(p, "Home", primero, f));
  EXPECT_LE(tabs + 2, 8) << "the first act is a few keys from the screen's key";
  const size_t pagina = f.enteras().size();
  ASSERT_GE(pagina, 2u);
  EXPECT_TRUE(pulsa_en_fila(p, "Next", primero + pagina, f));
  EXPECT_TRUE(pulsa_en_fila(p, "Right", primero + pagina + 1, f));
  EXPECT_TRUE(pulsa_en_fila(p, "Prior", primero + 1, f));
  EXPECT_TRUE(pulsa_en_fila(p, "Left", primero, f));
  EXPECT_TRUE(pulsa_en_fila(p, "Left", primero, f)) << "the first act stays";
  EXPECT_TRUE(pulsa_en_fila(p, "End", ultimo, f));
  EXPECT_TRUE(pulsa_en_fila(p, "Prior", ultimo - pagina, f));
  EXPECT_TRUE(pulsa_en_fila(p, "End", ultimo, f));
  // Enter shows the focused act; the keys alone show none.
  EXPECT_TRUE(pulsa_en_fila(p, "Left", ultimo - 1, f));
  EXPECT_TRUE(p.ve({"image|" + codigo + "|"}));
  ASSERT_EQ(p.xdotool({"key", "Return"}).codigo, 0);
  ASSERT_TRUE(
      p.ve({"image|constancia del acta nº " + std::to_string(ultimo - 1) + ", código QR|"}));
  EXPECT_TRUE(pulsa_en_fila(p, "End", ultimo, f));
  ASSERT_EQ(p.xdotool({"key", "Return"}).codigo, 0);
  ASSERT_TRUE(p.ve({"image|" + codigo + "|"}));

  // The wheel over the row, at its end: towards its start the last act moves right, and
  // back; the same with the sideways wheel, and with Shift.
  {
    SCOPED_TRACE("the wheel");
    const std::array<int, 4> fila = f.caja;
    ASSERT_EQ(p.xdotool({"mousemove", "--window", p.id(),
                         std::to_string(fila[0] - f.ventana[0] + fila[2] / 2),
                         std::to_string(fila[1] - f.ventana[1] + fila[3] / 2)})
                  .codigo,
              0);
    const struct {
      std::vector<std::string> clic;
      int hacia;  // +1: the row moves towards its start, the acts to the right
    } pasos[] = {
        {{"click", "4"}, +1},
        {{"click", "5"}, -1},
        {{"click", "6"}, +1},
        {{"click", "7"}, -1},
        {{"keydown", "shift", "click", "4", "keyup", "shift"}, +1},
        {{"keydown", "shift", "click", "5", "keyup", "shift"}, -1},
    };
    int x = (*f.caja_de(ultimo))[0] - f.ventana[0];
    for (const auto& paso : pasos) {
      ASSERT_EQ(p.xdotool(paso.clic).codigo, 0);
      const std::optional<int> nueva = x_movida(p, ultimo, x);
      ASSERT_TRUE(nueva) << paso.clic[paso.clic.size() > 2 ? 3 : 1];
      EXPECT_EQ(*nueva > x ? 1 : -1, paso.hacia) << paso.clic[paso.clic.size() > 2 ? 3 : 1];
      x = *nueva;
    }
  }

  // At three sizes, the row at its start and at its end, with the focus past it on the code
  // and the panel at its top: every label inside its button.
  ASSERT_EQ(p.xdotool({"key", "Tab"}).codigo, 0);
  ASSERT_TRUE(p.ve({"image|" + codigo + "|*focused"}));
  const std::pair<int, int> tamanos[] = {{1040, 680}, {900, 600}, {640, 480}};
  for (const auto& [w, h] : tamanos) {
    const std::string tam = fmt::format("{}x{}", w, h);
    SCOPED_TRACE(tam);
    ASSERT_EQ(
        p.xdotool({"windowsize", "--sync", p.id(), std::to_string(w), std::to_string(h)}).codigo,
        0);
    ASSERT_TRUE(p.ve({"panel||* " + tam}));
    for (const auto& [extremo, numero] : {std::pair{"Home", primero}, std::pair{"End", ultimo}}) {
      SCOPED_TRACE(extremo);
      // Shift+Tab from the code enters the row at the shown act.
      ASSERT_TRUE(pulsa_en_fila(p, "shift+Tab", ultimo, f));
      ASSERT_TRUE(pulsa_en_fila(p, extremo, numero, f));
      ASSERT_EQ(p.xdotool({"key", "Tab"}).codigo, 0);
      ASSERT_TRUE(p.ve({"image|" + codigo + "|*focused"}));
      ASSERT_EQ(p.xdotool({"key", "Home"}).codigo, 0);
      // The row comes back into the window as the panel reaches its top.
      std::optional<FilaLeida> leida;
      for (int i = 0;
           i < 40 && (!leida || !dentro(leida->caja, leida->ventana) || !leida->entera(numero));
           ++i)
        leida = fila_leida(p.sonda({"arbol", kNombre}).stdout_);
      ASSERT_TRUE(leida && dentro(leida->caja, leida->ventana) && leida->entera(numero));
      const std::vector<uint64_t> enteras = leida->enteras();
      ASSERT_FALSE(enteras.empty());
      EXPECT_TRUE(std::find(enteras.begin(), enteras.end(), numero) != enteras.end());
      EXPECT_TRUE(etiquetas_dentro(p.captura(tam + "-" + extremo), *leida));
    }
  }
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// ---- The small sizes: the header's chosen member, the book's code, the focus ring ----

// What AT-SPI reads, read again until `hecho` holds of it and the window stands in it where the
// X server has it; the last reading when that does not come within the deadline.
std::vector<Nodo> nodos_cuando(const Programa& p,
                               const std::function<bool(const std::vector<Nodo>&)>& hecho) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  std::vector<Nodo> nodos;
  do {
    nodos = nodos_de(p.sonda({"arbol", kNombre}).stdout_);
    // A reading made while the window moves may place the window and its contents apart:
    // only one whose window stands where the X server has it counts.
    const std::optional<std::array<int, 4>> geometria = p.geometria();
    const Nodo* ventana = nullptr;
    for (const Nodo& n : nodos)
      if (!ventana && n.rol == "panel") ventana = &n;
    if (ventana && ventana->caja && geometria && *ventana->caja == *geometria && hecho(nodos))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < fin);
  return nodos;
}

const Nodo* nodo(const std::vector<Nodo>& nodos, const std::string& rol,
                 const std::string& patron) {
  for (const Nodo& n : nodos)
    if (n.rol == rol && encaja(n.nombre, patron) && n.caja) return &n;
  return nullptr;
}

bool se_cortan(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// The header at its size: the room its members' row has (from the heading's end to the row's
// end, the header's padding and the indicator's channel before the window's edge), and the
// chosen member's button wholly in it, clear of the heading's box.
testing::AssertionResult elegido_en_vista(const std::vector<Nodo>& nodos, const std::string& titulo,
                                          const std::string& elegido) {
  const Nodo* ventana = nodo(nodos, "panel", "");
  const Nodo* encabezado = nodo(nodos, "heading", titulo);
  const Nodo* boton = nodo(nodos, "toggle button", elegido + ", eres tú");
  if (!ventana || !encabezado || !boton)
    return testing::AssertionFailure() << "no window, heading or «" << elegido << "»";
  const auto& v = *ventana->caja;
  const auto& e = *encabezado->caja;
  const int desde = e[0] + e[2], hasta = v[0] + v[2] - 26;
  const auto& b = *boton->caja;
  // A button the row's edge cuts reports the part in view: a whole one is never narrower than
  // a member's button is made.
  if (b[2] < 96 || b[3] != 34)
    return testing::AssertionFailure() << "«" << elegido << "» is cut to " << b[2] << "x" << b[3];
  if (b[0] < desde || b[0] + b[2] > hasta)
    return testing::AssertionFailure() << "«" << elegido << "» at " << b[0] << "–" << b[0] + b[2]
                                       << ", the row shows " << desde << "–" << hasta;
  if (se_cortan(b, e))
    return testing::AssertionFailure() << "the heading's box " << e[0] << "," << e[1] << " " << e[2]
                                       << "x" << e[3] << " covers «" << elegido << "»";
  return testing::AssertionSuccess();
}

// The focus ring around `caja` (on the screen) drawn whole in the window's pixels: each of its
// four sides runs along the control's edge just outside it, the control lies in `zona` (on the
// screen) and the ring in the window. Read again until the frame that draws it is there.
testing::AssertionResult anillo_entero(const Programa& p, const std::array<int, 4>& caja,
                                       const std::array<int, 4>& ventana,
                                       const std::array<int, 4>& zona) {
  const auto es_anillo = [](const std::array<uint8_t, 3>& c) {
    return std::abs(c[0] - 245) < 40 && std::abs(c[1] - 158) < 40 && std::abs(c[2] - 10) < 60;
  };
  constexpr int kFuera = 6;
  const int x0 = caja[0] - ventana[0] - kFuera, y0 = caja[1] - ventana[1] - kFuera;
  const int w = caja[2] + 2 * kFuera, h = caja[3] + 2 * kFuera;
  std::string falta;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  do {
    const auto px = p.pixeles(x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (px.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
      falta = "the pixels around the control cannot be read";
      continue;
    }
    const auto en = [&](int x, int y) {
      return es_anillo(
          px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]);
    };
    // Along each side, leaving its rounded corners out, the ring shows on nearly every pixel
    // of some line between the control's edge and 4 pixels out.
    constexpr int kEsquina = 12;
    const auto lado = [&](bool horizontal, int desde, int hasta) {
      int mejor = 0;
      for (int d = desde; d <= hasta; ++d) {
        int n = 0;
        const int largo = horizontal ? w : h;
        for (int t = kFuera + kEsquina; t < largo - kFuera - kEsquina; ++t)
          n += horizontal ? en(t, d) : en(d, t);
        mejor = std::max(mejor, n);
      }
      const int largo = (horizontal ? w : h) - 2 * (kFuera + kEsquina);
      return mejor * 10 >= largo * 9;
    };
    falta.clear();
    if (!lado(true, kFuera - 4, kFuera - 1)) falta += " top";
    if (!lado(true, h - kFuera, h - kFuera + 3)) falta += " bottom";
    if (!lado(false, kFuera - 4, kFuera - 1)) falta += " left";
    if (!lado(false, w - kFuera, w - kFuera + 3)) falta += " right";
  } while (!falta.empty() && std::chrono::steady_clock::now() < fin);
  if (!falta.empty())
    return testing::AssertionFailure() << "the focus ring around " << caja[0] << "," << caja[1]
                                       << " " << caja[2] << "x" << caja[3] << " lacks its" << falta;
  // The control lies in the panel's part; its ring, which may reach 3 pixels past the panel's
  // edge, in the window.
  if (!dentro(caja, zona))
    return testing::AssertionFailure()
           << "the control at " << caja[0] << "," << caja[1] << " " << caja[2] << "x" << caja[3]
           << " leaves the panel at " << zona[0] << "," << zona[1] << " " << zona[2] << "x"
           << zona[3];
  if (!dentro({caja[0] - 3, caja[1] - 3, caja[2] + 6, caja[3] + 6}, ventana))
    return testing::AssertionFailure()
           << "the ring around " << caja[0] << "," << caja[1] << " leaves the window";
  return testing::AssertionSuccess();
}

// The panel's part of the window at its size: below the header (its top padding, its 56 and the
// gap after it) and above the content's bottom padding, from the rail's room to the right edge.
std::array<int, 4> zona_del_panel(const std::array<int, 4>& ventana) {
  constexpr int kArriba = 10 + 56 + 10, kAbajo = 14, kIzquierda = 60;
  return {ventana[0] + kIzquierda, ventana[1] + kArriba, ventana[2] - kIzquierda,
          ventana[3] - kArriba - kAbajo};
}

// A crowded folder at the window's small sizes: the focus ring of the room's first card whole
// at the panel's top; a vote button low in the room, focused at 1040 × 680, in view with its
// whole ring after the window shrinks to 640 × 480, and, once pressed by the keyboard, the line
// that takes its focus in view with its whole ring, though the envelope's line came above it;
// with the last of eight members chosen, the
// header shows them at 900 × 600 and 640 × 480, after the focus went through the row and left
// it too; and the book screen at 640 × 480 opens with its code whole in the window, so that a
// screenshot of it verifies green.
void pantallas_pequenas() {
  prueba::Ayllu ayllu({"ana", "beto", "ceci", "dora", "eloy", "fito", "gala", "hugo"});
  llena(ayllu, /*ultimo_secreto=*/true);
  Programa p(ayllu.path(), Mando::Teclado, "pequenas");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|", "toggle button|ana, eres tú|"}));
  const auto tamano = [&](int w, int h) {
    const std::string tam = fmt::format("{}x{}", w, h);
    return p.xdotool({"windowsize", "--sync", p.id(), std::to_string(w), std::to_string(h)})
                   .codigo == 0 &&
           p.ve({"frame|ormelan*|* " + tam, "panel||* " + tam});
  };

  {
    SCOPED_TRACE("the first card's ring at the panel's top");
    ASSERT_TRUE(tamano(1040, 680));
    ASSERT_EQ(p.xdotool({"key", "Home"}).codigo, 0);
    std::string nombre;
    for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_))
      if (nombre.empty() && n.nombre.find("QUÓRUM — ") != std::string::npos &&
          ("," + n.acciones + ",").find(",focus,") != std::string::npos)
        nombre = n.nombre;
    ASSERT_FALSE(nombre.empty()) << "no quorum card";
    const px::Salida foco = p.sonda({"foco", kNombre, nombre});
    ASSERT_EQ(foco.codigo, 0) << foco.stderr_;
    const auto nodos = nodos_cuando(p, [](const std::vector<Nodo>& n) {
      for (const Nodo& x : n)
        if (x.nombre.find("QUÓRUM — ") != std::string::npos &&
            x.estados.find("focused") != std::string::npos)
          return true;
      return false;
    });
    const Nodo* ventana = nodo(nodos, "panel", "");
    const Nodo* tarjeta = nullptr;
    for (const Nodo& n : nodos)
      if (n.nombre.find("QUÓRUM — ") != std::string::npos && n.caja &&
          n.estados.find("focused") != std::string::npos)
        tarjeta = &n;
    ASSERT_TRUE(ventana && tarjeta);
    EXPECT_TRUE(anillo_entero(p, *tarjeta->caja, *ventana->caja, zona_del_panel(*ventana->caja)));
    p.foto("1040x680-quorum");
  }

  {
    SCOPED_TRACE("a low control after the window shrinks");
    const px::Salida foco = p.sonda({"foco", kNombre, "Punto 7 del orden*//a favor"});
    ASSERT_EQ(foco.codigo, 0) << foco.stderr_;
    const auto enfocado = [](const std::vector<Nodo>& n) -> const Nodo* {
      for (const Nodo& x : n)
        if (x.rol == "push button" && x.nombre == "a favor" && x.caja &&
            x.estados.find("focused") != std::string::npos)
          return &x;
      return nullptr;
    };
    const auto en_zona = [&](const std::vector<Nodo>& n) {
      const Nodo* v = nodo(n, "panel", "");
      const Nodo* b = enfocado(n);
      return v && b && dentro(*b->caja, zona_del_panel(*v->caja));
    };
    ASSERT_TRUE(en_zona(nodos_cuando(p, en_zona))) << "the vote button in view at 1040x680";
    p.foto("1040x680-punto7");
    ASSERT_TRUE(tamano(640, 480));
    const auto nodos = nodos_cuando(p, en_zona);
    const Nodo* ventana = nodo(nodos, "panel", "");
    const Nodo* boton = enfocado(nodos);
    ASSERT_TRUE(ventana && boton) << "the focus stays on the vote button";
    EXPECT_TRUE(dentro(*boton->caja, zona_del_panel(*ventana->caja)))
        << "at " << (*boton->caja)[0] << "," << (*boton->caja)[1];
    EXPECT_TRUE(anillo_entero(p, *boton->caja, *ventana->caja, zona_del_panel(*ventana->caja)));
    p.foto("640x480-punto7");
  }

  {
    SCOPED_TRACE("the sealed vote's line, low in the room, pressed by the keyboard");
    ASSERT_EQ(p.xdotool({"key", "Return"}).codigo, 0);
    const auto votado = [](const std::vector<Nodo>& n) -> const Nodo* {
      for (const Nodo& x : n)
        if (x.rol == "label" && x.nombre.starts_with("ya votaste · Punto 7") && x.caja &&
            x.estados.find("focused") != std::string::npos)
          return &x;
      return nullptr;
    };
    const auto en_zona = [&](const std::vector<Nodo>& n) {
      const Nodo* v = nodo(n, "panel", "");
      const Nodo* l = votado(n);
      return v && l && dentro(*l->caja, zona_del_panel(*v->caja));
    };
    const auto nodos = nodos_cuando(p, en_zona);
    const Nodo* ventana = nodo(nodos, "panel", "");
    const Nodo* linea = votado(nodos);
    ASSERT_TRUE(ventana && linea) << "the focus on the line that tells the vote";
    EXPECT_TRUE(dentro(*linea->caja, zona_del_panel(*ventana->caja)))
        << "at " << (*linea->caja)[0] << "," << (*linea->caja)[1];
    EXPECT_TRUE(anillo_entero(p, *linea->caja, *ventana->caja, zona_del_panel(*ventana->caja)));
    // Beside the outcome's longer words the counts keep their words on one line: as high as
    // the one-word "abstenciones" (of those wholly in view).
    const std::array<int, 4> zona = zona_del_panel(*ventana->caja);
    const auto a_la_vista = [&](const Nodo& n, std::string_view nombre) {
      return n.rol == "label" && n.nombre == nombre && n.caja && dentro(*n.caja, zona);
    };
    std::optional<int> alto;
    for (const Nodo& n : nodos)
      if (a_la_vista(n, "abstenciones")) alto = (*n.caja)[3];
    ASSERT_TRUE(alto);
    for (const Nodo& n : nodos) {
      if (a_la_vista(n, "a favor") || a_la_vista(n, "en contra")) {
        EXPECT_EQ((*n.caja)[3], *alto) << n.nombre << " at " << (*n.caja)[1];
      }
    }
    p.foto("640x480-punto7-votado");
  }

  {
    SCOPED_TRACE("the last member chosen, in view in the header");
    ASSERT_EQ(p.sonda({"accion", kNombre, "hugo", "click"}).codigo, 0);
    ASSERT_TRUE(
        p.ve({"toggle button|hugo, eres tú|*pressed", "push button|estoy presente: hugo|"}));
    for (const auto& [w, h] : {std::pair{900, 600}, std::pair{640, 480}}) {
      const std::string tam = fmt::format("{}x{}", w, h);
      SCOPED_TRACE(tam);
      ASSERT_TRUE(tamano(w, h));
      const auto en_vista = [](const std::vector<Nodo>& n) {
        return static_cast<bool>(elegido_en_vista(n, "La asamblea", "hugo"));
      };
      EXPECT_TRUE(elegido_en_vista(nodos_cuando(p, en_vista), "La asamblea", "hugo"));
      p.foto(tam + "-miembros");
      // The focus on the first member brings the row to its start; once it leaves for the
      // room, the row comes back to the member chosen.
      ASSERT_EQ(p.sonda({"foco", kNombre, "ana"}).codigo, 0);
      ASSERT_TRUE(p.ve({"toggle button|ana|*focused"}));
      ASSERT_EQ(p.sonda({"foco", kNombre, "estoy presente: hugo"}).codigo, 0);
      ASSERT_TRUE(p.ve({"push button|estoy presente: hugo|*focused"}));
      EXPECT_TRUE(elegido_en_vista(nodos_cuando(p, en_vista), "La asamblea", "hugo"));
      p.foto(tam + "-miembros-tras-el-foco");
    }
  }

  {
    SCOPED_TRACE("the book at 640x480");
    ASSERT_EQ(p.xdotool({"key", "5"}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|El libro|*focused", "image|constancia del acta nº *|"}));
    EXPECT_TRUE(elegido_en_vista(nodos_cuando(p,
                                              [](const std::vector<Nodo>& n) {
                                                return static_cast<bool>(
                                                    elegido_en_vista(n, "El libro", "hugo"));
                                              }),
                                 "El libro", "hugo"));
    // The screenshot as the screen opens, nothing pressed: it reads, and verifies.
    fs::path foto;
    std::optional<qr::Lectura> lectura;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
    do {
      foto = p.foto("640x480-libro");
      ASSERT_FALSE(foto.empty());
      lectura = qr::leer_png(prueba::leer_bytes(foto));
    } while (!*lectura && std::chrono::steady_clock::now() < fin);
    ASSERT_TRUE(*lectura) << qr::display(lectura->error()) << " in " << foto;
    verifica_la_foto(foto, ayllu.path());
  }
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;

  // The commands of an empty folder and of a community with no call, on the call screen at
  // 640 × 480, kept for the eye; how they break is checked line by line in the screens' tests.
  prueba::Carpeta vacia;
  prueba::Carpeta sin_convocar;
  ASSERT_TRUE(ordenes(sin_convocar.ruta(), {kConstituir, kLibroAbrir}));
  for (const auto& [carpeta, nombre, patron] :
       {std::tuple{vacia.ruta(), "vacia", "alert|*ormelan constituir*"},
        std::tuple{sin_convocar.ruta(), "sin-convocar", "*ormelan convocar*"}}) {
    SCOPED_TRACE(nombre);
    Programa otro(carpeta, Mando::Teclado, "pequenas");
    ASSERT_TRUE(otro.lista()) << "no window";
    ASSERT_EQ(otro.xdotool({"windowsize", "--sync", otro.id(), "640", "480"}).codigo, 0);
    ASSERT_TRUE(otro.ve({"frame|ormelan*|* 640x480", "panel||* 640x480"}));
    ASSERT_EQ(otro.xdotool({"windowfocus", "--sync", otro.id()}).codigo, 0);
    ASSERT_EQ(otro.xdotool({"key", "2"}).codigo, 0);
    ASSERT_TRUE(otro.ve({"heading|La convocatoria|", patron}));
    otro.foto(std::string("640x480-") + nombre + "-convocatoria");
    const px::Salida fin = otro.cierra();
    EXPECT_EQ(fin.codigo, 0) << fin.stderr_;
  }
}

TEST(DISABLED_PequenasEnVentana, TheHeaderTheBookAndTheFocusAtSmallSizes) { pantallas_pequenas(); }

TEST(PequenasEnVentana, TheHeaderTheBookAndTheFocusAtSmallSizesInARealWindow) {
  en_sesion_propia("DISABLED_PequenasEnVentana.*");
}

TEST(AlcanceEnVentana, EveryControlOfACrowdedFolderInViewAtThreeSizes) {
  en_sesion_propia("DISABLED_AlcanceEnVentana.EveryControlInViewAtThreeSizes");
}
TEST(AlcanceEnVentana, TheCodeOfATenThousandActBookReadsFromTheScreen) {
  en_sesion_propia("DISABLED_AlcanceEnVentana.TheCodeOfATenThousandActBookReadsFromTheScreen");
}

TEST(FilaEnVentana, TheActsRowOfATenThousandActBookInARealWindow) {
  en_sesion_propia("DISABLED_FilaEnVentana.*");
}

// ---- A red book, in plain words, on one status bar ----

// What the reader heard since the mark tells the screen's state `estado` (a pattern) once at
// most, in notifications of one short line each, none of them twice; and nothing it heard
// holds `callado`, a notice whose news the state tells in its own words.
testing::AssertionResult dicho_una_vez(Oido& oido, const std::string& estado,
                                       const std::string& callado) {
  if (auto breves = oido.avisos_breves(); !breves) return breves;
  const std::vector<std::string> avisos = oido.lineas("aviso|*");
  if (std::set<std::string>(avisos.begin(), avisos.end()).size() != avisos.size() ||
      oido.cuantas("aviso|" + estado) > 1)
    return testing::AssertionFailure() << "told twice: " << testing::PrintToString(avisos);
  if (const auto dichas = oido.lineas("*" + callado + "*"); !dichas.empty())
    return testing::AssertionFailure() << "told: " << testing::PrintToString(dichas);
  return testing::AssertionSuccess();
}

// Two assemblies closed and their minutes entered, the second's last, and then one byte of
// the last entry's signature changed in `libro.estado`. With the first assembly in course the
// last entry is other minutes; with the second, the minutes' own. Each screen holds one status
// bar, in view: the book's says in plain words where and why its chain breaks, the verdict's
// form only after them; minutes in the entry where it breaks are not said to be in the book,
// and the book's notice stands beside them on the minutes' screen and in the room. The room
// tells its state once, never the notice beside it, whether the window opens on the red book
// or finds the book broken on F5; a review of the book's screen reads no long line.
TEST(DISABLED_RojoEnVentana, ARedBookIsToldInPlainWordsOnOneStatusBar) {
  for (const bool la_propia : {false, true}) {
    SCOPED_TRACE(la_propia ? "the minutes' own entry changed" : "the last entry changed");
    prueba::Ayllu ayllu;
    ayllu.preparar();
    const ormelan_store::Id primera = *ayllu.almacen.actual();
    for (uint64_t despues : {0, 60}) {
      ayllu.cerrada_otra(despues);
      ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana"));
    }
    if (!la_propia) {
      ASSERT_TRUE(ayllu.almacen.fijar_actual(primera));
    }
    const auto libro = ayllu.libro();
    const uint64_t rota = libro.log.entradas.size() - 1;
    const fs::path archivo = ayllu.path() / "libro.estado";
    const base::Bytes sano = prueba::leer_bytes(archivo);
    ASSERT_TRUE(prueba::cambiar_un_byte(archivo, libro.log.entradas.back().firma));

    const std::string propia = fmt::format(
        "está en la entrada nº {} del libro, la que rompe su cadena: el libro no verifica desde "
        "ella",
        rota);
    const std::string sala =
        "asamblea cerrada: * el acta " + (la_propia ? propia : "está en el libro");
    // The book's notice is named by its one short sentence, what happened and what to do.
    const std::string notada = fmt::format(
        "El libro no verifica desde la entrada nº {}: recupera libro.estado de una copia; no "
        "abras otro libro encima.",
        rota);
    Oido oido;
    ASSERT_TRUE(oido.listo());
    Programa p(ayllu.path(), Mando::Teclado, la_propia ? "rojo-propia" : "rojo-ultima");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|*focused", "status bar|" + sala + "|"}));
    EXPECT_TRUE(dicho_una_vez(oido, sala, notada));

    const std::string rotura = fmt::format(
        "su cadena se rompe en la entrada nº {}, que no lleva una firma válida de la llave del "
        "libro: se cambió después de asentarse, o su firma se dañó",
        rota);
    const std::string estado = fmt::format("el libro verifica rojo: {} · detalle: {}", rotura,
                                           fmt::format("FirmaCadenaInvalida {{ seq: {} }}", rota));
    ASSERT_TRUE(p.muestra("El libro", "5"));
    EXPECT_TRUE(una_barra_a_la_vista(p, estado));
    EXPECT_EQ(barras_de_estado(p), std::vector<std::string>{estado});
    // At the window's first size a review reads the notice and the status bar line by line, as
    // the screen shows them: no line is long speech.
    EXPECT_EQ(p.tamano(), (std::pair<unsigned, unsigned>{1040, 680}));
    EXPECT_TRUE(lineas_breves(p.repaso(), 200));
    // The card's verdict word is no status of its own; the card is named by the notice's short
    // sentence.
    EXPECT_TRUE(p.ve({"label|el libro verifica rojo|",
                      "panel|el libro verifica rojo: " + notada + "|*focusable"}));

    const std::string aviso = "alert|" + notada + "|";
    ASSERT_TRUE(p.muestra("El acta", "4"));
    if (la_propia) {
      EXPECT_TRUE(p.ve({"label|" + propia + "|", aviso, "!label|ya está en el libro|",
                        "panel|firmaron 2 · el umbral del ayllu es 2 · * · " + propia + "|"}));
    } else {
      EXPECT_TRUE(p.ve({"label|ya está en el libro|", "!" + aviso, "!|" + propia}));
    }
    EXPECT_TRUE(una_barra_a_la_vista(p, "firmaron 2 · el umbral del ayllu es 2"));

    ASSERT_TRUE(p.muestra("La asamblea", "3"));
    EXPECT_TRUE(una_barra_a_la_vista(p, sala));
    EXPECT_TRUE(p.ve({"label|" + sala + "|", la_propia ? aviso : "!" + aviso}));
    p.foto("rojo");
    if (la_propia) {
      // The book mended and F5, then broken again and F5, while the room is shown: the room's
      // new state is told once, and the notice that comes up with it is not.
      prueba::escribir(archivo, sano);
      ASSERT_EQ(p.xdotool({"key", "F5"}).codigo, 0);
      ASSERT_TRUE(p.ve({"status bar|asamblea cerrada: * el acta está en el libro|", "!" + aviso}));
      oido.marcar();
      ASSERT_TRUE(prueba::cambiar_un_byte(archivo, libro.log.entradas.back().firma));
      ASSERT_EQ(p.xdotool({"key", "F5"}).codigo, 0);
      ASSERT_TRUE(p.ve({"status bar|" + sala + "|", aviso}));
      EXPECT_TRUE(oido.oye({"aviso|" + sala}));
      EXPECT_EQ(oido.cuantas("aviso|*"), 1u);
      EXPECT_TRUE(dicho_una_vez(oido, sala, notada));
    }

    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
}

TEST(RojoEnVentana, ARedBookIsToldInPlainWordsOnOneStatusBarInARealWindow) {
  en_sesion_propia("DISABLED_RojoEnVentana.*");
}

// A red book whose chain breaks at the entry of the minutes in course, so that La asamblea
// shows the book's notice: Tab from the screen's heading, one stop at a time, until the focus
// lands on the notice. What the reader gets first is its name, the one short sentence of what
// happened and what to do, in a little over a hundred characters; where and why the chain
// breaks, the acts and the way on are its description, which a reader tells whoever asks on,
// and are on the screen to read.
TEST(DISABLED_AvisoEnVentana, ARedBooksNoticeHeardOnTabOpensWithOneShortSentence) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  for (uint64_t despues : {0, 60}) {
    ayllu.cerrada_otra(despues);
    ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana"));
  }
  const auto libro = ayllu.libro();
  const uint64_t rota = libro.log.entradas.size() - 1;
  ASSERT_TRUE(
      prueba::cambiar_un_byte(ayllu.path() / "libro.estado", libro.log.entradas.back().firma));
  const std::string breve = fmt::format(
      "El libro no verifica desde la entrada nº {}: recupera libro.estado de una copia; no abras "
      "otro libro encima.",
      rota);
  const modelo::Modelo leido = modelo::cargar_de(ayllu.path(), modelo::Vista::Asamblea, {});
  ASSERT_TRUE(leido.rotura());
  const std::string detalle = leido.rotura()->aviso.detalle();
  ASSERT_TRUE(detalle.starts_with(
      fmt::format("En libro.estado, su cadena se rompe en la entrada nº {}, que ", rota)))
      << detalle;

  Oido oido;
  ASSERT_TRUE(oido.listo());
  Programa p(ayllu.path(), Mando::Teclado, "aviso-rojo");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused", "alert|" + breve + "|"}));
  std::vector<std::string> oidas;
  for (int tab = 0; tab < 40; ++tab) {
    oido.marcar();
    ASSERT_EQ(p.xdotool({"key", "Tab"}).codigo, 0);
    ASSERT_TRUE(oido.oye({"foco|*"}));
    const std::vector<std::string> focos = oido.lineas("foco|*");
    oidas.insert(oidas.end(), focos.begin(), focos.end());
    if (!oido.lineas("foco|alert|*").empty()) break;
  }
  ASSERT_FALSE(oidas.empty());
  const std::string& primera = oidas.back();
  EXPECT_EQ(primera, "foco|alert|" + breve) << testing::PrintToString(oidas);
  const std::string_view nombre =
      std::string_view(primera).substr(std::string("foco|alert|").size());
  const auto caracteres = [](std::string_view t) {
    return static_cast<size_t>(
        std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xc0) != 0x80; }));
  };
  const size_t oidos = caracteres(nombre);
  EXPECT_LE(oidos, 120u) << nombre;
  // The rest, for whoever reads on: the notice's description, on the screen beside its name.
  const px::Salida descripcion = p.sonda({"descripcion", kNombre, breve});
  ASSERT_EQ(descripcion.codigo, 0) << descripcion.stderr_;
  EXPECT_EQ(descripcion.stdout_, detalle + "\n");
  RecordProperty("caracteres_al_tabular", static_cast<int>(oidos));
  RecordProperty("caracteres_de_la_descripcion", static_cast<int>(caracteres(detalle)));
  std::printf("what the reader gets first on Tab: %zu characters (\"%s\"); the description: %zu\n",
              oidos, std::string(nombre).c_str(), caracteres(detalle));
  p.foto("aviso-rojo");
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(AvisoEnVentana, ARedBooksNoticeHeardOnTabOpensWithOneShortSentenceInARealWindow) {
  en_sesion_propia("DISABLED_AvisoEnVentana.*");
}

// ---- A window acts only on what it shows ----

// A window open on one assembly while a terminal calls the next over it, seven times: each
// time the folder is brought to where the window's button would act (with the library calls
// the window's own actions make, and F5), then `ormelan convocar --reemplazar` makes a new
// assembly current, and the button is pressed on the screen that still shows the old one.
// Presence, the open vote, the sealed vote, opening an envelope, closing, signing and
// entering are each refused: no file of the folder changes, the window then shows the new
// assembly under the one line that says what changed, and the focus that was on the button
// lands on that line, which the reader tells.
TEST(DISABLED_LoVistoEnVentana, EveryActionOnAnAssemblyNoLongerInCourseIsRefused) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  ASSERT_TRUE(constituye(ayllu));
  const ormelan_store::Almacen almacen(ayllu);
  Oido oido;
  ASSERT_TRUE(oido.listo());
  Programa p(ayllu, Mando::Teclado, "lo-visto");
  ASSERT_TRUE(p.lista()) << "no window";
  p.oir(&oido);
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused", "push button|estoy presente: ana|"}));

  const std::string cambio = "alert|" + kOtraAsamblea + "|";
  int numero = 0;
  // A new assembly called over the one in course, as the issue's terminal does: its items are
  // "Multa N" (by show of hands) and "Otra N" (secret).
  const auto reemplaza = [&]() -> testing::AssertionResult {
    ++numero;
    const std::string n = std::to_string(numero);
    return ordenes(
        ayllu, {{"convocar", "--reemplazar", "--como", "beto", "--inicia", "+2d", "--quorum", "2",
                 "--punto", "1:Multa " + n, "--propuesta", "1:Multar a ana con 500", "--punto",
                 "2:Otra " + n, "--propuesta", "2:Algo", "--secreto", "2"}});
  };
  // What the window shows after F5 once the folder was brought to a state.
  const auto recarga = [&](std::vector<std::string> patrones) {
    if (p.xdotool({"key", "F5"}).codigo != 0) return testing::AssertionFailure() << "F5";
    return p.ve(std::move(patrones));
  };
  // Presses `boton` on the screen that shows the assembly before the last call: refused, the
  // folder as it was, and the window on the new assembly (`nuevo` reads it) with the line
  // that says what changed, which holds the focus that was on the button pressed and which
  // the reader hears.
  const auto rechaza = [&](const std::string& boton, const std::string& nuevo) {
    SCOPED_TRACE(boton);
    ASSERT_TRUE(reemplaza());
    const auto antes = prueba::archivos_de(ayllu);
    ASSERT_TRUE(p.pulsa(boton));
    ASSERT_TRUE(p.ve({cambio + "*focused", nuevo}));
    EXPECT_TRUE(oido.oye({"foco|alert|" + kOtraAsamblea}));
    EXPECT_EQ(prueba::archivos_de(ayllu), antes);
  };
  const auto en_la_sala = [&](const std::string& titulo) {
    EXPECT_TRUE(p.ve({"heading|" + titulo + "|", "!heading|Faena|"}));
  };
  const auto asiste = [&](std::initializer_list<const char*> quienes) {
    for (const char* alias : quienes) ASSERT_TRUE(modelo::asistir(almacen, alias));
  };

  // Presence, pressed on the example's assembly.
  ASSERT_NO_FATAL_FAILURE(rechaza("estoy presente: ana", "heading|Multa 1|"));
  en_la_sala("Multa 1");
  ASSERT_TRUE(p.ve({"push button|estoy presente: ana|"}));

  // The open vote, which would have endorsed a proposal the member never saw.
  ASSERT_NO_FATAL_FAILURE(asiste({"ana"}));
  ASSERT_TRUE(
      recarga({"heading|Multa 1|", "label|firmaste tu presencia|", "push button|a favor|"}));
  ASSERT_NO_FATAL_FAILURE(rechaza("Multa 1:*//a favor", "heading|Multa 2|"));
  en_la_sala("Multa 2");
  ASSERT_TRUE(p.ve({"label|firmá tu presencia para votar|"}));

  // The sealed vote writes no envelope either.
  ASSERT_NO_FATAL_FAILURE(asiste({"ana"}));
  ASSERT_TRUE(
      recarga({"heading|Multa 2|", "label|firmaste tu presencia|", "push button|a favor|"}));
  ASSERT_NO_FATAL_FAILURE(rechaza("Otra 2:*//a favor", "heading|Otra 3|"));
  en_la_sala("Multa 3");

  // Opening the envelope deposited in the assembly shown.
  ASSERT_NO_FATAL_FAILURE(asiste({"ana"}));
  ASSERT_TRUE(modelo::votar(almacen, "ana", "2", 0));
  ASSERT_TRUE(recarga({"heading|Multa 3|", "push button|abrir mi sobre|"}));
  ASSERT_NO_FATAL_FAILURE(rechaza("abrir mi sobre", "heading|Otra 4|"));
  en_la_sala("Multa 4");

  // Closing the assembly shown, with its quorum.
  ASSERT_NO_FATAL_FAILURE(asiste({"ana", "beto"}));
  ASSERT_TRUE(recarga({"heading|Multa 4|", "push button|cerrar la asamblea|"}));
  ASSERT_NO_FATAL_FAILURE(rechaza("cerrar la asamblea", "heading|Multa 5|"));
  en_la_sala("Multa 5");
  EXPECT_TRUE(p.ve({"label|sin quórum no se puede cerrar|"}));

  // Signing and entering, on the minutes screen: the new assembly has no minutes to show.
  const std::string sin_acta = "|la asamblea no se ha cerrado todavía*";
  ASSERT_NO_FATAL_FAILURE(asiste({"ana", "beto"}));
  ASSERT_TRUE(modelo::cerrar(almacen, 0));
  ASSERT_TRUE(p.muestra("El acta", "4"));
  ASSERT_TRUE(recarga({"heading|El acta|", "push button|firmar el acta|"}));
  ASSERT_NO_FATAL_FAILURE(rechaza("firmar el acta", sin_acta));
  ASSERT_TRUE(p.muestra("La asamblea", "3"));
  en_la_sala("Multa 6");

  ASSERT_NO_FATAL_FAILURE(asiste({"ana", "beto"}));
  ASSERT_TRUE(modelo::cerrar(almacen, 0));
  ASSERT_TRUE(modelo::firmar(almacen, "ana"));
  ASSERT_TRUE(modelo::firmar(almacen, "beto"));
  ASSERT_TRUE(p.muestra("El acta", "4"));
  ASSERT_TRUE(recarga({"heading|El acta|", "push button|asentar en el libro|"}));
  ASSERT_NO_FATAL_FAILURE(rechaza("asentar en el libro", sin_acta));
  ASSERT_TRUE(p.muestra("La asamblea", "3"));
  en_la_sala("Multa 7");
  p.foto("lo-visto");

  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(LoVistoEnVentana, EveryActionOnAnAssemblyNoLongerInCourseIsRefused) {
  en_sesion_propia("DISABLED_LoVistoEnVentana.*");
}

// Members sharing one computer, in one window driven by AT-SPI actions (which leave the focus
// where it is): ana votes by show of hands and in secret and opens her envelope; choosing beto
// shows his own state at once (no "ya votaste", no envelope of hers), pixel for pixel what a
// window opened as beto shows; choosing ana again shows hers as it was, with no vote buttons
// on the items she voted. The reader reads each member's own state on the cards, and her opened
// envelope as hers alone. Choosing writes nothing.
TEST(DISABLED_PropioEnVentana, EachMemberChosenSeesTheirOwnState) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  // beto first in the roll, so that a window opens as him.
  ASSERT_TRUE(
      ordenes(ayllu, {{"constituir", "--umbral", "2", "--enmienda", "3", "beto", "ana", "ceci"},
                      ormelan_comandos::pasos_del_ejemplo().convocar,
                      kLibroAbrir}));
  const ormelan_store::Almacen almacen(ayllu);
  ASSERT_TRUE(modelo::asistir(almacen, "beto"));
  // The cards by their names once ana voted: their descriptions are what the member chosen
  // did, which a reader reads with them.
  const std::string faena = "Faena: 1 a favor · 0 en contra · 0 abstenciones · va aprobada";
  const std::string cuota = "Cuota: 0 a favor · 1 en contra · 0 abstenciones · no aprobada";
  const std::vector<std::string> de_ana = {"toggle button|ana, eres tú|*pressed",
                                           "panel|" + faena + "|",
                                           "panel|" + cuota + "|",
                                           "label|ya votaste · *|",
                                           "label|tu sobre está abierto|",
                                           "panel|sobre abierto: Cuota, cuenta en contra|",
                                           "push button|abrir mi sobre otra vez|",
                                           "!push button|a favor|",
                                           "!push button|me abstengo|"};
  const std::vector<std::string> de_beto = {"toggle button|beto, eres tú|*pressed",
                                            "panel|" + faena + "|",
                                            "panel|" + cuota + "|",
                                            "label|firmaste tu presencia|",
                                            "push button|me abstengo|",
                                            "!label|ya votaste*|",
                                            "!push button|abrir mi sobre|",
                                            "!push button|abrir mi sobre otra vez|",
                                            "!label|tu sobre está abierto|",
                                            "!|sobre abierto: *|"};
  Programa::Captura beto;
  {
    Programa p(ayllu, Mando::Accion, "propio");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_TRUE(p.ve({"toggle button|beto, eres tú|*pressed", "label|firmaste tu presencia|"}));

    ASSERT_TRUE(p.pulsa("ana"));
    ASSERT_TRUE(p.ve({"toggle button|ana, eres tú|*pressed", "push button|estoy presente: ana|"}));
    ASSERT_TRUE(p.pulsa("estoy presente: ana"));
    ASSERT_TRUE(p.ve({"label|firmaste tu presencia|", "push button|me abstengo|"}));
    ASSERT_TRUE(p.pulsa("Faena://a favor"));
    ASSERT_TRUE(p.ve({"label|ya votaste · *|"}));
    ASSERT_TRUE(p.pulsa("Cuota://en contra"));
    ASSERT_TRUE(p.ve({"push button|abrir mi sobre|"}));
    ASSERT_TRUE(p.pulsa("Cuota://abrir mi sobre"));
    // ana's own state: both items voted, her envelope open, no vote button left.
    ASSERT_TRUE(p.ve(de_ana));
    EXPECT_EQ(p.sonda({"descripcion", kNombre, faena}).stdout_, "ya votaste\n");
    EXPECT_EQ(p.sonda({"descripcion", kNombre, cuota}).stdout_,
              "ya votaste · tu sobre está abierto\n");
    const auto antes = prueba::archivos_de(ayllu);
    const Programa::Captura ana_antes = p.captura("ana");

    // beto: present, nothing voted: the vote buttons on both items, nothing of ana's.
    ASSERT_TRUE(p.pulsa("beto"));
    ASSERT_TRUE(p.ve(de_beto));
    EXPECT_EQ(p.sonda({"descripcion", kNombre, faena}).stdout_, "\n");
    EXPECT_EQ(p.sonda({"descripcion", kNombre, cuota}).stdout_, "\n");
    beto = p.captura("beto");

    // ana again: her own state, as it was before beto was chosen.
    ASSERT_TRUE(p.pulsa("ana"));
    ASSERT_TRUE(p.ve(de_ana));
    EXPECT_EQ(p.sonda({"descripcion", kNombre, cuota}).stdout_,
              "ya votaste · tu sobre está abierto\n");
    const Programa::Captura ana_despues = p.captura("ana-otra-vez");
    ASSERT_FALSE(ana_antes.pixeles.empty());
    EXPECT_TRUE(ana_antes.pixeles == ana_despues.pixeles)
        << "compare " << ana_antes.ruta << " with " << ana_despues.ruta;
    EXPECT_EQ(prueba::archivos_de(ayllu), antes);
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
  // A window opened afresh on the folder opens as beto: beto chosen in the first window showed
  // the same screen, pixel for pixel.
  Programa otra(ayllu, Mando::Accion, "propio-otra");
  ASSERT_TRUE(otra.lista()) << "no second window";
  ASSERT_TRUE(otra.ve(de_beto));
  const Programa::Captura fresca = otra.captura("beto");
  ASSERT_FALSE(beto.pixeles.empty());
  EXPECT_TRUE(beto.pixeles == fresca.pixeles) << "compare " << beto.ruta << " with " << fresca.ruta;
  const px::Salida salida = otra.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(PropioEnVentana, EachMemberChosenSeesTheirOwnState) {
  en_sesion_propia("DISABLED_PropioEnVentana.*");
}

// ---- Every question a reader asks, and a quiet terminal ----

using ayllu_prueba::quejas;

// A reader asks the application and every object of its window each question of the
// interfaces they say they have (the probe's `preguntar`, doing no action so that the screen
// stays), on every screen: each question is answered, the application where its window is,
// and the program writes no critical, warning or failed assertion on its terminal.
TEST(DISABLED_PreguntasEnVentana, EveryQuestionIsAnsweredAndTheTerminalStaysQuiet) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  ASSERT_TRUE(constituye(ayllu));
  Programa p(ayllu, Mando::Teclado, "preguntas");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
  const std::optional<std::array<int, 4>> ventana = p.geometria();
  ASSERT_TRUE(ventana);
  const std::string donde =
      fmt::format("{},{} {}x{}", (*ventana)[0], (*ventana)[1], (*ventana)[2], (*ventana)[3]);
  const char* titulos[] = {"El ayllu", "La convocatoria", "La asamblea", "El acta", "El libro"};
  for (int pantalla = 0; pantalla < 5; ++pantalla) {
    SCOPED_TRACE(titulos[pantalla]);
    ASSERT_EQ(p.xdotool({"key", std::to_string(pantalla + 1)}).codigo, 0);
    ASSERT_TRUE(p.ve({std::string("heading|") + titulos[pantalla] + "|*focused"}));
    const px::Salida preguntas = p.sonda({"preguntar", kNombre, "quieto"});
    EXPECT_EQ(preguntas.codigo, 0) << preguntas.stderr_ << preguntas.stdout_;
    EXPECT_TRUE(lee(preguntas.stdout_, {"application|" + kNombre + "|*Component*|" + donde}));
  }
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  EXPECT_EQ(quejas(salida.stderr_), "") << salida.stderr_;
}

TEST(PreguntasEnVentana, EveryQuestionIsAnsweredAndTheTerminalStaysQuietInARealWindow) {
  en_sesion_propia("DISABLED_PreguntasEnVentana.*");
}

// ---- The focus rings: never over the rail nor over another control ----

// A line of an AT-SPI dump and how deep it stands in the tree.
struct NodoEnArbol {
  Nodo nodo;
  size_t hondura = 0;
};

std::vector<NodoEnArbol> arbol_de(const std::string& dump) {
  std::vector<NodoEnArbol> out;
  for (size_t at = 0; at < dump.size();) {
    const size_t fin = std::min(dump.find('\n', at), dump.size());
    const std::string linea = dump.substr(at, fin - at);
    at = fin + 1;
    const size_t sangria = linea.find_first_not_of(' ');
    const std::vector<Nodo> uno = nodos_de(linea);
    if (sangria == std::string::npos || uno.size() != 1) continue;
    out.push_back({uno[0], sangria / 2});
  }
  return out;
}

// What the ring around the focused control is drawn over in the window's pixels, as a line for
// each control it covers ("the rail", or the control's role and name, and how many of its
// pixels): anything with an action of its own, or the rail, other than the focused control,
// what holds it and what it holds. The tabs of the focused tab's own list are one stop with
// it, whose cells touch: its ring runs in their edges, where the list draws only its ground,
// and is not counted over them. Empty when the ring covers nothing; "no ring" when the pixels
// show none around the focus. `ventana` is the window on the screen.
std::string anillo_encima(const std::vector<NodoEnArbol>& arbol, const Programa::Captura& c,
                          const std::array<int, 4>& ventana) {
  std::optional<size_t> foco;
  for (size_t i = 0; i < arbol.size() && !foco; ++i)
    if (arbol[i].nodo.rol != "frame" &&
        ("," + arbol[i].nodo.estados + ",").find(",focused,") != std::string::npos &&
        arbol[i].nodo.caja)
      foco = i;
  if (!foco) return "no focus";
  // What holds the focused control, and where what it holds ends.
  std::vector<bool> suyo(arbol.size(), false);
  suyo[*foco] = true;
  for (size_t i = *foco, h = arbol[*foco].hondura; i-- > 0;)
    if (arbol[i].hondura < h) {
      suyo[i] = true;
      h = arbol[i].hondura;
    }
  for (size_t i = *foco + 1; i < arbol.size() && arbol[i].hondura > arbol[*foco].hondura; ++i)
    suyo[i] = true;
  const auto padre = [&](size_t i) {
    for (size_t j = i; j-- > 0;)
      if (arbol[j].hondura < arbol[i].hondura) return j;
    return i;
  };
  if (arbol[*foco].nodo.rol == "page tab")
    for (size_t i = 0; i < arbol.size(); ++i)
      if (arbol[i].nodo.rol == "page tab" && padre(i) == padre(*foco)) suyo[i] = true;
  // The boxes, in the window's pixels.
  const auto en_ventana = [&](const std::array<int, 4>& b) {
    return std::array<int, 4>{b[0] - ventana[0], b[1] - ventana[1], b[2], b[3]};
  };
  struct Otro {
    std::string quien;
    std::array<int, 4> caja;
    int pixeles = 0;
  };
  std::vector<Otro> otros;
  for (size_t i = 0; i < arbol.size(); ++i) {
    const Nodo& n = arbol[i].nodo;
    if (suyo[i] || !n.caja || (*n.caja)[2] <= 0 || (*n.caja)[3] <= 0) continue;
    const bool riel = n.rol == "page tab list";
    const bool control = ("," + n.acciones + ",").find(",click,") != std::string::npos ||
                         ("," + n.acciones + ",").find(",focus,") != std::string::npos;
    if (riel || control)
      otros.push_back({riel ? "the rail" : n.rol + " «" + n.nombre + "»", en_ventana(*n.caja)});
  }
  const auto es_anillo = [](const std::array<uint8_t, 3>& p) {
    return std::abs(p[0] - 245) < 40 && std::abs(p[1] - 158) < 40 && std::abs(p[2] - 10) < 60;
  };
  const auto dentro_de = [](int x, int y, const std::array<int, 4>& b) {
    return x >= b[0] && y >= b[1] && x < b[0] + b[2] && y < b[1] + b[3];
  };
  // The ring lies just outside the control's box: within 5 pixels of it.
  const std::array<int, 4> f = en_ventana(*arbol[*foco].nodo.caja);
  int anillo = 0;
  for (int y = std::max(0, f[1] - 5); y < std::min<int>(c.h, f[1] + f[3] + 5); ++y)
    for (int x = std::max(0, f[0] - 5); x < std::min<int>(c.w, f[0] + f[2] + 5); ++x) {
      if (dentro_de(x, y, f) || !es_anillo(c.en(x, y))) continue;
      ++anillo;
      for (Otro& o : otros)
        if (dentro_de(x, y, o.caja)) ++o.pixeles;
    }
  if (anillo == 0) return "no ring";
  std::string out;
  for (const Otro& o : otros)
    if (o.pixeles > 0) out += fmt::format("{} ({} pixels)\n", o.quien, o.pixeles);
  return out;
}

// The ring around the control that AT-SPI reads focused and whose line matches `patron`,
// read in the window's pixels until the frame that draws it is there: empty when it covers
// nothing but itself, else what it covers.
std::string lo_que_cubre_el_anillo(const Programa& p, const std::string& patron,
                                   const std::string& foto) {
  std::string cubre;
  bool leido = false;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
  do {
    // The pixels are of the frame AT-SPI reads only when it reads the same before and after.
    leido = false;
    const std::optional<std::array<int, 4>> ventana = p.geometria();
    const px::Salida antes = p.sonda({"esperar", kNombre, "1", patron});
    const Programa::Captura c = p.captura(foto);
    const px::Salida despues = p.sonda({"esperar", kNombre, "1", patron});
    if (!ventana || antes.codigo != 0 || despues.stdout_ != antes.stdout_) {
      cubre = "no steady frame in which a control reads " + patron;
      continue;
    }
    if (c.pixeles.empty()) {
      cubre = "the window's pixels cannot be read";
      continue;
    }
    cubre = anillo_encima(arbol_de(antes.stdout_), c, *ventana);
    leido = cubre != "no ring" && cubre != "no focus";
  } while (!leido && std::chrono::steady_clock::now() < fin);
  return cubre;
}

// The focused control of an AT-SPI dump, by its role, name and box; empty when none is.
std::string foco_de(const std::string& dump) {
  for (const NodoEnArbol& n : arbol_de(dump))
    if (n.nodo.rol != "frame" &&
        ("," + n.nodo.estados + ",").find(",focused,") != std::string::npos)
      return n.nodo.rol + "|" + n.nodo.nombre + "|" +
             (n.nodo.caja ? fmt::format("{},{} {}x{}", (*n.nodo.caja)[0], (*n.nodo.caja)[1],
                                        (*n.nodo.caja)[2], (*n.nodo.caja)[3])
                          : "");
  return "";
}

// The members' row as AT-SPI reads it: the scroll area (the panel that holds "quién eres") in
// the window, and the group and every member's button in the area, each cut to the part in
// view; at 640 × 480 the area's edge cuts some of them. `cortado` is set when a button is
// narrower than the others or empty.
testing::AssertionResult miembros_en_su_fila(const std::vector<NodoEnArbol>& arbol, bool& cortado) {
  const auto en = [](const std::array<int, 4>& c, const std::array<int, 4>& z) {
    return c[0] >= z[0] && c[1] >= z[1] && c[0] + c[2] <= z[0] + z[2] && c[1] + c[3] <= z[1] + z[3];
  };
  const auto texto = [](const std::array<int, 4>& c) {
    return fmt::format("{},{} {}x{}", c[0], c[1], c[2], c[3]);
  };
  std::optional<std::array<int, 4>> ventana, area;
  size_t grupo = arbol.size();
  for (size_t i = 0; i < arbol.size(); ++i) {
    if (!ventana && arbol[i].nodo.rol == "panel") ventana = arbol[i].nodo.caja;
    if (arbol[i].nodo.nombre == "quién eres" && i > 0) {
      grupo = i;
      area = arbol[i - 1].nodo.caja;
      break;
    }
  }
  if (!ventana || !area || grupo == arbol.size())
    return testing::AssertionFailure() << "no members' row";
  if (!en(*area, *ventana))
    return testing::AssertionFailure() << "the row at " << texto(*area) << " leaves the window";
  cortado = false;
  int botones = 0;
  for (size_t i = grupo;
       i < arbol.size() && (i == grupo || arbol[i].hondura > arbol[grupo].hondura); ++i) {
    const Nodo& n = arbol[i].nodo;
    if (!n.caja) return testing::AssertionFailure() << n.nombre << " has no box";
    if (!en(*n.caja, *area))
      return testing::AssertionFailure() << "«" << n.nombre << "» at " << texto(*n.caja)
                                         << " leaves the row at " << texto(*area);
    if (n.rol != "toggle button") continue;
    ++botones;
    cortado |= (*n.caja)[2] < 96;
  }
  if (botones != 8) return testing::AssertionFailure() << botones << " members in the row";
  return testing::AssertionSuccess();
}

// Eight members, so that their row scrolls in the header at 640 × 480, the last of them chosen,
// so that the row stands at its end and its edge cuts the first button in view: at each size
// the tests use, AT-SPI reads the row inside the window and each button inside the row, the
// ring of each screen's heading and of the line that says why an action was refused covers
// neither the rail nor another control, nor does the ring of any control Tab reaches on the
// room's screen at 640 × 480.
TEST(DISABLED_AnillosEnVentana, NoRingOverTheRailOrAnotherControl) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu";
  ASSERT_TRUE(ordenes(ayllu, {{"constituir", "--umbral", "2", "ana", "beto", "ceci", "dora", "eloy",
                               "fito", "gala", "hugo"},
                              ormelan_comandos::pasos_del_ejemplo().convocar,
                              kLibroAbrir}));
  Programa p(ayllu, Mando::Teclado, "anillos");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused", "toggle button|hugo|"}));
  const std::pair<int, int> tamanos[] = {{1040, 680}, {900, 600}, {640, 480}};
  const auto tamano = [&](int w, int h) {
    const std::string tam = fmt::format("{}x{}", w, h);
    return p.xdotool({"windowsize", "--sync", p.id(), std::to_string(w), std::to_string(h)})
                   .codigo == 0 &&
           p.ve({"frame|ormelan*|* " + tam, "panel||* " + tam});
  };

  ASSERT_EQ(p.sonda({"accion", kNombre, "hugo", "click"}).codigo, 0);
  ASSERT_TRUE(p.ve({"toggle button|hugo, eres tú|*pressed"}));
  const char* titulos[] = {"El ayllu", "La convocatoria", "La asamblea", "El acta", "El libro"};
  for (const auto& [w, h] : tamanos) {
    const std::string tam = fmt::format("{}x{}", w, h);
    SCOPED_TRACE(tam);
    ASSERT_TRUE(tamano(w, h));
    bool cortado = false;
    EXPECT_TRUE(miembros_en_su_fila(arbol_de(p.sonda({"arbol", kNombre}).stdout_), cortado));
    if (w == 640) {
      EXPECT_TRUE(cortado) << "the row's edge cuts a member's button at 640x480";
    }
    for (int pantalla = 0; pantalla < 5; ++pantalla) {
      SCOPED_TRACE(titulos[pantalla]);
      ASSERT_EQ(p.xdotool({"key", std::to_string(pantalla + 1)}).codigo, 0);
      const std::string encabezado = std::string("heading|") + titulos[pantalla] + "|*focused";
      ASSERT_TRUE(p.ve({encabezado}));
      EXPECT_EQ(lo_que_cubre_el_anillo(p, encabezado, tam + "-" + std::to_string(pantalla + 1)),
                "");
    }
  }

  {
    SCOPED_TRACE("every stop of the room at 640x480");
    ASSERT_EQ(p.xdotool({"key", "3"}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
    std::string foco = foco_de(p.sonda({"arbol", kNombre}).stdout_);
    int paradas = 0;
    for (; paradas < 80; ++paradas) {
      ASSERT_EQ(p.xdotool({"key", "Tab"}).codigo, 0);
      // The frame that moves the focus.
      std::string nuevo = foco;
      const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia);
      while (nuevo == foco && std::chrono::steady_clock::now() < fin)
        nuevo = foco_de(p.sonda({"arbol", kNombre}).stdout_);
      ASSERT_NE(nuevo, foco) << "Tab moves no focus from " << foco;
      foco = nuevo;
      if (foco.starts_with("heading|La asamblea|")) break;
      const std::string patron = foco.substr(0, foco.rfind('|') + 1) + "*focused";
      EXPECT_EQ(lo_que_cubre_el_anillo(p, patron, "640x480-parada"), "") << foco;
    }
    EXPECT_GT(paradas, 10) << "the room's stops, the members and the rail among them";
    EXPECT_LT(paradas, 80) << "Tab comes back to the heading";
  }

  {
    SCOPED_TRACE("the line of an action refused");
    // Another assembly called over the one shown: presence pressed there is refused, and the
    // focus lands on the line that says so.
    ASSERT_TRUE(ordenes(
        ayllu, {{"convocar", "--reemplazar", "--como", "beto", "--inicia", "+2d", "--quorum", "2",
                 "--punto", "1:Multa", "--propuesta", "1:Multar a ana con 500"}}));
    ASSERT_TRUE(p.pulsa("estoy presente: hugo"));
    const std::string linea = "alert|" + kOtraAsamblea + "|*focused";
    ASSERT_TRUE(p.ve({linea}));
    for (const auto& [w, h] : tamanos) {
      const std::string tam = fmt::format("{}x{}", w, h);
      SCOPED_TRACE(tam);
      ASSERT_TRUE(tamano(w, h));
      EXPECT_EQ(lo_que_cubre_el_anillo(p, linea, tam + "-rechazo"), "");
    }
  }

  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(AnillosEnVentana, NoRingOverTheRailOrAnotherControlInARealWindow) {
  en_sesion_propia("DISABLED_AnillosEnVentana.*");
}

// ---- A book put back from an older copy ----

// The code the book screen shows, read from the window's pixels: the panel taken to its end
// (the notice above it may push it down) and the screenshot read again until a code reads or
// the deadline passes; none when no code reads by then.
std::optional<marlit_core::tipos::Constancia> codigo_en_pantalla(const Programa& p,
                                                                 const std::string& nombre) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia / 4);
  do {
    if (p.xdotool({"key", "End"}).codigo != 0) return std::nullopt;
    const fs::path foto = p.foto(nombre);
    if (foto.empty()) return std::nullopt;
    const qr::Lectura lectura = qr::leer_png(prueba::leer_bytes(foto));
    if (lectura && lectura->size() == 1) {
      auto constancia =
          marlit_mesa::qr::desde_token(std::string((*lectura)[0].begin(), (*lectura)[0].end()));
      if (constancia) return *std::move(constancia);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  } while (std::chrono::steady_clock::now() < fin);
  return std::nullopt;
}

// A real folder whose first two minutes were entered by the window's own action, a third
// assembly's minutes signed, and `libro.estado` put back from the copy saved right after the
// book was opened, then from the copy saved after the first entry, as a community follows the
// red book's advice with the backup it has. El libro never says "VERDE": AT-SPI reads the card's
// whole notice (what the book holds, how far the witness saw it, the acts it lacks by number and
// the copy that brings them back) and the one status bar, and the window's pixels hold no code of
// an act the book lacks: none with no act left, the first act's alone, which verifies, after the
// first entry. El acta offers no entry and shows the notice, and `ormelan acta asentar` refuses
// with it, writing nothing. The newest copy put back and F5, the book is green and shows the
// last act's code.
TEST(DISABLED_CopiaEnVentana, ABookPutBackFromAnOlderCopyIsToldAndTakesNoEntry) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  const fs::path estado = ayllu.path() / "libro.estado";
  const base::Bytes abierto = prueba::leer_bytes(estado);
  base::Bytes primera;
  // The assemblies whose minutes the two entries entered, by their first 12 hex digits.
  std::vector<std::string> asentadas;
  for (uint64_t despues : {0, 60, 120}) {
    ayllu.cerrada_otra(despues);
    if (despues == 120) break;
    asentadas.push_back(ormelan_store::hex(*ayllu.almacen.actual()).substr(0, 12));
    // At 15:31 and 16:31 UTC on 2025-12-16.
    const uint64_t t = prueba::kInicia + 9000 + despues * 60;
    ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana", std::nullopt, {}, [t] { return t; }));
    if (!despues) primera = prueba::leer_bytes(estado);
  }
  const base::Bytes segunda = prueba::leer_bytes(estado);
  const auto libro = ayllu.libro();
  const auto cabezas = *modelo::leer_testigo(ayllu.almacen);

  struct Caso {
    const char* nombre;
    const base::Bytes* copia;
    std::string aviso;
    std::string estado;
    std::optional<uint64_t> codigo;  // the act whose code shows
  };
  const std::string ambas = "las actas de las asambleas " + std::min(asentadas[0], asentadas[1]) +
                            " y " + std::max(asentadas[0], asentadas[1]);
  const std::string segunda_acta = "el acta de la asamblea " + asentadas[1];
  const auto aviso = [](std::string_view guarda, std::string_view faltan, std::string_view cas) {
    return fmt::format(
        "El libro del ayllu (libro.estado) está incompleto: {}; el testigo vio hasta la nº 5 el "
        "2025-12-16 16:31 UTC: {}; y cas guarda {}, que este libro no tiene. Es una copia más "
        "vieja que lo que la carpeta guarda, la de otro equipo, o se cortó. No se asienta ninguna "
        "acta en él, ni se abre otro libro encima: la nueva tomaría el número de una que ya se "
        "asentó. Recupera ese archivo de una copia que llegue a la entrada nº 5, hasta donde el "
        "testigo local lo vio el 2025-12-16 16:31 UTC y que guarde {}: con ella vuelven las actas "
        "que faltan.",
        guarda, faltan, cas, cas.substr(cas.find(' ') + 1));
  };
  const Caso casos[] = {
      {"abierto", &abierto,
       aviso("guarda las entradas nº 0 a nº 3", "le faltan las actas nº 4 y nº 5",
             "asentadas " + ambas),
       "el libro está incompleto: guarda las entradas nº 0 a nº 3; el testigo vio hasta la nº 5: "
       "le faltan las actas nº 4 y nº 5; y cas guarda asentadas " +
           ambas + ", que este libro no tiene",
       std::nullopt},
      {"primera", &primera,
       aviso("guarda las entradas nº 0 a nº 4", "le falta el acta nº 5",
             "asentada " + segunda_acta),
       "el libro está incompleto: guarda las entradas nº 0 a nº 4; el testigo vio hasta la nº 5: "
       "le falta el acta nº 5; y cas guarda asentada " +
           segunda_acta + ", que este libro no tiene",
       4},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    prueba::escribir(estado, *caso.copia);
    // The command refuses with the notice and writes nothing.
    const auto antes = ayllu.archivos();
    const px::Salida asentada = orden(ayllu.path(), {"acta", "asentar", "--como", "ana"});
    EXPECT_EQ(asentada.codigo, 1) << asentada.stdout_ << asentada.stderr_;
    EXPECT_EQ(asentada.stderr_, "ormelan acta asentar: " + caso.aviso + "\n");
    EXPECT_EQ(ayllu.archivos(), antes);

    Programa p(ayllu.path(), Mando::Teclado, std::string("copia-") + caso.nombre);
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
    ASSERT_TRUE(p.muestra("El libro", "5"));
    EXPECT_TRUE(una_barra_a_la_vista(p, caso.estado));
    EXPECT_TRUE(
        p.ve({"label|el libro está incompleto|", "panel|el libro está incompleto|*focusable",
              "label|" + caso.aviso + "|", "!|VERDE|", "!|*todavía no hay actas asentadas*",
              "!|el libro verifica verde|", "!|nº 5 · acta-asamblea|",
              "!image|constancia del acta nº 5, código QR|"}));
    const auto codigo = codigo_en_pantalla(p, "libro");
    if (caso.codigo) {
      EXPECT_TRUE(p.ve({"push button|nº 4 · acta-asamblea|",
                        "image|constancia del acta nº 4, código QR|*focusable"}));
      ASSERT_TRUE(codigo) << "no code in the window";
      EXPECT_EQ(codigo->seq, *caso.codigo);
      marlit_core::verify::Testigo testigo;
      for (const auto& cabeza : cabezas) testigo.observar(cabeza);
      EXPECT_TRUE(std::holds_alternative<marlit_core::verify::Verde>(
          marlit_core::verify::verificar_constancia(*codigo, libro.par.public_key(), testigo)));
    } else {
      EXPECT_TRUE(p.ve({"|este libro no guarda ninguna de las actas que vio el testigo local.|",
                        "!image|constancia del acta nº *, código QR|"}));
      EXPECT_FALSE(codigo) << "a code of act " << codigo->seq;
    }

    // El acta: the third minutes, signed, are not offered to the book; its notice stands there.
    ASSERT_TRUE(p.muestra("El acta", "4"));
    EXPECT_TRUE(p.ve({"alert|" + caso.aviso + "|", "!push button|asentar en el libro|",
                      "|firmaron 2 · el umbral del ayllu es 2|"}));
    EXPECT_EQ(ayllu.archivos(), antes);

    if (caso.codigo) {
      // The newest copy put back: F5 shows the book green, with the last act's code.
      prueba::escribir(estado, segunda);
      ASSERT_TRUE(p.muestra("El libro", "5"));
      ASSERT_EQ(p.xdotool({"key", "F5"}).codigo, 0);
      EXPECT_TRUE(una_barra_a_la_vista(p, "el libro verifica verde"));
      EXPECT_TRUE(p.ve({"label|el libro verifica verde|",
                        "image|constancia del acta nº 5, código QR|*focusable"}));
      const auto ultimo = codigo_en_pantalla(p, "verde");
      ASSERT_TRUE(ultimo) << "no code in the window";
      EXPECT_EQ(ultimo->seq, 5u);
      ASSERT_TRUE(p.muestra("El acta", "4"));
      EXPECT_TRUE(p.ve({"push button|asentar en el libro|"}));
    }
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
}

TEST(CopiaEnVentana, ABookPutBackFromAnOlderCopyIsToldAndTakesNoEntryInARealWindow) {
  en_sesion_propia("DISABLED_CopiaEnVentana.*");
}

// A real folder of two minutes entered by the window's own action and a third signed, whose
// `libro.estado` was deleted: the folder's witness and content store show it had a book, so
// El libro tells a book lost (AT-SPI reads its notice and the status bar, the pixels hold no
// code), no screen says "VERDE", `ormelan libro abrir` refuses to open another over it, and the
// folder stays byte for byte.
TEST(DISABLED_PerdidoEnVentana, ALostBookIsToldAndNoneIsOpenedOverIt) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  for (uint64_t despues : {0, 60, 120}) {
    ayllu.cerrada_otra(despues);
    if (despues == 120) break;
    const uint64_t t = prueba::kInicia + 9000 + despues * 60;
    ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana", std::nullopt, {}, [t] { return t; }));
  }
  fs::remove(ayllu.path() / "libro.estado");
  const auto antes = ayllu.archivos();
  const px::Salida abrir =
      orden(ayllu.path(), {"libro", "abrir", "--operador", "ana", "--firman", "ana,beto"});
  EXPECT_EQ(abrir.codigo, 1) << abrir.stdout_ << abrir.stderr_;
  EXPECT_NE(abrir.stderr_.find("Se perdió el libro del ayllu (libro.estado)"), std::string::npos)
      << abrir.stderr_;
  EXPECT_EQ(ayllu.archivos(), antes);

  // What the window shows is the load's notice, whose words the model's tests check.
  const auto m = modelo::cargar_de(ayllu.path(), modelo::Vista::Libro, std::nullopt);
  ASSERT_TRUE(m.libro_perdido());
  const std::string aviso = m.libro_danado()->texto;
  EXPECT_TRUE(aviso.starts_with("Se perdió el libro del ayllu (libro.estado): no está")) << aviso;

  Programa p(ayllu.path(), Mando::Teclado, "perdido");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
  for (const auto& [titulo, tecla] :
       std::vector<std::pair<std::string, std::string>>{{"El ayllu", "1"},
                                                        {"La convocatoria", "2"},
                                                        {"La asamblea", "3"},
                                                        {"El acta", "4"},
                                                        {"El libro", "5"}}) {
    SCOPED_TRACE(titulo);
    ASSERT_TRUE(p.muestra(titulo, tecla));
    EXPECT_TRUE(p.ve({"!|VERDE|", "!|*verifica verde*|"}));
  }
  EXPECT_TRUE(
      una_barra_a_la_vista(p, "el libro se perdió: no está, y la carpeta guarda rastro de él"));
  EXPECT_TRUE(p.ve({"alert|" + aviso + "|", "!|*no hay libro abierto*|",
                    "!image|constancia del acta nº *, código QR|"}));
  EXPECT_FALSE(codigo_en_pantalla(p, "perdido")) << "a code in the window";
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  EXPECT_EQ(ayllu.archivos(), antes);
}
TEST(PerdidoEnVentana, ALostBookIsToldAndNoneIsOpenedOverItInARealWindow) {
  en_sesion_propia("DISABLED_PerdidoEnVentana.*");
}

// Two real communities made with the commands on one computer, each with one minutes entered;
// this one's next minutes signed and offered to its book. While the window shows them, the other
// community's `libro.estado`, then its `testigo.pc`, is put in place of this one's: "asentar en
// el libro" pressed enters nothing and writes nothing, the window tells the other community's
// file (AT-SPI reads the notice on El acta and the status bar on El libro), and no screen says
// the book verifies green. Each own file put back and F5, the minutes are offered again, and the
// same press enters them into a book that verifies green.
TEST(DISABLED_AjenoEnVentana, AnotherCommunitysBookOrWitnessTakesNoEntry) {
  prueba::Carpeta carpeta;
  const fs::path ayllu = carpeta.ruta() / "ayllu", otro = carpeta.ruta() / "otro";
  const std::vector<std::string> asentar = {"acta", "asentar", "--como", "ana"};
  const auto firmada = [](const fs::path& dir) {
    const ormelan_store::Almacen almacen(dir);
    for (const char* alias : {"ana", "beto"}) ASSERT_TRUE(modelo::asistir(almacen, alias));
    ASSERT_TRUE(modelo::cerrar(almacen, 0));
    for (const char* alias : {"ana", "beto"}) ASSERT_TRUE(modelo::firmar(almacen, alias));
  };
  for (const fs::path& dir : {ayllu, otro}) {
    ASSERT_TRUE(constituye(dir));
    ASSERT_NO_FATAL_FAILURE(firmada(dir));
    ASSERT_TRUE(ordenes(dir, {asentar}));
  }
  ASSERT_TRUE(ordenes(ayllu, {ormelan_comandos::pasos_del_ejemplo().convocar}));
  ASSERT_NO_FATAL_FAILURE(firmada(ayllu));

  Programa p(ayllu, Mando::Teclado, "ajeno");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
  ASSERT_TRUE(p.muestra("El acta", "4"));
  ASSERT_TRUE(p.ve({"push button|asentar en el libro|"}));

  struct Caso {
    const char* archivo;
    std::string aviso;   // what El acta tells once the entry is refused
    std::string estado;  // El libro's status bar
  };
  const Caso casos[] = {
      {"libro.estado", "*libro.estado es el de otro ayllu*", "*de otro ayllu*"},
      {"testigo.pc", "*es el de otro libro*", "*testigo de otro libro*"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.archivo);
    const base::Bytes propio = prueba::leer_bytes(ayllu / caso.archivo);
    prueba::escribir(ayllu / caso.archivo, prueba::leer_bytes(otro / caso.archivo));
    const auto antes = prueba::archivos_de(ayllu);
    ASSERT_TRUE(p.pulsa("asentar en el libro"));
    EXPECT_TRUE(p.ve({"alert|" + caso.aviso + "|", "!push button|asentar en el libro|",
                      "!label|ya está en el libro|"}));
    EXPECT_EQ(prueba::archivos_de(ayllu), antes);
    ASSERT_TRUE(p.muestra("El libro", "5"));
    EXPECT_TRUE(una_barra_a_la_vista(p, caso.estado));
    EXPECT_TRUE(p.ve({"!|VERDE|", "!|*verifica verde*|"}));
    const px::Salida orden_asentar = orden(ayllu, asentar);
    EXPECT_EQ(orden_asentar.codigo, 1) << orden_asentar.stdout_ << orden_asentar.stderr_;
    EXPECT_EQ(prueba::archivos_de(ayllu), antes);

    prueba::escribir(ayllu / caso.archivo, propio);
    ASSERT_EQ(p.xdotool({"key", "F5"}).codigo, 0);
    EXPECT_TRUE(una_barra_a_la_vista(p, "el libro verifica verde"));
    ASSERT_TRUE(p.muestra("El acta", "4"));
    ASSERT_TRUE(p.ve({"push button|asentar en el libro|"}));
  }
  ASSERT_TRUE(p.pulsa("asentar en el libro"));
  EXPECT_TRUE(p.ve({"label|ya está en el libro|", "!push button|asentar en el libro|"}));
  ASSERT_TRUE(p.muestra("El libro", "5"));
  EXPECT_TRUE(una_barra_a_la_vista(p, "el libro verifica verde"));
  EXPECT_TRUE(p.ve({"label|actas asentadas 2|", "push button|nº 5 · acta-asamblea|"}));
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}
TEST(AjenoEnVentana, AnotherCommunitysBookOrWitnessTakesNoEntryInARealWindow) {
  en_sesion_propia("DISABLED_AjenoEnVentana.*");
}

// A real folder of three minutes entered by the window's own action whose witness file was
// deleted, and the same whose witness file was cut in half and set aside: El libro tells the
// witness lost or set aside, never "SIN testigos", and of the shown act what became of the head
// that covered it (AT-SPI reads both); the act that the head set aside still covers shows its
// code, whose certificate, read from the pixels, `ormelan verificar` finds green over the
// folder. The window writes nothing.
TEST(DISABLED_TestigoEnVentana, AWitnessLostOrSetAsideIsToldActByAct) {
  for (const bool apartado : {false, true}) {
    SCOPED_TRACE(apartado ? "cut in half and set aside" : "deleted");
    prueba::Ayllu ayllu;
    ayllu.preparar();
    for (uint64_t despues : {0, 60, 120}) {
      ayllu.cerrada_otra(despues);
      const uint64_t t = prueba::kInicia + 9000 + despues * 60;
      ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana", std::nullopt, {}, [t] { return t; }));
    }
    const fs::path pc = ayllu.path() / "testigo.pc";
    if (apartado) {
      // Three heads of one length after a one-byte count: the first half holds the first whole.
      const base::Bytes entero = prueba::leer_bytes(pc);
      prueba::escribir(pc, base::Bytes(entero.begin(), entero.begin() + entero.size() / 2));
      const px::Salida s = orden(ayllu.path(), {"testigo", "apartar"});
      ASSERT_EQ(s.codigo, 0) << s.stdout_ << s.stderr_;
    } else {
      fs::remove(pc);
    }
    const auto m = modelo::cargar_de(ayllu.path(), modelo::Vista::Libro, std::nullopt);
    ASSERT_EQ(m.actas().size(), 3u);
    EXPECT_EQ(m.actas().front().token.has_value(), apartado);
    const auto antes = ayllu.archivos();

    Programa p(ayllu.path(), Mando::Teclado, apartado ? "apartado" : "perdido");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    ASSERT_TRUE(p.muestra("El libro", "5"));
    EXPECT_TRUE(p.ve(
        {apartado ? "|testigo local apartado: *|" : "|testigo local perdido: falta testigo.pc*|",
         apartado ? "|la cabeza que cubría esta acta no está entre las que se leen "
                    "del testigo apartado*|"
                  : "|la cabeza que cubría esta acta se perdió con testigo.pc*|",
         "!|SIN testigos*|", "!|*todavía no quedó cubierta*|",
         "!image|constancia del acta nº *, código QR|"}));
    if (apartado) {
      const uint64_t primera = m.actas().front().numero;
      // Chosen as a reader chooses it, by the button's action.
      const px::Salida elegida =
          p.sonda({"accion", kNombre, fmt::format("nº {} · acta-asamblea", primera), "click"});
      ASSERT_EQ(elegida.codigo, 0) << elegida.stderr_;
      EXPECT_TRUE(p.ve({fmt::format("image|constancia del acta nº {}, código QR|", primera)}));
      const auto codigo = codigo_en_pantalla(p, "apartado");
      ASSERT_TRUE(codigo) << "no code in the window";
      const auto token = marlit_mesa::qr::constancia_token(*codigo);
      ASSERT_TRUE(token);
      const px::Salida v = orden(ayllu.path(), {"verificar", *token});
      EXPECT_EQ(v.codigo, 0) << v.stdout_ << v.stderr_;
      EXPECT_TRUE(v.stdout_.find("\nVERDE: ") != std::string::npos) << v.stdout_;
    }
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
    EXPECT_EQ(ayllu.archivos(), antes);
  }
}
TEST(TestigoEnVentana, AWitnessLostOrSetAsideIsToldActByActInARealWindow) {
  en_sesion_propia("DISABLED_TestigoEnVentana.*");
}

// How many nodes AT-SPI reads whose name holds `dicho`, on the screen as it stands.
size_t nombres_con(const Programa& p, std::string_view dicho) {
  const std::string dump = p.sonda({"arbol", kNombre}).stdout_;
  size_t n = 0;
  for (size_t at = 0; at < dump.size();) {
    const size_t fin = std::min(dump.find('\n', at), dump.size());
    n += std::string_view(dump).substr(at, fin - at).find(dicho) != std::string_view::npos;
    at = fin + 1;
  }
  return n;
}

// A real folder of two minutes entered, the second with a clock a year ahead, and a third
// signed, whose book is put back from the copy saved when it was opened, changed in its last
// entry, deleted, and then whole. Each notice is read once on a screen: Tab lands on El libro's
// card of a short book and the reader hears its verdict, not the notice it holds, which it reads
// on in one node; the red book's way on is named in the card once; over a lost book El libro's
// status bar tells its state in place of the notice, and El acta's that the minutes wait for
// it; an entry refused for the clock is told in the notice line, and El libro tells the head
// ahead of the clock no second time beside it.
TEST(DISABLED_AvisoUnaVezEnVentana, EachNoticeIsReadOnceOnAScreen) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  const fs::path estado = ayllu.path() / "libro.estado";
  const base::Bytes abierto = prueba::leer_bytes(estado);
  const uint64_t adelantado = modelo::ahora() + 365 * 86400;
  for (uint64_t despues : {0, 60, 120}) {
    ayllu.cerrada_otra(despues);
    if (despues == 120) break;
    const uint64_t t = despues == 0 ? prueba::kInicia + 9000 : adelantado;
    ASSERT_TRUE(modelo::asentar(ayllu.almacen, "ana", std::nullopt, {}, [t] { return t; }));
  }
  const base::Bytes entero = prueba::leer_bytes(estado);
  const auto aviso_de = [&](bool rojo) {
    const auto m = modelo::cargar_de(ayllu.path(), modelo::Vista::Libro, std::nullopt);
    if (rojo) return m.rotura() ? m.rotura()->aviso : modelo::Aviso{};
    return m.libro_danado() ? *m.libro_danado() : modelo::Aviso{};
  };

  {
    SCOPED_TRACE("the copy saved when the book was opened");
    prueba::escribir(estado, abierto);
    const modelo::Aviso aviso = aviso_de(true);
    ASSERT_FALSE(aviso.texto.empty());
    Oido oido;
    ASSERT_TRUE(oido.listo());
    Programa p(ayllu.path(), Mando::Teclado, "una-vez-corto");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
    ASSERT_TRUE(p.muestra("El libro", "5"));
    ASSERT_TRUE(p.ve({"panel|el libro está incompleto|*focusable", "label|" + aviso.texto + "|"}));
    std::vector<std::string> oidas;
    for (int tab = 0; tab < 12; ++tab) {
      oido.marcar();
      ASSERT_EQ(p.xdotool({"key", "Tab"}).codigo, 0);
      ASSERT_TRUE(oido.oye({"foco|*"}));
      oidas = oido.lineas("*");
      if (!oido.lineas("foco|panel|*").empty()) break;
    }
    // What the reader hears as the focus lands on the card: its verdict, in one short line.
    EXPECT_EQ(oidas, std::vector<std::string>{"foco|panel|el libro está incompleto"});
    EXPECT_EQ(p.sonda({"descripcion", kNombre, "el libro está incompleto"}).stdout_, "\n");
    EXPECT_EQ(nombres_con(p, aviso.texto), 1u);
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
  {
    SCOPED_TRACE("the last entry changed");
    prueba::escribir(estado, entero);
    ASSERT_TRUE(prueba::cambiar_un_byte(estado, ayllu.libro().log.entradas.back().firma));
    const modelo::Aviso aviso = aviso_de(true);
    ASSERT_FALSE(aviso.breve.empty());
    Programa p(ayllu.path(), Mando::Teclado, "una-vez-rojo");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
    ASSERT_TRUE(p.muestra("El libro", "5"));
    const std::string nombre = "el libro verifica rojo: " + aviso.breve;
    ASSERT_TRUE(p.ve({"panel|" + nombre + "|*focusable", "label|" + aviso.detalle() + "|"}));
    EXPECT_EQ(p.sonda({"descripcion", kNombre, nombre}).stdout_, "\n");
    EXPECT_EQ(nombres_con(p, "de una copia"), 1u);
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
  {
    SCOPED_TRACE("the book deleted");
    fs::remove(estado);
    const modelo::Aviso aviso = aviso_de(false);
    ASSERT_FALSE(aviso.texto.empty());
    Programa p(ayllu.path(), Mando::Teclado, "una-vez-perdido");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
    ASSERT_TRUE(p.muestra("El libro", "5"));
    EXPECT_TRUE(
        una_barra_a_la_vista(p, "el libro se perdió: no está, y la carpeta guarda rastro de él"));
    EXPECT_TRUE(p.ve({"alert|" + aviso.texto + "|"}));
    EXPECT_EQ(nombres_con(p, aviso.texto), 1u);
    ASSERT_TRUE(p.muestra("El acta", "4"));
    EXPECT_TRUE(una_barra_a_la_vista(p,
                                     "firmaron 2 · el umbral del ayllu es 2 · el libro se perdió: "
                                     "no se sabe si ya se asentó"));
    EXPECT_TRUE(p.ve({"alert|" + aviso.texto + "|"}));
    EXPECT_EQ(nombres_con(p, aviso.texto), 1u);
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
  {
    SCOPED_TRACE("the book whole, its head ahead of the clock");
    prueba::escribir(estado, entero);
    const auto m = modelo::cargar_de(ayllu.path(), modelo::Vista::Libro, std::nullopt);
    ASSERT_TRUE(m.libro() && m.libro()->adelanto);
    // The head ahead of the clock is told in a notice named by its short sentence, which names
    // the clock's time as the window reads it; the rest, with the way on, is its description.
    const std::string breve = "alert|La última cabeza del libro está fechada el " +
                              modelo::fecha_exacta(m.libro()->adelanto->cabeza) +
                              ", después del reloj de este equipo*|";
    const std::string cabeza = m.libro()->adelanto->aviso.texto;
    Programa p(ayllu.path(), Mando::Teclado, "una-vez-reloj");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|*focused"}));
    ASSERT_TRUE(p.muestra("El libro", "5"));
    ASSERT_TRUE(p.ve({breve}));
    ASSERT_TRUE(p.muestra("El acta", "4"));
    ASSERT_TRUE(p.pulsa("asentar en el libro"));
    ASSERT_TRUE(p.ve({"alert|la última cabeza del libro está fechada el *" + cabeza + "|"}));
    EXPECT_EQ(nombres_con(p, cabeza), 1u);
    ASSERT_TRUE(p.muestra("El libro", "5"));
    ASSERT_TRUE(p.ve({"alert|la última cabeza del libro está fechada el *" + cabeza + "|",
                      "label|el libro verifica verde|", "!" + breve}));
    EXPECT_EQ(nombres_con(p, cabeza), 1u);
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
}
TEST(AvisoUnaVezEnVentana, EachNoticeIsReadOnceOnAScreenInARealWindow) {
  en_sesion_propia("DISABLED_AvisoUnaVezEnVentana.*");
}

// ---- Keys typed with no gap between them ----

// Each sequence is sent at once, with no gap between its keys, as key rollover, a macro, an
// on-screen or braille keyboard, or a machine whose frames come late give them: every key
// lands where the keys before it put the focus, and no key is dropped or presses a control
// the focus had left. Each is typed many rounds over, and after each AT-SPI must read the
// focus where the keys lead and the folder must hold what they did, and nothing else. The keys
// are taps: the X server's autorepeat is off, since a machine whose every core is busy may
// stall between a key's press and its release longer than the repeat delay, and the server
// would then take the tap for a key held and repeat it, as it rightly does a held key.

testing::AssertionResult sin_pausa(const Programa& p, const std::vector<std::string>& teclas) {
  std::vector<std::string> args{"key", "--delay", "0"};
  args.insert(args.end(), teclas.begin(), teclas.end());
  if (p.xdotool(args).codigo != 0) return testing::AssertionFailure() << "xdotool key";
  return testing::AssertionSuccess();
}

// The names of the screen's stops in Tab order, as AT-SPI reads them; the rail's page tabs
// are one stop, "pantallas", as they are one stop of the Tab order.
std::vector<std::string> paradas(const Programa& p) {
  std::vector<std::string> out;
  bool riel = false;
  for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_)) {
    if (("," + n.acciones + ",").find(",focus,") == std::string::npos) continue;
    if (n.rol == "page tab") {
      if (!riel) out.push_back("pantallas");
      riel = true;
      continue;
    }
    out.push_back(n.nombre);
  }
  return out;
}

// The screen titled `titulo` shown by its key with its heading focused, from another screen
// first when it is the one shown (a screen key moves the focus to the heading of a screen it
// brings up).
testing::AssertionResult desde_el_encabezado(const Programa& p, const std::string& titulo,
                                             const std::string& tecla) {
  const bool ya = p.sonda({"esperar", kNombre, "0", "frame|ormelan · " + titulo + "|"}).codigo == 0;
  if (ya) {
    const bool convocatoria = titulo == "La convocatoria";
    if (auto otra =
            p.muestra(convocatoria ? "El ayllu" : "La convocatoria", convocatoria ? "1" : "2");
        !otra)
      return otra;
  }
  if (auto mostrada = p.muestra(titulo, tecla); !mostrada) return mostrada;
  return p.ve({"heading|" + titulo + "|*focused"});
}

// The folder's files but the lock, read again.
std::map<fs::path, base::Bytes> archivos(const prueba::Ayllu& ayllu) { return ayllu.archivos(); }

// From a screen's heading: Tab three times along the header's members, Shift+Tab twice to the
// screen's last stop (the rail, then the foot), the rail's arrows and Enter, and a screen key
// followed by Tab on the screen it shows. None of them stores anything.
TEST(DISABLED_TeclasSeguidasEnVentana, TheTabOrderTheRailAndTheScreenKeys) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0});
  Programa p(ayllu.path(), Mando::Teclado, "seguidas");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(px::sin_autorrepeticion(p.display()));
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused", "toggle button|ana, eres tú|*pressed"}));
  // Where each sequence leads, from the stops AT-SPI reads on El ayllu.
  ASSERT_TRUE(desde_el_encabezado(p, "El ayllu", "1"));
  const std::vector<std::string> ayllu_paradas = paradas(p);
  const auto en = std::find(ayllu_paradas.begin(), ayllu_paradas.end(), "El ayllu");
  ASSERT_NE(en, ayllu_paradas.end());
  const size_t encabezado = static_cast<size_t>(en - ayllu_paradas.begin());
  const size_t n = ayllu_paradas.size();
  ASSERT_GT(n, encabezado + 3);
  const auto enfocada = [](const std::string& nombre) { return "|" + nombre + "|*focused"; };
  struct Rafaga {
    const char* nombre;
    std::string pantalla, tecla;  // the screen whose heading the keys start from
    std::vector<std::string> teclas;
    std::vector<std::string> luego;  // what AT-SPI then reads
  };
  const Rafaga rafagas[] = {
      {"Tab Tab Tab along the members",
       "El ayllu",
       "1",
       {"Tab", "Tab", "Tab"},
       {enfocada(ayllu_paradas[encabezado + 3]), "frame|ormelan · El ayllu|"}},
      {"Shift+Tab twice from the heading to the screen's foot",
       "El ayllu",
       "1",
       {"shift+Tab", "shift+Tab"},
       {enfocada(ayllu_paradas[(encabezado + n - 2) % n]), "frame|ormelan · El ayllu|"}},
      {"the rail's arrows and Enter",
       "La asamblea",
       "3",
       {"shift+Tab", "Down", "Down", "Return"},
       {"frame|ormelan · El libro|", "heading|El libro|*focused"}},
      {"a screen key, then Tab on the screen it shows",
       "La asamblea",
       "3",
       {"1", "Tab"},
       {"frame|ormelan · El ayllu|", enfocada(ayllu_paradas[encabezado + 1])}},
  };
  EXPECT_EQ(ayllu_paradas[encabezado + 3], "ceci");
  const auto antes = archivos(ayllu);
  for (int ronda = 0; ronda < kRondas; ++ronda) {
    for (const Rafaga& r : rafagas) {
      SCOPED_TRACE(fmt::format("{}, round {}", r.nombre, ronda + 1));
      ASSERT_TRUE(desde_el_encabezado(p, r.pantalla, r.tecla));
      ASSERT_TRUE(sin_pausa(p, r.teclas));
      ASSERT_TRUE(p.ve(r.luego));
    }
  }
  EXPECT_TRUE(archivos(ayllu) == antes) << "a sequence stored something";
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// With ana present and the focus on the open item's card, Tab then Enter presses the vote
// button the Tabs reach: "a favor", "en contra", "me abstengo" in turn, each round over a
// room reloaded (F5) from a folder without the vote, since a member's first vote is final.
// Exactly that vote is stored, signed by ana, and the focus lands on the line that tells it.
TEST(DISABLED_TeclasSeguidasEnVentana, EachVoteTypedWithNoGapIsTheOneItsTabsReach) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  ayllu.asisten({0});
  const ormelan_core::Asamblea sin_votos = ayllu.asamblea();
  Programa p(ayllu.path(), Mando::Teclado, "voto-seguido");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(px::sin_autorrepeticion(p.display()));
  const std::string tarjeta = "Faena: 0 a favor · 0 en contra · 0 abstenciones · sin votos todavía";
  const struct {
    std::vector<std::string> teclas;
    ormelan_core::Sentido sentido;
  } votos[] = {
      {{"Tab", "Return"}, ormelan_core::Sentido::AFavor},
      {{"Tab", "Tab", "Return"}, ormelan_core::Sentido::EnContra},
      {{"Tab", "Tab", "Tab", "Return"}, ormelan_core::Sentido::Abstencion},
  };
  for (int ronda = 0; ronda < 2 * kRondas; ++ronda) {
    const auto& v = votos[static_cast<size_t>(ronda) % std::size(votos)];
    SCOPED_TRACE(fmt::format("{} key(s), round {}", v.teclas.size(), ronda + 1));
    if (ronda > 0) {
      ayllu.guardar(sin_votos);
      ASSERT_EQ(p.xdotool({"key", "F5"}).codigo, 0);
    }
    ASSERT_TRUE(p.ve({"heading|La asamblea|", "panel|" + tarjeta + "|", "push button|a favor|",
                      "!label|ya votaste*"}));
    // The reload may leave the focus on the card already: where the line stood that it
    // took away.
    if (p.sonda({"esperar", kNombre, "0", "panel|" + tarjeta + "|*focused"}).codigo != 0) {
      ASSERT_EQ(p.sonda({"foco", kNombre, tarjeta}).codigo, 0);
    }
    ASSERT_TRUE(p.ve({"panel|" + tarjeta + "|*focused"}));
    ASSERT_TRUE(sin_pausa(p, v.teclas));
    ASSERT_TRUE(p.ve({"label|ya votaste · Faena: *|*focused"}));
    const ormelan_core::Asamblea asamblea = ayllu.asamblea();
    const auto& urna =
        std::get<ormelan_core::voto::Abierta>(asamblea.deliberaciones[0].votacion.urna);
    ASSERT_EQ(urna.sufragios.size(), 1u);
    EXPECT_EQ(urna.sufragios[0].votante, ayllu.id(0));
    EXPECT_EQ(urna.sufragios[0].sentido, v.sentido);
    EXPECT_TRUE(std::get<ormelan_core::voto::Secreta>(asamblea.deliberaciones[1].votacion.urna)
                    .compromisos.empty());
  }
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// A book of sixty acts: from the shown (last) act, the row's Home, page keys and arrows typed
// at once, and End then PageUp; the focused act is whole in the row each time.
TEST(DISABLED_TeclasSeguidasEnVentana, ThePageKeysOfTheActsRowTypedWithNoGap) {
  prueba::Ayllu ayllu;
  const std::optional<DiezMil> libro = libro_de_actas(ayllu, 60);
  ASSERT_TRUE(libro);
  const uint64_t primero = libro->primero, ultimo = libro->ultimo;
  Programa p(ayllu.path(), Mando::Teclado, "fila-seguida");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(px::sin_autorrepeticion(p.display()));
  ASSERT_TRUE(p.muestra("El libro", "5"));
  const std::string mostrada = etiqueta_de_acta(ultimo);
  ASSERT_TRUE(p.ve({"push button|" + mostrada + "|"}));
  // The focus on the shown act, then the row's page: the acts whole in it from its start.
  const auto en_la_ultima = [&]() -> testing::AssertionResult {
    const std::string enfocada = "push button|" + mostrada + "|*focused";
    if (p.sonda({"esperar", kNombre, "0", enfocada}).codigo != 0 &&
        p.sonda({"foco", kNombre, mostrada}).codigo != 0)
      return testing::AssertionFailure() << "no focus on " << mostrada;
    return p.ve({enfocada});
  };
  ASSERT_TRUE(en_la_ultima());
  FilaLeida f;
  ASSERT_TRUE(pulsa_en_fila(p, "Home", primero, f));
  const size_t pagina = f.enteras().size();
  ASSERT_GE(pagina, 2u);
  const struct {
    std::vector<std::string> teclas;
    uint64_t numero;
  } rafagas[] = {
      {{"Home", "Next", "Right"}, primero + pagina + 1},
      {{"End", "Prior"}, ultimo - pagina},
      {{"Home", "Next", "Next", "Prior", "Left"}, primero + pagina - 1},
  };
  const auto antes = archivos(ayllu);
  for (int ronda = 0; ronda < kRondas; ++ronda) {
    for (const auto& r : rafagas) {
      SCOPED_TRACE(fmt::format("{} keys to nº {}, round {}", r.teclas.size(), r.numero, ronda + 1));
      ASSERT_TRUE(en_la_ultima());
      ASSERT_TRUE(sin_pausa(p, r.teclas));
      EXPECT_TRUE(en_fila(p, r.numero, f));
    }
  }
  EXPECT_TRUE(archivos(ayllu) == antes) << "a key stored something";
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

// ---- Keys after an action: taken against the screen its outcome leaves ----

// What a sequence leaves: the focused control, the status bars, and what the folder holds of
// the assembly: who is present, the open ballots on Faena, the envelopes and openings on Cuota,
// and the choice ana's standing envelope seals, read by opening it in a copy of the folder.
struct Llegada {
  std::string foco;
  std::vector<std::string> barras;
  std::string guardado;
  std::string elegido;   // the member chosen, as their button reads
  std::string mostrada;  // the act whose code the book screen shows, if it shows one
  bool operator==(const Llegada&) const = default;
};

std::string lo_guardado(const prueba::Ayllu& ayllu) {
  static constexpr const char* kSentidos[] = {"a favor", "en contra", "me abstengo"};
  const auto alias_de = [&](const kelmo_core::IdentityId& id) {
    for (size_t i = 0; i < ayllu.alias.size(); ++i)
      if (ayllu.id(i) == id) return ayllu.alias[i];
    return std::string("?");
  };
  const auto dicho = [](ormelan_core::Sentido s) { return kSentidos[static_cast<size_t>(s)]; };
  const ormelan_core::Asamblea a = ayllu.asamblea();
  std::string out = "presentes:";
  const modelo::Modelo leido = modelo::cargar_en(ayllu.path(), modelo::Vista::Asamblea, "ana");
  for (const modelo::FilaMiembro& m : leido.miembros())
    if (m.presente) out += " " + m.alias;
  out += "\nFaena:";
  for (const auto& v :
       std::get<ormelan_core::voto::Abierta>(a.deliberaciones[0].votacion.urna).sufragios)
    out += fmt::format(" {} {}", alias_de(v.votante), dicho(v.sentido));
  const auto& secreta = std::get<ormelan_core::voto::Secreta>(a.deliberaciones[1].votacion.urna);
  out += "\nCuota: sobres";
  for (const auto& c : secreta.compromisos) out += " " + alias_de(c.votante);
  out += ", abiertos";
  for (const auto& ap : secreta.aperturas)
    out += fmt::format(" {} {}", alias_de(ap.votante), dicho(ap.sentido));
  // The choice ana's envelope seals, as opening it would tell.
  prueba::Carpeta copia;
  fs::copy(ayllu.path(), copia.ruta(), fs::copy_options::recursive);
  const modelo::Modelo m = modelo::cargar_en(copia.ruta(), modelo::Vista::Asamblea, "ana");
  if (m.puntos().size() > 1 && modelo::abrir_sobre(modelo::almacen_de(copia.ruta()), "ana", "2",
                                                   modelo::visto_en(m, &m.puntos()[1]))) {
    const ormelan_store::Almacen almacen(copia.ruta());
    const auto abierta = std::get<ormelan_core::voto::Secreta>(
        almacen.asamblea(*almacen.actual())->deliberaciones[1].votacion.urna);
    // The last opening is the one just made; an envelope opened before has its own too.
    for (auto ap = abierta.aperturas.rbegin(); ap != abierta.aperturas.rend(); ++ap)
      if (ap->votante == ayllu.id(0)) {
        out += fmt::format(", ana sella {}", dicho(ap->sentido));
        break;
      }
  }
  return out;
}

// Puts the folder back as `foto` holds it, files and all.
void devuelve(const prueba::Ayllu& ayllu, const std::map<fs::path, base::Bytes>& foto) {
  for (const auto& [ruta, bytes] : ayllu.archivos())
    if (!foto.contains(ruta)) fs::remove(ayllu.path() / ruta);
  for (const auto& [ruta, bytes] : foto)
    if (prueba::leer_bytes(ayllu.path() / ruta) != bytes)
      prueba::escribir(ayllu.path() / ruta, bytes);
}

// A sequence typed from a control: where it starts and what it leaves. In `desde` and `luego`,
// "{ultima}" stands for the number of the book's last act and "{ultima-K}" for the K-th before
// it.
struct TrasAccion {
  const char* nombre;
  std::vector<size_t> presentes;  // by index, before the keys
  std::string desde;              // the control the keys start from, as AT-SPI reads it
  std::vector<std::string> teclas;
  std::vector<std::string> luego;        // what AT-SPI reads once they are all taken
  std::string guardado;                  // what the folder then holds
  std::string pantalla = "La asamblea";  // the screen `desde` is on
  size_t actas = 0;                      // acts entered into the book before the keys
};

// The sequence `n` times over.
std::vector<std::string> repetida(size_t n, const std::vector<std::string>& teclas) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), teclas.begin(), teclas.end());
  return out;
}
std::vector<std::string> y_luego(std::vector<std::string> antes,
                                 const std::vector<std::string>& despues) {
  antes.insert(antes.end(), despues.begin(), despues.end());
  return antes;
}

const TrasAccion kTrasAccion[] = {
    {"a vote against Faena, then on to Cuota",
     {0},
     "panel|Faena: 0 a favor · 0 en contra*",
     {"Tab", "Tab", "Return", "Tab", "Tab", "Tab", "Tab", "Return"},
     {"label|ya votaste · Cuota*|*focused"},
     "presentes: ana\nFaena: ana en contra\nCuota: sobres ana, abiertos, ana sella me abstengo"},
    {"presence, then a vote for Faena",
     {},
     "panel|SIN QUÓRUM*",
     {"Tab", "Return", "Tab", "Tab", "Return"},
     {"label|ya votaste · Faena*|*focused"},
     "presentes: ana\nFaena: ana a favor\nCuota: sobres, abiertos"},
    {"a sealed vote on Cuota, then its envelope opened",
     {0},
     "panel|Cuota: *",
     {"Tab", "Return", "Tab", "Return"},
     {"*|*sobre*|*focused"},
     "presentes: ana\nFaena:\nCuota: sobres ana, abiertos ana a favor, ana sella a favor"},
    {"two members chosen in one burst",
     {0},
     "heading|La asamblea|",
     {"Tab", "Tab", "Return", "Tab", "Return"},
     {"toggle button|ceci, eres tú|*focused*pressed"},
     "presentes: ana\nFaena:\nCuota: sobres, abiertos"},
    {"F5, then a vote against Faena",
     {0},
     "panel|Faena: 0 a favor · 0 en contra*",
     {"F5", "Tab", "Tab", "Return"},
     {"label|ya votaste · Faena*|*focused"},
     "presentes: ana\nFaena: ana en contra\nCuota: sobres, abiertos"},
    // Shift pressed and released between the Tabs: each Tab goes the way its own Shift says.
    {"(Tab shift+Tab) ×8, Tab, Return from Faena's card",
     {0},
     "panel|Faena: 0 a favor · 0 en contra*",
     y_luego(repetida(8, {"Tab", "shift+Tab"}), {"Tab", "Return"}),
     {"label|ya votaste · Faena*|*focused"},
     "presentes: ana\nFaena: ana a favor\nCuota: sobres, abiertos"},
    {"(Tab shift+Tab Return) ×10 from El ayllu's heading",
     {0},
     "heading|El ayllu|",
     repetida(10, {"Tab", "shift+Tab", "Return"}),
     {"heading|El ayllu|*focused", "toggle button|ana, eres tú|*pressed"},
     "presentes: ana\nFaena:\nCuota: sobres, abiertos",
     "El ayllu"},
    {"shift+Tab into the rail, its arrows, Return and Space",
     {0},
     "heading|La asamblea|",
     {"shift+Tab", "Tab", "shift+Tab", "Down", "Return", "shift+Tab", "Down", "space", "shift+Tab",
      "Up", "Up", "Up", "Return"},
     {"frame|ormelan · La convocatoria|", "heading|La convocatoria|*focused"},
     "presentes: ana\nFaena:\nCuota: sobres, abiertos"},
    {"shift+Tab back into the acts row, its arrows, Return and Space",
     {0},
     "push button|nº {ultima} · acta-asamblea",
     {"Left", "Return", "Tab", "shift+Tab", "Left", "space", "Tab", "shift+Tab", "Left", "Return"},
     {"push button|nº {ultima-3} · acta-asamblea|*focused",
      "image|constancia del acta nº {ultima-3}, código QR|"},
     "presentes: ana\nFaena:\nCuota: sobres, abiertos",
     "El libro",
     6},
};

// The key that shows the screen titled `titulo`.
std::string tecla_de_pantalla(const std::string& titulo) {
  static const std::map<std::string, std::string> kTeclas{{"El ayllu", "1"},
                                                          {"La convocatoria", "2"},
                                                          {"La asamblea", "3"},
                                                          {"El acta", "4"},
                                                          {"El libro", "5"}};
  return kTeclas.at(titulo);
}

// `patron` with the act numbers it names ("{ultima}", "{ultima-K}") put in, `ultima` being the
// book's last act.
std::string con_actas(std::string patron, uint64_t ultima) {
  for (size_t at = patron.find("{ultima"); at != std::string::npos;
       at = patron.find("{ultima", at)) {
    const size_t fin = patron.find('}', at);
    const std::string dentro = patron.substr(at + 7, fin - at - 7);
    const uint64_t antes = dentro.empty() ? 0 : std::stoull(dentro.substr(1));
    patron.replace(at, fin + 1 - at, std::to_string(ultima - antes));
  }
  return patron;
}
TrasAccion con_actas(TrasAccion caso, uint64_t ultima) {
  caso.desde = con_actas(caso.desde, ultima);
  for (std::string& l : caso.luego) l = con_actas(l, ultima);
  return caso;
}

// How many rounds each sequence is typed: `ORMELAN_RONDAS_SEGUIDAS`, or a few.
int rondas_seguidas() {
  const char* valor = std::getenv("ORMELAN_RONDAS_SEGUIDAS");
  int n = 0;
  if (valor == nullptr) return kRondas;
  const std::string_view texto(valor);
  const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  return error == std::errc() && fin == texto.data() + texto.size() && n > 0 ? n : kRondas;
}

// The member chosen and the act whose code is shown, as an AT-SPI dump reads them.
std::string elegido_en(const std::string& dump) {
  for (const Nodo& n : nodos_de(dump))
    if (n.rol == "toggle button" && ("," + n.estados + ",").find(",pressed,") != std::string::npos)
      return n.nombre;
  return "";
}
std::string mostrada_en(const std::string& dump) {
  for (const Nodo& n : nodos_de(dump))
    if (n.rol == "image" && n.nombre.starts_with("constancia del acta ")) return n.nombre;
  return "";
}

// What the window and the folder show once the keys of `caso` were typed `ms` apart from its
// starting control, over the folder as `foto` holds it.
testing::AssertionResult teclea(const Programa& p, const prueba::Ayllu& ayllu,
                                const std::map<fs::path, base::Bytes>& foto, const TrasAccion& caso,
                                int ms, Llegada& llegada) {
  devuelve(ayllu, foto);
  if (p.xdotool({"key", "F5"}).codigo != 0) return testing::AssertionFailure() << "F5";
  // The member chosen stays through reloads: ana again, where the keys chose another.
  if (p.sonda({"esperar", kNombre, "0", "toggle button|ana, eres tú|*pressed"}).codigo != 0)
    for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_))
      if (n.rol == "toggle button" && n.nombre.starts_with("ana")) {
        p.sonda({"accion", kNombre, n.nombre, "click"});
        break;
      }
  // The reload shows the folder put back: nobody chosen but ana, nothing voted.
  std::vector<std::string> recargada{"!label|ya votaste*", "toggle button|ana, eres tú|*pressed"};
  if (caso.desde.starts_with("heading|")) {
    if (auto visto = p.ve(recargada); !visto) return visto;
    // A screen's heading takes the focus from its screen key.
    const std::string titulo = caso.desde.substr(8, caso.desde.size() - 9);
    if (auto encabezado = desde_el_encabezado(p, titulo, tecla_de_pantalla(titulo)); !encabezado)
      return encabezado;
  } else {
    if (p.sonda({"esperar", kNombre, "0", "frame|ormelan · " + caso.pantalla + "|"}).codigo != 0)
      if (auto mostrada = p.muestra(caso.pantalla, tecla_de_pantalla(caso.pantalla)); !mostrada)
        return mostrada;
    recargada.insert(recargada.end(), {"heading|" + caso.pantalla + "|", caso.desde});
    if (auto visto = p.ve(recargada); !visto) return visto;
    // The starting control by its whole name, as the reader's focus action names it.
    std::string nombre;
    for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_))
      if (nombre.empty() && encaja(n.rol + "|" + n.nombre + "|", caso.desde)) nombre = n.nombre;
    if (p.sonda({"esperar", kNombre, "0", caso.desde + "|*focused"}).codigo != 0 &&
        p.sonda({"foco", kNombre, nombre}).codigo != 0)
      return testing::AssertionFailure() << "no focus on " << caso.desde << " («" << nombre << "»)";
    if (auto enfocado = p.ve({caso.desde + "|*focused"}); !enfocado) return enfocado;
  }
  std::vector<std::string> args{"key", "--delay", std::to_string(ms)};
  args.insert(args.end(), caso.teclas.begin(), caso.teclas.end());
  if (p.xdotool(args).codigo != 0) return testing::AssertionFailure() << "xdotool key";
  const testing::AssertionResult luego = p.ve(caso.luego, kPaciencia / 4);
  // Read twice alike: the frame that shows the last outcome, and no load after it.
  std::string antes, dump;
  for (int i = 0; i < 20 && (dump.empty() || dump != antes); ++i) {
    antes = dump;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dump = p.sonda({"arbol", kNombre}).stdout_;
  }
  llegada = {foco_de(dump), barras_de_estado(p), lo_guardado(ayllu), elegido_en(dump),
             mostrada_en(dump)};
  return luego;
}

// Keys typed with no gap and again 100 ms apart, many rounds over (`ORMELAN_RONDAS_SEGUIDAS`):
// each time they end where the same keys end once each action's outcome is on the screen, on
// the same focus, with the same status bars, the same member chosen, the same act shown and the
// same folder, sealed choices included.
void tras_una_accion(const TrasAccion& tabla) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  if (!tabla.presentes.empty()) ayllu.asisten({tabla.presentes[0]});
  uint64_t ultima = 0;
  if (tabla.actas > 0) {
    const std::optional<DiezMil> libro = asentar_actas(ayllu, tabla.actas);
    ASSERT_TRUE(libro);
    ultima = libro->ultimo;
  }
  const TrasAccion caso = con_actas(tabla, ultima);
  const auto foto = archivos(ayllu);
  Programa p(ayllu.path(), Mando::Teclado, "tras-accion");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(px::sin_autorrepeticion(p.display()));
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused", "toggle button|ana, eres tú|*pressed"}));
  std::optional<Llegada> pausada;
  const int rondas = rondas_seguidas();
  for (int ronda = 0; ronda < rondas; ++ronda) {
    for (const int ms : {100, 0}) {
      SCOPED_TRACE(fmt::format("{}, {} ms apart, round {}", caso.nombre, ms, ronda + 1));
      Llegada llegada;
      EXPECT_TRUE(teclea(p, ayllu, foto, caso, ms, llegada));
      EXPECT_EQ(llegada.guardado, caso.guardado)
          << "focus: " << llegada.foco
          << "\nstatus bars: " << testing::PrintToString(llegada.barras);
      if (!pausada) pausada = llegada;
      EXPECT_EQ(llegada.foco, pausada->foco);
      EXPECT_EQ(llegada.barras, pausada->barras);
      EXPECT_EQ(llegada.guardado, pausada->guardado);
      EXPECT_EQ(llegada.elegido, pausada->elegido);
      EXPECT_EQ(llegada.mostrada, pausada->mostrada);
      if (testing::Test::HasFailure()) return;
    }
  }
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(DISABLED_TeclasSeguidasEnVentana, AVoteThenOnToTheNextItem) {
  tras_una_accion(kTrasAccion[0]);
}
TEST(DISABLED_TeclasSeguidasEnVentana, PresenceThenAVote) { tras_una_accion(kTrasAccion[1]); }
TEST(DISABLED_TeclasSeguidasEnVentana, ASealedVoteThenItsEnvelopeOpened) {
  tras_una_accion(kTrasAccion[2]);
}
TEST(DISABLED_TeclasSeguidasEnVentana, TwoMembersChosenInOneBurst) {
  tras_una_accion(kTrasAccion[3]);
}
TEST(DISABLED_TeclasSeguidasEnVentana, F5ThenAVote) { tras_una_accion(kTrasAccion[4]); }
TEST(DISABLED_TeclasSeguidasEnVentana, TabAndShiftTabFromAVoteCard) {
  tras_una_accion(kTrasAccion[5]);
}
TEST(DISABLED_TeclasSeguidasEnVentana, TabShiftTabAndReturnFromTheMembersHeading) {
  tras_una_accion(kTrasAccion[6]);
}
TEST(DISABLED_TeclasSeguidasEnVentana, ShiftTabReturnAndSpaceOnTheRail) {
  tras_una_accion(kTrasAccion[7]);
}
TEST(DISABLED_TeclasSeguidasEnVentana, ShiftTabReturnAndSpaceInTheActsRow) {
  tras_una_accion(kTrasAccion[8]);
}

TEST(TeclasSeguidasEnVentana, TheTabOrderTheRailAndTheScreenKeysInARealWindow) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.TheTabOrderTheRailAndTheScreenKeys");
}
TEST(TeclasSeguidasEnVentana, EachVoteTypedWithNoGapIsTheOneItsTabsReachInARealWindow) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.EachVoteTypedWithNoGapIsTheOneItsTabsReach");
}
TEST(TeclasSeguidasEnVentana, ThePageKeysOfTheActsRowTypedWithNoGapInARealWindow) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.ThePageKeysOfTheActsRowTypedWithNoGap");
}
TEST(TeclasSeguidasEnVentana, AVoteThenOnToTheNextItemLandsAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.AVoteThenOnToTheNextItem");
}
TEST(TeclasSeguidasEnVentana, PresenceThenAVoteLandsAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.PresenceThenAVote");
}
TEST(TeclasSeguidasEnVentana, ASealedVoteThenItsEnvelopeOpenedLandsAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.ASealedVoteThenItsEnvelopeOpened");
}
TEST(TeclasSeguidasEnVentana, TwoMembersChosenInOneBurstLandAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.TwoMembersChosenInOneBurst");
}
TEST(TeclasSeguidasEnVentana, F5ThenAVoteLandsAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.F5ThenAVote");
}
TEST(TeclasSeguidasEnVentana, TabAndShiftTabFromAVoteCardLandAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.TabAndShiftTabFromAVoteCard");
}
TEST(TeclasSeguidasEnVentana, TabShiftTabAndReturnFromTheMembersHeadingLandAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.TabShiftTabAndReturnFromTheMembersHeading");
}
TEST(TeclasSeguidasEnVentana, ShiftTabReturnAndSpaceOnTheRailLandAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.ShiftTabReturnAndSpaceOnTheRail");
}
TEST(TeclasSeguidasEnVentana, ShiftTabReturnAndSpaceInTheActsRowLandAsWithAPause) {
  en_sesion_propia("DISABLED_TeclasSeguidasEnVentana.ShiftTabReturnAndSpaceInTheActsRow");
}

// ---- What a reader hears where the keys land ----

// The rounds of a sequence heard by a reader: a few by default, more with
// `ORMELAN_LECTOR_RONDAS`.
int rondas_del_lector() {
  const std::optional<std::string> valor = base::entorno::variable("ORMELAN_LECTOR_RONDAS");
  int n = 0;
  if (valor && std::from_chars(valor->data(), valor->data() + valor->size(), n).ec == std::errc() &&
      n > 0)
    return n;
  return 4;
}

// After a presence signed with Enter and a Tab typed at once, the reader is told where the
// Tab landed: the last focus it hears is that control, read by its role and name as the event
// comes, and no focus it hears names a node that is no longer there.
TEST(DISABLED_LectorEnVentana, TheTabAfterAPresenceIsHeardWhereItLands) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  const auto foto = archivos(ayllu);
  Oido oido;
  ASSERT_TRUE(oido.listo());
  Programa p(ayllu.path(), Mando::Teclado, "lector");
  ASSERT_TRUE(p.lista()) << "no window";
  ASSERT_EQ(p.xdotool({"windowfocus", "--sync", p.id()}).codigo, 0);
  ASSERT_TRUE(p.ve({"heading|La asamblea|*focused", "toggle button|ana, eres tú|*pressed"}));
  const std::string desde = "panel|SIN QUÓRUM*";
  const int rondas = rondas_del_lector();
  for (int ronda = 0; ronda < rondas; ++ronda) {
    SCOPED_TRACE(fmt::format("round {} of {}", ronda + 1, rondas));
    devuelve(ayllu, foto);
    ASSERT_EQ(p.xdotool({"key", "F5"}).codigo, 0);
    ASSERT_TRUE(p.ve({"heading|La asamblea|", desde, "!label|ya votaste*"}));
    std::string nombre;
    for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_))
      if (nombre.empty() && encaja(n.rol + "|" + n.nombre + "|", desde)) nombre = n.nombre;
    if (p.sonda({"esperar", kNombre, "0", desde + "|*focused"}).codigo != 0) {
      ASSERT_EQ(p.sonda({"foco", kNombre, nombre}).codigo, 0) << nombre;
    }
    ASSERT_TRUE(p.ve({desde + "|*focused"}));
    oido.marcar();
    ASSERT_TRUE(sin_pausa(p, {"Tab", "Return", "Tab"}));
    // The presence shown: the keys held meanwhile are taken before the frame that shows it.
    ASSERT_TRUE(p.ve({"panel|SIN QUÓRUM*firmaste tu presencia|", "!push button|estoy presente*"},
                     kPaciencia / 4));
    // Where AT-SPI reads the focus once the presence is shown, and the last focus the reader
    // heard, until they are one.
    std::string llego, oyo;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(kPaciencia / 4);
    for (;;) {
      const std::string foco = foco_de(p.sonda({"arbol", kNombre}).stdout_);
      llego = foco.substr(0, foco.rfind('|'));
      const std::vector<std::string> oidos = oido.lineas("foco|*");
      oyo = oidos.empty() ? "" : oidos.back();
      if (oyo == "foco|" + llego || std::chrono::steady_clock::now() >= fin) break;
      oido.espera(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(oyo, "foco|" + llego) << "the Tab landed on «" << llego << "», unheard";
    EXPECT_FALSE(llego.empty() || llego.starts_with("panel|SIN QUÓRUM") ||
                 llego.starts_with("push button|estoy presente"))
        << "the Tab did not move on from the presence: " << llego;
    EXPECT_EQ(oido.lineas("ilegible|*"), std::vector<std::string>{})
        << "heard:\n"
        << testing::PrintToString(oido.lineas("*"));
  }
  const px::Salida salida = p.cierra();
  EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
}

TEST(LectorEnVentana, TheTabAfterAPresenceIsHeardWhereItLandsInARealWindow) {
  en_sesion_propia("DISABLED_LectorEnVentana.TheTabAfterAPresenceIsHeardWhereItLands");
}

// ---- The window on the screen it has ----

constexpr const char* kOpenbox = "/usr/bin/openbox";  // openbox
// The window's inside as it opens where the screen has room for it, in logical pixels.
constexpr int kAncho = 1040, kAlto = 680;

// On the screen of the session, with openbox or no window manager: the window and the frame
// around it lie in the screen's work area (the window manager's `_NET_WORKAREA`, else the
// screen), at the window's own size where that fits and smaller where it does not; and the
// status bar lies whole in the window and on the screen, its pixels on the screen those the
// window drew.
void en_la_pantalla(bool con_gestor) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  px::Hijo gestor;
  if (con_gestor) {
    ASSERT_TRUE(fs::exists(kOpenbox)) << kOpenbox << " is missing: install openbox";
    gestor = px::lanzar({kOpenbox, "--sm-disable"}, {"WAYLAND_DISPLAY"}, {});
    ASSERT_TRUE(px::gestor_en_marcha(display, std::chrono::seconds(kPaciencia)))
        << "openbox did not come up";
  }
  prueba::Ayllu ayllu;
  ayllu.preparar();
  {
    Programa p(ayllu.path(), Mando::Teclado, con_gestor ? "pantalla-openbox" : "pantalla");
    ASSERT_TRUE(p.lista()) << "no window";
    ASSERT_TRUE(p.ve({"heading|La asamblea|", "status bar|*|*showing"}));
    int ancho_pantalla = 0, alto_pantalla = 0;
    ASSERT_EQ(std::sscanf(p.xdotool({"getdisplaygeometry"}).stdout_.c_str(), "%d %d",
                          &ancho_pantalla, &alto_pantalla),
              2);
    std::array<int, 4> area{0, 0, ancho_pantalla, alto_pantalla};
    if (const std::vector<long> a = px::cardinales(display, 0, "_NET_WORKAREA"); a.size() >= 4)
      area = {static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]),
              static_cast<int>(a[3])};
    // The frame's edges: left, right, top, bottom.
    std::array<int, 4> marco{0, 0, 0, 0};
    if (const std::vector<long> m =
            px::cardinales(display, std::stoul(p.id()), "_NET_FRAME_EXTENTS");
        m.size() >= 4)
      marco = {static_cast<int>(m[0]), static_cast<int>(m[1]), static_cast<int>(m[2]),
               static_cast<int>(m[3])};
    if (con_gestor) {
      EXPECT_GT(marco[2], 0) << "openbox put no frame around the window";
    }
    const std::optional<std::array<int, 4>> ventana =
        px::caja_en_pantalla(display, std::stoul(p.id()));
    ASSERT_TRUE(ventana);
    const auto [x, y, w, h] = *ventana;
    SCOPED_TRACE(
        fmt::format("screen {}x{}, work area {},{} {}x{}, frame {} {} {} {}, window {},{} "
                    "{}x{}",
                    ancho_pantalla, alto_pantalla, area[0], area[1], area[2], area[3], marco[0],
                    marco[1], marco[2], marco[3], x, y, w, h));
    EXPECT_GE(x - marco[0], area[0]);
    EXPECT_GE(y - marco[2], area[1]);
    EXPECT_LE(x + w + marco[1], area[0] + area[2]);
    EXPECT_LE(y + h + marco[3], area[1] + area[3]);
    if (kAncho + marco[0] + marco[1] <= area[2] && kAlto + marco[2] + marco[3] <= area[3]) {
      EXPECT_EQ(w, kAncho);
      EXPECT_EQ(h, kAlto);
    } else {
      EXPECT_LE(w, kAncho);
      EXPECT_LE(h, kAlto);
    }
    // The status bar, as AT-SPI reads it: in the window and on the screen.
    std::optional<std::array<int, 4>> barra;
    for (const Nodo& n : nodos_de(p.sonda({"arbol", kNombre}).stdout_)) {
      if (n.rol == "status bar") barra = n.caja;
    }
    ASSERT_TRUE(barra) << "no status bar";
    const auto [bx, by, bw, bh] = *barra;
    SCOPED_TRACE(fmt::format("status bar {},{} {}x{}", bx, by, bw, bh));
    ASSERT_GT(bw, 0);
    ASSERT_GT(bh, 0);
    EXPECT_TRUE(bx >= x && by >= y && bx + bw <= x + w && by + bh <= y + h)
        << "the status bar is cut by the window";
    ASSERT_TRUE(bx >= 0 && by >= 0 && bx + bw <= ancho_pantalla && by + bh <= alto_pantalla)
        << "the status bar is cut by the screen";
    // Its pixels read from the screen are the window's own, and they are drawn: not one colour.
    const auto en_pantalla = px::pixeles(display, px::raiz(display), bx, by,
                                         static_cast<unsigned>(bw), static_cast<unsigned>(bh));
    const auto suyos =
        p.pixeles(bx - x, by - y, static_cast<unsigned>(bw), static_cast<unsigned>(bh));
    ASSERT_EQ(en_pantalla.size(), static_cast<size_t>(bw) * static_cast<size_t>(bh));
    EXPECT_TRUE(en_pantalla == suyos) << "the screen does not show the status bar the window drew";
    EXPECT_NE(std::count(en_pantalla.begin(), en_pantalla.end(), en_pantalla.front()),
              static_cast<std::ptrdiff_t>(en_pantalla.size()))
        << "the status bar's box holds one colour";
    p.foto(fmt::format("{}x{}", ancho_pantalla, alto_pantalla));
    const px::Salida salida = p.cierra();
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
  if (gestor.pid > 0) {
    kill(gestor.pid, SIGTERM);
    px::esperar(gestor, std::chrono::seconds(kPaciencia));
  }
}

TEST(DISABLED_PantallaEnVentana, SinGestor) { en_la_pantalla(false); }
TEST(DISABLED_PantallaEnVentana, ConOpenbox) { en_la_pantalla(true); }

TEST(PantallaEnVentana, OnA1024x700ScreenTheWindowFitsTheWorkAreaAndItsStatusBarIsOnScreen) {
  en_sesion_propia("DISABLED_PantallaEnVentana.*", "1024x700x24");
}
TEST(PantallaEnVentana, OnA1366x768ScreenTheWindowHasItsOwnSize) {
  en_sesion_propia("DISABLED_PantallaEnVentana.*", "1366x768x24");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
