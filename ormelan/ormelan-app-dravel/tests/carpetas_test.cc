// Folders the program cannot read, or only in part: no community yet, damaged files, and a
// named pipe or an endless device where a file should be. The load shows the screen's own
// text for what is missing and loads the rest; the built `ormelan`, in a window of a private
// X server and a D-Bus session of the test's own, shows that text to an AT-SPI client, stays
// up, and ends with 0 when its window is closed.
#include <ayllu_prueba/hostil.h>
#include <gtest/gtest.h>
#include <ormelan_app/app.h>
#include <ormelan_app/modelo.h>
#include <ormelan_app/vista.h>
#include <ormelan_comandos/comandos.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "arbol.h"
#include "ayllu.h"
#include "proceso.h"
#include "servidor_x.h"
#include "x11_prueba.h"

namespace ormelan_app {
namespace {

namespace fs = std::filesystem;
using ayllu_prueba::Hostil;
using prueba::Ayllu;

constexpr std::string_view kSinAyllu =
    "todavía no hay ayllu: `ormelan constituir --umbral M <alias...>`";
constexpr std::string_view kSinQuorum = "SIN QUÓRUM — 0 de 3 presentes · quórum 2";
constexpr std::string_view kSinAsamblea =
    "no hay asamblea convocada. Se convoca desde una terminal:\n"
    "ormelan convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\" --propuesta "
    "\"1:texto\"";

// How far the folder is made before the fault: nothing, the community, or the community
// with its book and an assembly in course.
enum class Etapa { Vacia, Constituida, Preparada };
// The fault: damaged bytes, or a hostile thing in place of the file.
using Falla = std::variant<std::monostate, Hostil>;

// A folder fault, and a text the screen (the assembly's, unless `vista` says otherwise)
// then shows, told to a reader (`estado`: the screen's status, or a notice's alert) or as
// plain text; "{dir}" in it stands for the folder, and the command a notice names between
// backticks shows without them.
struct Caso {
  std::string nombre;
  Etapa etapa;
  std::vector<std::pair<std::function<fs::path(const Ayllu&)>, Falla>> fallas;
  std::string texto;
  bool estado = true;
  Vista vista = Vista::Asamblea;

  std::string texto_en(const Ayllu& a) const {
    std::string out = texto;
    for (size_t at; (at = out.find("{dir}")) != std::string::npos;)
      out.replace(at, 5, a.path().string());
    std::erase(out, '`');
    return out;
  }

  void preparar(Ayllu& a) const {
    if (etapa == Etapa::Constituida) a.constituir();
    if (etapa == Etapa::Preparada) a.preparar();
    for (const auto& [ruta, falla] : fallas) {
      if (const Hostil* hostil = std::get_if<Hostil>(&falla))
        ayllu_prueba::plantar(ruta(a), *hostil);
      else
        prueba::escribir(ruta(a), base::as_bytes("\x01no es esto"));
    }
  }
};

std::function<fs::path(const Ayllu&)> en(std::string nombre) {
  return [nombre](const Ayllu& a) { return a.path() / nombre; };
}
fs::path asamblea_actual(const Ayllu& a) {
  return a.path() / "asambleas" / ormelan_store::hex(*a.almacen.actual());
}

// A constitution that is there and does not read: never a community still to constitute.
std::string constitucion_danada(std::string_view que) {
  return "la constitución del ayllu está dañada: {dir}/constitucion.acta " + std::string(que) +
         ". No constituyas otro ayllu encima: recupera ese archivo de una copia";
}

const std::vector<Caso>& casos() {
  constexpr Falla kBasura{};
  static const std::vector<Caso> lista = {
      {"sin ayllu", Etapa::Vacia, {}, std::string(kSinAyllu)},
      {"constitución dañada",
       Etapa::Constituida,
       {{en("constitucion.acta"), kBasura}},
       constitucion_danada("no se lee como constitución")},
      {"constitución tubería",
       Etapa::Constituida,
       {{en("constitucion.acta"), Hostil::Fifo}},
       constitucion_danada("no es un archivo regular")},
      {"padrón /dev/zero",
       Etapa::Preparada,
       {{en("padron.pad"), Hostil::Cero}},
       "SIN QUÓRUM — 0 de 0 presentes · quórum 2"},
      {"asamblea dañada",
       Etapa::Preparada,
       {{asamblea_actual, kBasura}},
       std::string(kSinAsamblea),
       false},
      {"asamblea tubería",
       Etapa::Preparada,
       {{asamblea_actual, Hostil::Fifo}},
       std::string(kSinAsamblea),
       false},
      // A pointer that is there and does not read is told as it is, never as no assembly.
      {"puntero tubería",
       Etapa::Preparada,
       {{en("actual"), Hostil::Fifo}},
       "{dir}/actual: no es un archivo regular"},
      {"puntero dañado",
       Etapa::Preparada,
       {{en("actual"), kBasura}},
       "el puntero \u00abactual\u00bb esta corrupto"},
      // The book screen names a witness file it cannot use, and the way out.
      {"testigo dañado",
       Etapa::Preparada,
       {{en("testigo.pc"), kBasura}},
       "el testigo local {dir}/testigo.pc está dañado (testigo.pc corrupto): no se asienta "
       "ninguna acta más hasta apartarlo con `ormelan testigo apartar`, que lo guarda aparte con "
       "la fecha, sin borrarlo",
       true,
       Vista::Libro},
      {"testigo /dev/zero",
       Etapa::Preparada,
       {{en("testigo.pc"), Hostil::Cero}},
       "el testigo local {dir}/testigo.pc está dañado ({dir}/testigo.pc: no es un archivo "
       "regular): no se asienta ninguna acta más hasta apartarlo con `ormelan testigo apartar`, "
       "que lo guarda aparte con la fecha, sin borrarlo",
       true,
       Vista::Libro},
      {"libro dañado y testigo tubería",
       Etapa::Preparada,
       {{en("libro.estado"), kBasura}, {en("testigo.pc"), Hostil::Fifo}},
       std::string(kSinQuorum)},
      {"libro tubería",
       Etapa::Preparada,
       {{en("libro.estado"), Hostil::Fifo}},
       std::string(kSinQuorum)},
  };
  return lista;
}

// The screen shows the text as the case says: a status labelled with it, or a plain text.
bool muestra(const dravel_compositor::ViewNode& raiz, const Caso& caso, const Ayllu& ayllu) {
  const std::string texto = caso.texto_en(ayllu);
  for (const dravel_compositor::ViewNode* v : prueba::nodos(raiz)) {
    if (caso.estado && v->semantics &&
        (v->semantics->role == dravel_compositor::kRoleStatus ||
         v->semantics->role == dravel_compositor::kRoleAlert) &&
        v->semantics->label && *v->semantics->label == texto)
      return true;
    if (!caso.estado && prueba::texto_de(*v) == texto) return true;
  }
  return false;
}

TEST(CarpetaIlegible, TheLoadShowsTheScreensTextAndLoadsTheRest) {
  for (const Caso& caso : casos()) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    caso.preparar(ayllu);
    const Modelo m = modelo::cargar_de(ayllu.path(), caso.vista, std::nullopt);
    EXPECT_TRUE(muestra(prueba::ver_entera(m), caso, ayllu)) << caso.texto_en(ayllu);
    // What could be read is still there.
    if (caso.nombre != "sin ayllu") {
      EXPECT_EQ(m.alias_locales, ayllu.alias);
    }
    if (caso.texto == kSinQuorum) {
      EXPECT_TRUE(m.hay_asamblea);
      EXPECT_EQ(m.puntos.size(), 4u);
      EXPECT_FALSE(m.hay_libro);
    }
    if (caso.texto == kSinAsamblea) {
      EXPECT_TRUE(m.hay_ayllu);
      EXPECT_TRUE(m.hay_libro);
    }
  }
}

// Every command the screens of `m` set in the code face, as they show it.
std::vector<std::string> ordenes_ofrecidas(Modelo m) {
  std::vector<std::string> out;
  for (const Vista vista :
       {Vista::Ayllu, Vista::Convocatoria, Vista::Asamblea, Vista::Acta, Vista::Libro}) {
    m.vista = vista;
    prueba::recorrer(prueba::ver_entera(m), [&](const dravel_compositor::ViewNode& v) {
      if (!v.text || !v.text->spans) return;
      for (const auto& span : *v.text->spans)
        if (span.family == std::string(prueba::tema().code_family)) {
          std::string orden = v.text->content.substr(span.start, span.end - span.start);
          if (std::find(out.begin(), out.end(), orden) == out.end()) out.push_back(orden);
        }
    });
  }
  return out;
}

// The arguments of a command as a person types it from the screen, the program's name left
// out: words apart by spaces, a quoted one whole, and each placeholder filled in for a
// community of ana, beto and ceci.
std::vector<std::string> argumentos_de(std::string_view orden) {
  std::vector<std::string> palabras;
  std::string palabra;
  bool entre_comillas = false, hay_palabra = false;
  for (const char c : orden) {
    if (c == '"') {
      entre_comillas = !entre_comillas;
      hay_palabra = true;
    } else if (c == ' ' && !entre_comillas) {
      if (hay_palabra) palabras.push_back(std::exchange(palabra, {}));
      hay_palabra = false;
    } else {
      palabra += c;
      hay_palabra = true;
    }
  }
  if (hay_palabra) palabras.push_back(palabra);
  EXPECT_FALSE(entre_comillas) << orden;
  std::vector<std::string> out;
  for (size_t i = 1; i < palabras.size(); ++i) {
    const std::string& p = palabras[i];
    if (p == "<alias...>")
      out.insert(out.end(), {"ana", "beto", "ceci"});
    else if (p == "<alias>")
      out.push_back("ana");
    else if (p == "<a,b>")
      out.push_back("ana,beto");
    else if (p == "M" || p == "N")
      out.push_back("2");
    else
      out.push_back(p);
    EXPECT_EQ(out.back().find('<'), std::string::npos) << "a placeholder left in " << orden;
  }
  EXPECT_EQ(palabras.empty() ? "" : palabras[0], "ormelan") << orden;
  return out;
}

// The commands the screens offer, filled in as a person would, run as they stand: they
// take an empty folder to a community with its call and its book, and a screen offers
// nothing its command refuses.
TEST(CarpetaVacia, TheCommandsItsScreensOfferRunAsTheyStand) {
  ayllu_prueba::Carpeta carpeta;
  std::vector<std::string> corridas;
  for (int ronda = 0; ronda < 3; ++ronda) {
    const Modelo m = modelo::cargar_de(carpeta.ruta(), Vista::Ayllu, std::nullopt);
    if (m.hay_asamblea && m.hay_libro) break;
    const std::vector<std::string> ordenes = ordenes_ofrecidas(m);
    ASSERT_FALSE(ordenes.empty()) << "a screen of a folder without a call or a book offers no "
                                     "command";
    for (const std::string& orden : ordenes) {
      SCOPED_TRACE(orden);
      const std::vector<std::string> argumentos = argumentos_de(orden);
      std::ostringstream salida, errores;
      std::istringstream entrada;
      ormelan_comandos::Contexto contexto{salida, errores, entrada};
      contexto.carpeta = carpeta.ruta();
      EXPECT_EQ(ormelan_comandos::ejecutar(argumentos, contexto), ormelan_comandos::kBien)
          << errores.str();
      corridas.push_back(argumentos.empty() ? "" : argumentos[0]);
    }
  }
  const Modelo m = modelo::cargar_de(carpeta.ruta(), Vista::Ayllu, std::nullopt);
  EXPECT_TRUE(m.hay_ayllu);
  EXPECT_TRUE(m.hay_asamblea);
  EXPECT_TRUE(m.hay_libro);
  EXPECT_EQ(corridas, (std::vector<std::string>{"constituir", "convocar", "libro"}));
}

// ---- The program in its window ----

constexpr const char* kDbusRunSession = "/usr/bin/dbus-run-session";  // dbus-daemon
constexpr const char* kServicioAtSpi =
    "/usr/share/dbus-1/services/org.a11y.Bus.service";  // at-spi2-core
constexpr const char* kXdotool = "/usr/bin/xdotool";    // xdotool

// The accessibility tree of the program's window as the AT-SPI client prints it.
std::string arbol() {
  return dravel_ui::prueba::correr(
             {"/usr/bin/timeout", "20", ORMELAN_APP_SONDA, "arbol", "ormelan"}, {})
      .stdout_;
}

bool vivo(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Run inside the session the test below starts, with DISPLAY naming its X server.
TEST(DISABLED_CarpetaIlegibleEnVentana, ShowsTheTextStaysUpAndClosesWithZero) {
  for (const Caso& caso : casos()) {
    SCOPED_TRACE(caso.nombre);
    Ayllu ayllu;
    caso.preparar(ayllu);
    dravel_ui::prueba::Hijo app = dravel_ui::prueba::lanzar(
        {ORMELAN_APP_PROGRAMA}, {"WAYLAND_DISPLAY"}, {"ORMELAN_HOME=" + ayllu.path().string()});
    ASSERT_GT(app.pid, 0);

    // Another screen is reached by its digit, as a member would.
    if (caso.vista != Vista::Asamblea) {
      const dravel_ui::prueba::Salida ventana =
          dravel_ui::prueba::correr({"/usr/bin/timeout", "20", kXdotool, "search", "--sync",
                                     "--onlyvisible", "--pid", std::to_string(app.pid)},
                                    {});
      ASSERT_EQ(ventana.codigo, 0) << ventana.stderr_;
      const std::string id = ventana.stdout_.substr(0, ventana.stdout_.find('\n'));
      const std::string digito = std::to_string(static_cast<int>(caso.vista) + 1);
      for (std::vector<std::string> orden :
           {std::vector<std::string>{"windowfocus", "--sync", id}, {"key", digito}}) {
        orden.insert(orden.begin(), {"/usr/bin/timeout", "20", kXdotool});
        ASSERT_EQ(dravel_ui::prueba::correr(orden, {}).codigo, 0) << orden[3];
      }
    }

    // The load's text reaches the window; the placeholder says "abriendo el ayllu…".
    const std::string texto = caso.texto_en(ayllu);
    // Told as the screen's status, or as an alert: a notice.
    const std::string buscado = caso.estado ? "|" + texto + "|" : texto;
    std::string visto;
    for (int intento = 0; intento < 100 && visto.find(buscado) == std::string::npos; ++intento) {
      if (!vivo(app.pid)) break;
      visto = arbol();
      if (visto.find(buscado) == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(visto.find(buscado), std::string::npos) << visto;
    EXPECT_NE(visto.find("heading|" + std::string(modelo::titulo(caso.vista)) + "|"),
              std::string::npos)
        << visto;

    // A while later it is still up, and still answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(vivo(app.pid));
    EXPECT_NE(arbol().find(buscado), std::string::npos);

    const dravel_ui::prueba::Salida busqueda =
        dravel_ui::prueba::correr({"/usr/bin/timeout", "20", kXdotool, "search", "--sync",
                                   "--onlyvisible", "--pid", std::to_string(app.pid)},
                                  {});
    ASSERT_EQ(busqueda.codigo, 0) << busqueda.stderr_;
    ASSERT_TRUE(dravel_ui::prueba::pedir_cierre(
        getenv("DISPLAY"), std::stoul(busqueda.stdout_.substr(0, busqueda.stdout_.find('\n')))));
    const dravel_ui::prueba::Salida salida =
        dravel_ui::prueba::esperar(app, std::chrono::seconds(20));
    EXPECT_EQ(salida.codigo, 0) << salida.stderr_;
  }
}

TEST(CarpetaIlegibleEnVentana, ShowsTheTextStaysUpAndClosesWithZero) {
  ASSERT_TRUE(fs::exists(kDbusRunSession)) << kDbusRunSession << " is missing: install dbus-daemon";
  ASSERT_TRUE(fs::exists(kServicioAtSpi)) << kServicioAtSpi << " is missing: install at-spi2-core";
  ASSERT_TRUE(fs::exists(kXdotool)) << kXdotool << " is missing: install xdotool";
  dravel_ui::prueba::ServidorX servidor;
  ASSERT_FALSE(servidor.display().empty()) << servidor.error();
  // Each folder starts the program once, some 3 s apiece; a loaded machine is given far more.
  const dravel_ui::prueba::Salida salida = dravel_ui::prueba::esperar(
      dravel_ui::prueba::lanzar(
          {kDbusRunSession, "--", fs::read_symlink("/proc/self/exe").string(),
           "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_CarpetaIlegibleEnVentana.*"},
          {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"},
          {"DISPLAY=" + servidor.display(), "XDG_RUNTIME_DIR=" + servidor.runtime().string()}),
      std::chrono::seconds(300));
  EXPECT_EQ(salida.codigo, 0) << salida.stdout_ << salida.stderr_;
}

}  // namespace
}  // namespace ormelan_app
