// A window as the GPU layer sees it: its native handles, its inner size and how a platform
// surface is made for it. The runtime's window shell hands one over; the layer needs no
// window library of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "dravel_hal/plataforma.h"

namespace dravel_hal {

struct TamanoFisico {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const TamanoFisico&, const TamanoFisico&) = default;
};

class Ventana {
 public:
  virtual ~Ventana() = default;
  // The inner size in physical pixels; 0 × 0 while minimised.
  virtual TamanoFisico tamano_interior() const = 0;
  virtual XlibHandles xlib() const = 0;
  // A new platform surface for the window; by default a Vulkan surface from its handles.
  virtual std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> crear_superficie(
      const Instance& instance) const {
    return crear_superficie_xlib(instance, xlib());
  }
};

// A window given by its Xlib handles and a function that tells its inner size.
class VentanaXlib : public Ventana {
 public:
  VentanaXlib(XlibHandles handles, std::function<TamanoFisico()> tamano)
      : handles_(handles), tamano_(std::move(tamano)) {}
  TamanoFisico tamano_interior() const override { return tamano_(); }
  XlibHandles xlib() const override { return handles_; }

 private:
  XlibHandles handles_;
  std::function<TamanoFisico()> tamano_;
};

}  // namespace dravel_hal
