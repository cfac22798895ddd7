// An offscreen GPU for tests: Mesa's software Vulkan driver (lavapipe), named by its ICD file
// so that no other driver of the machine is picked, with the validation layer or without it.
// `GpuTest` fails a test on any message of the layer and on any uncaptured GPU error the
// test did not expect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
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

// Opens lavapipe; a missing driver or layer file fails the test with the package to install.
std::unique_ptr<Gpu> abrir(Capa capa);

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const Device& device() const { return *gpu_->device; }
  const Queue& queue() const { return *gpu_->queue; }
  Gpu& gpu() { return *gpu_; }

  // An Rgba8Unorm target usable as a render attachment, sampled, and copied in and out.
  Texture objetivo(uint32_t width, uint32_t height) const;
  // Writes tightly packed texels and makes the write run.
  void escribir(const Texture& texture, std::span<const uint8_t> texels) const;
  std::vector<uint8_t> leer(const Texture& texture) const;
  void enviar(CommandEncoder& encoder) const;

  std::unique_ptr<Gpu> gpu_;
};

}  // namespace dravel_hal::prueba
