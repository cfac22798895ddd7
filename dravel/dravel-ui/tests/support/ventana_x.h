// A window of the test X server as the shell's window, and a loop that hands it out, for the
// tests and benchmarks that run the runtime on the system's GPU stack.
#pragma once

#include <dravel_ui/shell.h>

#include <memory>
#include <vector>

#include "xventana.h"

namespace dravel_ui::prueba {

class VentanaX final : public Window {
 public:
  explicit VentanaX(std::shared_ptr<dravel_hal::prueba::XVentana> x, WindowId id = 1)
      : x_(std::move(x)), id_(id) {}
  WindowId id() const override { return id_; }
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
  void pre_present_notify() override { ++avisos_de_present; }
  const std::shared_ptr<dravel_hal::prueba::XVentana>& x() const { return x_; }
  int redraws = 0;
  int avisos_de_present = 0;

 private:
  std::shared_ptr<dravel_hal::prueba::XVentana> x_;
  WindowId id_;
  bool visible_ = false;
};

// The first window asked for is the one given; every later one is a new window of the
// server, of the inner size asked, kept in `otras`.
class LoopX final : public ActiveLoop {
 public:
  explicit LoopX(std::shared_ptr<VentanaX> window) : window_(std::move(window)) {}
  std::expected<std::shared_ptr<Window>, ErrorShell> create_window(
      const WindowAttributes& attributes) override {
    if (!entregada_) {
      entregada_ = true;
      return window_;
    }
    auto x =
        dravel_hal::prueba::XVentana::abrir(static_cast<uint32_t>(attributes.inner_size.width),
                                            static_cast<uint32_t>(attributes.inner_size.height));
    if (!x) return std::unexpected(ErrorShell{ErrorShell::Tipo::Ventana, std::move(x.error())});
    auto window = std::make_shared<VentanaX>(*x, window_->id() + 1 + otras.size());
    otras.push_back(window);
    return window;
  }
  void exit() override {}
  void set_control_flow(ControlFlow) override {}

  std::vector<std::shared_ptr<VentanaX>> otras;

 private:
  std::shared_ptr<VentanaX> window_;
  bool entregada_ = false;
};

}  // namespace dravel_ui::prueba
