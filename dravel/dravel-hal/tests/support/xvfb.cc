#include "xvfb.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace dravel_hal::prueba {

std::expected<std::unique_ptr<Xvfb>, std::string> Xvfb::iniciar() {
  if (!std::filesystem::exists(kXvfb))
    return std::unexpected(std::string(kXvfb) + " is missing: install Debian's package xvfb");
  std::unique_ptr<Xvfb> server(new Xvfb());
  char folder[] = "/tmp/dravel-xdg-XXXXXX";  // mkdtemp makes it owner-only
  if (!mkdtemp(folder)) return std::unexpected(std::string("mkdtemp failed"));
  server->runtime_dir_ = folder;
  setenv("XDG_RUNTIME_DIR", folder, 1);

  int fds[2];
  if (pipe(fds) != 0) return std::unexpected(std::string("pipe failed"));
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {kXvfb,         "-displayfd", fd,    "-screen", "0",
                                   "1280x800x24", "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  int failed = posix_spawn(&server->pid_, kXvfb, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (failed != 0) {
    close(fds[0]);
    server->pid_ = -1;
    return std::unexpected(std::string("could not start Xvfb"));
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return std::unexpected(std::string("Xvfb gave no display number"));
  server->display_ = ":" + number;
  setenv("DISPLAY", server->display_.c_str(), 1);
  return server;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (!runtime_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtime_dir_, ignored);
  }
}

}  // namespace dravel_hal::prueba
