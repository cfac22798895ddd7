/*
 * Opens a lavapipe device whose reports end up in the returned Gpu. The files are checked first,
 * then the environment is set, and only then are the instance, adapter, device and queue made,
 * each from the one before. The layer handler and the uncaptured-error handler append to two lists
 * under mu, and the two taking methods empty them under the same lock.
 */
#include "lavapipe.h"

#include <cstdlib>
#include <filesystem>

namespace dravel_hal::prueba {

std::vector<LayerMessage> Gpu::tomar_mensajes() {
  std::lock_guard hold(mu);
  return std::exchange(mensajes, {});
}

std::vector<GpuError> Gpu::tomar_no_capturados() {
  std::lock_guard hold(mu);
  return std::exchange(no_capturados, {});
}

std::expected<std::unique_ptr<Gpu>, std::string> abrir_lavapipe(Capa capa) {
  if (!std::filesystem::exists(kIcdLavapipe))
    return std::unexpected(std::string(kIcdLavapipe) +
                           " is missing: install Debian's package mesa-vulkan-drivers");
  if (capa == Capa::Con && !std::filesystem::exists(kCapaValidacion))
    return std::unexpected(std::string(kCapaValidacion) +
                           " is missing: install Debian's package vulkan-validationlayers");
  // The Vulkan loader reads these variables when it looks for drivers and layers, so they have to
  // be set before Instance::create.
  setenv("VK_ICD_FILENAMES", kIcdLavapipe, 1);
  setenv("VK_LAYER_PATH", kCarpetaCapas, 1);
  auto gpu = std::make_unique<Gpu>();
  // The handlers keep this plain pointer. The Gpu sits on the heap, so its address stays the same
  // when the unique_ptr is moved to the caller; the handlers must not run after the Gpu is gone.
  Gpu* raw = gpu.get();
  InstanceDescriptor descriptor;
  if (capa == Capa::Con) descriptor.layers = {"VK_LAYER_KHRONOS_validation"};
  // Installed before the instance exists, so messages raised while it is being created are kept
  // too.
  descriptor.on_layer_message = [raw](const LayerMessage& message) {
    std::lock_guard hold(raw->mu);
    raw->mensajes.push_back(message);
  };
  gpu->instance = Instance::create(descriptor);
  if (!gpu->instance.error().empty())
    return std::unexpected("Vulkan did not start: " + gpu->instance.error());
  std::optional<Adapter> adapter = gpu->instance.request_adapter();
  if (!adapter) return std::unexpected(std::string("lavapipe offers no adapter"));
  auto device = adapter->request_device({"dravel-hal-test-device", {}, MemoryHints::MemoryUsage});
  if (!device) return std::unexpected("request_device: " + display(device.error()));
  gpu->device = std::make_unique<Device>(device->first);
  gpu->queue = std::make_unique<Queue>(device->second);
  gpu->device->set_uncaptured_error_handler([raw](const GpuError& error) {
    std::lock_guard hold(raw->mu);
    raw->no_capturados.push_back(error);
  });
  return gpu;
}

}  // namespace dravel_hal::prueba
