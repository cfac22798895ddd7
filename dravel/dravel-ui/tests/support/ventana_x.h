// A window of the test X server as the shell's window, and a loop that hands it out, for the
// tests and benchmarks that run the runtime on the system's GPU stack.
#pragma once

#include <dravel_ui/shell.h>

#include <memory>

#include "xventana.h"

namespace dravel_ui::prueba {

class VentanaX final : public Window {
 public:
  explicit VentanaX(std::shared_ptr<dravel_hal::prueba::XVentana> x) : x_(std::move(x)) {}
  WindowId id() const override { return 1; }
  void set_visible(bool visible) override { visible_ = visible; }
  bool is_visible() const override { return visible_; }
  void request_redraw() override { ++redraws; }
  void set_minimized(bool) override {}
  void set_fullscreen(bool) override {}
  void focus() override {}
  PhysicalSize inner_size() const override {
    const dravel_hal::TamanoFisico t = x_->tamano_interior();
    return {t.width, t.height};
  }
  double scale_factor() const override { return 1.0; }
  void set_cursor(uint8_t) override {}
  X11Handles x11_handles() const override {
    const dravel_hal::XlibHandles h = x_->xlib();
    return {h.display, h.window};
  }
  int redraws = 0;

 private:
  std::shared_ptr<dravel_hal::prueba::XVentana> x_;
  bool visible_ = false;
};

class LoopX final : public ActiveLoop {
 public:
  explicit LoopX(std::shared_ptr<VentanaX> window) : window_(std::move(window)) {}
  std::expected<std::shared_ptr<Window>, std::string> create_window(
      const WindowAttributes&) override {
    return window_;
  }
  void exit() override {}
  void set_control_flow(ControlFlow) override {}

 private:
  std::shared_ptr<VentanaX> window_;
};

}  // namespace dravel_ui::prueba
