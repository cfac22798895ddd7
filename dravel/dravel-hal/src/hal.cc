// The GPU connection: overrides, limits, handlers, simulated loss and the two creations.
#include "dravel_hal/hal.h"

#include <base/entorno.h>
#include <base/nombres.h>
#include <base/texto.h>
#include <base/try.h>
#include <fmt/format.h>
#include <vulkan/vulkan.h>

#include <bit>
#include <charconv>
#include <mutex>

#include "dravel_hal/aviso.h"
#include "dravel_hal/entorno.h"
#include "dravel_hal/surface.h"

namespace dravel_hal {

namespace {

constexpr const char* kBackend = "DRAVEL_GPU_BACKEND";
constexpr const char* kPower = "DRAVEL_GPU_POWER";
constexpr const char* kMem = "DRAVEL_GPU_MEM";
constexpr const char* kLoss = "DRAVEL_SIMULATE_DEVICE_LOSS";

// State shared by the whole process: establecer_capas writes it and descriptor_para copies it into
// each descriptor. Hold mu for any access to layers or on_layer_message.
struct Capas {
  std::mutex mu;
  std::vector<std::string> layers;
  std::function<void(const LayerMessage&)> on_layer_message;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe, so callers need no setup order.
Capas& capas() {
  static Capas held;
  return held;
}

// Copies the layers and the handler under the lock, which is released on return. The instance is
// therefore created without mu held, and a later establecer_capas does not alter this descriptor.
InstanceDescriptor descriptor_para(Backends backends) {
  InstanceDescriptor descriptor;
  descriptor.backends = backends;
  std::lock_guard hold(capas().mu);
  descriptor.layers = capas().layers;
  descriptor.on_layer_message = capas().on_layer_message;
  return descriptor;
}

// Limits, memory hint, device and handlers for the adapter found.
std::expected<Hal, HalError> abrir_device(Instance instance, Adapter adapter) {
  // Limits and hints are read from the adapter here because it is moved into the Hal at the end.
  const Limits limits = limites_para(adapter);
  const MemoryHints hints = resolver_memory_hint(adapter);
  auto device = adapter.request_device({"dravel-hal-device", limits, hints});
  if (!device) return std::unexpected(HalError::request_device(display(device.error())));
  // One flag with shared ownership: the device-lost handler sets it and the Hal carries it. The
  // handlers go in before device->first is moved from, so the Hal is returned with them already
  // installed.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  instalar_handler_errores(device->first, flag);
  return Hal{std::move(instance), std::move(adapter), std::move(device->first),
             std::move(device->second), std::move(flag)};
}

}  // namespace

namespace {

// Each kind's text and debug form; {texto} is the error's text.
constexpr auto kNombresError = base::nombres<HalError::Kind>({
    {HalError::Kind::NoAdapter, "no GPU adapter available", "NoAdapter"},
    {HalError::Kind::RequestDevice, "request_device failed: {texto}", "RequestDevice({texto})"},
    {HalError::Kind::CreateSurface, "create_surface failed: {texto}", "CreateSurface({texto})"},
});

// The template is picked at run time, hence fmt::runtime. With text "timeout",
// "RequestDevice({texto})" becomes "RequestDevice(timeout)"; a template without the placeholder
// ignores the argument. Braces inside error.text are copied as they are, not parsed as format.
std::string llenar(std::string_view plantilla, const HalError& error) {
  return fmt::format(fmt::runtime(plantilla), fmt::arg("texto", error.text));
}

}  // namespace

std::string display(const HalError& error) {
  return llenar(kNombresError.texto(error.kind), error);
}

std::string depuracion(const HalError& error) {
  return llenar(kNombresError.depuracion(error.kind), error);
}

// Joins the names of the backends in the set, in table order rather than in the order they were
// combined: Gl with Vulkan gives "Vulkan | Gl". A set that matches no row gives "None".
std::string nombre(Backends backends) {
  static constexpr std::pair<Backends, std::string_view> kNames[] = {
      {Backends::Vulkan, "Vulkan"},
      {Backends::Metal, "Metal"},
      {Backends::Dx12, "Dx12"},
      {Backends::Gl, "Gl"},
      {Backends::BrowserWebGpu, "BrowserWebGpu"},
      {Backends::Noop, "Noop"},
  };
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if (!contiene(backends, bit)) continue;
    if (!out.empty()) out += " | ";
    out += name;
  }
  return out.empty() ? std::string("None") : out;
}

// Returns a backend set only for a recognised word. Callers treat a returned set as binding and
// skip the retry with Backends::All, so "primary" differs from leaving the variable unset: both
// start with Primary, but only the unset case can widen.
std::optional<Backends> backend_override() {
  std::optional<std::string> value = base::entorno::variable(kBackend);
  if (!value) return std::nullopt;
  const std::string word = entorno::minusculas(base::texto::recortar(*value));
  std::optional<Backends> set;
  if (word == "gl" || word == "gles" || word == "opengl" || word == "egl") set = Backends::Gl;
  if (word == "vulkan" || word == "vk") set = Backends::Vulkan;
  if (word == "primary") set = Backends::Primary;
  if (word == "all") set = Backends::All;
  if (set) {
    aviso::escribir("dravel-hal: backend {} pedido por {}", nombre(*set), kBackend);
  } else {
    // An unrecognised word, the empty one included, is logged and then behaves as if the variable
    // were unset, so the wider retry stays available.
    aviso::escribir("dravel-hal: backend {} ({}) no reconocido; uso el default (PRIMARY)",
                    base::texto::comillas(*value), kBackend);
  }
  return set;
}

// Has a default for every case, so it returns a plain value. Unset, empty and unknown words all
// give HighPerformance, and just the unknown ones are logged.
PowerPreference power_preference_override() {
  std::optional<std::string> value = base::entorno::variable(kPower);
  if (!value) return PowerPreference::HighPerformance;
  const std::string word = entorno::minusculas(base::texto::recortar(*value));
  if (word == "low" || word == "ahorro" || word == "integrada") return PowerPreference::LowPower;
  if (word == "high" || word == "alto" || word == "discreta" || word.empty())
    return PowerPreference::HighPerformance;
  aviso::escribir("dravel-hal: DRAVEL_GPU_POWER={} no reconocido; uso HighPerformance",
                  base::texto::comillas(word));
  return PowerPreference::HighPerformance;
}

// A recognised word wins over the adapter type. An empty or unknown word falls through to
// detection by type, with a message for the unknown one.
MemoryHints resolver_memory_hint(DeviceType adapter_type) {
  if (std::optional<std::string> value = base::entorno::variable(kMem)) {
    const std::string word = entorno::minusculas(base::texto::recortar(*value));
    if (word == "low" || word == "min" || word == "ram" || word == "memoria")
      return MemoryHints::MemoryUsage;
    if (word == "perf" || word == "performance" || word == "velocidad")
      return MemoryHints::Performance;
    if (!word.empty())
      aviso::escribir("dravel-hal: DRAVEL_GPU_MEM={} no reconocido; autodetecto",
                      base::texto::comillas(word));
  }
  return adapter_type == DeviceType::Cpu ? MemoryHints::MemoryUsage : MemoryHints::Performance;
}

MemoryHints resolver_memory_hint(const Adapter& adapter) {
  return resolver_memory_hint(adapter.info().device_type);
}

// Starts from the defaults and raises or lowers just the three texture dimensions to suit the
// adapter; the other limits it reports are not carried over.
Limits limites_para(const Limits& adapter) {
  Limits out;  // WebGPU's defaults, and a million bindings other than samplers
  out.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
  // Rounds down to a power of two, so the request stays within what the adapter offers: 20000
  // becomes 16384, and 16384 is unchanged.
  out.max_texture_dimension_2d = std::bit_floor(adapter.max_texture_dimension_2d);
  out.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
  return out;
}

Limits limites_para(const Adapter& adapter) { return limites_para(adapter.limits()); }

// Uncaptured errors are logged and leave the flag alone; a lost device also sets it. Call this
// before the device is handed out, as abrir_device does.
void instalar_handler_errores(const Device& device, const DeviceLostFlag& flag) {
  device.set_uncaptured_error_handler([](const GpuError& error) {
    aviso::escribir("dravel-hal: error {} no capturado (no fatal, ignorado): {}",
                    nombre(Backend::Vulkan), error.message);
  });
  // Capturing the shared_ptr by value keeps the flag alive for as long as the handler exists, even
  // if the Hal is gone. The relaxed store publishes just the flag itself, so a reader that sees
  // true must not infer that other writes are visible.
  device.set_device_lost_handler([flag](DeviceLostReason reason, std::string_view message) {
    flag->store(true, std::memory_order_relaxed);
    aviso::escribir("dravel-hal: DEVICE PERDIDO ({}): {}", nombre(reason), message);
  });
}

// Accepts decimal digits with one optional leading plus: "+5" gives 5. Unset, empty, "+", "-3",
// "2x" and "0" give nullopt.
std::optional<uint64_t> periodo_de_perdida(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view text = base::texto::recortar(*value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t period = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), period);
  // Overflow of uint64_t is reported through error and counts as no period. Zero is refused
  // because the caller uses the period as a divisor.
  if (error != std::errc() || end != text.data() + text.size() || period == 0) return std::nullopt;
  return period;
}

// The variable is read once, on the first call, so later changes to it have no effect. The count
// is shared by all callers and threads: with period 3, calls 3, 6 and 9 return true. Without a
// period it returns false and counts nothing.
bool simulate_device_loss_trip() {
  static const std::optional<uint64_t> period = [] {
    std::optional<std::string> value = base::entorno::variable(kLoss);
    return periodo_de_perdida(value ? std::optional<std::string_view>(*value) : std::nullopt);
  }();
  static std::atomic<uint64_t> count{0};
  if (!period) return false;
  // fetch_add returns the value before the increment, so adding 1 numbers calls from 1; otherwise
  // the very first call would trip.
  return (count.fetch_add(1) + 1) % *period == 0;
}

// Replaces both the layers and the handler. Instances created earlier keep what they were given,
// so call this before creating the one it should affect.
void establecer_capas(std::vector<std::string> layers,
                      std::function<void(const LayerMessage&)> on_layer_message) {
  std::lock_guard hold(capas().mu);
  capas().layers = std::move(layers);
  capas().on_layer_message = std::move(on_layer_message);
}

Instance instancia(Backends backends) { return Instance::create(descriptor_para(backends)); }

Instance instancia_para_ventanas(Backends backends) {
  // Vulkan needs no display connection for the instance, only the extensions that make
  // surfaces from a window's handles.
  InstanceDescriptor descriptor = descriptor_para(backends);
  // This assignment sets the whole extension list, while the layers and handler from
  // descriptor_para are kept. The Xlib name is a literal because its macro sits in a Vulkan header
  // that needs the Xlib platform define.
  descriptor.extensions = {VK_KHR_SURFACE_EXTENSION_NAME, "VK_KHR_xlib_surface"};
  return Instance::create(descriptor);
}

// The window argument is unnamed and unused; the result is the same as from para_ventanas.
std::expected<Hal, HalError> Hal::new_con_display(const std::shared_ptr<const Ventana>&) {
  return para_ventanas();
}

// Picks an adapter without a surface, passing 0 as its handle, so the choice is not checked
// against a particular window. Tries the requested backends or Primary, then All if nothing was
// requested.
std::expected<Hal, HalError> Hal::para_ventanas() {
  const PowerPreference power = power_preference_override();
  const std::optional<Backends> asked = backend_override();
  Instance instance = instancia_para_ventanas(asked.value_or(Backends::Primary));
  // No forced fallback: a CPU adapter such as lavapipe stays among the candidates.
  const RequestAdapterOptions options{power, false, 0};
  std::optional<Adapter> adapter = instance.request_adapter(options);
  if (!adapter) {
    // An explicit request is not widened: with "vulkan" set and no matching adapter, the caller
    // gets NoAdapter instead of another backend.
    if (asked) return std::unexpected(HalError::no_adapter());
    instance = instancia_para_ventanas(Backends::All);
    adapter = instance.request_adapter(options);
    if (!adapter) return std::unexpected(HalError::no_adapter());
  }
  return abrir_device(std::move(instance), std::move(*adapter));
}

// Builds a new instance, surface, adapter and device for an existing window. The surface comes
// before the adapter because its handle goes into the adapter request. On failure the error is
// returned and the partly built objects are released.
std::expected<std::pair<Hal, WindowSurface>, HalError> Hal::recreate_for_window(
    const std::shared_ptr<const Ventana>& window) {
  const std::optional<Backends> asked = backend_override();
  Instance instance = instancia_para_ventanas(asked.value_or(Backends::Primary));
  auto surface = window->crear_superficie(instance);
  if (!surface) return std::unexpected(HalError::create_surface(display(surface.error())));
  std::optional<Adapter> adapter =
      instance.request_adapter({power_preference_override(), false, (*surface)->vk_surface()});
  if (!adapter) {
    if (asked) return std::unexpected(HalError::no_adapter());
    Instance all = instancia_para_ventanas(Backends::All);
    // A Vulkan surface belongs to the instance that created it, so the wider instance needs its
    // own surface from the same window.
    auto again = window->crear_superficie(all);
    if (!again) return std::unexpected(HalError::create_surface(display(again.error())));
    adapter = all.request_adapter({power_preference_override(), false, (*again)->vk_surface()});
    if (!adapter) return std::unexpected(HalError::no_adapter());
    // The first surface goes before its instance.
    surface = std::move(again);
    instance = std::move(all);
  }
  Hal hal = TRY(abrir_device(std::move(instance), std::move(*adapter)));
  // from_surface needs hal intact, so hal is moved into the pair afterwards.
  WindowSurface made = TRY(WindowSurface::from_surface(hal, window, std::move(*surface)));
  return std::pair<Hal, WindowSurface>{std::move(hal), std::move(made)};
}

}  // namespace dravel_hal
