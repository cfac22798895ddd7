// The program's connection to the GPU: `Hal` (instance, adapter, device, queue), its creation
// for a window, the environment overrides of the backend set, the power preference and the
// memory hint, the limits asked of the device, the handlers of uncaptured errors and of
// device loss, and the simulated device loss.
//
// Environment switches: `DRAVEL_GPU_BACKEND`, `DRAVEL_GPU_POWER` and `DRAVEL_GPU_MEM` are
// read each time their operation runs; `DRAVEL_SIMULATE_DEVICE_LOSS` once per process.
//
// Thread safety: creation and the override readers belong to the UI thread. The handlers may
// run on any thread; they touch only the device-lost flag and the diagnostic writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravel_hal/gpu.h"
#include "dravel_hal/ventana.h"

namespace dravel_hal {

class WindowSurface;

// Set-up failures.
struct HalError {
  enum class Kind : uint8_t { NoAdapter, RequestDevice, CreateSurface };
  Kind kind = Kind::NoAdapter;
  std::string text;  // the GPU API's or the surface code's message; empty for NoAdapter

  static HalError no_adapter() { return {Kind::NoAdapter, {}}; }
  static HalError request_device(std::string text) {
    return {Kind::RequestDevice, std::move(text)};
  }
  static HalError create_surface(std::string text) {
    return {Kind::CreateSurface, std::move(text)};
  }
  friend bool operator==(const HalError&, const HalError&) = default;
};
// "no GPU adapter available", "request_device failed: {}", "create_surface failed: {}".
std::string display(const HalError& error);
// The variant's name, with the payload in parentheses: "RequestDevice(…)".
std::string depuracion(const HalError& error);

// The device-lost flag of one device: set by its device-lost handler, read by the window
// surface when it presents.
using DeviceLostFlag = std::shared_ptr<std::atomic<bool>>;

struct Hal {
  Instance instance;
  Adapter adapter;
  Device device;
  Queue queue;
  DeviceLostFlag device_lost;

  // The creation at first resume: an adapter over the overridden backends (else the primary
  // ones, then all of them), no forced fallback adapter and no compatible surface.
  static std::expected<Hal, HalError> new_con_display(const std::shared_ptr<const Ventana>& window);
  // The same before any window exists: the device needs none, only the extensions that make
  // surfaces from a window's handles.
  static std::expected<Hal, HalError> para_ventanas();
  // The creation after a device loss: a new `Hal` with an adapter that can present to the
  // window, and the window's new surface. The caller releases the old surface's platform
  // surface first.
  static std::expected<std::pair<Hal, WindowSurface>, HalError> recreate_for_window(
      const std::shared_ptr<const Ventana>& window);
};

// ---- Environment overrides ------------------------------------------------------------------

// `DRAVEL_GPU_BACKEND`: the asked backend set, with its line, or none.
std::optional<Backends> backend_override();
// `DRAVEL_GPU_POWER`: high performance unless low power is asked for.
PowerPreference power_preference_override();
// `DRAVEL_GPU_MEM`, else memory usage on a CPU adapter and performance on any other.
MemoryHints resolver_memory_hint(const Adapter& adapter);
MemoryHints resolver_memory_hint(DeviceType adapter_type);

// A backend set as the layer prints it: "Vulkan", "Vulkan | Metal | Dx12 | BrowserWebGpu".
std::string nombre(Backends backends);

// ---- Instances, limits and handlers -------------------------------------------------------

// A new instance over `backends` that can make surfaces from windows' Xlib handles; it needs
// no window.
Instance instancia_para_ventanas(Backends backends);
// The same without surfaces.
Instance instancia(Backends backends);

// The limits asked of a device: WebGPU's defaults, with the texture dimensions of the
// adapter (the 2D one rounded down to a power of two).
Limits limites_para(const Limits& adapter_limits);
Limits limites_para(const Adapter& adapter);

// Writes every uncaptured error as a line, and on a loss sets `flag` and writes its line.
void instalar_handler_errores(const Device& device, const DeviceLostFlag& flag);

// ---- Simulated device loss ------------------------------------------------------------------

// The period read from `DRAVEL_SIMULATE_DEVICE_LOSS`'s value: an optional "+" and decimal
// digits, within 64 bits and not 0; none otherwise.
std::optional<uint64_t> periodo_de_perdida(std::optional<std::string_view> value);
// Asked by every acquire: true on every N-th call of the process when a period N is set.
bool simulate_device_loss_trip();

// ---- For tests and tools ------------------------------------------------------------------

// Vulkan layers (and an observer of their messages) that every instance made from here on
// enables; the program sets none.
void establecer_capas(std::vector<std::string> layers,
                      std::function<void(const LayerMessage&)> on_layer_message);

}  // namespace dravel_hal
