#include "dravel_atk/puente.h"

#include <ayllu_prueba/carpeta.h>
#include <ayllu_prueba/patron.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace dravel_atk {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kDbusRunSession = "/usr/bin/dbus-run-session";  // dbus-daemon
constexpr const char* kServicioAtSpi =
    "/usr/share/dbus-1/services/org.a11y.Bus.service";  // at-spi2-core
constexpr const char* kAplicacion = "dravel-atk-prueba";

// Every wait below ends as soon as what it waits for comes; this bound only tells a bridge
// that is stuck from one that is slow on a busy machine.
constexpr std::chrono::seconds kPaciencia(120);
const std::string kPacienciaTexto = std::to_string(kPaciencia.count());

struct Salida {
  int status = -1;
  std::string texto;
  std::string error;  // what it wrote on standard error
};

// Starts `argv` with `extra` added to the environment (a name alone is taken out of it), its
// standard output on `out` and its standard error on `err`, which the child alone keeps.
pid_t lanzar(const std::vector<std::string>& argv, const std::vector<std::string>& extra, int out,
             int err) {
  const pid_t hijo = fork();
  if (hijo == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const std::string& par : extra) {
      if (par.find('=') == std::string::npos) {
        unsetenv(par.c_str());
      } else {
        putenv(const_cast<char*>(par.c_str()));
      }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return hijo;
}

// The exit status of a child that ended, or -1.
int reaped(pid_t hijo) {
  int status = 0;
  waitpid(hijo, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `argv` with `extra` added to the environment (a name alone is taken out of it) and returns
// its exit status, output and standard error.
Salida correr(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
  int tubo[2], tubo_error[2];
  if (pipe2(tubo, O_CLOEXEC) != 0) return {};
  if (pipe2(tubo_error, O_CLOEXEC) != 0) {
    close(tubo[0]);
    close(tubo[1]);
    return {};
  }
  const pid_t hijo = lanzar(argv, extra, tubo[1], tubo_error[1]);
  close(tubo[1]);
  close(tubo_error[1]);
  Salida salida;
  // Both are read as they come, so that neither fills while the other is waited on.
  pollfd fds[2] = {{tubo[0], POLLIN, 0}, {tubo_error[0], POLLIN, 0}};
  std::string* destinos[2] = {&salida.texto, &salida.error};
  for (int abiertos = 2; abiertos > 0;) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        destinos[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --abiertos;
      }
    }
  }
  salida.status = reaped(hijo);
  return salida;
}

Salida sonda(std::vector<std::string> args) {
  args.insert(args.begin(), {DRAVEL_ATK_SONDA});
  return correr(args);
}

// The probe started beside the test, listening as a reader does, what it writes (standard
// output and error, as they come) read while the test goes on; it is killed by its pid when
// the test is done with it, unless it ended.
class Escucha {
 public:
  explicit Escucha(std::vector<std::string> args) {
    args.insert(args.begin(), {DRAVEL_ATK_SONDA});
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return;
    pid_ = lanzar(args, {}, tubo[1], tubo[1]);
    close(tubo[1]);
    fd_ = tubo[0];
  }
  ~Escucha() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      reaped(pid_);
    }
    if (fd_ >= 0) close(fd_);
  }
  Escucha(const Escucha&) = delete;
  Escucha& operator=(const Escucha&) = delete;

  // Reads until what it wrote holds `buscado` at `desde` or after, within `limite`: where.
  std::optional<size_t> hasta(std::string_view buscado,
                              std::chrono::milliseconds limite = kPaciencia, size_t desde = 0) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    for (;;) {
      if (const size_t at = leido_.find(buscado, desde); at != std::string::npos) return at;
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
          fin - std::chrono::steady_clock::now());
      if (falta.count() <= 0 || !leer(static_cast<int>(falta.count()))) return std::nullopt;
    }
  }
  // Reads to its end, the probe ending by itself within `kPaciencia`: its exit status, or -1
  // when it did not end (it is killed then).
  int fin() {
    const auto fin = std::chrono::steady_clock::now() + kPaciencia;
    while (!cerrado_) {
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
          fin - std::chrono::steady_clock::now());
      if (falta.count() <= 0) return -1;
      leer(static_cast<int>(falta.count()));
    }
    const int status = reaped(pid_);
    pid_ = -1;
    return status;
  }
  const std::string& leido() const { return leido_; }

 private:
  // Reads what comes within `ms`; false when nothing came or the probe closed its end.
  bool leer(int ms) {
    pollfd fd{fd_, POLLIN, 0};
    if (cerrado_ || fd_ < 0 || poll(&fd, 1, ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      cerrado_ = true;
      return false;
    }
    leido_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  bool cerrado_ = false;  // the probe closed its end
  std::string leido_;
};

Nodo nodo(Rol rol, std::string label, std::vector<NodeId> children = {}) {
  Nodo n;
  n.rol = rol;
  n.label = std::move(label);
  n.children = std::move(children);
  return n;
}

// A small screen: a heading, a button, a ticked check box and a required text field.
Actualizacion pantalla(NodeId foco) {
  Actualizacion u;
  Nodo raiz = nodo(Rol::Window, "Prueba", {1000});
  Nodo grupo = nodo(Rol::GenericContainer, "", {1001, 1002, 1003, 1004});
  grupo.label.reset();
  grupo.bounds = Bounds{0, 0, 400, 300};
  Nodo titulo = nodo(Rol::Heading, "Asamblea");
  Nodo boton = nodo(Rol::Button, "Votar");
  boton.bounds = Bounds{10, 20, 110, 60};
  boton.acciones.poner(Accion::Click);
  boton.acciones.poner(Accion::Focus);
  Nodo casilla = nodo(Rol::CheckBox, "Presente");
  casilla.toggled = true;
  casilla.acciones.poner(Accion::Focus);
  Nodo campo = nodo(Rol::TextInput, "Alias");
  campo.required = true;
  campo.description = "como firma";
  u.nodes = {{1, raiz},     {1000, grupo},   {1001, titulo},
             {1002, boton}, {1003, casilla}, {1004, campo}};
  u.focus = foco;
  return u;
}

// The runtime's side, reduced: the bridge's handlers post into a queue, and one thread (the
// "UI thread") answers them by pushing trees, as the runtime does.
class Runtime {
 public:
  // `pantalla_de` is the screen it pushes, given the focused node.
  explicit Runtime(bool empezar_al_crear = true,
                   std::function<Actualizacion(NodeId)> pantalla_de = pantalla)
      : pantalla_de_(std::move(pantalla_de)),
        puente_({kAplicacion, "Prueba", empezar_al_crear}, {[this] {
                                                              post({Evento::Inicial, {}});
                                                            },
                                                            [this](PeticionAccion p) {
                                                              post({Evento::Accion, p});
                                                            },
                                                            [this] {
                                                              post({Evento::Desactivado, {}});
                                                            }}),
        ui_([this] { bucle(); }) {
    puente_.poner_origen(100, 200);
  }
  ~Runtime() {
    post({Evento::Fin, {}});
    ui_.join();
  }

  Puente& puente() { return puente_; }

  // Waits until `cuenta` says so, at most `kPaciencia`.
  template <typename F>
  bool esperar(F cuenta) {
    std::unique_lock lock(mutex_);
    return cambio_.wait_for(lock, kPaciencia, [&] { return cuenta(*this); });
  }

  int iniciales = 0;
  int desactivados = 0;
  std::vector<PeticionAccion> acciones;

  // Called on the UI thread when a client's first read asks for the tree, before the tree is
  // pushed: what the runtime was doing as the request came (a key to hand over).
  void antes_del_arbol(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    antes_del_arbol_ = std::move(f);
  }

 private:
  enum class Evento { Inicial, Accion, Desactivado, Fin };
  struct Mensaje {
    Evento evento;
    PeticionAccion peticion;
  };

  void post(Mensaje m) {
    {
      std::lock_guard lock(mutex_);
      cola_.push_back(std::move(m));
    }
    cambio_.notify_all();
  }

  void bucle() {
    for (;;) {
      Mensaje m;
      {
        std::unique_lock lock(mutex_);
        cambio_.wait(lock, [&] { return !cola_.empty(); });
        m = cola_.front();
        cola_.pop_front();
      }
      if (m.evento == Evento::Fin) return;
      std::function<void()> antes;
      {
        std::lock_guard lock(mutex_);
        if (m.evento == Evento::Inicial) antes = std::exchange(antes_del_arbol_, {});
      }
      if (antes) antes();
      {
        std::lock_guard lock(mutex_);
        if (m.evento == Evento::Inicial) ++iniciales;
        if (m.evento == Evento::Desactivado) ++desactivados;
        if (m.evento == Evento::Accion) acciones.push_back(m.peticion);
      }
      if (m.evento == Evento::Accion && m.peticion.accion == Accion::Focus)
        foco_ = m.peticion.target;
      if (m.evento != Evento::Desactivado) {
        puente_.actualizar_si_activo([&] { return pantalla_de_(foco_); });
      }
      cambio_.notify_all();
    }
  }

  std::function<Actualizacion(NodeId)> pantalla_de_;
  std::function<void()> antes_del_arbol_;
  Puente puente_;
  NodeId foco_ = kRaiz;
  std::mutex mutex_;
  std::condition_variable cambio_;
  std::deque<Mensaje> cola_;
  std::thread ui_;
};

// The AT-SPI tests run in a D-Bus session of their own, started by the test below; the
// accessibility bus and its registry come up by D-Bus activation.
class DISABLED_SesionAtSpi : public testing::Test {
 protected:
  static void SetUpTestSuite() { runtime = new Runtime(); }
  static void TearDownTestSuite() {
    delete runtime;
    runtime = nullptr;
  }
  static Runtime* runtime;
};
Runtime* DISABLED_SesionAtSpi::runtime = nullptr;

// What an AT-SPI client reads of the screen: role, name, states, actions and screen extents
// (the window's origin is at 100, 200; a node without a box is an empty one there). The roles
// and state names are AT-SPI's own. With no node focused the window holds the focus.
constexpr const char* kArbol =
    "frame|Prueba|active,enabled,focused,sensitive,showing,visible||100,200 0x0\n"
    "  panel||enabled,sensitive,showing,visible||100,200 400x300\n"
    "    heading|Asamblea|enabled,sensitive,showing,visible||100,200 0x0\n"
    "    push button|Votar|enabled,focusable,sensitive,showing,visible|click,focus|110,220 100x40\n"
    "    check box|Presente|checked,enabled,focusable,sensitive,showing,visible,checkable|focus|"
    "100,200 0x0\n"
    "    entry|Alias|editable,enabled,sensitive,showing,single-line,visible,required||100,200 "
    "0x0\n";

TEST_F(DISABLED_SesionAtSpi, AClientReadsRolesNamesAndStatesAndALaterOneTheSame) {
  bool construido = false;
  runtime->puente().actualizar_si_activo([&] {
    construido = true;
    return Actualizacion{};
  });
  EXPECT_FALSE(construido) << "no tree is built before a client asks";

  const Salida primera = sonda({"arbol", kAplicacion});
  ASSERT_EQ(primera.status, 0);
  EXPECT_EQ(primera.texto, kArbol);
  EXPECT_TRUE(runtime->puente().activo());

  const Salida tardia = sonda({"arbol", kAplicacion});
  ASSERT_EQ(tardia.status, 0);
  EXPECT_EQ(tardia.texto, primera.texto);
  EXPECT_TRUE(runtime->esperar([](Runtime& r) { return r.iniciales == 1; }))
      << "the tree is asked for once: " << runtime->iniciales;
}

TEST_F(DISABLED_SesionAtSpi, FocusActionMovesTheFocusAndClickReachesTheRuntime) {
  const Salida foco = sonda({"foco", kAplicacion, "Presente"});
  ASSERT_EQ(foco.status, 0);
  EXPECT_EQ(foco.texto, "foco: Presente\n");

  ASSERT_EQ(sonda({"accion", kAplicacion, "Votar", "click"}).status, 0);
  ASSERT_TRUE(runtime->esperar([](Runtime& r) { return r.acciones.size() >= 2; }));
  EXPECT_EQ(runtime->acciones[0].accion, Accion::Focus);
  EXPECT_EQ(runtime->acciones[0].target, 1003u);
  EXPECT_EQ(runtime->acciones[1].accion, Accion::Click);
  EXPECT_EQ(runtime->acciones[1].target, 1002u);

  // A client that comes later reads the focus where the action left it.
  const Salida arbol = sonda({"arbol", kAplicacion});
  EXPECT_NE(arbol.texto.find("check box|Presente|checked,enabled,focusable,focused"),
            std::string::npos)
      << arbol.texto;
}

TEST_F(DISABLED_SesionAtSpi, TurningAccessibilityOffDeactivatesUntilAskedAgain) {
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  // Assistive technology turns accessibility on when it starts and off when it leaves.
  for (const bool enabled : {true, false}) {
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);
  }
  g_object_unref(bus);
  ASSERT_TRUE(runtime->esperar([](Runtime& r) { return r.desactivados == 1; }));
  EXPECT_FALSE(runtime->puente().activo());

  const int antes = runtime->iniciales;
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  EXPECT_TRUE(runtime->esperar([&](Runtime& r) { return r.iniciales == antes + 1; }));
  EXPECT_TRUE(runtime->puente().activo());
}

// A reader's key listener (the probe's, through the registry) hears each key before the
// application does; the keys it consumes are its own, and the bridge says so.
TEST_F(DISABLED_SesionAtSpi, AKeyTheReaderConsumesIsNotTheApplications) {
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  ASSERT_TRUE(runtime->puente().activo());
  Escucha lector({"teclas", kPacienciaTexto, "F9", "F12"});
  ASSERT_TRUE(lector.hasta("escuchando\n")) << lector.leido();
  // The registry learns of the listener in its own time: F12, which the cases leave alone, is
  // handed over until the listener consumes it, and only then the cases.
  const auto fin = std::chrono::steady_clock::now() + kPaciencia;
  std::uint32_t tiempo = 0;
  bool escucha = false;
  while (!escucha && std::chrono::steady_clock::now() < fin)
    escucha = runtime->puente().tecla_para_lectores({true, 0, 0xffc9, 96, ++tiempo, "F12"});
  ASSERT_TRUE(escucha) << "the listener consumed no F12 within " << kPaciencia.count() << " s";
  runtime->puente().tecla_para_lectores({false, 0, 0xffc9, 96, ++tiempo, "F12"});
  struct Caso {
    const char* name;
    Tecla tecla;
    bool consumida;
  };
  const Caso casos[] = {
      {"F9 pressed", {true, 0, 0xffc6, 75, tiempo + 10, "F9"}, true},
      {"F9 released", {false, 0, 0xffc6, 75, tiempo + 20, "F9"}, true},
      {"a pressed", {true, 0, 0x61, 38, tiempo + 30, "a"}, false},
      {"a released", {false, 0, 0x61, 38, tiempo + 40, "a"}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runtime->puente().tecla_para_lectores(c.tecla), c.consumida);
  }
  ASSERT_TRUE(lector.hasta("consumida|F9|soltada\n")) << lector.leido();
  // What the listener heard of the cases, the handshake's F12 left out.
  std::string oido;
  const std::string& todo = lector.leido();
  for (size_t at = 0; at < todo.size();) {
    const size_t fin_linea = std::min(todo.find('\n', at), todo.size()) + 1;
    const std::string linea = todo.substr(at, fin_linea - at);
    if (linea != "escuchando\n" && linea.find("|F12|") == std::string::npos) oido += linea;
    at = fin_linea;
  }
  EXPECT_EQ(oido, "consumida|F9|pulsada\nconsumida|F9|soltada\n");
}

// A text the reader reads (the heading) has the text interface; a button does not.
TEST_F(DISABLED_SesionAtSpi, TextsOfferTheTextInterface) {
  const Salida titulo = sonda({"texto", kAplicacion, "Asamblea"});
  EXPECT_EQ(titulo.status, 0);
  EXPECT_EQ(titulo.texto, "texto: Asamblea\n");
  EXPECT_NE(sonda({"texto", kAplicacion, "Votar"}).status, 0);
}

// A text the screen lays out in lines is reviewed line by line, each where the screen shows
// it; a line the screen hides (scrolled away, its box empty) is not read.
TEST_F(DISABLED_SesionAtSpi, ATextIsReviewedByTheLinesTheScreenShows) {
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  Actualizacion u;
  Nodo raiz = nodo(Rol::Window, "Prueba", {1000});
  raiz.bounds = Bounds{0, 0, 400, 300};
  Nodo aviso = nodo(Rol::Label, "primera línea segunda tercera");
  aviso.bounds = Bounds{10, 10, 200, 50};
  aviso.renglones = {{0, {10, 10, 120, 30}}, {14, {10, 30, 90, 50}}, {22, {10, 50, 80, 50}}};
  u.nodes = {{1, raiz}, {1000, aviso}};
  runtime->puente().actualizar_si_activo([&] { return u; });
  runtime->puente().esperar_aplicado();
  EXPECT_EQ(sonda({"repaso", kAplicacion}).texto, "label|primera línea\nlabel|segunda\n");
  runtime->puente().actualizar_si_activo([] { return pantalla(kRaiz); });
  runtime->puente().esperar_aplicado();
  EXPECT_EQ(sonda({"esperar", kAplicacion, kPacienciaTexto, "push button|Votar|"}).status, 0);
}

// The node behind "Votar" stops being a button: the reader gets a new object with the new role,
// and the button's object is gone, so that nothing goes on telling the old role.
TEST_F(DISABLED_SesionAtSpi, ANodeWhoseRoleChangesIsANewObject) {
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  Actualizacion otra = pantalla(kRaiz);
  for (auto& [id, n] : otra.nodes) {
    if (id == 1002) {
      n.rol = Rol::Heading;
      n.acciones = {};
    }
  }
  runtime->puente().actualizar_si_activo([&] { return otra; });
  runtime->puente().esperar_aplicado();
  const Salida arbol =
      sonda({"esperar", kAplicacion, kPacienciaTexto, "heading|Votar|", "!push button|Votar|"});
  EXPECT_EQ(arbol.status, 0) << arbol.texto;
  // Back as it was, for the tests after this one.
  runtime->puente().actualizar_si_activo([] { return pantalla(kRaiz); });
  runtime->puente().esperar_aplicado();
  EXPECT_EQ(sonda({"esperar", kAplicacion, kPacienciaTexto, "push button|Votar|"}).status, 0);
}

// The window reports its size at its origin; what lies out of sight is not showing, and what a
// clipping view cuts away not visible either; the page shown is its tab's selection, never a
// check; a group is a panel, whose name a reader tells as the focus enters it.
TEST_F(DISABLED_SesionAtSpi, ExtentsSightTabsAndGroups) {
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  Actualizacion u;
  Nodo raiz = nodo(Rol::Window, "Prueba", {1000});
  raiz.bounds = Bounds{0, 0, 400, 300};
  Nodo todo = nodo(Rol::GenericContainer, "", {1001, 1004, 1005, 1006});
  todo.label.reset();
  Nodo pestanas = nodo(Rol::TabList, "pantallas", {1002, 1003});
  Nodo uno = nodo(Rol::Tab, "uno");
  uno.toggled = true;
  Nodo dos = nodo(Rol::Tab, "dos");
  dos.toggled = false;
  Nodo grupo = nodo(Rol::Group, "quién eres");
  Nodo lejos = nodo(Rol::Label, "lejos");
  lejos.mostrado = false;
  Nodo cortado = nodo(Rol::Label, "cortado");
  cortado.mostrado = false;
  cortado.visible = false;
  u.nodes = {{1, raiz},   {1000, todo},  {1001, pestanas}, {1002, uno},
             {1003, dos}, {1004, grupo}, {1005, lejos},    {1006, cortado}};
  runtime->puente().actualizar_si_activo([&] { return u; });
  runtime->puente().esperar_aplicado();
  const Salida arbol =
      sonda({"esperar", kAplicacion, kPacienciaTexto, "frame|Prueba|*|100,200 400x300",
             "page tab list|pantallas|", "page tab|uno|*selectable,selected,",
             "!page tab|dos|*selected", "!page tab|*checked", "panel|quién eres|",
             "label|lejos|enabled,sensitive,visible|", "label|cortado|enabled,sensitive|"});
  EXPECT_EQ(arbol.status, 0) << arbol.texto;
  runtime->puente().actualizar_si_activo([] { return pantalla(kRaiz); });
  runtime->puente().esperar_aplicado();
  EXPECT_EQ(sonda({"esperar", kAplicacion, kPacienciaTexto, "push button|Votar|"}).status, 0);
}

// What a reader hears of three changes: a tab pressed shows another screen, and the new
// screen's name, then its focus, come before the tab's selection; an envelope opened on a card
// is told alone, not with the card it is on, while a card's own change is told; and a window
// that gains the keyboard tells its focus after itself.
TEST_F(DISABLED_SesionAtSpi, TheFocusFirstTheInnerNewsAloneTheFocusOnActivation) {
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  const auto con = [](std::string titulo, bool en_dos, NodeId foco, std::string tarjeta,
                      std::string sobre) {
    Actualizacion u;
    Nodo raiz = nodo(Rol::Window, std::move(titulo), {1000});
    Nodo todo = nodo(Rol::GenericContainer, "", {1001, 1004, en_dos ? NodeId{1008} : 1005, 1006});
    todo.label.reset();
    Nodo pestanas = nodo(Rol::TabList, "pantallas", {1002, 1003});
    Nodo uno = nodo(Rol::Tab, "uno");
    uno.toggled = !en_dos;
    uno.acciones.poner(Accion::Focus);
    Nodo dos = nodo(Rol::Tab, "dos");
    dos.toggled = en_dos;
    dos.acciones.poner(Accion::Focus);
    Nodo titular = nodo(Rol::Heading, en_dos ? "Dos" : "Uno");
    titular.acciones.poner(Accion::Focus);
    Nodo carta = nodo(Rol::GenericContainer, std::move(tarjeta), {1007});
    carta.vivo = true;
    Nodo abierto = nodo(Rol::Label, std::move(sobre));
    abierto.vivo = true;
    u.nodes = {{1, raiz},     {1000, todo},   {1001, pestanas},
               {1002, uno},   {1003, dos},    {1004, nodo(Rol::Label, "fijo")},
               {1006, carta}, {1007, abierto}};
    u.nodes.emplace_back(en_dos ? NodeId{1008} : NodeId{1005}, titular);
    u.focus = foco;
    return u;
  };
  const auto poner = [&](Actualizacion u) {
    runtime->puente().actualizar_si_activo([&] { return u; });
    runtime->puente().esperar_aplicado();
  };
  poner(con("Prueba · Uno", false, 1002, "Cuota: 0", ""));
  Escucha oido({"oir", kAplicacion, kPacienciaTexto});
  ASSERT_TRUE(oido.hasta("escuchando\n")) << oido.leido();
  // The registry learns of the listener in its own time: the card, away from the focus, is
  // changed and changed back until the listener hears it told back; what it heard until then
  // is left out.
  const auto fin = std::chrono::steady_clock::now() + kPaciencia;
  const std::string vuelta = "aviso|Cuota: 0\n";
  std::optional<size_t> listo;
  while (!listo && std::chrono::steady_clock::now() < fin) {
    poner(con("Prueba · Uno", false, 1002, "Cuota: sonda", ""));
    poner(con("Prueba · Uno", false, 1002, "Cuota: 0", ""));
    listo = oido.hasta(vuelta, 1s);
  }
  ASSERT_TRUE(listo) << "the listener heard nothing within " << kPaciencia.count() << " s";
  const size_t desde = *listo + vuelta.size();
  poner(con("Prueba · Dos", true, 1008, "Cuota: 0", ""));
  poner(con("Prueba · Dos", true, 1008, "Cuota: 1", "sobre abierto: Cuota"));
  poner(con("Prueba · Dos", true, 1008, "Cuota: 2", "sobre abierto: Cuota"));
  runtime->puente().ventana_activa(false);
  runtime->puente().ventana_activa(true);
  // The window's activation, and the focus it tells, come last: once they are heard, so is
  // everything before them.
  const std::optional<size_t> activada =
      oido.hasta("ventana|activate|Prueba · Dos\n", kPaciencia, desde);
  ASSERT_TRUE(activada) << oido.leido();
  EXPECT_TRUE(oido.hasta("foco|heading|Dos\n", kPaciencia, *activada)) << oido.leido();
  const std::string oidas = oido.leido().substr(desde);
  const size_t nombre = oidas.find("nombre|frame|Prueba · Dos\n");
  const size_t foco = oidas.find("foco|heading|Dos\n");
  const size_t pestana = oidas.find("estado|selected|page tab|dos\n");
  EXPECT_NE(nombre, std::string::npos) << oidas;
  EXPECT_LT(nombre, foco) << oidas;
  EXPECT_LT(foco, pestana) << oidas;
  EXPECT_EQ(oidas.find("foco|page tab|dos"), std::string::npos) << oidas;
  // The window's new name is told by its name change alone, not by a notification besides.
  EXPECT_EQ(oidas.find("aviso|Prueba · Dos"), std::string::npos) << oidas;
  EXPECT_NE(oidas.find("aviso|sobre abierto: Cuota\n"), std::string::npos) << oidas;
  EXPECT_EQ(oidas.find("aviso|Cuota: 1"), std::string::npos) << oidas;
  EXPECT_NE(oidas.find("aviso|Cuota: 2\n"), std::string::npos) << oidas;
  const size_t activa = oidas.find("ventana|activate|Prueba · Dos\n");
  ASSERT_NE(activa, std::string::npos) << oidas;
  EXPECT_NE(oidas.find("foco|heading|Dos\n", activa), std::string::npos) << oidas;

  poner(pantalla(kRaiz));
  EXPECT_EQ(sonda({"esperar", kAplicacion, kPacienciaTexto, "push button|Votar|"}).status, 0);
}

// One push takes the focused button away, moves the focus onto a card and changes what the
// card holds, as a presence signed with a Tab typed at once does. A reader speaks a new focus
// with what it holds, by the children it was told of: told them before the focus, it reads
// the card and everything in it as they are, none of it gone.
TEST_F(DISABLED_SesionAtSpi, AReaderReadsANewFocusAndWhatItHoldsAsThePushLeftThem) {
  ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
  const auto sala = [](bool presente, NodeId foco) {
    Actualizacion u;
    Nodo todo = nodo(Rol::GenericContainer, "", {2000, 2001});
    todo.label.reset();
    if (presente) todo.children = {2001};
    Nodo boton = nodo(Rol::Button, "estoy presente");
    boton.acciones.poner(Accion::Focus);
    Nodo tarjeta = nodo(Rol::GenericContainer, "Faena", {presente ? NodeId{2003} : NodeId{2002}});
    tarjeta.acciones.poner(Accion::Focus);
    u.nodes = {{1, nodo(Rol::Window, "Prueba", {1000})}, {1000, todo}, {2001, tarjeta}};
    if (presente) {
      Nodo voto = nodo(Rol::Button, "a favor");
      voto.acciones.poner(Accion::Focus);
      u.nodes.emplace_back(2003, voto);
    } else {
      u.nodes.emplace_back(2000, boton);
      u.nodes.emplace_back(2002, nodo(Rol::Label, "firma tu presencia para votar"));
    }
    u.focus = foco;
    return u;
  };
  const auto poner = [&](Actualizacion u) {
    runtime->puente().actualizar_si_activo([&] { return u; });
    runtime->puente().esperar_aplicado();
  };
  poner(sala(false, 2000));
  Escucha oido({"oir", kAplicacion, kPacienciaTexto});
  ASSERT_TRUE(oido.hasta("escuchando\n")) << oido.leido();
  // Until the listener hears the card focused: it has then read what the card holds.
  const auto fin = std::chrono::steady_clock::now() + kPaciencia;
  std::optional<size_t> oida;
  while (!oida && std::chrono::steady_clock::now() < fin) {
    poner(sala(false, 2001));
    poner(sala(false, 2000));
    oida = oido.hasta("foco|panel|Faena\n", 1s);
  }
  ASSERT_TRUE(oida) << "the listener heard nothing within " << kPaciencia.count() << " s";
  const std::optional<size_t> boton =
      oido.hasta("foco|push button|estoy presente\n", kPaciencia, *oida);
  ASSERT_TRUE(boton) << oido.leido();
  poner(sala(true, 2001));
  // Then the focus on the card's new button, whose line comes after all the first one said.
  poner(sala(true, 2003));
  const std::optional<size_t> voto = oido.hasta("foco|push button|a favor\n", kPaciencia, *boton);
  ASSERT_TRUE(voto) << oido.leido();
  const std::string oidas = oido.leido().substr(*boton, *voto - *boton);
  EXPECT_NE(oidas.find("foco|panel|Faena\n"), std::string::npos) << oidas;
  EXPECT_EQ(oidas.find("ilegible|"), std::string::npos) << oidas;

  poner(pantalla(kRaiz));
  EXPECT_EQ(sonda({"esperar", kAplicacion, kPacienciaTexto, "push button|Votar|"}).status, 0);
}

// A window made again after a suspension gets a bridge of its own, served as the first was.
TEST(DISABLED_SesionAtSpiOtraVez, ABridgeMadeAgainIsServedAgain) {
  for (int vez = 0; vez < 2; ++vez) {
    Runtime runtime;
    const Salida arbol = sonda({"arbol", kAplicacion});
    ASSERT_EQ(arbol.status, 0) << vez;
    EXPECT_EQ(arbol.texto, kArbol) << vez;
  }
}

// A bridge told to wait is inactive until it is started, and is then served as one started
// at once.
TEST(DISABLED_SesionAtSpiTardia, ABridgeStartedLaterIsServedFromThen) {
  Runtime runtime(/*empezar_al_crear=*/false);
  runtime.puente().esperar_aplicado();
  EXPECT_FALSE(runtime.puente().activo());
  runtime.puente().empezar();
  const Salida arbol = sonda({"arbol", kAplicacion});
  ASSERT_EQ(arbol.status, 0);
  EXPECT_EQ(arbol.texto, kArbol);
  EXPECT_TRUE(runtime.puente().activo());
}

// A client that starts reading the window while the runtime waits for a key's answer (the
// request for the tree waits in the runtime's loop behind that key) is given the whole
// window: the tree is pushed from the key's wait, and the key is answered after it.
TEST(DISABLED_SesionAtSpiTecla, AReaderThatStartsReadingAsAKeyWaitsReadsTheWholeWindow) {
  Runtime runtime;
  int dados = 0;
  std::optional<bool> consumida;
  runtime.antes_del_arbol([&] {
    consumida = runtime.puente().tecla_para_lectores({true, 0, 0x61, 38, 1, "a"}, [&] {
      ++dados;
      runtime.puente().actualizar_si_activo([] { return pantalla(kRaiz); });
    });
  });
  const Salida arbol = sonda({"arbol", kAplicacion});
  ASSERT_EQ(arbol.status, 0);
  EXPECT_EQ(arbol.texto, kArbol);
  EXPECT_TRUE(runtime.esperar([](Runtime& r) { return r.iniciales == 1; }));
  EXPECT_EQ(dados, 1);
  EXPECT_EQ(consumida, false);
}

// What the process writes on standard error from the making of this to `texto`: the bridge's
// thread writes there, and so do ATK and atk-bridge under it.
class ErrorDelProceso {
 public:
  ErrorDelProceso() : archivo_(std::tmpfile()) {
    if (archivo_ == nullptr) return;
    std::fflush(stderr);
    copia_ = dup(STDERR_FILENO);
    dup2(fileno(archivo_), STDERR_FILENO);
  }
  ~ErrorDelProceso() {
    devolver();
    if (archivo_ != nullptr) std::fclose(archivo_);
  }
  ErrorDelProceso(const ErrorDelProceso&) = delete;
  ErrorDelProceso& operator=(const ErrorDelProceso&) = delete;

  bool listo() const { return copia_ >= 0; }
  // Gives standard error back, and what was written on it meanwhile.
  std::string texto() {
    devolver();
    std::string out;
    if (archivo_ == nullptr) return out;
    std::rewind(archivo_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, archivo_)) > 0;) out.append(buffer, n);
    return out;
  }

 private:
  void devolver() {
    if (copia_ < 0) return;
    std::fflush(stderr);
    dup2(copia_, STDERR_FILENO);
    close(copia_);
    copia_ = -1;
  }

  std::FILE* archivo_;
  int copia_ = -1;
};

using ayllu_prueba::quejas;

// A card whose text the test changes while the runtime's thread builds trees with it.
class Tarjeta {
 public:
  std::string texto() const {
    std::lock_guard lock(mutex_);
    return texto_;
  }
  void poner(std::string texto) {
    std::lock_guard lock(mutex_);
    texto_ = std::move(texto);
  }

 private:
  mutable std::mutex mutex_;
  std::string texto_ = "Cuota: 1";
};

// A screen with a node of each kind the bridge publishes: texts with a box and without one,
// an empty one and one of several-byte characters, one cut away out of sight and one past the
// window's edge, a code with its text on demand, controls of each kind, a page tab, an
// expander, an alert, a node grafted from an external subtree, and a card whose change is
// told as a notification.
Actualizacion de_todo(NodeId foco, const std::string& tarjeta) {
  const auto en = [](Nodo n, double x, double y, double w, double h) {
    n.bounds = Bounds{x, y, x + w, y + h};
    return n;
  };
  const auto con = [](Nodo n, std::initializer_list<Accion> acciones) {
    for (Accion a : acciones) n.acciones.poner(a);
    return n;
  };
  Nodo raiz = en(nodo(Rol::Window, "Prueba", {1000}), 0, 0, 400, 300);
  Nodo todo = en(nodo(Rol::GenericContainer, "", {}), 0, 0, 400, 300);
  todo.label.reset();
  for (NodeId id = 1001; id <= 1016; ++id)
    if (id != 1013) todo.children.push_back(id);
  Nodo titulo = con(en(nodo(Rol::Heading, "Asamblea"), 10, 10, 120, 30), {Accion::Focus});
  titulo.nivel = 1;
  Nodo casilla = con(en(nodo(Rol::CheckBox, "Presente"), 10, 50, 90, 20), {Accion::Focus});
  casilla.toggled = true;
  Nodo campo = con(en(nodo(Rol::TextInput, "Alias"), 10, 80, 200, 30), {Accion::Focus});
  campo.required = true;
  campo.description = "como firma";
  campo.value = "ana";
  Nodo codigo =
      con(en(nodo(Rol::Image, "constancia del acta nº 1"), 220, 10, 160, 160), {Accion::Focus});
  codigo.texto_a_pedido = "AYLLU1-QRSTUVWXYZ0123456789";
  Nodo lejos = en(nodo(Rol::Label, "lejos"), 0, 900, 50, 20);
  lejos.mostrado = false;
  lejos.visible = false;
  Nodo detalles =
      con(en(nodo(Rol::TreeItem, "detalles"), 10, 200, 100, 20), {Accion::Click, Accion::Expand});
  detalles.expanded = false;
  Nodo uno = con(en(nodo(Rol::Tab, "uno"), 10, 230, 40, 20), {Accion::Focus});
  uno.toggled = true;
  Nodo carta = en(nodo(Rol::GenericContainer, tarjeta), 10, 260, 200, 30);
  carta.vivo = true;
  Nodo externo = con(en(nodo(Rol::Button, "del lienzo"), 300, 200, 60, 20),
                     {Accion::Click, Accion::ScrollIntoView});
  Actualizacion u;
  u.nodes = {
      {1, raiz},
      {1000, todo},
      {1001, titulo},
      {1002, con(en(nodo(Rol::Button, "Votar"), 10, 120, 100, 34), {Accion::Click, Accion::Focus})},
      {1003, casilla},
      {1004, campo},
      {1005, codigo},
      {1006, en(nodo(Rol::Status, "SIN QUÓRUM — 0 de 3 presentes"), 0, 280, 400, 20)},
      {1007, en(nodo(Rol::Label, ""), 10, 170, 0, 0)},
      {1008, nodo(Rol::Label, "Ñandú · año sin caja")},
      {1009, lejos},
      {1010, en(nodo(Rol::Label, "al borde"), 380, 150, 60, 20)},
      {1011, detalles},
      {1012, en(nodo(Rol::TabList, "pantallas", {1013}), 10, 230, 100, 20)},
      {1013, uno},
      {1014, carta},
      {1015, en(nodo(Rol::Alert, "no se hizo nada"), 10, 180, 200, 16)},
      {1016, en(nodo(Rol::GenericContainer, "lienzo", {NodeId{1} << 40}), 300, 200, 80, 40)},
      {NodeId{1} << 40, externo}};
  u.focus = foco;
  return u;
}

// A reader asks the application, the window, every node and a notification each question of
// every interface they say they have (the probe's `preguntar`), and asks the application where
// it lies without looking first: every question is answered, the application as its window,
// and the process prints nothing on standard error meanwhile.
TEST(DISABLED_SesionAtSpiPreguntas, EveryQuestionIsAnsweredWithNothingOnStandardError) {
  ErrorDelProceso error;
  ASSERT_TRUE(error.listo());
  std::string oido;
  std::string aviso;  // the notification the probe saw
  int status = -1;
  {
    Tarjeta tarjeta;
    Runtime runtime(true, [&](NodeId foco) { return de_todo(foco, tarjeta.texto()); });
    ASSERT_EQ(sonda({"arbol", kAplicacion}).status, 0);
    Escucha lector({"preguntar", kAplicacion, "aviso"});
    ASSERT_TRUE(lector.hasta("escuchando\n")) << lector.leido();
    // The registry learns of the listener in its own time: the card changes away from the
    // focus, which is on the heading, and back, until the probe has seen a change told.
    const auto fin = std::chrono::steady_clock::now() + kPaciencia;
    std::optional<size_t> visto;
    for (int vez = 0; !visto && std::chrono::steady_clock::now() < fin; ++vez) {
      tarjeta.poner(vez % 2 == 0 ? "Cuota: 2" : "Cuota: 1");
      runtime.puente().actualizar_si_activo([&] { return de_todo(1001, tarjeta.texto()); });
      visto = lector.hasta("aviso|", 1s);
    }
    status = lector.fin();
    oido = lector.leido();
    if (visto) {
      const size_t desde = *visto + std::string_view("aviso|").size();
      aviso = oido.substr(desde, oido.find('\n', desde) - desde);
    }
  }
  const std::string escrito = error.texto();
  EXPECT_EQ(status, 0) << oido;
  EXPECT_NE(aviso, "") << oido;
  const struct {
    const char* objeto;
    std::string linea;
  } casos[] = {
      {"the application, where its window is",
       "application|dravel-atk-prueba|Accessible,Application,Component,Collection|100,200 "
       "400x300\n"},
      {"the window", "  frame|Prueba|Accessible,Action,Component,Collection|100,200 400x300\n"},
      {"a button",
       "      push button|Votar|Accessible,Action,Component,Collection|110,320 100x34\n"},
      {"a text",
       "      heading|Asamblea|Accessible,Action,Component,Text,Collection|110,210 120x30\n"},
      {"the code",
       "      image|constancia del acta nº 1|Accessible,Action,Component,Text,"
       "Collection|320,210 160x160\n"},
      {"the external node",
       "        push button|del lienzo|Accessible,Action,Component,"
       "Collection|400,400 60x20\n"},
      {"the notification", "notification|" + aviso + "|Accessible,Collection|\n"},
  };
  for (const auto& c : casos)
    EXPECT_NE(oido.find(c.linea), std::string::npos) << c.objeto << "\n" << oido;
  EXPECT_EQ(quejas(escrito), "") << escrito;
}

TEST(PuenteAtSpi, ServesAClientInADBusSessionOfItsOwn) {
  ASSERT_TRUE(fs::exists(kDbusRunSession)) << kDbusRunSession << " is missing: install dbus-daemon";
  ASSERT_TRUE(fs::exists(kServicioAtSpi)) << kServicioAtSpi << " is missing: install at-spi2-core";
  const ayllu_prueba::Carpeta carpeta;  // owner-only, as a runtime folder is
  const std::string runtime_dir = carpeta.ruta();
  const Salida salida =
      correr({kDbusRunSession, "--", fs::read_symlink("/proc/self/exe").string(),
              "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_SesionAtSpi*"},
             {"XDG_RUNTIME_DIR=" + runtime_dir, "DISPLAY", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"});
  EXPECT_EQ(salida.status, 0) << salida.texto << salida.error;
  // Nothing a client asked in the session made the bridge complain on the terminal.
  EXPECT_EQ(quejas(salida.error), "") << salida.error;
}

TEST(Puente, WithoutASessionBusStaysInactiveAndHarmless) {
  const ayllu_prueba::Carpeta carpeta;  // owner-only, as a runtime folder is
  const std::string runtime_dir = carpeta.ruta();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DISPLAY");
  setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  int llamadas = 0;
  {
    Puente puente({kAplicacion, "Prueba"},
                  {[&] { ++llamadas; }, [&](PeticionAccion) { ++llamadas; }, [&] { ++llamadas; }});
    puente.esperar_aplicado();
    EXPECT_FALSE(puente.activo());
    bool construido = false;
    puente.actualizar_si_activo([&] {
      construido = true;
      return pantalla(kRaiz);
    });
    EXPECT_FALSE(construido);
  }
  EXPECT_EQ(llamadas, 0);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_atk
