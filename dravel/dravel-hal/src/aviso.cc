#include "dravel_hal/aviso.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace dravel_hal::aviso {

std::atomic<bool> ENMUDECIDO{false};

bool enmudecido() { return ENMUDECIDO.load(std::memory_order_relaxed); }

namespace {

// A closed pipe must come back as EPIPE, not end the process. A disposition the program set
// itself is left as it is.
void ignorar_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction actual {};
    if (sigaction(SIGPIPE, nullptr, &actual) == 0 && actual.sa_handler == SIG_DFL &&
        !(actual.sa_flags & SA_SIGINFO))
      signal(SIGPIPE, SIG_IGN);
  });
}

// The whole line with as few writes as the descriptor takes; an interrupted write is
// resumed, a failed one is not retried. Returns the errno of a failure, or 0.
int escribir_todo(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

namespace detail {

void escribir_formateado(fmt::string_view format, fmt::format_args args) {
  ignorar_sigpipe();
  // Formatted on the stack (a heap buffer only for a very long line), so that the line
  // leaves in one write and no other writer can split it.
  fmt::basic_memory_buffer<char, 512> line;
  fmt::vformat_to(std::back_inserter(line), format, args);
  line.push_back('\n');
  flockfile(stderr);
  int fault = escribir_todo(line.data(), line.size());
  funlockfile(stderr);
  if (fault == EPIPE) ENMUDECIDO.exchange(true);
}

}  // namespace detail

}  // namespace dravel_hal::aviso
