// A `Hal` on lavapipe with the validation layer, made the program's way (`new_con_display`),
// for tests of the GPU connection and the surfaces. The layer's messages are kept, so that a
// test can fail on them.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dravel_hal/hal.h"

namespace dravel_hal::prueba {

// The messages of the validation layer since the last call.
std::vector<LayerMessage> tomar_mensajes_de_capa();

// Points the loader at lavapipe and every later instance at the validation layer; an error
// names the missing package.
std::expected<void, std::string> preparar_lavapipe_con_capa();

// A window without native handles, of a fixed size, whose surfaces a test makes.
class VentanaFalsa : public Ventana {
 public:
  explicit VentanaFalsa(TamanoFisico size) : size_(size) {}
  TamanoFisico tamano_interior() const override { return size_; }
  XlibHandles xlib() const override { return {}; }
  std::expected<std::unique_ptr<PlatformSurface>, std::string> crear_superficie(
      const Instance& instance) const override {
    if (!fabrica) return std::unexpected(std::string("no surfaces for this window"));
    return fabrica(instance);
  }
  std::function<std::expected<std::unique_ptr<PlatformSurface>, std::string>(const Instance&)>
      fabrica;

 private:
  TamanoFisico size_;
};

}  // namespace dravel_hal::prueba
