// A plain Xlib window for tests and benchmarks, with the pixels the X server shows in it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "dravel_hal/ventana.h"

namespace dravel_hal::prueba {

class XVentana : public Ventana {
 public:
  // Opens the display of DISPLAY and maps a window of the size.
  static std::expected<std::shared_ptr<XVentana>, std::string> abrir(uint32_t width,
                                                                     uint32_t height);
  ~XVentana() override;

  TamanoFisico tamano_interior() const override;
  XlibHandles xlib() const override;
  // Resizes the window and waits until the server has done it.
  void redimensionar(uint32_t width, uint32_t height);
  // The window's pixels as RGBA rows (alpha 255), top row first.
  std::vector<uint8_t> leer_pixeles() const;

 private:
  XVentana() = default;
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace dravel_hal::prueba
