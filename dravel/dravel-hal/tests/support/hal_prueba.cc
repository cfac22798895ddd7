/*
 * Directs Vulkan to lavapipe through the environment and keeps what the validation layer reports
 * until a test takes it. The handler is registered for the whole process, so the messages live in
 * one list here instead of in a fixture. Preparation has to come before the instance is made.
 */
#include "hal_prueba.h"

#include <cstdlib>
#include <filesystem>

#include "lavapipe.h"

namespace dravel_hal::prueba {

namespace {
std::mutex mu;
std::vector<LayerMessage> mensajes;
}  // namespace

std::vector<LayerMessage> tomar_mensajes_de_capa() {
  // The handler may run on another thread, so both sides take mu; the exchange empties the list
  // under the same lock.
  std::lock_guard hold(mu);
  return std::exchange(mensajes, {});
}

std::expected<void, std::string> preparar_lavapipe_con_capa() {
  if (!std::filesystem::exists(kIcdLavapipe))
    return std::unexpected(std::string(kIcdLavapipe) +
                           " is missing: install Debian's package mesa-vulkan-drivers");
  if (!std::filesystem::exists(kCapaValidacion))
    return std::unexpected(std::string(kCapaValidacion) +
                           " is missing: install Debian's package vulkan-validationlayers");
  setenv("VK_ICD_FILENAMES", kIcdLavapipe, 1);
  setenv("VK_LAYER_PATH", kCarpetaCapas, 1);
  establecer_capas({"VK_LAYER_KHRONOS_validation"}, [](const LayerMessage& message) {
    std::lock_guard hold(mu);
    mensajes.push_back(message);
  });
  return {};
}

}  // namespace dravel_hal::prueba
