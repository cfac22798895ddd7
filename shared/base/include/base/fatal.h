// Stopping the process on a condition it cannot go on from: a broken invariant, or a failure
// of the system that leaves nothing sound to return.
//
// `fatal` writes the message and "\n" to standard error, flushes it and aborts. Safe from any
// thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace base {

[[noreturn]] inline void fatal(std::string_view mensaje) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(mensaje.size()), mensaje.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace base
