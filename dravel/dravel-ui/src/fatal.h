// Fatal errors: conditions the runtime, a background job or the application cannot go on
// from. A fatal error is reported by the fatal-error hook of the process, on the thread that
// met it. Until `dravel_ui::run` installs its own hook the reporter prints one line and the
// process aborts; `instalar_gancho_fatal` puts in its place a hook that calls the reporter
// installed before it and then ends the whole process with exit code 101 (`_Exit`, so no
// static destructor runs while other threads may still use what it would destroy). The same
// holds for `std::terminate` and for an abort raised by any library of the process.
//
// Thread-safety: `fatal` may be called from any thread; installing is for the main thread.
#pragma once

#include <source_location>
#include <string_view>

namespace dravel_ui {

struct InformeFatal {
  std::string_view mensaje;
  std::source_location lugar;
};

using GanchoFatal = void (*)(const InformeFatal&);

// The reporter in use before any other is installed: one line on standard error with the
// message and the place.
void reportar_fatal(const InformeFatal& informe);

// Reports the error through the hook in use and ends the process.
[[noreturn]] void fatal(std::string_view mensaje,
                        std::source_location lugar = std::source_location::current());

// Installs the hook that ends the process with 101 after the previous reporter. Once per
// process; later calls do nothing.
void instalar_gancho_fatal();

// Flushes the standard streams and ends the process with `codigo` without running static
// destructors or waiting for any thread but what the libraries registered with
// `std::at_quick_exit` wait for (a file being replaced is written to its end).
[[noreturn]] void salir(int codigo);

}  // namespace dravel_ui
