#include "gpu_prueba.h"

#include <cstdlib>
#include <filesystem>

#include "dravel_hal/readback.h"

namespace dravel_hal::prueba {

std::vector<LayerMessage> Gpu::tomar_mensajes() {
  std::lock_guard hold(mu);
  return std::exchange(mensajes, {});
}

std::vector<GpuError> Gpu::tomar_no_capturados() {
  std::lock_guard hold(mu);
  return std::exchange(no_capturados, {});
}

std::unique_ptr<Gpu> abrir(Capa capa) {
  if (!std::filesystem::exists(kIcdLavapipe)) {
    ADD_FAILURE() << kIcdLavapipe << " is missing: install Debian's package mesa-vulkan-drivers";
    return nullptr;
  }
  if (capa == Capa::Con && !std::filesystem::exists(kCapaValidacion)) {
    ADD_FAILURE() << kCapaValidacion << " is missing: install Debian's package vulkan-validationlayers";
    return nullptr;
  }
  setenv("VK_ICD_FILENAMES", kIcdLavapipe, 1);
  setenv("VK_LAYER_PATH", kCarpetaCapas, 1);
  auto gpu = std::make_unique<Gpu>();
  Gpu* raw = gpu.get();
  InstanceDescriptor descriptor;
  if (capa == Capa::Con) descriptor.layers = {"VK_LAYER_KHRONOS_validation"};
  descriptor.on_layer_message = [raw](const LayerMessage& message) {
    std::lock_guard hold(raw->mu);
    raw->mensajes.push_back(message);
  };
  gpu->instance = Instance::create(descriptor);
  if (!gpu->instance.error().empty()) {
    ADD_FAILURE() << "Vulkan did not start: " << gpu->instance.error();
    return nullptr;
  }
  std::optional<Adapter> adapter = gpu->instance.request_adapter();
  if (!adapter) {
    ADD_FAILURE() << "lavapipe offers no adapter";
    return nullptr;
  }
  auto device = adapter->request_device({"dravel-hal-test-device", {}, MemoryHints::MemoryUsage});
  if (!device) {
    ADD_FAILURE() << "request_device: " << device.error();
    return nullptr;
  }
  gpu->device = std::make_unique<Device>(device->first);
  gpu->queue = std::make_unique<Queue>(device->second);
  gpu->device->set_uncaptured_error_handler([raw](const GpuError& error) {
    std::lock_guard hold(raw->mu);
    raw->no_capturados.push_back(error);
  });
  return gpu;
}

void GpuTest::SetUp() {
  gpu_ = abrir(Capa::Con);
  if (!gpu_) GTEST_SKIP() << "no GPU";
}

void GpuTest::TearDown() {
  if (!gpu_) return;
  gpu_->device->wait_idle();
  for (const LayerMessage& message : gpu_->tomar_mensajes())
    ADD_FAILURE() << "validation layer: " << message.id << ": " << message.text;
  for (const GpuError& error : gpu_->tomar_no_capturados())
    ADD_FAILURE() << "uncaptured GPU error: " << error.message;
}

Texture GpuTest::objetivo(uint32_t width, uint32_t height) const {
  TextureDescriptor descriptor;
  descriptor.label = "prueba-objetivo";
  descriptor.size = {width, height, 1};
  descriptor.format = TextureFormat::Rgba8Unorm;
  descriptor.usage = TextureUsage::RenderAttachment | TextureUsage::TextureBinding |
                     TextureUsage::CopySrc | TextureUsage::CopyDst;
  return device().create_texture(descriptor);
}

void GpuTest::escribir(const Texture& texture, std::span<const uint8_t> texels) const {
  const uint32_t row = texture.width() * bytes_por_texel(texture.format());
  queue().write_texture({texture, 0, {}}, texels, {0, row, texture.height()},
                        {texture.width(), texture.height(), 1});
  CommandEncoder encoder = device().create_command_encoder("prueba-escribir");
  queue().submit(encoder.finish());
}

std::vector<uint8_t> GpuTest::leer(const Texture& texture) const {
  auto bytes = read_texture(device(), queue(), texture);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message);
  return bytes ? *bytes : std::vector<uint8_t>();
}

void GpuTest::enviar(CommandEncoder& encoder) const { queue().submit(encoder.finish()); }

}  // namespace dravel_hal::prueba
