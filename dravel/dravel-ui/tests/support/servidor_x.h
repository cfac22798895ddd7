// An X server of the test's own: Xvfb on a display it chooses itself (-displayfd), with a
// fresh owner-only runtime folder; stopped by its pid.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dravel_ui::prueba {

class ServidorX {
 public:
  ServidorX() {
    char plantilla[] = "/tmp/dravel-ui-xvfb-XXXXXX";
    if (mkdtemp(plantilla) == nullptr) return;
    runtime_ = plantilla;
    chmod(plantilla, 0700);
    const char* programa = "/usr/bin/Xvfb";
    if (access(programa, X_OK) != 0) {
      error_ = "Xvfb is missing; it comes with Debian's package xvfb (scripts/install-deps)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const std::string runtime = "XDG_RUNTIME_DIR=" + runtime_.string();
    std::vector<char*> args{const_cast<char*>(programa),
                            const_cast<char*>("-displayfd"),
                            const_cast<char*>(fd.c_str()),
                            const_cast<char*>("-screen"),
                            const_cast<char*>("0"),
                            const_cast<char*>("1280x1024x24"),
                            const_cast<char*>("-nolisten"),
                            const_cast<char*>("tcp"),
                            nullptr};
    std::vector<std::string> entorno{runtime, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : entorno) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addclose(&acciones, fds[0]);
    posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, programa, &acciones, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acciones);
    close(fds[1]);
    std::string numero;
    char c;
    pollfd espera{fds[0], POLLIN, 0};
    while (poll(&espera, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      numero.push_back(c);
    close(fds[0]);
    if (!numero.empty()) display_ = ":" + numero;
  }
  ~ServidorX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
  }
  const std::string& display() const { return display_; }
  const std::filesystem::path& runtime() const { return runtime_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::filesystem::path runtime_;
  std::string display_;
  std::string error_ = "Xvfb did not report a display";
};

}  // namespace dravel_ui::prueba
