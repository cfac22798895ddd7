// Test support: hostile things planted where a program expects its own files, and a writer
// killed at random moments.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
// random moment, `veces` times; `revisar` runs after each kill, in this process.
inline void matar_escritor(int veces, const std::function<void()>& escribir,
                           const std::function<void()>& revisar, uint32_t semilla = 1) {
  std::mt19937 azar(semilla);
  for (int vez = 0; vez < veces; ++vez) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      for (;;) escribir();
    }
    const timespec espera{0, static_cast<long>(std::uniform_int_distribution<>(0, 3000000)(azar))};
    ::nanosleep(&espera, nullptr);
    ::kill(hijo, SIGKILL);
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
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

}  // namespace ayllu_prueba
