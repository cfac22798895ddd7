// An X server of the test's own for the programs a test starts: the private Xvfb of the
// test support (xvfb.h) on a 1280×1024 screen, or the one given ("WxHxDEPTH"), left out of
// this process's environment; the test hands its display and runtime folder to what it
// starts. Stopped by its pid.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "xvfb.h"

namespace dravel_ui::prueba {

class ServidorX {
 public:
  explicit ServidorX(std::string pantalla = "1280x1024x24") {
    auto iniciado =
        dravel_hal::prueba::Xvfb::iniciar({.pantalla = std::move(pantalla), .exportar = false});
    if (!iniciado) {
      error_ = iniciado.error();
      return;
    }
    xvfb_ = std::move(*iniciado);
    display_ = xvfb_->display();
    runtime_ = xvfb_->runtime_dir();
  }
  // Empty when the server did not start (`error` says why).
  const std::string& display() const { return display_; }
  const std::filesystem::path& runtime() const { return runtime_; }
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<dravel_hal::prueba::Xvfb> xvfb_;
  std::filesystem::path runtime_;
  std::string display_;
  std::string error_ = "Xvfb did not report a display";
};

}  // namespace dravel_ui::prueba
