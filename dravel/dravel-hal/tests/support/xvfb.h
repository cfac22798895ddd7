// A private X server for tests and benchmarks: Xvfb on a display number it picks itself
// (-displayfd), with XDG_RUNTIME_DIR pointed at a fresh owner-only folder, stopped by its pid.
#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <string>

namespace dravel_hal::prueba {

// From Debian's package xvfb.
inline constexpr const char* kXvfb = "/usr/bin/Xvfb";

class Xvfb {
 public:
  static std::expected<std::unique_ptr<Xvfb>, std::string> iniciar();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", also put in DISPLAY.
  const std::string& display() const { return display_; }

 private:
  Xvfb() = default;
  pid_t pid_ = -1;
  std::string display_;
  std::string runtime_dir_;
};

}  // namespace dravel_hal::prueba
