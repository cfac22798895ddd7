// The instance, its adapters and the creation of devices.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "dravel_hal/aviso.h"
#include "dravel_hal/vulkan.h"
#include "state.h"

namespace dravel_hal {

using namespace detail;

// The switch has no default, so a compiler can warn when an enumerator is added without a case. A
// value outside the enum falls through to "?".
std::string_view nombre(Backend backend) {
  switch (backend) {
    case Backend::Vulkan:
      return "Vulkan";
    case Backend::Metal:
      return "Metal";
    case Backend::Dx12:
      return "Dx12";
    case Backend::Gl:
      return "Gl";
    case Backend::BrowserWebGpu:
      return "BrowserWebGpu";
    case Backend::Noop:
      return "Noop";
  }
  return "?";
}

// Works like the Backend overload: one case per type and "?" for a value the enum does not name.
std::string_view nombre(DeviceType type) {
  switch (type) {
    case DeviceType::Other:
      return "Other";
    case DeviceType::IntegratedGpu:
      return "IntegratedGpu";
    case DeviceType::DiscreteGpu:
      return "DiscreteGpu";
    case DeviceType::VirtualGpu:
      return "VirtualGpu";
    case DeviceType::Cpu:
      return "Cpu";
  }
  return "?";
}

// Two-way choice: a reason other than Destroyed, including one added later, reads as "Unknown".
std::string_view nombre(DeviceLostReason reason) {
  return reason == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

std::string_view display(ScopeError) { return "no error scope to pop"; }

namespace detail {

// The messenger is a child of the instance, so it has to go first. It is non-null only when create
// loaded all five debug functions, which is why destroy_messenger can be called here without
// testing the pointer.
InstanceState::~InstanceState() {
  if (messenger != VK_NULL_HANDLE) debug.destroy_messenger(instance, messenger, nullptr);
  // The handle is null when create stopped early or vkCreateInstance failed. The members are still
  // alive while this body runs, so a layer message raised by the destruction can still go through
  // on_message.
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

// Gives null once the last owner of the device has gone, so callers must test the result before
// using it.
std::shared_ptr<DeviceState> lock(const std::weak_ptr<DeviceState>& device) {
  return device.lock();
}

}  // namespace detail

namespace {

constexpr const char* kDebugUtils = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;

// Routes a layer's message: to the call of ours running on this thread, else to the device
// the message names, else only to the instance's observer.
VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data,
                                          void* user) {
  // The pointer is the InstanceState that create stored in pUserData.
  auto* instance = static_cast<InstanceState*>(user);
  LayerMessage message;
  // The messenger subscribes to warnings and errors only, so whatever lacks the error bit is a
  // warning.
  message.severity = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
                         ? LayerMessage::Severity::Error
                         : LayerMessage::Severity::Warning;
  // Both strings may be null in the callback data, and building a std::string from null is
  // undefined, hence the empty fallback.
  message.id = data->pMessageIdName ? data->pMessageIdName : "";
  message.text = data->pMessage ? data->pMessage : "";
  // The observer sees warnings and errors alike, before any routing. From here on only errors
  // continue, since a warning must not turn into a GpuError.
  if (instance->on_layer_message) instance->on_layer_message(message);
  if (message.severity != LayerMessage::Severity::Error) return VK_FALSE;

  GpuError error{ErrorType::Validation, message.text};
  // A guard on this thread means the message came from inside one of our own calls, so the error
  // is collected there and no device is looked up. Returning here keeps the same error from being
  // delivered twice.
  if (CallGuard* guard = CallGuard::current()) {
    guard->add(std::move(error));
    // VK_FALSE tells the layer to carry on with the Vulkan call that triggered the message;
    // VK_TRUE would ask for it to be aborted.
    return VK_FALSE;
  }
  std::shared_ptr<DeviceState> target;
  {
    // The device list is also changed by request_device, possibly on another thread. The lock
    // covers the search only.
    std::lock_guard hold(instance->devices_mu);
    for (uint32_t i = 0; i < data->objectCount && !target; ++i) {
      if (data->pObjects[i].objectType != VK_OBJECT_TYPE_DEVICE) continue;
      for (auto& [handle, device] : instance->devices) {
        // The callback data carries handles as 64-bit integers, so the stored VkDevice is
        // converted before it is compared.
        if (reinterpret_cast<uint64_t>(handle) == data->pObjects[i].objectHandle) {
          // The entry may belong to a device that has already gone, in which case this yields
          // null. The break then leaves only the inner loop, and the outer one goes on to the next
          // named object.
          target = device.lock();
          break;
        }
      }
    }
  }
  // Delivery happens after devices_mu is released, so whatever deliver sets off does not run under
  // that lock. The shared_ptr keeps the device state alive during the call. With no target the
  // error has reached only the observer.
  if (target) target->deliver(std::move(error));
  return VK_FALSE;
}

// Compares the text and not the pointers, because the names in the list are character arrays
// filled in by the driver or loader. An empty list gives false.
bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
  return std::any_of(list.begin(), list.end(), [&](const VkExtensionProperties& e) {
    return std::strcmp(e.extensionName, name) == 0;
  });
}

// The default takes VK_PHYSICAL_DEVICE_TYPE_OTHER and also a type added to Vulkan later, so an
// unfamiliar device is still usable and merely ranks last in request_adapter.
DeviceType device_type(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return DeviceType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return DeviceType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return DeviceType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return DeviceType::Cpu;
    default:
      return DeviceType::Other;
  }
}

// The adapter's limits in WebGPU's terms: what the device reports, never above what the
// layer itself handles.
Limits adapter_limits(const VkPhysicalDeviceLimits& l) {
  Limits out;
  out.max_texture_dimension_1d = l.maxImageDimension1D;
  out.max_texture_dimension_2d = l.maxImageDimension2D;
  out.max_texture_dimension_3d = l.maxImageDimension3D;
  out.max_texture_array_layers = l.maxImageArrayLayers;
  // Capped at 8 however many sets the device binds: a report of 32 becomes 8, while a report of 4
  // stays 4.
  out.max_bind_groups = std::min<uint32_t>(l.maxBoundDescriptorSets, 8);
  out.max_bindings_per_bind_group = std::max<uint32_t>(out.max_bindings_per_bind_group, 1000);
  out.max_dynamic_uniform_buffers_per_pipeline_layout = l.maxDescriptorSetUniformBuffersDynamic;
  out.max_dynamic_storage_buffers_per_pipeline_layout = l.maxDescriptorSetStorageBuffersDynamic;
  out.max_sampled_textures_per_shader_stage = l.maxPerStageDescriptorSampledImages;
  out.max_samplers_per_shader_stage = l.maxPerStageDescriptorSamplers;
  out.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
  out.max_storage_textures_per_shader_stage = l.maxPerStageDescriptorStorageImages;
  out.max_uniform_buffers_per_shader_stage = l.maxPerStageDescriptorUniformBuffers;
  out.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
  out.max_storage_buffer_binding_size = l.maxStorageBufferRange;
  // For an alignment the larger number is the stricter one, so the maximum is taken: a device
  // reporting 16 gives 32, one reporting 256 keeps 256. Vulkan alignments are powers of two, so an
  // offset that meets the result also meets the device's own figure. The storage alignment follows
  // the same rule.
  out.min_uniform_buffer_offset_alignment =
      static_cast<uint32_t>(std::max<VkDeviceSize>(l.minUniformBufferOffsetAlignment, 32));
  out.min_storage_buffer_offset_alignment =
      static_cast<uint32_t>(std::max<VkDeviceSize>(l.minStorageBufferOffsetAlignment, 32));
  out.max_vertex_buffers = l.maxVertexInputBindings;
  out.max_vertex_attributes = l.maxVertexInputAttributes;
  out.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
  // Vulkan counts scalar components while this limit counts variables of up to four components, so
  // 128 components give 32 variables. The division rounds down.
  out.max_inter_stage_shader_variables = l.maxVertexOutputComponents / 4;
  out.max_color_attachments = l.maxColorAttachments;
  out.max_compute_workgroup_storage_size = l.maxComputeSharedMemorySize;
  out.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
  out.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
  out.max_compute_workgroup_size_y = l.maxComputeWorkGroupSize[1];
  out.max_compute_workgroup_size_z = l.maxComputeWorkGroupSize[2];
  // One figure has to hold for all three axes, so the smallest wins: counts of 65535, 65535 and
  // 1024 give 1024.
  out.max_compute_workgroups_per_dimension =
      std::min({l.maxComputeWorkGroupCount[0], l.maxComputeWorkGroupCount[1],
                l.maxComputeWorkGroupCount[2]});
  out.max_buffer_size = std::max<uint64_t>(out.max_buffer_size, 1ull << 30);
  return out;
}

// The first field that asks more than the adapter gives, as a text.
std::optional<std::string> exceeding(const Limits& asked, const Limits& given) {
// Expands to an if that returns from exceeding itself, so the first failing limit ends the check.
// #field puts the member's name in the text: asking 16 bind groups of an adapter with 8 gives
// "limit max_bind_groups asked as 16, the adapter allows 8".
#define DRAVEL_MAX_LIMIT(field)                                                            \
  if (asked.field > given.field)                                                           \
    return fmt::format("limit {} asked as {}, the adapter allows {}", #field, asked.field, \
                       given.field);
// The comparison is turned round for alignments, where a smaller number asks for more. Asking 64
// of an adapter that needs 256 fails, while asking 256 of one that needs 64 passes.
#define DRAVEL_MIN_LIMIT(field)                                                                    \
  if (asked.field < given.field)                                                                   \
    return fmt::format("limit {} asked as {}, the adapter needs at least {}", #field, asked.field, \
                       given.field);
  // The order of these lines decides which limit is named when several are exceeded. An equal
  // value passes in both macros.
  DRAVEL_MAX_LIMIT(max_texture_dimension_1d)
  DRAVEL_MAX_LIMIT(max_texture_dimension_2d)
  DRAVEL_MAX_LIMIT(max_texture_dimension_3d)
  DRAVEL_MAX_LIMIT(max_texture_array_layers)
  DRAVEL_MAX_LIMIT(max_bind_groups)
  DRAVEL_MAX_LIMIT(max_sampled_textures_per_shader_stage)
  DRAVEL_MAX_LIMIT(max_samplers_per_shader_stage)
  DRAVEL_MAX_LIMIT(max_storage_buffers_per_shader_stage)
  DRAVEL_MAX_LIMIT(max_storage_textures_per_shader_stage)
  DRAVEL_MAX_LIMIT(max_uniform_buffers_per_shader_stage)
  DRAVEL_MAX_LIMIT(max_uniform_buffer_binding_size)
  DRAVEL_MAX_LIMIT(max_storage_buffer_binding_size)
  DRAVEL_MAX_LIMIT(max_color_attachments)
  DRAVEL_MIN_LIMIT(min_uniform_buffer_offset_alignment)
  DRAVEL_MIN_LIMIT(min_storage_buffer_offset_alignment)
#undef DRAVEL_MAX_LIMIT
#undef DRAVEL_MIN_LIMIT
  return std::nullopt;
}

// Builds the adapter record for one physical device, or returns null when the device cannot serve
// this layer: below Vulkan 1.3, without dynamic rendering or without a graphics queue family.
// enumerate_adapters drops the nulls, so later code may rely on all three conditions.
std::shared_ptr<AdapterState> describe(const std::shared_ptr<InstanceState>& instance,
                                       VkPhysicalDevice physical) {
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(physical, &properties);
  // This test comes before the feature query because the 1.3 feature structure, and the driver
  // properties read further down, may only be chained for a device whose version knows them.
  if (properties.apiVersion < VK_API_VERSION_1_3) return nullptr;
  VkPhysicalDeviceVulkan13Features features13{
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  // The second initializer is pNext, so the one query below fills both the base features and the
  // 1.3 features.
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features13};
  vkGetPhysicalDeviceFeatures2(physical, &features);
  if (!features13.dynamicRendering) return nullptr;

  uint32_t count = 0;
  // The first call, with a null array, only asks for the number of families; the second fills a
  // vector of that size.
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  // Takes the first family with graphics support, and every queue and command pool made from this
  // adapter uses it. A device that only computes has none and is rejected.
  auto graphics = std::find_if(families.begin(), families.end(), [](const auto& family) {
    return (family.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
  });
  if (graphics == families.end()) return nullptr;

  auto adapter = std::make_shared<AdapterState>();
  adapter->instance = instance;
  adapter->physical = physical;
  // The distance from the start is the family's index in Vulkan's numbering, so a match on the
  // third entry gives 2. It holds only because the vector keeps the order in which the driver
  // listed the families.
  adapter->queue_family = static_cast<uint32_t>(graphics - families.begin());
  adapter->info.name = properties.deviceName;
  adapter->info.vendor = properties.vendorID;
  adapter->info.device = properties.deviceID;
  adapter->info.device_type = device_type(properties.deviceType);
  adapter->info.backend = Backend::Vulkan;
  VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
  VkPhysicalDeviceProperties2 properties2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &driver};
  // A second properties query is needed because the driver's name and information are returned
  // only through the chained structure.
  vkGetPhysicalDeviceProperties2(physical, &properties2);
  adapter->info.driver = driver.driverName;
  adapter->info.driver_info = driver.driverInfo;
  adapter->limits = adapter_limits(properties.limits);
  // Remembered here so that request_device enables anisotropy only where it exists; asking for an
  // unsupported feature would make vkCreateDevice fail.
  adapter->anisotropy = features.features.samplerAnisotropy != 0;
  return adapter;
}

// Preference order of device types for a power preference.
int rank(DeviceType type, PowerPreference power) {
  // The rank is the position in the table, and lower is better. An integrated GPU ranks 1 here but
  // 0 in the low-power table; the two differ only in their first two entries.
  static constexpr DeviceType high[] = {DeviceType::DiscreteGpu, DeviceType::IntegratedGpu,
                                        DeviceType::VirtualGpu, DeviceType::Cpu, DeviceType::Other};
  static constexpr DeviceType low[] = {DeviceType::IntegratedGpu, DeviceType::DiscreteGpu,
                                       DeviceType::VirtualGpu, DeviceType::Cpu, DeviceType::Other};
  // Only LowPower selects the other table, so a request without a preference is ranked as high
  // performance.
  const DeviceType* order = power == PowerPreference::LowPower ? low : high;
  for (int i = 0; i < 5; ++i)
    if (order[i] == type) return i;
  // A type missing from the tables sorts behind all those listed. The loop bound of 5 and this
  // value must grow with the tables.
  return 5;
}

}  // namespace

// Failure is not thrown or returned separately: the Instance comes back with a text in error() and
// a null Vulkan handle. Such an instance can still be asked for adapters and simply lists none.
Instance Instance::create(const InstanceDescriptor& descriptor) {
  Instance out;
  out.state_ = std::make_shared<InstanceState>();
  // The state lives on the heap behind a shared_ptr, so its address stays the same when the
  // Instance is copied or moved. The messenger depends on this, as it keeps that address as its
  // user data.
  InstanceState& state = *out.state_;
  state.backends = descriptor.backends;
  state.on_layer_message = descriptor.on_layer_message;
  // Vulkan is the only backend created here, so a request that leaves it out stops before any
  // Vulkan call.
  if (!contiene(descriptor.backends, Backends::Vulkan)) {
    state.error = "the Vulkan backend was not asked for";
    return out;
  }

  uint32_t count = 0;
  // Passing null as the layer name lists what the loader, the drivers and the implicit layers
  // offer. As elsewhere, the first call gets the count and the second the entries.
  vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> available(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
  // The layers' own extensions count too: the validation layer brings debug utils.
  for (const std::string& layer : descriptor.layers) {
    uint32_t more = 0;
    vkEnumerateInstanceExtensionProperties(layer.c_str(), &more, nullptr);
    std::vector<VkExtensionProperties> extra(more);
    vkEnumerateInstanceExtensionProperties(layer.c_str(), &more, extra.data());
    available.insert(available.end(), extra.begin(), extra.end());
  }

  std::vector<const char*> extensions;
  for (const std::string& name : descriptor.extensions) {
    // These pointers borrow the descriptor's strings, which outlive the vkCreateInstance call
    // below. Neither the names nor the vector may be released before it.
    extensions.push_back(name.c_str());
    // Noted for request_device, which enables the swapchain extension only on an instance that has
    // surfaces.
    if (name == VK_KHR_SURFACE_EXTENSION_NAME) state.surfaces = true;
  }
  // Debug utils is optional: without it there are no layer messages, names or labels, but the
  // instance is still created.
  const bool debug = has_extension(available, kDebugUtils);
  if (debug) extensions.push_back(kDebugUtils);
  std::vector<const char*> layers;
  for (const std::string& name : descriptor.layers) layers.push_back(name.c_str());

  VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  application.pApplicationName = "dravel";
  application.pEngineName = "dravel-hal";
  application.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &application;
  info.enabledLayerCount = static_cast<uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();

  // Messages of the instance's own creation reach the observer through a chained messenger.
  VkDebugUtilsMessengerCreateInfoEXT messenger{
      VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  // on_message relies on this mask when it treats everything that is not an error as a warning.
  // Adding info or verbose here would need a change there.
  messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                          VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                          VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messenger.pfnUserCallback = on_message;
  messenger.pUserData = &state;
  // The chained structure works only during vkCreateInstance and vkDestroyInstance, when no
  // separate messenger can exist. It may be chained only if the extension is enabled, hence the
  // test.
  if (debug) info.pNext = &messenger;

  VkResult result = vkCreateInstance(&info, nullptr, &state.instance);
  if (result != VK_SUCCESS) {
    // Keeps the handle null after a failure, since the destructor and enumerate_adapters both take
    // a non-null handle to mean a live instance.
    state.instance = VK_NULL_HANDLE;
    state.error = fmt::format("vkCreateInstance failed ({})", static_cast<int>(result));
    return out;
  }
  if (debug) {
    // Extension functions have to be fetched by name from the created instance, so this cannot be
    // done any earlier. A function that is not available comes back as null.
    auto load = [&](const char* name) { return vkGetInstanceProcAddr(state.instance, name); };
    state.debug.set_name =
        reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(load("vkSetDebugUtilsObjectNameEXT"));
    state.debug.begin_label =
        reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(load("vkCmdBeginDebugUtilsLabelEXT"));
    state.debug.end_label =
        reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(load("vkCmdEndDebugUtilsLabelEXT"));
    state.debug.create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        load("vkCreateDebugUtilsMessengerEXT"));
    state.debug.destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        load("vkDestroyDebugUtilsMessengerEXT"));
    // All or nothing: if one function is missing the whole table is cleared, so no one finds it
    // half filled. The messenger then stays null and the destructor skips it.
    if (!state.debug.set_name || !state.debug.begin_label || !state.debug.end_label ||
        !state.debug.create_messenger || !state.debug.destroy_messenger) {
      state.debug = {};
    } else {
      // Reuses the create info of the chained messenger, so messages between creation and
      // destruction reach the same callback with the same user data.
      state.debug.create_messenger(state.instance, &messenger, nullptr, &state.messenger);
    }
  }
  return out;
}

const std::string& Instance::error() const { return state_->error; }
Backends Instance::backends() const { return state_->backends; }

// Asks Vulkan afresh on each call and keeps the driver's order, leaving out devices that describe
// turns down. The result is empty after a failed create.
std::vector<Adapter> Instance::enumerate_adapters() const {
  std::vector<Adapter> out;
  if (state_->instance == VK_NULL_HANDLE) return out;
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(state_->instance, &count, nullptr);
  std::vector<VkPhysicalDevice> physical(count);
  vkEnumeratePhysicalDevices(state_->instance, &count, physical.data());
  for (VkPhysicalDevice device : physical)
    if (auto adapter = describe(state_, device)) out.emplace_back(std::move(adapter));
  return out;
}

// Filters the adapters by the options and keeps the best rank among the rest. Nothing is returned
// when none passes.
std::optional<Adapter> Instance::request_adapter(const RequestAdapterOptions& options) const {
  std::optional<Adapter> best;
  for (Adapter& adapter : enumerate_adapters()) {
    AdapterState& state = *adapter.state();
    // A fallback adapter means a software one here, recognised by the CPU device type.
    if (options.force_fallback_adapter && state.info.device_type != DeviceType::Cpu) continue;
    if (options.compatible_surface != 0) {
      VkBool32 supported = VK_FALSE;
      auto surface = reinterpret_cast<VkSurfaceKHR>(options.compatible_surface);
      // Looked up at run time because the function belongs to the surface extension, which the
      // instance may not have enabled. When it cannot be found, no adapter counts as compatible.
      auto query = reinterpret_cast<PFN_vkGetPhysicalDeviceSurfaceSupportKHR>(
          vkGetInstanceProcAddr(state_->instance, "vkGetPhysicalDeviceSurfaceSupportKHR"));
      // Support is asked for the adapter's graphics family, the only one its device will have a
      // queue from. A failed query counts the same as no support.
      if (!query || query(state.physical, state.queue_family, surface, &supported) != VK_SUCCESS ||
          !supported)
        continue;
    }
    // The strict comparison keeps the earlier adapter on a tie. With LowPower and a list of
    // discrete then integrated, the discrete one is taken first with rank 1, then replaced by the
    // integrated one with rank 0.
    if (!best || rank(state.info.device_type, options.power_preference) <
                     rank(best->state()->info.device_type, options.power_preference))
      best = adapter;
  }
  return best;
}

AdapterInfo Adapter::info() const { return state_->info; }
Limits Adapter::limits() const { return state_->limits; }

std::expected<std::pair<Device, Queue>, PlataformaError> Adapter::request_device(
    const DeviceDescriptor& descriptor) const {
  using Kind = PlataformaError::Kind;
  // Checked before any Vulkan object is made, so a refusal leaves nothing to undo.
  if (auto fault = exceeding(descriptor.required_limits, state_->limits))
    return std::unexpected(PlataformaError{Kind::Device, std::move(*fault)});

  float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = state_->queue_family;
  queue_info.queueCount = 1;
  // Vulkan reads the priority through this pointer during vkCreateDevice, so the local must live
  // until then.
  queue_info.pQueuePriorities = &priority;

  VkPhysicalDeviceVulkan13Features features13{
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  // Can be asked for without a check, because describe rejects devices that lack it.
  features13.dynamicRendering = VK_TRUE;
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features13};
  features.features.samplerAnisotropy = state_->anisotropy ? VK_TRUE : VK_FALSE;

  // Swapchains, when the instance can make surfaces and the device offers them.
  uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(state_->physical, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> available(count);
  vkEnumerateDeviceExtensionProperties(state_->physical, nullptr, &count, available.data());
  std::vector<const char*> extensions;
  if (state_->instance->surfaces && has_extension(available, VK_KHR_SWAPCHAIN_EXTENSION_NAME))
    extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);

  // The features travel through pNext, so pEnabledFeatures has to stay null: Vulkan forbids using
  // both.
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features};
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue_info;
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();

  auto core = std::make_shared<DeviceCore>();
  core->instance = state_->instance;
  core->physical = state_->physical;
  // Points at the table inside the instance's state instead of copying it, so that state must
  // outlive its use. Null means that names and labels are skipped.
  core->debug = state_->instance->debug.available() ? &state_->instance->debug : nullptr;
  vkGetPhysicalDeviceMemoryProperties(state_->physical, &core->memory);
  VkResult result = vkCreateDevice(state_->physical, &info, nullptr, &core->device);
  if (result != VK_SUCCESS) {
    core->device = VK_NULL_HANDLE;
    return std::unexpected(PlataformaError{
        Kind::Device, fmt::format("vkCreateDevice failed ({})", static_cast<int>(result))});
  }
  core->name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<uint64_t>(core->device), descriptor.label);

  auto device = std::make_shared<DeviceState>();
  device->core = core;
  device->adapter = state_;
  device->label = descriptor.label;
  // The device records the limits that were asked for, not the larger ones the adapter may have.
  device->limits = descriptor.required_limits;
  device->memory_hints = descriptor.memory_hints;
  device->queue_family = state_->queue_family;
  // Index 0 is the only valid one, as the device was created with a single queue in this family.
  vkGetDeviceQueue(core->device, state_->queue_family, 0, &device->queue);
  VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets command buffers from this pool be reset one by one; without the flag only the whole pool
  // can be reset.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = state_->queue_family;
  if (vkCreateCommandPool(core->device, &pool, nullptr, &device->pool) != VK_SUCCESS)
    return std::unexpected(PlataformaError{Kind::Device, "vkCreateCommandPool failed"});
  {
    std::lock_guard hold(state_->instance->devices_mu);
    auto& list = state_->instance->devices;
    // Clears out the entries of dead devices, so the list does not grow with each device made. It
    // also matters because a driver may reuse the value of a destroyed handle, and on_message
    // searches by that value.
    std::erase_if(list, [](const auto& entry) { return entry.second.expired(); });
    // The list holds a weak reference, so being registered does not keep a device alive.
    list.emplace_back(core->device, device);
  }
  // Device and Queue share the same state, so either one keeps it alive after the other has gone.
  return std::pair{Device(device), Queue(device)};
}

// Hands out plain copies of the handles with no ownership: they are valid only while the device
// lives, and the caller must not destroy them.
RawHandles raw_handles(const Device& device) {
  const DeviceState& state = *device.state();
  return {state.core->instance->instance, state.core->physical, state.core->device, state.queue,
          state.queue_family};
}

// Null when create failed, and still owned by the Instance.
VkInstance raw_instance(const Instance& instance) { return instance.state()->instance; }

}  // namespace dravel_hal
