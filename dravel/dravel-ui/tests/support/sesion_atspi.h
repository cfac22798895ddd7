// The tests that need an accessibility bus run in a D-Bus session of their own: the test
// program runs again under dbus-run-session (which starts the session's bus and stops it
// when the program ends), on the test's X server, with only the disabled tests named; the
// accessibility bus and its registry then start by D-Bus activation.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "proceso.h"
#include "servidor_x.h"

namespace dravel_ui::prueba {

inline constexpr const char* kDbusRunSession = "/usr/bin/dbus-run-session";  // dbus-daemon
inline constexpr const char* kServicioAtSpi =
    "/usr/share/dbus-1/services/org.a11y.Bus.service";  // at-spi2-core

// What is missing for a session, naming its package; empty when nothing is.
inline std::string falta_para_sesion() {
  if (!std::filesystem::exists(kDbusRunSession))
    return std::string(kDbusRunSession) + " is missing: install dbus-daemon";
  if (!std::filesystem::exists(kServicioAtSpi))
    return std::string(kServicioAtSpi) + " is missing: install at-spi2-core";
  return {};
}

// This program's tests matching `filtro` (disabled ones included), in a session of their own
// on `servidor`; killed, with the session, after `limite`.
inline Salida en_sesion(const ServidorX& servidor, const std::string& filtro,
                        std::chrono::seconds limite = std::chrono::seconds(60)) {
  return esperar(
      lanzar({kDbusRunSession, "--", std::filesystem::read_symlink("/proc/self/exe").string(),
              "--gtest_also_run_disabled_tests", "--gtest_filter=" + filtro},
             {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"},
             {"DISPLAY=" + servidor.display(), "XDG_RUNTIME_DIR=" + servidor.runtime().string()}),
      limite);
}

}  // namespace dravel_ui::prueba
