// Running a program of the tests in a process of its own and collecting what it printed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace dravel_ui::prueba {

// Every wait of these tests ends as soon as what it waits for comes; this bound only tells a
// program that is stuck from one that is slow on a busy machine.
inline constexpr std::chrono::seconds kPaciencia(120);

struct Salida {
  int codigo = -1;  // the exit code, or 128 + the signal
  std::string stdout_;
  std::string stderr_;
};

// A started child with its standard output and error on pipes.
struct Hijo {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// Starts `argv` with the environment of the tests, less `quitar`, plus `poner` ("NAME=value").
inline Hijo lanzar(const std::vector<std::string>& argv, const std::set<std::string>& quitar,
                   const std::vector<std::string>& poner = {}) {
  std::vector<std::string> entorno;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string par(*e);
    const std::string nombre = par.substr(0, par.find('='));
    bool reemplazada = false;
    for (const std::string& p : poner) reemplazada |= p.substr(0, p.find('=')) == nombre;
    if (!quitar.contains(nombre) && !reemplazada) entorno.push_back(par);
  }
  entorno.insert(entorno.end(), poner.begin(), poner.end());
  // The settings watcher is not what these processes are about.
  entorno.push_back("XDG_CURRENT_DESKTOP=vistel");
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (std::string& e : entorno) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&acciones, err[1], STDERR_FILENO);
  Hijo hijo;
  if (posix_spawn(&hijo.pid, args[0], &acciones, nullptr, args.data(), envp.data()) != 0)
    hijo.pid = -1;
  posix_spawn_file_actions_destroy(&acciones);
  close(out[1]);
  close(err[1]);
  hijo.out = out[0];
  hijo.err = err[0];
  return hijo;
}

// Reads both pipes until the child closes them (or `limite` passes, when it is killed), then
// reaps it. By default the bound is well past the patience of a child that waits on its own
// bound, as a probe or a command run under timeout(1) with kPaciencia does.
inline Salida esperar(Hijo hijo, std::chrono::seconds limite = 4 * kPaciencia) {
  Salida salida;
  if (hijo.pid < 0) return salida;
  const auto fin = std::chrono::steady_clock::now() + limite;
  bool abiertos[2] = {true, true};
  while (abiertos[0] || abiertos[1]) {
    pollfd fds[2] = {{hijo.out, POLLIN, 0}, {hijo.err, POLLIN, 0}};
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
        fin - std::chrono::steady_clock::now());
    if (falta.count() <= 0) {
      kill(hijo.pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(falta.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!abiertos[i] || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char bloque[4096];
      const ssize_t n = read(fds[i].fd, bloque, sizeof bloque);
      if (n <= 0) {
        abiertos[i] = false;
        continue;
      }
      (i == 0 ? salida.stdout_ : salida.stderr_).append(bloque, static_cast<size_t>(n));
    }
  }
  close(hijo.out);
  close(hijo.err);
  int estado = 0;
  waitpid(hijo.pid, &estado, 0);
  salida.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  return salida;
}

// Reads the pipe `fd` of a child (its standard output or error) into `leido` until it holds
// `buscado`; false after `limite`, or when the child closed the pipe first.
inline bool leer_hasta(int fd, std::string& leido, std::string_view buscado,
                       std::chrono::seconds limite = kPaciencia) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (leido.find(buscado) == std::string::npos) {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
        fin - std::chrono::steady_clock::now());
    if (falta.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(falta.count())) <= 0) return false;
    char bloque[4096];
    const ssize_t n = read(fd, bloque, sizeof bloque);
    if (n <= 0) return false;
    leido.append(bloque, static_cast<size_t>(n));
  }
  return true;
}

// The same on the child's standard output.
inline bool leer_hasta(const Hijo& hijo, std::string& leido, std::string_view buscado,
                       std::chrono::seconds limite = kPaciencia) {
  return leer_hasta(hijo.out, leido, buscado, limite);
}

inline Salida correr(const std::vector<std::string>& argv, const std::set<std::string>& quitar,
                     const std::vector<std::string>& poner = {}) {
  return esperar(lanzar(argv, quitar, poner));
}

}  // namespace dravel_ui::prueba
