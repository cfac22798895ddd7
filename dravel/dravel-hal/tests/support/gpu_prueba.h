// The GPU tests' fixture: lavapipe with the validation layer. `GpuTest` fails a test on any
// message of the layer and on any uncaptured GPU error the test did not take itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dravel_hal/gpu.h"
#include "lavapipe.h"

namespace dravel_hal::prueba {

// Opens lavapipe; a failure fails the test with its reason.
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
