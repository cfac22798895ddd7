// Commands killed at random moments: `constituir`, `convocar` and `libro abrir` each run in a
// child process that is killed after a random delay up to a little past the command's whole
// run, a few hundred times in all; every time the folder holds either nothing of what the
// command makes or all of it, loadable by the window's load.
//
// Whatever may start the signature verifier's threads runs in a child of its own, so that this
// process stays free to fork.
#include <gtest/gtest.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "prueba.h"

namespace ormelan_comandos {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using prueba::Carpeta;

// The function's result as a child's exit code.
int en_hijo(const std::function<int()>& hacer) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(hacer());
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

int correr(const fs::path& dir, const std::vector<std::string>& argumentos) {
  std::ostringstream salida, errores;
  std::istringstream entrada;
  Contexto contexto{salida, errores, entrada, [] { return prueba::kAhora; }, dir};
  return ejecutar(argumentos, contexto);
}

// Runs the command in a child killed after `espera`; whether it ended by itself first.
bool matar(const fs::path& dir, const std::vector<std::string>& argumentos,
           std::chrono::microseconds espera) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(correr(dir, argumentos));
  std::this_thread::sleep_for(espera);
  ::kill(pid, SIGKILL);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return WIFEXITED(estado);
}

// What the load makes of the folder, read in a child.
enum Estado { kNada = 10, kEntero = 11, kRoto = 12 };
using Juicio = std::function<Estado(const fs::path&, const ormelan_app::modelo::Modelo&)>;

Estado juzgar(const fs::path& dir, const Juicio& juicio) {
  return static_cast<Estado>(en_hijo([&] {
    return static_cast<int>(
        juicio(dir, ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Asamblea, {})));
  }));
}

bool comunidad_entera(const ormelan_app::modelo::Modelo& m) {
  return m.hay_ayllu() && m.ayllu()->constitucion_firmada && m.miembros().size() == 3 &&
         m.alias_locales() == std::vector<std::string>{"ana", "beto", "ceci"} &&
         std::all_of(m.miembros().begin(), m.miembros().end(),
                     [](const auto& f) { return f.llave_aqui; });
}

struct Caso {
  std::string_view nombre;
  std::vector<std::vector<std::string>> antes;  // what the folder holds first
  std::vector<std::string> orden;
  Juicio juicio;
  // Whether to run the command again after a kill that left nothing: the folder then is not
  // the one it started from.
  bool repetir = false;
  // What the folder is brought to after `antes`, in a child: the window's actions.
  std::function<bool(const fs::path&)> acciones = nullptr;
};

void matar_muchas_veces(const Caso& caso, int veces) {
  SCOPED_TRACE(caso.nombre);
  Carpeta carpeta;
  const fs::path plantilla = carpeta.ruta() / "plantilla";
  for (const auto& orden : caso.antes)
    ASSERT_EQ(en_hijo([&] { return correr(plantilla, orden); }), kBien) << orden[0];
  if (caso.acciones) {
    ASSERT_EQ(en_hijo([&] { return caso.acciones(plantilla) ? 0 : 1; }), 0);
  }

  // The command's whole run, as long as it takes here.
  Clock::duration entera{};
  for (int i = 0; i < 3; ++i) {
    const fs::path dir = carpeta.ruta() / ("medida" + std::to_string(i));
    if (fs::exists(plantilla)) fs::copy(plantilla, dir, fs::copy_options::recursive);
    const auto desde = Clock::now();
    ASSERT_EQ(en_hijo([&] { return correr(dir, caso.orden); }), kBien);
    entera = std::max(entera, Clock::now() - desde);
    ASSERT_EQ(juzgar(dir, caso.juicio), kEntero);
  }

  std::mt19937_64 azar(std::random_device{}());
  const auto hasta = std::chrono::duration_cast<std::chrono::microseconds>(entera * 6 / 5);
  std::uniform_int_distribution<int64_t> espera(0, hasta.count());
  int cortadas = 0;
  for (int i = 0; i < veces; ++i) {
    const fs::path dir = carpeta.ruta() / "ayllu";
    fs::remove_all(dir);
    if (fs::exists(plantilla)) fs::copy(plantilla, dir, fs::copy_options::recursive);
    const std::chrono::microseconds cuando(espera(azar));
    if (!matar(dir, caso.orden, cuando)) ++cortadas;
    const Estado estado = juzgar(dir, caso.juicio);
    ASSERT_NE(estado, kRoto) << "killed after " << cuando.count() << " µs";
    ASSERT_TRUE(estado == kNada || estado == kEntero) << estado;
    // What a kill leaves never stands in the way: the command run again succeeds.
    if (estado == kNada && caso.repetir) {
      ASSERT_EQ(en_hijo([&] { return correr(dir, caso.orden); }), kBien)
          << "killed after " << cuando.count() << " µs";
      ASSERT_EQ(juzgar(dir, caso.juicio), kEntero);
      // Nor is anything of the killed run left beside the folder.
      for (const auto& entrada : fs::directory_iterator(carpeta.ruta()))
        ASSERT_FALSE(entrada.path().filename().string().starts_with(".ayllu.")) << entrada.path();
    }
  }
  EXPECT_GT(cortadas, 0) << "no kill landed before the command's end";
}

TEST(Matar, ConstituirKilledAtAnyMomentLeavesNothingOrAWholeFolder) {
  const Caso caso = {"constituir",
                     {},
                     prueba::kConstituir,
                     [](const fs::path& dir, const ormelan_app::modelo::Modelo& m) {
                       if (!fs::exists(dir / "constitucion.acta") &&
                           !fs::exists(dir / "padron.pad") && !fs::exists(dir / "claves"))
                         return kNada;
                       return comunidad_entera(m) && m.aviso().empty() ? kEntero : kRoto;
                     },
                     true};
  matar_muchas_veces(caso, 100);
}

TEST(Matar, ConvocarKilledAtAnyMomentLeavesNothingOrAWholeFolder) {
  const Caso caso = {"convocar",
                     {prueba::kConstituir},
                     prueba::kConvocar,
                     [](const fs::path& dir, const ormelan_app::modelo::Modelo& m) {
                       if (!comunidad_entera(m)) return kRoto;
                       if (!m.hay_asamblea()) return fs::exists(dir / "actual") ? kRoto : kNada;
                       return m.puntos().size() == 3 && m.asamblea()->convocante == "ana" &&
                                      m.puntos()[1].secreta &&
                                      m.puntos()[0].propuesta == "Faena de limpieza del canal"
                                  ? kEntero
                                  : kRoto;
                     }};
  matar_muchas_veces(caso, 100);
}

TEST(Matar, LibroAbrirKilledAtAnyMomentLeavesNothingOrAWholeFolder) {
  const Caso caso = {"libro abrir",
                     {prueba::kConstituir},
                     prueba::kLibroAbrir,
                     [](const fs::path& dir, const ormelan_app::modelo::Modelo& m) {
                       if (!comunidad_entera(m)) return kRoto;
                       if (!m.hay_libro()) return fs::exists(dir / "libro.estado") ? kRoto : kNada;
                       return m.libro_verde() ? kEntero : kRoto;
                     }};
  matar_muchas_veces(caso, 100);
}

// An entry cut short at any moment leaves the minutes either entered into a book that verifies,
// or not entered with the book as it was, so that entering them again succeeds; never a book
// that the folder's other files show short.
TEST(Matar, ActaAsentarKilledAtAnyMomentLeavesTheMinutesEnteredOrNot) {
  const Caso caso = {"acta asentar",
                     {prueba::kConstituir, prueba::kConvocar, prueba::kLibroAbrir},
                     {"acta", "asentar", "--como", "ana"},
                     [](const fs::path&, const ormelan_app::modelo::Modelo& m) {
                       if (!comunidad_entera(m) || !m.hay_libro() || !m.libro_verde()) return kRoto;
                       return m.acta_asentada() ? kEntero : kNada;
                     },
                     true,
                     [](const fs::path& dir) {
                       namespace modelo = ormelan_app::modelo;
                       const ormelan_store::Almacen almacen(dir);
                       return modelo::asistir(almacen, "ana") && modelo::asistir(almacen, "beto") &&
                              modelo::cerrar(almacen, 0) && modelo::firmar(almacen, "ana") &&
                              modelo::firmar(almacen, "beto");
                     }};
  matar_muchas_veces(caso, 100);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_comandos
