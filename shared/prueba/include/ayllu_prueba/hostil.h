// Test support: hostile things planted where a program expects its own files, a writer
// killed at random moments, and processes started together.
#pragma once

#include <ayllu_prueba/carpeta.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ayllu_prueba {

enum class Hostil {
  Fifo,   // a named pipe with no writer: a blocking open or read never returns
  Cero,   // a link to /dev/zero: endless bytes
  Enorme  // a sparse file of 64 GiB: more than memory
};

inline std::string nombre(Hostil hostil) {
  switch (hostil) {
    case Hostil::Fifo:
      return "fifo";
    case Hostil::Cero:
      return "/dev/zero";
    case Hostil::Enorme:
      return "enorme";
  }
  return "";
}

inline constexpr Hostil kHostiles[] = {Hostil::Fifo, Hostil::Cero, Hostil::Enorme};

// How a folder's file is found damaged: missing, garbage, cut short at its middle, a folder in
// its place, no permission, or a link to nowhere, as to a stick that is not plugged in.
enum class Dano { Falta, Basura, Cortado, Carpeta, Permiso, Enlace };
inline constexpr Dano kDanos[] = {Dano::Falta,   Dano::Basura,  Dano::Cortado,
                                  Dano::Carpeta, Dano::Permiso, Dano::Enlace};

// Damages the file at `ruta`; a link leads to the same name in `memoria`.
inline void danar(const std::filesystem::path& ruta, Dano dano,
                  const std::filesystem::path& memoria) {
  namespace fs = std::filesystem;
  switch (dano) {
    case Dano::Falta:
      fs::remove(ruta);
      break;
    case Dano::Basura:
      escribir(ruta, base::as_bytes("\x01no es esto"));
      break;
    case Dano::Cortado: {
      const base::Bytes entero = leer_bytes(ruta);
      escribir(ruta, base::Bytes(entero.begin(), entero.begin() + entero.size() / 2));
      break;
    }
    case Dano::Carpeta:
      fs::remove(ruta);
      fs::create_directory(ruta);
      break;
    case Dano::Permiso:
      fs::permissions(ruta, fs::perms::none);
      break;
    case Dano::Enlace:
      fs::remove(ruta);
      fs::create_symlink(memoria / ruta.filename(), ruta);
      break;
  }
}

// The names in a folder, sorted.
inline std::vector<std::string> nombres(const std::filesystem::path& carpeta) {
  std::vector<std::string> salida;
  for (const auto& entrada : std::filesystem::directory_iterator(carpeta))
    salida.push_back(entrada.path().filename());
  std::sort(salida.begin(), salida.end());
  return salida;
}

// Puts the hostile thing at `ruta`, replacing whatever stood there.
inline void plantar(const std::filesystem::path& ruta, Hostil hostil) {
  std::error_code ignorado;
  std::filesystem::create_directories(ruta.parent_path(), ignorado);
  std::filesystem::remove_all(ruta, ignorado);
  switch (hostil) {
    case Hostil::Fifo:
      ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0) << ruta;
      break;
    case Hostil::Cero:
      ASSERT_EQ(::symlink("/dev/zero", ruta.c_str()), 0) << ruta;
      break;
    case Hostil::Enorme: {
      const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0) << ruta;
      ASSERT_EQ(::ftruncate(fd, int64_t{64} << 30), 0) << ruta;
      ::close(fd);
      break;
    }
  }
}

// Runs `escribir` over and over in a child process and kills the child with SIGKILL at a
// random moment, `veces` times; `revisar` runs after each kill, in this process. Every kill
// lands after the child has finished one `escribir` (it says so on a pipe), so that what the
// checks assert about is there however slow the machine is; the moment after that is drawn
// up to the time that first write took here, or 3 ms when it was quicker, so that the kill
// falls anywhere in the writes that follow.
inline void matar_escritor(int veces, const std::function<void()>& escribir,
                           const std::function<void()>& revisar, uint32_t semilla = 1) {
  using Reloj = std::chrono::steady_clock;
  // A writer that has not finished one write in this long is stuck, not slow.
  constexpr auto kLimite = std::chrono::minutes(5);
  std::mt19937 azar(semilla);
  for (int vez = 0; vez < veces; ++vez) {
    int aviso[2];
    ASSERT_EQ(::pipe2(aviso, O_CLOEXEC), 0);
    const auto desde = Reloj::now();
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      ::close(aviso[0]);
      escribir();
      const char hecho = 1;
      (void)!::write(aviso[1], &hecho, 1);
      ::close(aviso[1]);
      for (;;) escribir();
    }
    ::close(aviso[1]);
    pollfd leido{aviso[0], POLLIN, 0};
    int listo;
    do {
      listo = ::poll(&leido, 1, static_cast<int>(std::chrono::milliseconds(kLimite).count()));
    } while (listo < 0 && errno == EINTR);
    const auto primera = Reloj::now() - desde;
    char hecho = 0;
    const bool escrito = listo == 1 && ::read(aviso[0], &hecho, 1) == 1;
    ::close(aviso[0]);
    if (escrito) {
      const auto tope = std::max<Reloj::duration>(primera, std::chrono::milliseconds(3));
      const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(tope).count();
      const int64_t espera = std::uniform_int_distribution<int64_t>(0, nanos)(azar);
      const timespec pausa{static_cast<time_t>(espera / 1000000000),
                           static_cast<long>(espera % 1000000000)};
      ::nanosleep(&pausa, nullptr);
    }
    ::kill(hijo, SIGKILL);
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(escrito) << "the writer did not finish its first write within "
                         << std::chrono::duration_cast<std::chrono::seconds>(kLimite).count()
                         << " s";
    revisar();
  }
}

// Runs `trabajo` in `procesos` child processes at once and waits for all; each child exits
// with 0 when its work returned true.
inline void en_paralelo(int procesos, const std::function<bool(int)>& trabajo) {
  std::vector<pid_t> hijos;
  for (int i = 0; i < procesos; ++i) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) ::_exit(trabajo(i) ? 0 : 1);
    hijos.push_back(hijo);
  }
  for (pid_t hijo : hijos) {
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "proceso " << hijo;
  }
}

// Runs `trabajo` in `procesos` child processes that start it together, and returns what each
// returned, in order (empty for a child that died). Every child says on a pipe that it is
// ready and then waits for the start, which is given once all of them are ready, so that
// their work overlaps however slow the machine is to fork. This process must be free to fork:
// no thread of its own may be running.
inline std::vector<std::string> a_la_vez(int procesos,
                                         const std::function<std::string(int)>& trabajo) {
  int listos[2], salida[2];
  if (::pipe2(listos, O_CLOEXEC) != 0 || ::pipe2(salida, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  std::vector<pid_t> hijos;
  std::vector<int> resultados;
  for (int i = 0; i < procesos; ++i) {
    int resultado[2];
    if (::pipe2(resultado, O_CLOEXEC) != 0) break;
    std::fflush(nullptr);
    const pid_t hijo = ::fork();
    if (hijo < 0) {
      ::close(resultado[0]);
      ::close(resultado[1]);
      break;
    }
    if (hijo == 0) {
      ::close(listos[0]);
      ::close(salida[1]);
      ::close(resultado[0]);
      const char listo = 1;
      (void)!::write(listos[1], &listo, 1);
      ::close(listos[1]);
      // The start is the end of the pipe: every child sees it at once.
      char nada;
      while (::read(salida[0], &nada, 1) < 0 && errno == EINTR) {
      }
      const std::string texto = trabajo(i);
      for (size_t hecho = 0; hecho < texto.size();) {
        const ssize_t n = ::write(resultado[1], texto.data() + hecho, texto.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        hecho += static_cast<size_t>(n);
      }
      ::_exit(0);
    }
    ::close(resultado[1]);
    hijos.push_back(hijo);
    resultados.push_back(resultado[0]);
  }
  ::close(listos[1]);
  ::close(salida[0]);
  // Every child that is ready has written its byte; one that died closes its end unwritten.
  size_t contados = 0;
  for (char listo; contados < hijos.size();) {
    const ssize_t n = ::read(listos[0], &listo, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ++contados;
  }
  ::close(listos[0]);
  ::close(salida[1]);
  EXPECT_EQ(static_cast<int>(hijos.size()), procesos) << "not every child could be started";
  EXPECT_EQ(contados, hijos.size()) << "a child died before it was ready";
  std::vector<std::string> textos(hijos.size());
  for (size_t i = 0; i < hijos.size(); ++i) {
    char trozo[4096];
    for (;;) {
      const ssize_t n = ::read(resultados[i], trozo, sizeof trozo);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      textos[i].append(trozo, static_cast<size_t>(n));
    }
    ::close(resultados[i]);
    int estado = 0;
    EXPECT_EQ(::waitpid(hijos[i], &estado, 0), hijos[i]);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0)
        << "child " << i << " (wait status " << estado << ")";
  }
  return textos;
}

// The user a test runs as to meet a file without read permission as a person does: root reads
// it all the same. 65534 is "nobody" on most systems.
inline constexpr uid_t kOtroUsuario = 65534;

// Runs `cuerpo` in a child process as a user other than root. When this process is root, every
// entry of `arbol` (the test's folder, whose parents anyone may cross) is first handed to
// `kOtroUsuario`, and the child drops to that user and group before `cuerpo` runs; otherwise
// the child runs as this user, who is no root either. The child's failed expectations are
// printed as any others, and its exit status tells the parent whether there were any.
inline void como_otro_usuario(const std::filesystem::path& arbol,
                              const std::function<void()>& cuerpo) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::lchown(arbol.c_str(), kOtroUsuario, kOtroUsuario), 0) << arbol;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(arbol))
      ASSERT_EQ(::lchown(entrada.path().c_str(), kOtroUsuario, kOtroUsuario), 0) << entrada.path();
  }
  // The failures the test had before the child: the child's own are those past them.
  const auto fallas = [] {
    const ::testing::TestResult* resultado =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < resultado->total_part_count(); ++i)
      if (resultado->GetTestPartResult(i).failed()) ++n;
    return n;
  };
  const int antes = fallas();
  std::fflush(nullptr);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kOtroUsuario) != 0 ||
                 ::setuid(kOtroUsuario) != 0))
      ::_exit(3);
    cuerpo();
    std::fflush(nullptr);
    ::_exit(fallas() > antes ? 1 : 0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0)
      << "what ran as another user failed (wait status " << estado << ")";
}

}  // namespace ayllu_prueba
