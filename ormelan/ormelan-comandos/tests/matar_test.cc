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
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>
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

// `acta asentar` stopped dead at each step it writes, as a kill there leaves it: before the book,
// between the book and the witness, between the witness and the body's place. The next command
// finds an entry past the book whole: its body in place and the head over the whole book in
// testigo.pc, anchored at the act's time; the book green with the act's certificate. The book
// from before the entry put back is then told short, and the same minutes are not entered into
// it again. An entry stopped before the book leaves the minutes to enter, and they enter.
TEST(Matar, ActaAsentarCutShortAfterTheBookIsFinishedByTheNextCommand) {
  namespace modelo = ormelan_app::modelo;
  using modelo::Paso;
  Carpeta carpeta;
  const fs::path plantilla = carpeta.ruta() / "plantilla";
  for (const auto& orden : {prueba::kConstituir, prueba::kConvocar, prueba::kLibroAbrir})
    ASSERT_EQ(en_hijo([&] { return correr(plantilla, orden); }), kBien) << orden[0];
  ASSERT_EQ(en_hijo([&] {
              const ormelan_store::Almacen almacen(plantilla);
              return modelo::asistir(almacen, "ana") && modelo::asistir(almacen, "beto") &&
                             modelo::cerrar(almacen, 0) && modelo::firmar(almacen, "ana") &&
                             modelo::firmar(almacen, "beto")
                         ? 0
                         : 1;
            }),
            0);
  const base::Bytes libro_antes = prueba::leer_bytes(plantilla / "libro.estado");
  const std::vector<std::string> asentar = {"acta", "asentar", "--como", "ana"};
  // Another call, which takes the place of an assembly whose minutes are in the book.
  const std::vector<std::string> siguiente = {"convocar", "--como",      "ana",        "--inicia",
                                              "+20d",     "--quorum",    "2",          "--punto",
                                              "1:Otra",   "--propuesta", "1:Otra cosa"};

  for (const Paso paso : {Paso::CuerpoPreparado, Paso::LibroEscrito, Paso::TestigoEscrito}) {
    SCOPED_TRACE(static_cast<int>(paso));
    const fs::path dir = carpeta.ruta() / ("ayllu" + std::to_string(static_cast<int>(paso)));
    fs::copy(plantilla, dir, fs::copy_options::recursive);
    const ormelan_store::Almacen almacen(dir);
    const int codigo = en_hijo([&] {
      std::ostringstream salida, errores;
      std::istringstream entrada;
      Contexto contexto{salida, errores, entrada, [] { return prueba::kAhora + 60; }, dir};
      contexto.tras_paso = [paso](Paso hecho) {
        if (hecho == paso) ::raise(SIGKILL);
      };
      return ejecutar(asentar, contexto);
    });
    ASSERT_EQ(codigo, 128 + SIGKILL);
    // What the kill left: the body still prepared, and the witness without the head while the
    // book was written before it.
    ASSERT_EQ(almacen.cas_preparados().size(), 1u);
    const format::cable::Hash cuerpo = almacen.cas_preparados().front();
    EXPECT_FALSE(fs::exists(dir / "cas" / ormelan_store::hex(cuerpo)));
    const uint64_t entradas = almacen.libro()->log.entradas.size();
    EXPECT_EQ(modelo::cabezas(almacen).size(), paso == Paso::TestigoEscrito ? 1u : 0u);

    if (paso == Paso::CuerpoPreparado) {
      // The book did not take the entry: nothing is finished, and the minutes enter.
      EXPECT_EQ(prueba::leer_bytes(dir / "libro.estado"), libro_antes);
      ASSERT_EQ(en_hijo([&] { return correr(dir, asentar); }), kBien);
      EXPECT_TRUE(almacen.cas_preparados().empty());
      EXPECT_TRUE(fs::exists(dir / "cas" / ormelan_store::hex(cuerpo)));
      continue;
    }

    // The next command, whatever it is, finds the entry whole first.
    ASSERT_EQ(en_hijo([&] { return correr(dir, siguiente); }), kBien);
    EXPECT_TRUE(almacen.cas_preparados().empty());
    EXPECT_TRUE(fs::exists(dir / "cas" / ormelan_store::hex(cuerpo)));
    const auto cabezas = modelo::cabezas(almacen);
    ASSERT_EQ(cabezas.size(), 1u);
    EXPECT_EQ(cabezas.back().tamano, entradas);
    EXPECT_EQ(cabezas.back().momento, prueba::kAhora + 60);
    EXPECT_EQ(en_hijo([&] {
                const auto m = modelo::cargar_de(dir, modelo::Vista::Libro, {});
                return m.libro_verde() && m.actas().size() == 1 && m.actas().back().token ? 0 : 1;
              }),
              0);
    // Nothing more to finish: a command after it writes no head and moves no body, and the
    // minutes, in the book now, are not entered again.
    const auto foto_hecha = prueba::foto(dir);
    EXPECT_NE(en_hijo([&] { return correr(dir, asentar); }), kBien);
    EXPECT_EQ(prueba::foto(dir), foto_hecha);

    // The book from before the entry, put back, is told short and takes the minutes no more.
    prueba::escribir(dir / "libro.estado", libro_antes);
    EXPECT_EQ(en_hijo([&] {
                const auto m = modelo::cargar_de(dir, modelo::Vista::Libro, {});
                return m.rotura() && m.rotura()->quiebre == modelo::Quiebre::Corto ? 0 : 1;
              }),
              0);
    const auto foto_vieja = prueba::foto(dir);
    const std::string numero = ormelan_store::hex(*almacen.actas().begin()).substr(0, 12);
    EXPECT_NE(en_hijo([&] {
                return correr(dir, {"acta", "asentar", "--como", "ana", "--asamblea", numero});
              }),
              kBien);
    EXPECT_EQ(prueba::foto(dir), foto_vieja);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_comandos
