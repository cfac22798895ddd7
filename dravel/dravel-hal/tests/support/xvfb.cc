/*
 * Starts Xvfb as a child process and learns its display number through a pipe. iniciar prepares
 * the arguments and environment, forks, and waits for the server to write the number, which it
 * does once it accepts connections. The returned object owns the process and its runtime folder,
 * and its destructor ends the first before removing the second. The same destructor cleans up when
 * iniciar fails halfway.
 */
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace dravel_hal::prueba {

std::expected<std::unique_ptr<Xvfb>, std::string> Xvfb::iniciar(OpcionesXvfb opciones) {
  if (!std::filesystem::exists(kXvfb))
    return std::unexpected(std::string(kXvfb) + " is missing: install Debian's package xvfb");
  std::unique_ptr<Xvfb> server(new Xvfb());
  char folder[] = "/tmp/dravel-xdg-XXXXXX";  // mkdtemp makes it owner-only
  if (!mkdtemp(folder)) return std::unexpected(std::string("mkdtemp failed"));
  server->runtime_dir_ = folder;

  int fds[2];
  if (pipe(fds) != 0) return std::unexpected(std::string("pipe failed"));
  // Descriptors made by pipe stay open across execve, so the server can write to this number.
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {
      kXvfb, "-displayfd", fd, "-screen", "0", opciones.pantalla, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which must not change or go away before execve.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The server's environment: this process's, with its own runtime folder.
  std::vector<std::string> entorno;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) entorno.emplace_back(*e);
  entorno.push_back(std::string("XDG_RUNTIME_DIR=") + folder);
  std::vector<char*> envp;
  for (std::string& e : entorno) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The server goes with its parent, even one that a timeout kills.
  const pid_t parent = getpid();
  server->pid_ = fork();
  if (server->pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal will come; a changed parent pid
    // reveals that.
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execve(kXvfb, argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's copy of the write end closed, a server that exits early ends the read below
  // instead of leaving it to the timeout.
  close(fds[1]);
  if (server->pid_ < 0) {
    close(fds[0]);
    return std::unexpected(std::string("could not start Xvfb"));
  }
  std::string number;
  char c;
  // The 20000 ms limit applies to the wait for each byte, not to the whole number.
  pollfd espera{fds[0], POLLIN, 0};
  while (poll(&espera, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return std::unexpected(std::string("Xvfb gave no display number"));
  server->display_ = ":" + number;
  if (opciones.exportar) {
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("DISPLAY", server->display_.c_str(), 1);
  }
  return server;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure the server no longer uses its folder when that is
    // removed.
    waitpid(pid_, &status, 0);
  }
  if (!runtime_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtime_dir_, ignored);
  }
}

}  // namespace dravel_hal::prueba
