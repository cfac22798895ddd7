// A private X server for tests and benchmarks: Xvfb on a display number it picks itself
// (-displayfd), with XDG_RUNTIME_DIR pointed at a fresh owner-only folder, stopped by its pid.
// It goes with the process that started it, even one a timeout kills.
#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <string>

namespace dravel_hal::prueba {

// From Debian's package xvfb.
inline constexpr const char* kXvfb = "/usr/bin/Xvfb";

struct OpcionesXvfb {
  std::string pantalla = "1280x800x24";  // the screen's size and depth
  // Whether DISPLAY and XDG_RUNTIME_DIR are put in this process's environment; without it the
  // caller hands `display()` and `runtime_dir()` to the programs it starts.
  bool exportar = true;
};

class Xvfb {
 public:
  static std::expected<std::unique_ptr<Xvfb>, std::string> iniciar(OpcionesXvfb opciones = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", also put in DISPLAY when exported.
  const std::string& display() const { return display_; }
  // The server's XDG_RUNTIME_DIR, removed with it.
  const std::string& runtime_dir() const { return runtime_dir_; }

 private:
  Xvfb() = default;
  pid_t pid_ = -1;
  std::string display_;
  std::string runtime_dir_;
};

}  // namespace dravel_hal::prueba
