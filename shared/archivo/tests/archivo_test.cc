#include <archivo/archivo.h>
#include <ayllu_prueba/carpeta.h>
#include <ayllu_prueba/hostil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace archivo {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
using ayllu_prueba::Carpeta;
using ayllu_prueba::escribir;
using ayllu_prueba::Hostil;
using ayllu_prueba::leer;
using ayllu_prueba::nombres;

base::ByteView bytes(std::string_view texto) { return base::as_bytes(texto); }

TEST(Archivo, ReadsRegularFilesUpToTheLimit) {
  const Carpeta carpeta;
  escribir(carpeta / "cinco", "12345");
  escribir(carpeta / "vacio", "");
  fs::create_directory(carpeta / "carpeta");
  fs::create_symlink("cinco", carpeta / "enlace");
  struct Caso {
    std::string_view nombre;
    size_t limite;
    std::expected<std::string, std::error_condition> esperado;
  };
  const Caso casos[] = {
      {"cinco", 5, "12345"},
      {"cinco", SIZE_MAX, "12345"},
      {"enlace", 5, "12345"},  // a link is followed for reading
      {"vacio", 0, ""},
      {"cinco", 4, std::unexpected(make_error_code(Fallo::Excede).default_error_condition())},
      {"cinco", 0, std::unexpected(make_error_code(Fallo::Excede).default_error_condition())},
      {"carpeta", 100,
       std::unexpected(make_error_code(Fallo::NoRegular).default_error_condition())},
      {"falta", 100, std::unexpected(std::errc::no_such_file_or_directory)},
  };
  for (const Caso& caso : casos) {
    const auto leido = leer_entero(carpeta / caso.nombre, caso.limite);
    if (caso.esperado) {
      ASSERT_TRUE(leido) << caso.nombre << ": " << display(leido.error());
      EXPECT_EQ(base::as_text(*leido), *caso.esperado) << caso.nombre;
    } else {
      ASSERT_FALSE(leido) << caso.nombre;
      EXPECT_EQ(leido.error().ruta, carpeta / caso.nombre);
      EXPECT_EQ(leido.error().causa, caso.esperado.error()) << caso.nombre;
    }
  }
}

TEST(Archivo, RefusesHostileFilesAtOnceNamingThem) {
  const Carpeta carpeta;
  for (Hostil hostil : ayllu_prueba::kHostiles) {
    const fs::path ruta = carpeta / "hostil";
    ayllu_prueba::plantar(ruta, hostil);
    const auto leido = leer_entero(ruta, 1 << 20);
    ASSERT_FALSE(leido) << ayllu_prueba::nombre(hostil);
    const std::string esperado = hostil == Hostil::Enorme
                                     ? ruta.string() + ": excede el tamaño permitido"
                                     : ruta.string() + ": no es un archivo regular";
    EXPECT_EQ(display(leido.error()), esperado);
  }
}

TEST(Archivo, ReplacesWholeWithTheModeAndNoTemporaryLeft) {
  const Carpeta carpeta;
  const fs::path destino = carpeta / "secreto";
  escribir(destino, "viejo");
  ASSERT_TRUE(reemplazar(destino, bytes("nuevo"), 0600));
  EXPECT_EQ(leer(destino), "nuevo");
  struct stat estado {};
  ASSERT_EQ(::stat(destino.c_str(), &estado), 0);
  EXPECT_EQ(estado.st_mode & 0777, 0600u);
  EXPECT_EQ(nombres(carpeta.ruta()), std::vector<std::string>{"secreto"});

  // A target in a missing folder fails with the system's error and writes nothing.
  const auto fallo = reemplazar(carpeta / "no" / "x", bytes("x"), 0644);
  EXPECT_EQ(fallo.error().ruta, carpeta / "no" / "x");
  EXPECT_EQ(fallo.error().causa, std::errc::no_such_file_or_directory);
  EXPECT_EQ(nombres(carpeta.ruta()), std::vector<std::string>{"secreto"});
}

// A link that leads to a regular file is that file for both writers: the file it leads to
// takes the bytes, replaced beside itself, and the link stays. A link that leads nowhere, or
// to what is no regular file, is replaced by the file, and nothing is written through it; one
// that cannot be followed is refused (below).
TEST(Archivo, ALinkToAFileIsThatFileForWriters) {
  enum class Queda { Enlace, Archivo };
  struct Caso {
    std::string_view nombre;
    std::function<void(const fs::path& carpeta, const fs::path& otra)> plantar;
    Queda queda;
    std::string_view en;  // the file that takes the bytes, under `otra`
  };
  const Caso casos[] = {
      {"a link to a file beside it",
       [](const fs::path& c, const fs::path&) {
         escribir(c / "real", "viejo");
         fs::create_symlink("real", c / "destino");
       },
       Queda::Enlace, ""},
      {"a link to a file in another folder",
       [](const fs::path& c, const fs::path& o) {
         escribir(o / "real", "viejo");
         fs::create_symlink(o / "real", c / "destino");
       },
       Queda::Enlace, "real"},
      {"a relative link through another link",
       [](const fs::path& c, const fs::path& o) {
         escribir(o / "real", "viejo");
         fs::create_symlink(o / "real", o / "paso");
         fs::create_symlink(fs::relative(o / "paso", c), c / "destino");
       },
       Queda::Enlace, "real"},
      {"a link to nothing",
       [](const fs::path& c, const fs::path& o) { fs::create_symlink(o / "nada", c / "destino"); },
       Queda::Archivo, ""},
      {"a link round in a loop",
       [](const fs::path& c, const fs::path&) { fs::create_symlink("destino", c / "destino"); },
       Queda::Archivo, ""},
      {"a link to a folder",
       [](const fs::path& c, const fs::path& o) { fs::create_symlink(o, c / "destino"); },
       Queda::Archivo, ""},
      {"a link to a device",
       [](const fs::path& c, const fs::path&) { fs::create_symlink("/dev/null", c / "destino"); },
       Queda::Archivo, ""},

  };
  for (bool fijo : {false, true}) {
    for (const Caso& caso : casos) {
      SCOPED_TRACE(std::string(caso.nombre) + (fijo ? ", fixed temporary" : ""));
      const Carpeta carpeta, otra;
      const fs::path destino = carpeta / "destino";
      caso.plantar(carpeta.ruta(), otra.ruta());
      const auto antes = fs::read_symlink(destino);
      const std::vector<std::string> en_otra = nombres(otra.ruta());
      const auto escrito =
          fijo ? reemplazar_por(destino, carpeta / "destino.tmp", bytes("nuevo"), 0600)
               : reemplazar(destino, bytes("nuevo"), 0600);
      switch (caso.queda) {
        case Queda::Enlace:
          ASSERT_TRUE(escrito) << display(escrito.error());
          ASSERT_TRUE(fs::is_symlink(destino));
          EXPECT_EQ(fs::read_symlink(destino), antes);
          EXPECT_EQ(leer(destino), "nuevo");
          break;
        case Queda::Archivo:
          ASSERT_TRUE(escrito) << display(escrito.error());
          EXPECT_FALSE(fs::is_symlink(destino));
          EXPECT_EQ(leer(destino), "nuevo");
          break;
      }
      if (!caso.en.empty()) {
        EXPECT_EQ(leer(otra / caso.en), "nuevo");
      }
      // Nothing is left beside the file but what was there.
      EXPECT_EQ(nombres(otra.ruta()), en_otra);
      // No temporary file is left beside the link either.
      for (const std::string& nombre : nombres(carpeta.ruta()))
        EXPECT_FALSE(nombre.ends_with(".tmp")) << nombre;
    }
  }
}

// The file a link leads to stays the file its owner set up: it gains no permission it did not
// give, nor one the writer does not give, whichever writer replaces it; a file that no link
// leads to takes the writer's mode, as ever.
TEST(Archivo, ALinksFileKeepsItsPermissions) {
  struct Caso {
    mode_t antes;
    mode_t modo;
    mode_t despues;
    bool enlace = true;
  };
  const Caso casos[] = {
      {0644, 0600, 0600},         // a secret written through a link stays the owner's
      {0600, 0644, 0600},         // a file the owner kept to themselves stays so
      {0640, 0644, 0640},         // what the owner gave the group stays, nothing more
      {0600, 0644, 0644, false},  // no link: the writer's mode
  };
  const mode_t mascara = ::umask(0);
  for (bool fijo : {false, true}) {
    for (const Caso& caso : casos) {
      std::ostringstream traza;
      traza << std::oct << caso.antes << " written with " << caso.modo
            << (caso.enlace ? "" : ", no link") << (fijo ? ", fixed temporary" : "");
      SCOPED_TRACE(traza.str());
      const Carpeta carpeta;
      const fs::path real = carpeta / "real";
      escribir(real, "viejo");
      ASSERT_EQ(::chmod(real.c_str(), caso.antes), 0);
      const fs::path destino = caso.enlace ? carpeta / "destino" : real;
      if (caso.enlace) fs::create_symlink("real", destino);
      const auto escrito =
          fijo ? reemplazar_por(destino, carpeta / "destino.tmp", bytes("nuevo"), caso.modo)
               : reemplazar(destino, bytes("nuevo"), caso.modo);
      ASSERT_TRUE(escrito) << display(escrito.error());
      EXPECT_EQ(leer(real), "nuevo");
      struct stat estado {};
      ASSERT_EQ(::stat(real.c_str(), &estado), 0);
      EXPECT_EQ(estado.st_mode & 0777, caso.despues);
    }
  }
  ::umask(mascara);
  // Where the system lets the writer (as root), the file keeps its owner and group too.
  if (::geteuid() != 0) return;
  const Carpeta carpeta;
  escribir(carpeta / "real", "viejo");
  ASSERT_EQ(::chown((carpeta / "real").c_str(), 65534, 65534), 0);
  fs::create_symlink("real", carpeta / "destino");
  ASSERT_TRUE(reemplazar(carpeta / "destino", bytes("nuevo"), 0644));
  struct stat estado {};
  ASSERT_EQ(::stat((carpeta / "real").c_str(), &estado), 0);
  EXPECT_EQ(estado.st_uid, 65534u);
  EXPECT_EQ(estado.st_gid, 65534u);
}

// A link through a folder that may not be searched may lead to a file: it is never replaced,
// and the write is refused naming the link, as a user other than root meets it.
TEST(Archivo, ALinkThatCannotBeFollowedIsRefused) {
  const Carpeta carpeta;
  const fs::path enlace = carpeta / "aqui" / "destino";
  const fs::path cerrada = carpeta / "otra" / "cerrada";
  escribir(cerrada / "real", "viejo");
  fs::create_directories(enlace.parent_path());
  fs::create_symlink(cerrada / "real", enlace);
  ayllu_prueba::como_otro_usuario(carpeta.ruta(), [&] {
    fs::permissions(cerrada, fs::perms::none);
    for (bool fijo : {false, true}) {
      const auto escrito =
          fijo ? reemplazar_por(enlace, carpeta / "aqui" / "destino.tmp", bytes("x"), 0600)
               : reemplazar(enlace, bytes("x"), 0600);
      ASSERT_FALSE(escrito);
      EXPECT_EQ(escrito.error().ruta, enlace);
      EXPECT_EQ(escrito.error().causa, std::errc::permission_denied);
      EXPECT_TRUE(fs::is_symlink(enlace));
      EXPECT_EQ(nombres(enlace.parent_path()), std::vector<std::string>{"destino"});
    }
    fs::permissions(cerrada, fs::perms::owner_all);
  });
  EXPECT_EQ(leer(cerrada / "real"), "viejo");
}

TEST(Archivo, NeverWritesThroughATemporaryName) {
  const Carpeta carpeta;
  const fs::path ajeno = carpeta / "ajeno";
  escribir(ajeno, "ajeno");
  // A link planted at a fixed temporary name is removed, not followed.
  fs::create_symlink(ajeno, carpeta / "destino.tmp");
  ASSERT_TRUE(reemplazar_por(carpeta / "destino", carpeta / "destino.tmp", bytes("otro"), 0600));
  EXPECT_EQ(leer(carpeta / "destino"), "otro");
  EXPECT_EQ(leer(ajeno), "ajeno");
  EXPECT_FALSE(fs::is_symlink(carpeta / "destino"));
  EXPECT_EQ(nombres(carpeta.ruta()), (std::vector<std::string>{"ajeno", "destino"}));

  // A stale fixed temporary file is replaced, whatever it held.
  escribir(carpeta / "destino.tmp", "resto de un escritor muerto");
  ASSERT_TRUE(reemplazar_por(carpeta / "destino", carpeta / "destino.tmp", bytes("ok"), 0600));
  EXPECT_EQ(leer(carpeta / "destino"), "ok");
  EXPECT_FALSE(fs::exists(carpeta / "destino.tmp"));
}

TEST(Archivo, CleansOnlyDeadWritersTemporaries) {
  const Carpeta carpeta;
  const std::string muerto = ".libro.estado.0123456789abcdef.tmp";
  const std::string vivo = ".libro.estado.fedcba9876543210.tmp";
  const std::string enlace = ".x.00000000000000aa.tmp";
  escribir(carpeta / muerto, "semilla");
  escribir(carpeta / vivo, "en curso");
  escribir(carpeta / "ajeno", "ajeno");
  fs::create_symlink(carpeta / "ajeno", carpeta / enlace);
  // Names of other shapes are not ours.
  const std::vector<std::string> ajenos = {"ajeno",
                                           "config.json.tmp",
                                           ".x.tmp",
                                           ".x.0123456789ABCDEF.tmp",
                                           ".0123456789abcdef.tmp",
                                           "x.0123456789abcdef.tmp"};
  for (const std::string& nombre : ajenos) escribir(carpeta / nombre, "");
  // A live writer holds the lock of its temporary file.
  const int fd = ::open((carpeta / vivo).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  EXPECT_EQ(limpiar_temporales(carpeta.ruta()), 2u);
  std::vector<std::string> quedan = ajenos;
  quedan.push_back(vivo);
  std::sort(quedan.begin(), quedan.end());
  EXPECT_EQ(nombres(carpeta.ruta()), quedan);
  EXPECT_EQ(leer(carpeta / "ajeno"), "");
  ::close(fd);
  EXPECT_EQ(limpiar_temporales(carpeta.ruta()), 1u);
}

// A file a link leads to is replaced beside itself, in a folder the clean-up of the link's
// folder does not list: what a killed writer left there goes with that clean-up, and only the
// temporary files of that file.
TEST(Archivo, CleansTheDeadWritersTemporariesBesideALinksFile) {
  const Carpeta carpeta, otra;
  escribir(otra / "libro.estado", "libro");
  fs::create_symlink(otra / "libro.estado", carpeta / "libro.estado");
  fs::create_symlink(otra / "nada", carpeta / "perdido");
  const std::string muerto = ".libro.estado.0123456789abcdef.tmp";
  const std::string vivo = ".libro.estado.fedcba9876543210.tmp";
  const std::string de_otro = ".notas.0123456789abcdef.tmp";
  for (const std::string& nombre : {muerto, vivo, de_otro}) escribir(otra / nombre, "semilla");
  const int fd = ::open((otra / vivo).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(limpiar_temporales(carpeta.ruta()), 1u);
  EXPECT_EQ(nombres(otra.ruta()), (std::vector<std::string>{vivo, de_otro, "libro.estado"}));
  ::close(fd);
  EXPECT_EQ(limpiar_temporales(carpeta.ruta()), 1u);
  EXPECT_EQ(leer(otra / "libro.estado"), "libro");
}

// Taking a folder's lock, on the folder or on its lock file, clears the dead writers'
// temporary files of the folder and of the subfolders named, and of no other.
TEST(Archivo, TakingTheLockClearsTheNamedFolders) {
  const std::string muerto = ".acta.0123456789abcdef.tmp";
  for (std::string_view cerrojo : {std::string_view(), std::string_view(".cerrojo")}) {
    SCOPED_TRACE(cerrojo);
    const Carpeta carpeta;
    for (const char* sub : {"cas", "claves", "otra"}) {
      fs::create_directory(carpeta / sub);
      escribir(carpeta / sub / muerto, "x");
    }
    escribir(carpeta / muerto, "x");
    constexpr std::string_view kSubcarpetas[] = {"cas", "claves"};
    ASSERT_TRUE(bloquear_y_limpiar(carpeta.ruta(), kSubcarpetas, cerrojo));
    EXPECT_FALSE(fs::exists(carpeta / muerto));
    EXPECT_TRUE(nombres(carpeta / "cas").empty());
    EXPECT_TRUE(nombres(carpeta / "claves").empty());
    EXPECT_EQ(nombres(carpeta / "otra"), std::vector<std::string>{muerto});
    EXPECT_EQ(fs::exists(carpeta / ".cerrojo"), !cerrojo.empty());
  }
  const Carpeta carpeta;
  EXPECT_EQ(bloquear_y_limpiar(carpeta / "falta", {}).error().ruta, carpeta / "falta");
  EXPECT_EQ(bloquear_y_limpiar(carpeta / "falta", {}, ".cerrojo").error().ruta,
            carpeta / "falta" / ".cerrojo");
}

TEST(Archivo, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
  const Carpeta carpeta;
  const fs::path destino = carpeta / "estado";
  // Two contents large enough to be cut by a kill, each recognisable as whole.
  const std::string uno(1 << 18, 'a'), dos(1 << 18, 'b');
  ASSERT_TRUE(reemplazar(destino, bytes(uno), 0600));
  int muertes = 0;
  ayllu_prueba::matar_escritor(
      20,
      [&] {
        (void)reemplazar(destino, bytes(uno), 0600);
        (void)reemplazar(destino, bytes(dos), 0600);
      },
      [&] {
        const std::string leido = leer(destino);
        EXPECT_TRUE(leido == uno || leido == dos) << "roto: " << leido.size() << " bytes";
        ++muertes;
      });
  EXPECT_EQ(muertes, 20);
  // Whatever the kills left behind goes with the next clean-up.
  limpiar_temporales(carpeta.ruta());
  EXPECT_EQ(nombres(carpeta.ruta()), std::vector<std::string>{"estado"});
}

// A process that ends quickly while other threads of it replace files (a window closed as
// the user's last action is being stored) ends once each of them is whole in place, and
// leaves no temporary file.
TEST(Archivo, AQuickEndLetsTheReplacementsUnderWayFinish) {
  const Carpeta carpeta;
  const fs::path destino = carpeta / "estado";
  const fs::path otro = carpeta / "otro";
  const std::string grande(64 << 20, 'g');
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    std::thread([&] { (void)reemplazar(destino, bytes(grande), 0600); }).detach();
    // Once the writer's temporary file is there, its write is under way.
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (nombres(carpeta.ruta()).empty()) {
      if (std::chrono::steady_clock::now() > fin) _Exit(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Another that comes about as the end does: finished too, or never begun.
    std::thread([&] { (void)reemplazar(otro, bytes(grande), 0600); }).detach();
    std::quick_exit(0);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
  const std::vector<std::string> quedan = nombres(carpeta.ruta());
  EXPECT_TRUE(quedan == std::vector<std::string>{"estado"} ||
              quedan == (std::vector<std::string>{"estado", "otro"}))
      << testing::PrintToString(quedan);
  EXPECT_TRUE(leer(destino) == grande) << leer(destino).size() << " bytes";
  if (fs::exists(otro)) {
    EXPECT_TRUE(leer(otro) == grande) << leer(otro).size() << " bytes";
  }
}

TEST(Archivo, LocksExcludeOtherProcesses) {
  const Carpeta carpeta;
  const fs::path contador = carpeta / "contador";
  escribir(contador, "0");
  // Each process adds one a number of times under the lock; a lost update shows in the sum.
  for (bool sobre_carpeta : {true, false}) {
    escribir(contador, "0");
    ayllu_prueba::en_paralelo(4, [&](int) {
      for (int i = 0; i < 50; ++i) {
        auto cerrojo =
            sobre_carpeta ? bloquear(carpeta.ruta()) : bloquear_archivo(carpeta / ".cerrojo");
        if (!cerrojo) return false;
        const auto leido = leer_entero(contador, 64);
        if (!leido) return false;
        const int valor = std::stoi(std::string(base::as_text(*leido))) + 1;
        if (!reemplazar(contador, bytes(std::to_string(valor)), 0644)) return false;
      }
      return true;
    });
    EXPECT_EQ(leer(contador), "200");
  }
  // A lock file is never opened through a link, nor as anything but a regular file.
  fs::create_symlink(contador, carpeta / "enlace");
  EXPECT_EQ(bloquear_archivo(carpeta / "enlace").error().causa,
            std::errc::too_many_symbolic_link_levels);
  ayllu_prueba::plantar(carpeta / "fifo", Hostil::Fifo);
  EXPECT_EQ(bloquear_archivo(carpeta / "fifo").error().causa, make_error_code(Fallo::NoRegular));
  EXPECT_FALSE(bloquear(carpeta / "falta"));
}

// Taken without waiting, a lock that another holds is told apart from one nobody holds; each
// open of the lock file is an owner of its own, in this process as in another.
TEST(Archivo, ALockTakenWithoutWaitingOnlyWhenNobodyHoldsIt) {
  const Carpeta carpeta;
  const fs::path cerrojo = carpeta / ".cerrojo";
  {
    auto tenido = bloquear_archivo(cerrojo);
    ASSERT_TRUE(tenido);
    const auto otro = bloquear_archivo_libre(cerrojo);
    ASSERT_TRUE(otro);
    EXPECT_FALSE(otro->has_value());
  }
  auto libre = bloquear_archivo_libre(cerrojo);
  ASSERT_TRUE(libre);
  EXPECT_TRUE(libre->has_value());
  // Held by another process, it is not free until that process is killed.
  const fs::path suyo = carpeta / ".suyo";
  int aviso[2];
  ASSERT_EQ(::pipe2(aviso, O_CLOEXEC), 0);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    auto tenido = bloquear_archivo(suyo);
    const char listo = tenido ? 1 : 0;
    (void)!::write(aviso[1], &listo, 1);
    for (;;) ::pause();
  }
  ::close(aviso[1]);
  char listo = 0;
  ASSERT_EQ(::read(aviso[0], &listo, 1), 1);
  ::close(aviso[0]);
  ASSERT_EQ(listo, 1);
  const auto mientras = bloquear_archivo_libre(suyo);
  ::kill(hijo, SIGKILL);
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(mientras);
  EXPECT_FALSE(mientras->has_value());
  const auto despues = bloquear_archivo_libre(suyo);
  ASSERT_TRUE(despues);
  EXPECT_TRUE(despues->has_value());
  // It is never opened through a link, nor as anything but a regular file.
  fs::create_symlink(cerrojo, carpeta / "enlace");
  EXPECT_EQ(bloquear_archivo_libre(carpeta / "enlace").error().causa,
            std::errc::too_many_symbolic_link_levels);
  ayllu_prueba::plantar(carpeta / "fifo", Hostil::Fifo);
  EXPECT_EQ(bloquear_archivo_libre(carpeta / "fifo").error().causa,
            make_error_code(Fallo::NoRegular));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace archivo
