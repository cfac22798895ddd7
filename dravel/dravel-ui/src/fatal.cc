/*
 * Routes fatal errors through one replaceable hook, and ends the process with code 101 once the
 * runtime's hook is installed. That hook runs the earlier reporter and then salir. The terminate
 * handler feeds the same path through fatal, while a SIGABRT handler exits directly, without a
 * report.
 */
#include "fatal.h"

#include <dravel_hal/aviso.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>

#include "eventloop/timing.h"

namespace dravel_ui {

namespace {

std::atomic<GanchoFatal> GANCHO{&reportar_fatal};
GanchoFatal PREVIO = &reportar_fatal;

void gancho_del_runtime(const InformeFatal& informe) {
  PREVIO(informe);
  salir(101);
}

// An uncaught exception or a broken noexcept ends here: reported like any fatal error.
[[noreturn]] void al_terminar() {
  std::string mensaje = "std::terminate";
  // Null when terminate was called with no exception being handled; the plain message then stays.
  if (std::exception_ptr actual = std::current_exception()) {
    try {
      std::rethrow_exception(actual);
    } catch (const std::exception& e) {
      mensaje = std::string("excepción no atrapada: ") + e.what();
    } catch (...) {
      mensaje = "excepción no atrapada";
    }
  }
  fatal(mensaje);
}

// A library that aborts has printed its own message already.
void al_abortar(int) { _Exit(101); }

}  // namespace

void reportar_fatal(const InformeFatal& informe) {
  dravel_hal::aviso::escribir("error fatal en {}:{}: {}", informe.lugar.file_name(),
                              informe.lugar.line(), informe.mensaje);
}

void fatal(std::string_view mensaje, std::source_location lugar) {
  GANCHO.load()(InformeFatal{mensaje, lugar});
  // Reached only when the hook returns, as reportar_fatal does.
  std::abort();
}

void instalar_gancho_fatal() {
  static std::once_flag una_vez;
  std::call_once(una_vez, [] {
    // Saved before the new hook is published, so a thread that loads the new hook finds PREVIO
    // already set.
    PREVIO = GANCHO.load();
    GANCHO.store(&gancho_del_runtime);
    std::set_terminate(&al_terminar);
    struct sigaction accion {};
    accion.sa_handler = &al_abortar;
    sigemptyset(&accion.sa_mask);
    sigaction(SIGABRT, &accion, nullptr);
  });
}

void salir(int codigo) {
  eventloop::timing_hito("salir");
  // quick_exit does not flush the C streams by itself.
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(codigo);
}

}  // namespace dravel_ui
