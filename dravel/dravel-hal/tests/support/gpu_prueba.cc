/*
 * Gives a GPU test its device and turns what the device reported into test failures. SetUp opens
 * it, the test body creates, fills, submits and reads textures through the helpers, and TearDown
 * collects the messages gathered meanwhile. The helpers go through gpu_ without checking it, so
 * they need a SetUp that succeeded.
 */
#include "gpu_prueba.h"

#include "dravel_hal/readback.h"

namespace dravel_hal::prueba {

std::unique_ptr<Gpu> abrir(Capa capa) {
  auto gpu = abrir_lavapipe(capa);
  if (!gpu) {
    ADD_FAILURE() << gpu.error();
    return nullptr;
  }
  return std::move(*gpu);
}

void GpuTest::SetUp() {
  gpu_ = abrir(Capa::Con);
  // abrir has already recorded the failure, so the skip only keeps the test body from running
  // without a device.
  if (!gpu_) GTEST_SKIP() << "no GPU";
}

void GpuTest::TearDown() {
  // GoogleTest calls TearDown after a skipped SetUp too, when there is no device to wait for.
  if (!gpu_) return;
  // Submitted work has to finish first, so that what it reports is in the lists before they are
  // taken.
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
  // The write is only queued until something is submitted, so an encoder without commands is
  // submitted to carry it.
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
