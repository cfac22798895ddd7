// Test support: a program of the machine run to completion, as the independent tool that makes
// or checks a test's files (an image converter, a hash tool).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace ayllu_prueba {

// Runs the program at the full path `argumentos[0]` with the rest as its arguments and this
// process's environment, and waits for it: its exit code, 128 + the signal that ended it, or
// -1 when it could not be started. Its output goes where this process's goes.
inline int ejecutar_programa(const std::vector<std::string>& argumentos) {
  if (argumentos.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argumentos) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t hijo = -1;
  if (::posix_spawn(&hijo, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int estado = 0;
  while (::waitpid(hijo, &estado, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

}  // namespace ayllu_prueba
