// A `Hal` on lavapipe with the validation layer, made the program's way (`new_con_display`),
// for tests of the GPU connection and the surfaces. The layer's messages are kept, so that a
// test can fail on them.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dravel_hal/hal.h"

namespace dravel_hal::prueba {

// Sets the environment variable, or unsets it for none.
void poner_variable(const char* name, const std::optional<std::string>& value);

// The messages of the validation layer since the last call.
std::vector<LayerMessage> tomar_mensajes_de_capa();

// Points the loader at lavapipe and every later instance at the validation layer; an error
// names the missing package.
std::expected<void, std::string> preparar_lavapipe_con_capa();
// The same without the validation layer, for benchmarks.
std::expected<void, std::string> preparar_lavapipe();

// A window without native handles, of a fixed size, whose surfaces a test makes.
class VentanaFalsa : public Ventana {
 public:
  explicit VentanaFalsa(TamanoFisico size) : size_(size) {}
  TamanoFisico tamano_interior() const override { return size_; }
  XlibHandles xlib() const override { return {}; }
  std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> crear_superficie(
      const Instance& instance) const override {
    if (!fabrica)
      return std::unexpected(
          PlataformaError{PlataformaError::Kind::Surface, "no surfaces for this window"});
    return fabrica(instance);
  }
  std::function<std::expected<std::unique_ptr<PlatformSurface>, PlataformaError>(const Instance&)>
      fabrica;

 private:
  TamanoFisico size_;
};

}  // namespace dravel_hal::prueba
