// Mesa's software Vulkan driver (lavapipe) for tests and benchmarks, named by its ICD file so
// that no other driver of the machine is picked, with the validation layer or without it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dravel_hal/gpu.h"

namespace dravel_hal::prueba {

// From Debian's package mesa-vulkan-drivers.
inline constexpr const char* kIcdLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
// From Debian's package vulkan-validationlayers.
inline constexpr const char* kCarpetaCapas = "/usr/share/vulkan/explicit_layer.d";
inline constexpr const char* kCapaValidacion =
    "/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json";

enum class Capa : uint8_t { Con, Sin };

// The device with what it reported: the layer's messages and the uncaptured errors.
struct Gpu {
  Instance instance;
  std::unique_ptr<Device> device;
  std::unique_ptr<Queue> queue;
  std::mutex mu;
  std::vector<LayerMessage> mensajes;
  std::vector<GpuError> no_capturados;

  std::vector<LayerMessage> tomar_mensajes();
  std::vector<GpuError> tomar_no_capturados();
};

// Opens lavapipe; a missing driver or layer file is an error naming the package to install.
std::expected<std::unique_ptr<Gpu>, std::string> abrir_lavapipe(Capa capa);

}  // namespace dravel_hal::prueba
