// The one writer of the toolkit's diagnostic lines.
//
// `escribir` writes one line and its "\n" to standard error with a single write, under the
// standard-error stream's lock, so lines of different threads never interleave. The first
// write that fails with a broken pipe mutes the process: every later line is dropped without
// formatting it. Any other failed write loses that line only. Before the first line the
// process ignores SIGPIPE (when it still has the default disposition), so that a closed
// standard error gives EPIPE instead of ending the process. Safe from any thread.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <string_view>

namespace dravel_hal::aviso {

// Set by the first broken pipe; never cleared.
extern std::atomic<bool> ENMUDECIDO;

bool enmudecido();

namespace detail {
void escribir_formateado(fmt::string_view format, fmt::format_args args);
}

// Writes the formatted line and "\n" to standard error, or nothing once muted.
template <typename... Args>
void escribir(fmt::format_string<Args...> format, Args&&... args) {
  if (ENMUDECIDO.load(std::memory_order_relaxed)) return;
  detail::escribir_formateado(format, fmt::make_format_args(args...));
}

}  // namespace dravel_hal::aviso
