// The device: error delivery, memory, and the creation of resources with our own checks.
#include <base/texto.h>
#include <base/try.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "dravel_hal/aviso.h"
#include "dravel_hal/vulkan.h"
#include "state.h"

namespace dravel_hal {

using namespace detail;

namespace detail {

namespace {
// The innermost guard open on this thread, or null outside a guarded call. It is per thread, so
// errors queued by a call on one thread never end up in a call running on another.
thread_local CallGuard* t_guard = nullptr;
}

// Guards stack through `previous_`, so a guarded method may call another one. They have to be
// locals, destroyed in the reverse order of their creation, or `t_guard` would point at a dead
// guard.
CallGuard::CallGuard(DeviceState* device) : device_(device), previous_(t_guard) { t_guard = this; }

// Steps out of the stack first, then delivers the errors in the order they were added, then runs
// the deferred actions. Handlers therefore run with this guard no longer current, and a device
// call made from a handler opens its own. Declare the guard before any lock in the same block:
// locals die in reverse order, so the lock is released before the handlers run.
CallGuard::~CallGuard() {
  t_guard = previous_;
  // If the call also marked the device lost, `lost` is already set here and `deliver` drops these
  // errors; the loss report itself still runs as a deferred action below.
  for (GpuError& error : errors_) device_->deliver(std::move(error));
  for (auto& action : deferred_) action();
}

CallGuard* CallGuard::current() { return t_guard; }

// The leading space belongs to the label, so a format such as "buffer{}:" reads "buffer:" without
// a label and gets one separating space with one.
std::string quoted(const std::string& label) {
  return label.empty() ? std::string() : " " + base::texto::comillas(label);
}

// Attaches a label for debugging tools. Does nothing without the debug functions, a label or a
// handle, so callers can pass whatever they have without testing it first.
void DeviceCore::name(VkObjectType type, uint64_t handle, const std::string& label) const {
  if (!debug || label.empty() || handle == 0) return;
  VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = label.c_str();
  debug->set_name(device, &info);
}

// Returns the lowest type index that is both permitted by the resource's bit mask and has all of
// `flags`; extra properties do not matter. With `allowed` 0b110 and only type 2 host-visible, a
// host-visible request skips 0 by the mask, 1 by its properties, and returns 2.
std::optional<uint32_t> DeviceCore::memory_type(uint32_t allowed,
                                                VkMemoryPropertyFlags flags) const {
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
    if ((allowed & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags) return i;
  return std::nullopt;
}

// Each resource state holds the core by shared pointer, so the Vulkan device is destroyed only
// after the last resource made from it, even if the DeviceState went long before.
DeviceCore::~DeviceCore() {
  if (device != VK_NULL_HANDLE) vkDestroyDevice(device, nullptr);
}

// Gives one dedicated allocation per resource, optionally mapped over its whole range. The caller
// owns the result and has to pass it to `release`; on failure nothing is left allocated.
std::expected<Allocation, GpuError> allocate(const DeviceCore& core, VkMemoryRequirements needs,
                                             VkMemoryPropertyFlags flags, bool map) {
  auto type = core.memory_type(needs.memoryTypeBits, flags);
  // Device-local memory is a preference: when no permitted type has it, the search repeats without
  // that flag. The other flags, such as host visibility, stay mandatory.
  if (!type && (flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
    type = core.memory_type(needs.memoryTypeBits, flags & ~VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  if (!type) return std::unexpected(GpuError{ErrorType::Internal, "no suitable memory type"});
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = needs.size;
  info.memoryTypeIndex = *type;
  Allocation out;
  if (vkAllocateMemory(core.device, &info, nullptr, &out.memory) != VK_SUCCESS)
    return std::unexpected(GpuError{ErrorType::OutOfMemory,
                                    fmt::format("out of memory allocating {} bytes", needs.size)});
  // A failed mapping has to give the memory back here, since the caller receives only the error
  // and no handle to free.
  if (map && vkMapMemory(core.device, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped) != VK_SUCCESS) {
    vkFreeMemory(core.device, out.memory, nullptr);
    return std::unexpected(GpuError{ErrorType::OutOfMemory, "could not map memory"});
  }
  return out;
}

// Freeing mapped memory also unmaps it, so no separate unmap is needed. The reset clears the
// handle and the mapped pointer, which makes a second call harmless.
void release(const DeviceCore& core, Allocation& allocation) {
  if (allocation.memory != VK_NULL_HANDLE) vkFreeMemory(core.device, allocation.memory, nullptr);
  allocation = {};
}

// The buffer goes before the memory bound to it. A state whose creation failed has null handles,
// and both steps then do nothing.
BufferState::~BufferState() {
  if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(core->device, buffer, nullptr);
  release(*core, allocation);
}

// An image that is not `owned` belongs to someone else and is left alone; only the memory recorded
// in this state, if there is any, is freed.
TextureState::~TextureState() {
  if (image != VK_NULL_HANDLE && owned) vkDestroyImage(core->device, image, nullptr);
  release(*core, allocation);
}

// The body runs before the `texture` member lets go of its reference, so the view is destroyed
// while its image still exists.
TextureViewState::~TextureViewState() {
  if (view != VK_NULL_HANDLE) vkDestroyImageView(texture->core->device, view, nullptr);
}

SamplerState::~SamplerState() {
  if (sampler != VK_NULL_HANDLE) vkDestroySampler(core->device, sampler, nullptr);
}

BindGroupLayoutState::~BindGroupLayoutState() {
  if (layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(core->device, layout, nullptr);
}

PipelineLayoutState::~PipelineLayoutState() {
  if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(core->device, layout, nullptr);
}

// Destroying the pool frees the descriptor set allocated from it, so the set needs no call of its
// own.
BindGroupState::~BindGroupState() {
  if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(core->device, pool, nullptr);
}

// Also cleans up a module whose creation stopped halfway: the entries built before the failure are
// in the list and are destroyed here.
ShaderModuleState::~ShaderModuleState() {
  for (Entry& entry : entries)
    if (entry.module != VK_NULL_HANDLE) vkDestroyShaderModule(core->device, entry.module, nullptr);
}

RenderPipelineState::~RenderPipelineState() {
  if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(core->device, pipeline, nullptr);
}

namespace {

// Builds a host-visible, permanently mapped copy source. The state owns each piece as soon as it
// exists, so an early return lets ~BufferState clean up what was made so far.
std::expected<std::shared_ptr<BufferState>, GpuError> staging_of_size(
    const std::shared_ptr<DeviceCore>& core, uint64_t size) {
  auto staging = std::make_shared<BufferState>();
  staging->core = core;
  // Vulkan does not allow empty buffers, so the size is at least 4: a request for 0 or 3 bytes
  // gives 4. `staging_for_texture` applies the same minimum when it looks for a match.
  staging->size = std::max<uint64_t>(size, 4);
  staging->usage = BufferUsage::CopySrc;
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = staging->size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  if (vkCreateBuffer(core->device, &info, nullptr, &staging->buffer) != VK_SUCCESS)
    return std::unexpected(GpuError{ErrorType::OutOfMemory, "could not create a staging buffer"});
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(core->device, staging->buffer, &needs);
  // Coherent memory makes the later memcpy visible to the device without an explicit flush.
  staging->allocation = TRY(
      allocate(*core, needs,
               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true));
  vkBindBufferMemory(core->device, staging->buffer, staging->allocation.memory, 0);
  return staging;
}

}  // namespace

// Makes a new staging buffer already filled with `data`. Empty data still yields a valid 4-byte
// buffer, but nothing is copied, since the source pointer may be null.
std::expected<std::shared_ptr<BufferState>, GpuError> make_staging(
    const std::shared_ptr<DeviceCore>& core, std::span<const uint8_t> data,
    std::span<const uint8_t>) {
  auto staging = staging_of_size(core, data.size());
  if (staging && !data.empty())
    std::memcpy((*staging)->allocation.mapped, data.data(), data.size());
  return staging;
}

// Hands out a kept staging buffer of the right size, or creates one. The result may still hold the
// bytes of an earlier upload, so the caller has to write all it means to copy. It takes
// `submit_mu` itself; creation happens after the lock is released.
std::expected<std::shared_ptr<BufferState>, GpuError> staging_for_texture(DeviceState& device,
                                                                          uint64_t size) {
  {
    std::lock_guard hold(device.submit_mu);
    auto& free = device.free_staging;
    // Searches from the back, where `keep_staging` puts the most recent buffers. The iterator is
    // decremented before use because `end()` cannot be dereferenced.
    for (auto it = free.end(); it != free.begin();) {
      --it;
      // Only an exact size matches: a kept buffer of 4096 bytes does not serve a request for 4000.
      // Uploads that repeat one size are the ones that gain.
      if ((*it)->size != std::max<uint64_t>(size, 4)) continue;
      std::shared_ptr<BufferState> staging = std::move(*it);
      free.erase(it);
      return staging;
    }
  }
  return staging_of_size(device.core, size);
}

// The entry point for errors found while a method runs. Inside a guard of this same device the
// error waits until the guard ends, when the method's locks are released; otherwise it is
// delivered at once. Only the innermost guard is asked, so one that belongs to another device does
// not hold it back.
void DeviceState::error(ErrorType type, std::string message) {
  GpuError error{type, std::move(message)};
  if (CallGuard* guard = CallGuard::current(); guard && guard->device() == this) {
    guard->add(std::move(error));
    return;
  }
  deliver(std::move(error));
}

// Offers the error to the innermost scope whose filter matches, and falls back to the uncaptured
// handler, or to the log when none is set. The handler is copied under the lock and called outside
// it, so it may itself push scopes or replace handlers.
void DeviceState::deliver(GpuError error) {
  std::function<void(const GpuError&)> handler;
  {
    std::lock_guard hold(scopes_mu);
    // A lost device reports nothing further.
    if (lost.load()) return;
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
      if (scope->filter != error.type) continue;
      // A scope keeps its first error. A later one that matches the same scope is dropped here; it
      // does not move on to an outer scope or to the handler.
      if (!scope->captured) scope->captured = std::move(error);
      return;
    }
    handler = on_uncaptured;
  }
  if (handler) {
    handler(error);
  } else {
    aviso::escribir("dravel-hal: error Vulkan no capturado (no fatal, ignorado): {}",
                    error.message);
  }
}

// Marks the device lost at once but may report it later. `retire` can call this with `submit_mu`
// held, so under a guard the report is deferred until that lock has been released.
void DeviceState::mark_lost(DeviceLostReason reason, std::string message) {
  // The exchange lets exactly one caller through, so the loss is reported once, with the reason
  // that came first.
  if (lost.exchange(true)) return;
  std::function<void(DeviceLostReason, std::string_view)> handler;
  {
    std::lock_guard hold(scopes_mu);
    handler = on_lost;
  }
  // Everything is captured by value because the call may outlive this frame in the guard's list.
  // The handler is the one installed when the loss was marked; one set afterwards is not called
  // for it.
  auto call = [handler, reason, message] {
    if (handler) {
      handler(reason, message);
    } else if (reason != DeviceLostReason::Destroyed) {
      // Without a handler an unexpected loss is logged, while a deliberate `destroy` stays silent.
      aviso::escribir("dravel-hal: DEVICE PERDIDO ({}): {}", nombre(reason), message);
    }
  };
  if (CallGuard* guard = CallGuard::current(); guard && guard->device() == this) {
    guard->defer(std::move(call));
  } else {
    call();
  }
}

// Collects finished submissions and recycles their fences, command buffers and texture staging.
// With `wait` it blocks on each fence and empties `in_flight`; without it, it only polls and keeps
// those still running, in their order. Open a CallGuard before taking the lock, or a loss found
// here calls the user's handler with `submit_mu` held.
void DeviceState::retire(bool wait) {
  // Callers hold `submit_mu`.
  auto done = [&](Submission& submission) {
    if (wait) {
      VkResult result = vkWaitForFences(core->device, 1, &submission.fence, VK_TRUE, UINT64_MAX);
      // The submission counts as finished even when the device is lost, because its fence may
      // never signal and its resources still have to be collected.
      if (result == VK_ERROR_DEVICE_LOST)
        mark_lost(DeviceLostReason::Unknown, "vkWaitForFences: device lost");
      return true;
    }
    VkResult status = vkGetFenceStatus(core->device, submission.fence);
    if (status == VK_ERROR_DEVICE_LOST) {
      mark_lost(DeviceLostReason::Unknown, "vkGetFenceStatus: device lost");
      return true;
    }
    return status == VK_SUCCESS;
  };
  // `kept` is the next slot for a submission that stays. With A finished, B running and C
  // finished, B moves from slot 1 to slot 0, `kept` ends at 1 and the resize drops the other two
  // slots.
  size_t kept = 0;
  for (size_t i = 0; i < in_flight.size(); ++i) {
    Submission& submission = in_flight[i];
    if (done(submission)) {
      for (PendingWrite& write : submission.writes) {
        // Only staging used for a texture write goes back to the list, and only if this write
        // holds the last reference: a buffer shared with anyone else could be overwritten while
        // they still use it.
        if (!write.texture || !write.staging || write.staging.use_count() != 1) continue;
        keep_staging(std::move(write.staging));
      }
      // Fences go to the free list unsignalled, ready for the next submission; a signalled one
      // would make that submission look finished straight away.
      vkResetFences(core->device, 1, &submission.fence);
      free_fences.push_back(submission.fence);
      vkResetCommandBuffer(submission.commands, 0);
      free_command_buffers.push_back(submission.commands);
      // Drops whatever the submission kept alive while the device worked on it, so resources the
      // user has already let go can be destroyed now.
      submission = {};
    } else {
      // Never a self-move: it would empty what the submission holds while it runs.
      if (kept != i) in_flight[kept] = std::move(submission);
      ++kept;
    }
  }
  in_flight.resize(kept);
}

// Keeps at most `kStagingKept` buffers and evicts the oldest, at the front. The list is guarded by
// `submit_mu`, which the caller has to hold.
void DeviceState::keep_staging(std::shared_ptr<BufferState> staging) {
  if (free_staging.size() == kStagingKept) free_staging.erase(free_staging.begin());
  free_staging.push_back(std::move(staging));
}

// Tears down in dependency order: wait for the device, collect the submissions, then destroy the
// fences and the command pool. The VkDevice itself is not destroyed here; that is left to the last
// holder of `core`.
DeviceState::~DeviceState() {
  {
    // A loss met while waiting is reported after the lock is released.
    CallGuard guard(this);
    std::lock_guard hold(submit_mu);
    if (!in_flight.empty()) vkDeviceWaitIdle(core->device);
    // Moves the fences of all remaining submissions into `free_fences`, so the loop below destroys
    // those as well.
    retire(true);
    pending.clear();
    free_staging.clear();
    for (VkFence fence : free_fences) vkDestroyFence(core->device, fence, nullptr);
    // Destroying the pool also frees the command buffers allocated from it, both the recycled ones
    // and any others.
    if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(core->device, pool, nullptr);
  }
  // The entry is removed while `core` still keeps the VkDevice alive, so the handle cannot yet
  // have been given to a new device whose entry would be erased by mistake.
  std::lock_guard hold(core->instance->devices_mu);
  std::erase_if(core->instance->devices,
                [&](const auto& entry) { return entry.first == core->device; });
}

// The switch has no default, so compilers can warn when a new format is missing here. A value
// outside the enum gives VK_FORMAT_UNDEFINED.
VkFormat to_vk(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm:
      return VK_FORMAT_R8_UNORM;
    case TextureFormat::Rgba8Unorm:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case TextureFormat::Rgba8UnormSrgb:
      return VK_FORMAT_R8G8B8A8_SRGB;
    case TextureFormat::Bgra8Unorm:
      return VK_FORMAT_B8G8R8A8_UNORM;
    case TextureFormat::Bgra8UnormSrgb:
      return VK_FORMAT_B8G8R8A8_SRGB;
    // Vulkan names packed formats from the highest bit down, so A2B10G10R10 has red in the lowest
    // ten bits and alpha in the top two, the layout Rgb10a2 asks for.
    case TextureFormat::Rgb10a2Unorm:
      return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case TextureFormat::Rgba16Float:
      return VK_FORMAT_R16G16B16A16_SFLOAT;
  }
  return VK_FORMAT_UNDEFINED;
}

}  // namespace detail

VkFormat vk_format(TextureFormat format) { return to_vk(format); }

// The format's name for error messages; a value outside the enum gives "?" so that a message can
// still be built.
std::string_view nombre(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm:
      return "R8Unorm";
    case TextureFormat::Rgba8Unorm:
      return "Rgba8Unorm";
    case TextureFormat::Rgba8UnormSrgb:
      return "Rgba8UnormSrgb";
    case TextureFormat::Bgra8Unorm:
      return "Bgra8Unorm";
    case TextureFormat::Bgra8UnormSrgb:
      return "Bgra8UnormSrgb";
    case TextureFormat::Rgb10a2Unorm:
      return "Rgb10a2Unorm";
    case TextureFormat::Rgba16Float:
      return "Rgba16Float";
  }
  return "?";
}

// The default covers the 8-bit four-channel formats and Rgb10a2, whose 10+10+10+2 bits also make 4
// bytes. A new format of another size needs its own case, or upload sizes come out wrong. A 64×64
// Rgba16Float image takes 64·64·8 = 32768 bytes.
uint32_t bytes_por_texel(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm:
      return 1;
    case TextureFormat::Rgba16Float:
      return 8;
    default:
      return 4;
  }
}

namespace {

// ---- Buffers ------------------------------------------------------------------------------

VkBufferUsageFlags buffer_flags(BufferUsage usage) {
  // Translates each requested usage into its Vulkan bit. MapWrite adds no bit of its own, since
  // mapping depends on the memory type chosen in `create_buffer`.
  VkBufferUsageFlags out = 0;
  if (contiene(usage, BufferUsage::CopySrc) || contiene(usage, BufferUsage::MapRead))
    out |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  // Every buffer can receive queue writes and copies.
  out |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (contiene(usage, BufferUsage::Index)) out |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (contiene(usage, BufferUsage::Vertex)) out |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (contiene(usage, BufferUsage::Uniform)) out |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (contiene(usage, BufferUsage::Storage)) out |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (contiene(usage, BufferUsage::Indirect)) out |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  return out;
}

// Returns the text of the first broken rule, or nothing if the descriptor is acceptable. It makes
// no Vulkan calls, so a refused descriptor never reaches the driver.
std::optional<std::string> check_buffer(const BufferDescriptor& d, const Limits& limits) {
  auto usage = static_cast<uint32_t>(d.usage);
  if (usage == 0) return fmt::format("buffer{}: no usage given", quoted(d.label));
  // The known usages fill the ten lowest bits; a new usage bit has to raise this bound as well.
  if (usage >= (1u << 10)) return fmt::format("buffer{}: unknown usage bits", quoted(d.label));
  const bool map_read = contiene(d.usage, BufferUsage::MapRead);
  const bool map_write = contiene(d.usage, BufferUsage::MapWrite);
  if (map_read && map_write)
    return fmt::format("buffer{}: MapRead and MapWrite cannot be combined", quoted(d.label));
  // Masks out the two permitted bits and refuses if anything is left. MapRead|CopyDst leaves 0 and
  // passes; MapRead|Vertex leaves the Vertex bit and fails.
  if (map_read && (usage & ~static_cast<uint32_t>(BufferUsage::MapRead | BufferUsage::CopyDst)))
    return fmt::format("buffer{}: MapRead goes only with CopyDst", quoted(d.label));
  if (map_write && (usage & ~static_cast<uint32_t>(BufferUsage::MapWrite | BufferUsage::CopySrc)))
    return fmt::format("buffer{}: MapWrite goes only with CopySrc", quoted(d.label));
  if (d.size > limits.max_buffer_size)
    return fmt::format("buffer{}: size {} exceeds the limit {}", quoted(d.label), d.size,
                       limits.max_buffer_size);
  return std::nullopt;
}

// ---- Textures -----------------------------------------------------------------------------

VkImageUsageFlags image_flags(TextureUsage usage) {
  // Destination use is requested for all images, even when the user did not ask for CopyDst.
  VkImageUsageFlags out = 0;
  // Copies in and out serve the layer's own zero-initialisation and the readback helper.
  out |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (contiene(usage, TextureUsage::CopySrc)) out |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (contiene(usage, TextureUsage::TextureBinding)) out |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (contiene(usage, TextureUsage::StorageBinding)) out |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (contiene(usage, TextureUsage::RenderAttachment)) out |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  return out;
}

// Checks the descriptor against the layer's own restrictions first, then against what this
// physical device supports for the format. Returns the first fault found as a complete message.
std::optional<std::string> check_texture(const TextureDescriptor& d, const Limits& limits,
                                         VkPhysicalDevice physical) {
  const std::string name = fmt::format("texture{}", quoted(d.label));
  auto usage = static_cast<uint32_t>(d.usage);
  if (usage == 0) return fmt::format("{}: no usage given", name);
  if (usage >= (1u << 5)) return fmt::format("{}: unknown usage bits", name);
  if (d.dimension != TextureDimension::D2 || d.size.depth_or_array_layers != 1)
    return fmt::format("{}: only two-dimensional textures of one layer are supported", name);
  if (d.size.width == 0 || d.size.height == 0 || d.size.width > limits.max_texture_dimension_2d ||
      d.size.height > limits.max_texture_dimension_2d)
    return fmt::format("{}: size {}×{} is outside 1 to {} texels", name, d.size.width,
                       d.size.height, limits.max_texture_dimension_2d);
  if (d.mip_level_count != 1) return fmt::format("{}: only one mip level is supported", name);
  if (d.sample_count != 1) return fmt::format("{}: only one sample is supported", name);
  // Listing the texture's own format is allowed; any other is refused. `create_view` relies on
  // this when it uses the texture's format for its views.
  for (TextureFormat format : d.view_formats)
    if (format != d.format)
      return fmt::format("{}: view format {} differs from the texture's {}", name, nombre(format),
                         nombre(d.format));
  VkFormatProperties properties;
  vkGetPhysicalDeviceFormatProperties(physical, to_vk(d.format), &properties);
  // Only the optimal-tiling features count, because `create_texture` creates its images with that
  // tiling.
  const VkFormatFeatureFlags features = properties.optimalTilingFeatures;
  // Pairs a usage with the format feature it needs and the name to show in the message, so one
  // loop can check them all.
  struct Need {
    TextureUsage usage;
    VkFormatFeatureFlags feature;
    const char* name;
  };
  static constexpr Need needs[] = {
      {TextureUsage::CopySrc, VK_FORMAT_FEATURE_TRANSFER_SRC_BIT, "CopySrc"},
      {TextureUsage::CopyDst, VK_FORMAT_FEATURE_TRANSFER_DST_BIT, "CopyDst"},
      {TextureUsage::TextureBinding, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, "TextureBinding"},
      {TextureUsage::StorageBinding, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, "StorageBinding"},
      {TextureUsage::RenderAttachment, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, "RenderAttachment"},
  };
  for (const Need& need : needs)
    if (contiene(d.usage, need.usage) && !(features & need.feature))
      return fmt::format("{}: format {} does not support the usage {}", name, nombre(d.format),
                         need.name);
  // sRGB formats are refused for storage even when the driver reports support, so the same
  // descriptor gets the same answer on every adapter.
  const bool srgb =
      d.format == TextureFormat::Rgba8UnormSrgb || d.format == TextureFormat::Bgra8UnormSrgb;
  if (srgb && contiene(d.usage, TextureUsage::StorageBinding))
    return fmt::format("{}: format {} does not support the usage StorageBinding", name,
                       nombre(d.format));
  return std::nullopt;
}

// Any mode other than the two repeating ones clamps to the edge.
VkSamplerAddressMode to_vk(AddressMode mode) {
  switch (mode) {
    case AddressMode::Repeat:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::MirrorRepeat:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    default:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  }
}

VkFilter to_vk(FilterMode mode) {
  return mode == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

// Builds the stage mask bit by bit; stages other than vertex and fragment are ignored, and an
// empty visibility gives 0.
VkShaderStageFlags to_vk(ShaderStage stages) {
  VkShaderStageFlags out = 0;
  if (contiene(stages, ShaderStage::Vertex)) out |= VK_SHADER_STAGE_VERTEX_BIT;
  if (contiene(stages, ShaderStage::Fragment)) out |= VK_SHADER_STAGE_FRAGMENT_BIT;
  return out;
}

// Shared by the layout, the pool sizes and the descriptor writes, which must agree on the type of
// each binding. An entry that is neither texture nor sampler has to hold a buffer layout, or
// `std::get` throws. Each buffer type other than Uniform becomes a storage buffer.
VkDescriptorType descriptor_type(const BindGroupLayoutEntry& entry) {
  if (std::holds_alternative<TextureBindingLayout>(entry.type))
    return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  if (std::holds_alternative<SamplerBindingLayout>(entry.type)) return VK_DESCRIPTOR_TYPE_SAMPLER;
  return std::get<BufferBindingLayout>(entry.type).type == BufferBindingType::Uniform
             ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
             : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

// Serves both the colour and the alpha half of a blend. For alpha, Vulkan reads the colour factors
// as their alpha component, so Src and SrcAlpha then mean the same.
VkBlendFactor to_vk(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::Zero:
      return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One:
      return VK_BLEND_FACTOR_ONE;
    case BlendFactor::Src:
      return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::OneMinusSrc:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha:
      return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst:
      return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::OneMinusDst:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha:
      return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
  }
  return VK_BLEND_FACTOR_ONE;
}

// Subtract gives source minus destination and ReverseSubtract the opposite. With weighted values
// 0.75 and 0.25 the results are 0.5 and -0.5. Min and Max ignore the blend factors.
VkBlendOp to_vk(BlendOperation operation) {
  switch (operation) {
    case BlendOperation::Subtract:
      return VK_BLEND_OP_SUBTRACT;
    case BlendOperation::ReverseSubtract:
      return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOperation::Min:
      return VK_BLEND_OP_MIN;
    case BlendOperation::Max:
      return VK_BLEND_OP_MAX;
    default:
      return VK_BLEND_OP_ADD;
  }
}

// A topology without a case of its own is drawn as a triangle list.
VkPrimitiveTopology to_vk(PrimitiveTopology topology) {
  switch (topology) {
    case PrimitiveTopology::PointList:
      return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case PrimitiveTopology::LineList:
      return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveTopology::LineStrip:
      return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case PrimitiveTopology::TriangleStrip:
      return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default:
      return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  }
}

}  // namespace

// ---- Creation -----------------------------------------------------------------------------

Buffer Device::create_buffer(const BufferDescriptor& d) const {
  // All the creation methods follow one pattern: they return an object in any case, and on failure
  // its Vulkan handle stays null, so `valid()` is false. The reason goes through `error` and
  // reaches scopes or handlers when this guard ends.
  CallGuard guard(state_.get());
  auto buffer = std::make_shared<BufferState>();
  buffer->core = state_->core;
  buffer->device = state_;
  buffer->label = d.label;
  // The state keeps the requested size, not the rounded one below, so bounds checks and messages
  // use the number the user gave.
  buffer->size = d.size;
  buffer->usage = d.usage;
  if (auto fault = check_buffer(d, state_->limits)) {
    state_->error(ErrorType::Validation, *fault);
    return Buffer(buffer);
  }
  // The size is rounded up to a multiple of 4 with a minimum of 4: 5 bytes become 8, 8 stay 8, and
  // 0 becomes 4.
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Vulkan refuses empty buffers; a zero-sized one still gets a handle.
  info.size = std::max<uint64_t>((d.size + 3) & ~uint64_t{3}, 4);
  info.usage = buffer_flags(d.usage);
  // The handle stays in a local until memory has been found for it; only then does it enter the
  // state, so a buffer without memory never counts as valid.
  VkBuffer handle = VK_NULL_HANDLE;
  if (vkCreateBuffer(state_->core->device, &info, nullptr, &handle) != VK_SUCCESS) {
    state_->error(ErrorType::OutOfMemory,
                  fmt::format("buffer{}: could not be created", quoted(d.label)));
    return Buffer(buffer);
  }
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(state_->core->device, handle, &needs);
  // Mappable buffers stay mapped for their whole life in coherent memory; the others prefer
  // device-local memory and have no host pointer.
  const bool mappable =
      contiene(d.usage, BufferUsage::MapRead) || contiene(d.usage, BufferUsage::MapWrite);
  auto memory =
      allocate(*state_->core, needs,
               mappable ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                        : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
               mappable);
  if (!memory) {
    vkDestroyBuffer(state_->core->device, handle, nullptr);
    state_->error(memory.error().type,
                  fmt::format("buffer{}: {}", quoted(d.label), memory.error().message));
    return Buffer(buffer);
  }
  buffer->buffer = handle;
  buffer->allocation = *memory;
  vkBindBufferMemory(state_->core->device, handle, buffer->allocation.memory, 0);
  state_->core->name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(handle), d.label);
  return Buffer(buffer);
}

// The queries also work on an empty handle without a state, which answers size 0, no usage and not
// valid.
uint64_t Buffer::size() const { return state_ ? state_->size : 0; }
BufferUsage Buffer::usage() const { return state_ ? state_->usage : BufferUsage::None; }
bool Buffer::valid() const { return state_ && state_->buffer != VK_NULL_HANDLE; }

// Waits for the submitted work and returns a copy of the bytes, so the result does not depend on
// the buffer staying alive. It blocks the calling thread until all submissions in flight have
// finished.
std::expected<std::vector<uint8_t>, GpuError> Buffer::read_mapped(uint64_t offset,
                                                                  uint64_t size) const {
  // The buffer refers to its device weakly, so the device may already be gone. When the lock
  // succeeds, this pointer keeps the device alive beyond the guard declared below.
  auto device = state_ ? state_->device.lock() : nullptr;
  // A failure is both reported to the device's scopes or handler and returned to the caller, so
  // the message is copied for the report.
  auto fail = [&](std::string message) -> std::expected<std::vector<uint8_t>, GpuError> {
    GpuError error{ErrorType::Validation, std::move(message)};
    if (device) device->error(error.type, error.message);
    return std::unexpected(error);
  };
  if (!device) return std::unexpected(GpuError{ErrorType::Validation, "buffer without a device"});
  CallGuard guard(device.get());
  if (!valid()) return fail(fmt::format("buffer{}: invalid", quoted(state_->label)));
  if (!contiene(state_->usage, BufferUsage::MapRead))
    return fail(fmt::format("buffer{}: read without MapRead usage", quoted(state_->label)));
  // Comparing with `size - offset` avoids the sum `offset + size`, which could wrap around. For a
  // buffer of 16 bytes, 8 bytes at offset 12 fail because 8 > 4; 0 bytes at offset 16 pass and
  // give an empty vector.
  if (offset > state_->size || size > state_->size - offset)
    return fail(fmt::format("buffer{}: read of {} bytes at {} passes its size {}",
                            quoted(state_->label), size, offset, state_->size));
  {
    // Device writes have to be finished before the host reads. The lock sits in its own block so
    // that it is released before the copy.
    std::lock_guard hold(device->submit_mu);
    device->retire(true);
  }
  const auto* bytes = static_cast<const uint8_t*>(state_->allocation.mapped) + offset;
  return std::vector<uint8_t>(bytes, bytes + size);
}

Texture Device::create_texture(const TextureDescriptor& d) const {
  // The state is filled in before any check, so an invalid texture still answers with the size,
  // format and usage that were requested.
  CallGuard guard(state_.get());
  auto texture = std::make_shared<TextureState>();
  texture->core = state_->core;
  texture->device = state_;
  texture->label = d.label;
  texture->width = d.size.width;
  texture->height = d.size.height;
  texture->format = d.format;
  texture->usage = d.usage;
  if (auto fault = check_texture(d, state_->limits, state_->core->physical)) {
    state_->error(ErrorType::Validation, *fault);
    return Texture(texture);
  }
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = to_vk(d.format);
  info.extent = {d.size.width, d.size.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = image_flags(d.usage);
  // The image starts with undefined contents and layout, so it has to be transitioned before its
  // first use.
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkImage image = VK_NULL_HANDLE;
  if (vkCreateImage(state_->core->device, &info, nullptr, &image) != VK_SUCCESS) {
    state_->error(ErrorType::OutOfMemory,
                  fmt::format("texture{}: could not be created", quoted(d.label)));
    return Texture(texture);
  }
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(state_->core->device, image, &needs);
  auto memory = allocate(*state_->core, needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false);
  // As with buffers, the image is not in the state yet and has to be destroyed here if there is no
  // memory for it.
  if (!memory) {
    vkDestroyImage(state_->core->device, image, nullptr);
    state_->error(memory.error().type,
                  fmt::format("texture{}: {}", quoted(d.label), memory.error().message));
    return Texture(texture);
  }
  texture->image = image;
  texture->allocation = *memory;
  vkBindImageMemory(state_->core->device, image, texture->allocation.memory, 0);
  state_->core->name(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(image), d.label);
  return Texture(texture);
}

uint32_t Texture::width() const { return state_ ? state_->width : 0; }
uint32_t Texture::height() const { return state_ ? state_->height : 0; }
// An empty handle answers Rgba8Unorm only because something must be returned; test `valid()`
// before relying on it.
TextureFormat Texture::format() const {
  return state_ ? state_->format : TextureFormat::Rgba8Unorm;
}
TextureUsage Texture::usage() const { return state_ ? state_->usage : TextureUsage::None; }
bool Texture::valid() const { return state_ && state_->image != VK_NULL_HANDLE; }
// The relaxed load never gives a torn value, but it orders nothing: seeing a new count does not
// mean that other data written by that thread is visible yet.
uint64_t Texture::escrituras() const {
  return state_ ? state_->writes.load(std::memory_order_relaxed) : 0;
}
Texture TextureView::texture() const { return Texture(state_ ? state_->texture : nullptr); }

// The image is borrowed: it still belongs to the texture and must not be destroyed or used after
// the texture is gone. Null for an empty or invalid texture.
VkImage raw_image(const Texture& texture) {
  return texture.state() ? texture.state()->image : VK_NULL_HANDLE;
}

// The view shares ownership of the texture's state, so the image outlives the user's Texture
// handle for as long as a view exists.
TextureView Texture::create_view(const TextureViewDescriptor& d) const {
  auto view = std::make_shared<TextureViewState>();
  view->texture = state_;
  view->label = d.label;
  // Without a state or a living device there is nowhere to report an error; the invalid view is
  // the only sign.
  if (!state_) return TextureView(view);
  auto device = state_->device.lock();
  if (!device) return TextureView(view);
  CallGuard guard(device.get());
  if (!valid()) {
    device->error(ErrorType::Validation,
                  fmt::format("view of the invalid texture{}", quoted(state_->label)));
    return TextureView(view);
  }
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = state_->image;
  info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  info.format = to_vk(state_->format);
  // Covers the single mip level and single layer that `check_texture` permits.
  info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  if (vkCreateImageView(state_->core->device, &info, nullptr, &view->view) != VK_SUCCESS) {
    // The handle is set back to null because both `valid()` and the destructor go by it, and its
    // value after a failed call cannot be relied on.
    view->view = VK_NULL_HANDLE;
    device->error(ErrorType::OutOfMemory,
                  fmt::format("view of texture{}: could not be created", quoted(state_->label)));
    return TextureView(view);
  }
  state_->core->name(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<uint64_t>(view->view), d.label);
  return TextureView(view);
}

bool TextureView::valid() const { return state_ && state_->view != VK_NULL_HANDLE; }

Sampler Device::create_sampler(const SamplerDescriptor& d) const {
  CallGuard guard(state_.get());
  auto sampler = std::make_shared<SamplerState>();
  sampler->core = state_->core;
  sampler->label = d.label;
  // One linear filter is enough to make it a filtering sampler. `check_entry` compares this flag
  // and `comparison` with the bind-group layout.
  sampler->filtering = d.mag_filter == FilterMode::Linear || d.min_filter == FilterMode::Linear ||
                       d.mipmap_filter == FilterMode::Linear;
  sampler->comparison = d.compare.has_value();
  const std::string name = fmt::format("sampler{}", quoted(d.label));
  // Written as negated comparisons so that NaN fails too: `NaN >= 0` is false, whereas a plain `<
  // 0` test would let it through. Equal bounds are allowed.
  if (!(d.lod_min_clamp >= 0) || !(d.lod_max_clamp >= d.lod_min_clamp)) {
    state_->error(ErrorType::Validation,
                  fmt::format("{}: level-of-detail range {} to {} is invalid", name,
                              d.lod_min_clamp, d.lod_max_clamp));
    return Sampler(sampler);
  }
  // A clamp of 1 means no anisotropy and works with any filter. Above 1, all three filters have to
  // be linear, and 0 is refused.
  if (d.anisotropy_clamp < 1 ||
      (d.anisotropy_clamp > 1 &&
       (d.mag_filter != FilterMode::Linear || d.min_filter != FilterMode::Linear ||
        d.mipmap_filter != FilterMode::Linear))) {
    state_->error(ErrorType::Validation, fmt::format("{}: anisotropy {} needs linear filtering",
                                                     name, d.anisotropy_clamp));
    return Sampler(sampler);
  }
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = to_vk(d.mag_filter);
  info.minFilter = to_vk(d.min_filter);
  info.mipmapMode = d.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                          : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = to_vk(d.address_mode_u);
  info.addressModeV = to_vk(d.address_mode_v);
  info.addressModeW = to_vk(d.address_mode_w);
  info.minLod = d.lod_min_clamp;
  info.maxLod = d.lod_max_clamp;
  // Where the adapter has no anisotropic filtering the request is dropped without an error, and
  // the sampler filters normally.
  if (d.anisotropy_clamp > 1 && state_->adapter->anisotropy) {
    info.anisotropyEnable = VK_TRUE;
    info.maxAnisotropy = d.anisotropy_clamp;
  }
  if (d.compare) {
    info.compareEnable = VK_TRUE;
    // The number is passed on as it is, so the enum's values have to equal VkCompareOp's, where
    // NEVER is 0 and ALWAYS is 7.
    info.compareOp = static_cast<VkCompareOp>(*d.compare);
  }
  if (vkCreateSampler(state_->core->device, &info, nullptr, &sampler->sampler) != VK_SUCCESS) {
    sampler->sampler = VK_NULL_HANDLE;
    state_->error(ErrorType::OutOfMemory, fmt::format("{}: could not be created", name));
    return Sampler(sampler);
  }
  state_->core->name(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<uint64_t>(sampler->sampler), d.label);
  return Sampler(sampler);
}

bool Sampler::valid() const { return state_ && state_->sampler != VK_NULL_HANDLE; }

BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& d) const {
  CallGuard guard(state_.get());
  auto layout = std::make_shared<BindGroupLayoutState>();
  layout->core = state_->core;
  layout->label = d.label;
  // A copy of the entries stays with the layout, because `create_bind_group` checks its resources
  // against them later.
  layout->entries = d.entries;
  const std::string name = fmt::format("bind-group layout{}", quoted(d.label));
  std::set<uint32_t> seen;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const BindGroupLayoutEntry& entry : d.entries) {
    // `insert` reports false when the number is already in the set, which finds duplicates in any
    // order.
    if (!seen.insert(entry.binding).second) {
      state_->error(ErrorType::Validation,
                    fmt::format("{}: binding {} given twice", name, entry.binding));
      return BindGroupLayout(layout);
    }
    // Binding numbers start at 0, so the limit itself is already out of range: with a limit of
    // 1000 the last valid binding is 999.
    if (entry.binding >= state_->limits.max_bindings_per_bind_group) {
      state_->error(ErrorType::Validation,
                    fmt::format("{}: binding {} passes the limit {}", name, entry.binding,
                                state_->limits.max_bindings_per_bind_group));
      return BindGroupLayout(layout);
    }
    if (auto* texture = std::get_if<TextureBindingLayout>(&entry.type);
        texture && texture->multisampled) {
      state_->error(ErrorType::Validation,
                    fmt::format("{}: multisampled textures are not supported", name));
      return BindGroupLayout(layout);
    }
    // Each binding holds a single descriptor; arrays are not offered. The pool sizes in
    // `create_bind_group` count on this.
    bindings.push_back(
        {entry.binding, descriptor_type(entry), 1, to_vk(entry.visibility), nullptr});
  }
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = static_cast<uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  if (vkCreateDescriptorSetLayout(state_->core->device, &info, nullptr, &layout->layout) !=
      VK_SUCCESS) {
    layout->layout = VK_NULL_HANDLE;
    state_->error(ErrorType::OutOfMemory, fmt::format("{}: could not be created", name));
    return BindGroupLayout(layout);
  }
  state_->core->name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT,
                     reinterpret_cast<uint64_t>(layout->layout), d.label);
  return BindGroupLayout(layout);
}

bool BindGroupLayout::valid() const { return state_ && state_->layout != VK_NULL_HANDLE; }

PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& d) const {
  CallGuard guard(state_.get());
  auto layout = std::make_shared<PipelineLayoutState>();
  layout->core = state_->core;
  layout->label = d.label;
  const std::string name = fmt::format("pipeline layout{}", quoted(d.label));
  // This is a count, not an index, so reaching the limit exactly is still allowed.
  if (d.bind_group_layouts.size() > state_->limits.max_bind_groups) {
    state_->error(ErrorType::Validation,
                  fmt::format("{}: {} bind groups pass the limit {}", name,
                              d.bind_group_layouts.size(), state_->limits.max_bind_groups));
    return PipelineLayout(layout);
  }
  std::vector<VkDescriptorSetLayout> sets;
  for (const BindGroupLayout& group : d.bind_group_layouts) {
    if (!group.valid()) {
      state_->error(ErrorType::Validation, fmt::format("{}: an invalid bind-group layout", name));
      return PipelineLayout(layout);
    }
    // A layout's position in the list becomes its set number in the shaders. Keeping the states
    // here holds the set layouts alive as long as the pipeline layout.
    layout->groups.push_back(group.state());
    sets.push_back(group.state()->layout);
  }
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = static_cast<uint32_t>(sets.size());
  info.pSetLayouts = sets.data();
  if (vkCreatePipelineLayout(state_->core->device, &info, nullptr, &layout->layout) != VK_SUCCESS) {
    layout->layout = VK_NULL_HANDLE;
    state_->error(ErrorType::OutOfMemory, fmt::format("{}: could not be created", name));
    return PipelineLayout(layout);
  }
  state_->core->name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<uint64_t>(layout->layout),
                     d.label);
  return PipelineLayout(layout);
}

bool PipelineLayout::valid() const { return state_ && state_->layout != VK_NULL_HANDLE; }

namespace {

// Whether `entry` of a bind group fits its layout entry; the reason when it does not.
std::optional<std::string> check_entry(const BindGroupLayoutEntry& layout,
                                       const BindGroupEntry& entry, const Limits& limits) {
  // The returned reasons continue the caller's phrase "binding N ...", so they start in lower case
  // and name only what is wrong.
  if (std::holds_alternative<TextureBindingLayout>(layout.type)) {
    const auto* view = std::get_if<TextureView>(&entry.resource);
    if (!view) return "expects a texture view";
    if (!view->valid()) return "the texture view is invalid";
    const TextureState& texture = *view->state()->texture;
    if (!contiene(texture.usage, TextureUsage::TextureBinding))
      return fmt::format("texture{} lacks the usage TextureBinding", quoted(texture.label));
    return std::nullopt;
  }
  if (const auto* expected = std::get_if<SamplerBindingLayout>(&layout.type)) {
    const auto* sampler = std::get_if<Sampler>(&entry.resource);
    if (!sampler) return "expects a sampler";
    if (!sampler->valid()) return "the sampler is invalid";
    const SamplerState& state = *sampler->state();
    // Refuses any mismatch, in both directions: a comparison layout needs a comparison sampler,
    // and the other types refuse one.
    if (expected->type == SamplerBindingType::Comparison ? !state.comparison : state.comparison)
      return "the sampler's comparison does not match the layout";
    // Only this direction is a fault; a filtering layout also accepts a sampler without linear
    // filters.
    if (expected->type == SamplerBindingType::NonFiltering && state.filtering)
      return "a filtering sampler where the layout asks for a non-filtering one";
    return std::nullopt;
  }
  const auto& expected = std::get<BufferBindingLayout>(layout.type);
  const auto* binding = std::get_if<BufferBinding>(&entry.resource);
  if (!binding) return "expects a buffer";
  if (!binding->buffer.valid()) return "the buffer is invalid";
  const BufferState& buffer = *binding->buffer.state();
  const bool uniform = expected.type == BufferBindingType::Uniform;
  if (!contiene(buffer.usage, uniform ? BufferUsage::Uniform : BufferUsage::Storage))
    return fmt::format("buffer{} lacks the usage {}", quoted(buffer.label),
                       uniform ? "Uniform" : "Storage");
  // Has to come before the subtractions below, which would wrap around if the offset were larger
  // than the buffer.
  if (binding->offset > buffer.size) return "the offset passes the buffer's end";
  // Without an explicit size the binding takes the rest of the buffer: 256 bytes from offset 64
  // give 192. An offset of exactly 256 gives 0, which the next check refuses.
  const uint64_t size = binding->size.value_or(buffer.size - binding->offset);
  if (size == 0 || size > buffer.size - binding->offset)
    return fmt::format("a binding of {} bytes at {} does not fit buffer{} of {} bytes", size,
                       binding->offset, quoted(buffer.label), buffer.size);
  // The alignment depends on the kind of buffer. It is used as a divisor, so neither limit may be
  // zero. With an alignment of 256, offset 512 passes and 128 fails.
  const uint32_t alignment = uniform ? limits.min_uniform_buffer_offset_alignment
                                     : limits.min_storage_buffer_offset_alignment;
  if (binding->offset % alignment != 0)
    return fmt::format("offset {} is not a multiple of {}", binding->offset, alignment);
  // A minimum of 0 in the layout turns this check off, since an empty binding was already refused
  // above.
  if (size < expected.min_binding_size)
    return fmt::format("{} bytes are fewer than the layout's minimum {}", size,
                       expected.min_binding_size);
  if (uniform && size > limits.max_uniform_buffer_binding_size)
    return fmt::format("{} bytes pass the uniform binding limit", size);
  return std::nullopt;
}

}  // namespace

BindGroup Device::create_bind_group(const BindGroupDescriptor& d) const {
  // Validates all entries before creating anything, then makes a pool for this one set and writes
  // the descriptors. Since each group owns its pool, destroying a group never touches another.
  CallGuard guard(state_.get());
  auto group = std::make_shared<BindGroupState>();
  group->core = state_->core;
  group->label = d.label;
  const std::string name = fmt::format("bind group{}", quoted(d.label));
  if (!d.layout.valid()) {
    state_->error(ErrorType::Validation, fmt::format("{}: invalid layout", name));
    return BindGroup(group);
  }
  group->layout = d.layout.state();
  const auto& layout_entries = group->layout->entries;
  // Equal counts, together with the checks below that each binding is in the layout and not
  // repeated, mean that each layout entry is filled exactly once.
  if (d.entries.size() != layout_entries.size()) {
    state_->error(ErrorType::Validation, fmt::format("{}: {} entries where the layout has {}", name,
                                                     d.entries.size(), layout_entries.size()));
    return BindGroup(group);
  }
  std::set<uint32_t> seen;
  for (const BindGroupEntry& entry : d.entries) {
    auto layout_entry = std::find_if(layout_entries.begin(), layout_entries.end(),
                                     [&](const auto& e) { return e.binding == entry.binding; });
    // The order matters: the binding is recorded only if the layout has it, and `find_if` must not
    // have returned the end before `check_entry` dereferences it.
    if (layout_entry == layout_entries.end() || !seen.insert(entry.binding).second) {
      state_->error(ErrorType::Validation,
                    fmt::format("{}: binding {} is not in the layout once", name, entry.binding));
      return BindGroup(group);
    }
    if (auto fault = check_entry(*layout_entry, entry, state_->limits)) {
      state_->error(ErrorType::Validation,
                    fmt::format("{}: binding {} {}", name, entry.binding, *fault));
      return BindGroup(group);
    }
  }

  // Counts the descriptors by type so the pool fits this set exactly. Three textures and one
  // sampler give two sizes, 3 sampled images and 1 sampler.
  std::vector<VkDescriptorPoolSize> sizes;
  for (const BindGroupLayoutEntry& entry : layout_entries) {
    VkDescriptorType type = descriptor_type(entry);
    auto size =
        std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.type == type; });
    if (size == sizes.end())
      sizes.push_back({type, 1});
    else
      ++size->descriptorCount;
  }
  VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool.maxSets = 1;
  pool.poolSizeCount = static_cast<uint32_t>(sizes.size());
  pool.pPoolSizes = sizes.data();
  // Vulkan wants at least one pool size, even for an empty group.
  static const VkDescriptorPoolSize none{VK_DESCRIPTOR_TYPE_SAMPLER, 1};
  if (sizes.empty()) {
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &none;
  }
  if (vkCreateDescriptorPool(state_->core->device, &pool, nullptr, &group->pool) != VK_SUCCESS) {
    group->pool = VK_NULL_HANDLE;
    state_->error(ErrorType::OutOfMemory, fmt::format("{}: could not be created", name));
    return BindGroup(group);
  }
  VkDescriptorSetAllocateInfo allocate_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  allocate_info.descriptorPool = group->pool;
  allocate_info.descriptorSetCount = 1;
  allocate_info.pSetLayouts = &group->layout->layout;
  if (vkAllocateDescriptorSets(state_->core->device, &allocate_info, &group->set) != VK_SUCCESS) {
    // The pool goes at once, and the null handle keeps ~BindGroupState from destroying it again.
    vkDestroyDescriptorPool(state_->core->device, group->pool, nullptr);
    group->pool = VK_NULL_HANDLE;
    group->set = VK_NULL_HANDLE;
    state_->error(ErrorType::OutOfMemory, fmt::format("{}: could not be created", name));
    return BindGroup(group);
  }

  // Both arrays get their full size up front because the writes store pointers into them; growing
  // them inside the loop would leave those pointers dangling.
  std::vector<VkDescriptorImageInfo> images(d.entries.size());
  std::vector<VkDescriptorBufferInfo> buffers(d.entries.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const BindGroupEntry& entry = d.entries[i];
    // The search cannot fail here, since the first loop already found each binding. The entries
    // may come in a different order from the layout's, so the index cannot be used instead.
    const auto& layout_entry =
        *std::find_if(layout_entries.begin(), layout_entries.end(),
                      [&](const auto& e) { return e.binding == entry.binding; });
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = group->set;
    write.dstBinding = entry.binding;
    write.descriptorCount = 1;
    write.descriptorType = descriptor_type(layout_entry);
    if (const auto* view = std::get_if<TextureView>(&entry.resource)) {
      // This promises that the texture will be in the shader-read layout when a draw uses the
      // group, so it has to be transitioned before that.
      images[i] = {VK_NULL_HANDLE, view->state()->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      write.pImageInfo = &images[i];
      // The group shares ownership of what it binds, here and in the branches below: the
      // descriptors hold raw handles, which would dangle if the user dropped the resource first.
      group->sampled.push_back(view->state());
    } else if (const auto* sampler = std::get_if<Sampler>(&entry.resource)) {
      images[i] = {sampler->state()->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
      write.pImageInfo = &images[i];
      group->samplers.push_back(sampler->state());
    } else {
      const auto& binding = std::get<BufferBinding>(entry.resource);
      const BufferState& buffer = *binding.buffer.state();
      // The default size has to follow the same rule as in `check_entry`, or the range written
      // would not be the one that was checked.
      buffers[i] = {buffer.buffer, binding.offset,
                    binding.size.value_or(buffer.size - binding.offset)};
      write.pBufferInfo = &buffers[i];
      group->buffers.push_back(binding.buffer.state());
    }
    writes.push_back(write);
  }
  // Vulkan reads the image and buffer infos during this call, so the local arrays may go away
  // afterwards.
  vkUpdateDescriptorSets(state_->core->device, static_cast<uint32_t>(writes.size()), writes.data(),
                         0, nullptr);
  state_->core->name(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<uint64_t>(group->set),
                     d.label);
  return BindGroup(group);
}

bool BindGroup::valid() const { return state_ && state_->set != VK_NULL_HANDLE; }

ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& d) const {
  // Creates one Vulkan module per entry point, each from its own SPIR-V, and is valid only when
  // all of them succeeded.
  CallGuard guard(state_.get());
  auto module = std::make_shared<ShaderModuleState>();
  module->core = state_->core;
  module->label = d.label;
  const std::string name = fmt::format("shader module{}", quoted(d.label));
  for (const ShaderEntry& entry : d.entries) {
    // A SPIR-V header takes five words and begins with this magic number. Code in the opposite
    // byte order fails here too. Nothing beyond the header is checked.
    if (entry.spirv.size() < 5 || entry.spirv[0] != 0x07230203u) {
      state_->error(ErrorType::Validation,
                    fmt::format("{}: entry point {} is not SPIR-V", name, entry.name));
      return ShaderModule(module);
    }
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = entry.spirv.size_bytes();
    info.pCode = entry.spirv.data();
    VkShaderModule handle = VK_NULL_HANDLE;
    if (vkCreateShaderModule(state_->core->device, &info, nullptr, &handle) != VK_SUCCESS) {
      state_->error(ErrorType::Validation,
                    fmt::format("{}: entry point {} could not be created", name, entry.name));
      return ShaderModule(module);
    }
    // An unlabelled module passes the empty label on, so `name` skips it instead of showing a name
    // with nothing before the colon.
    state_->core->name(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<uint64_t>(handle),
                       d.label.empty() ? d.label : fmt::format("{}:{}", d.label, entry.name));
    // Storing the handle right away gives it an owner, so a failure in a later entry does not leak
    // it.
    module->entries.push_back({entry.name, entry.stage, handle});
  }
  // Set last, so a module that stopped halfway stays invalid although it holds handles. A
  // descriptor without entries gives a valid module in which no entry point can be found.
  module->ok = true;
  return ShaderModule(module);
}

bool ShaderModule::valid() const { return state_ && state_->ok; }

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& d) const {
  // Checks the descriptor piece by piece while collecting stages, blends and formats, then hands
  // it all to Vulkan in one call. The local arrays and structs below are linked by pointer and
  // have to live until that call.
  CallGuard guard(state_.get());
  auto pipeline = std::make_shared<RenderPipelineState>();
  pipeline->core = state_->core;
  pipeline->label = d.label;
  const std::string name = fmt::format("render pipeline{}", quoted(d.label));
  // Reports the fault and returns the still invalid pipeline, so each check can leave with a
  // single return.
  auto fail = [&](std::string message) {
    state_->error(ErrorType::Validation, fmt::format("{}: {}", name, message));
    return RenderPipeline(pipeline);
  };
  if (!d.layout.valid()) return fail("invalid layout");
  pipeline->layout = d.layout.state();
  // Looks up an entry by both name and stage, so a fragment entry does not serve as a vertex one.
  // An invalid module and a missing entry give the same null.
  auto find = [](const ShaderModule& module, const std::string& entry,
                 ShaderStage stage) -> VkShaderModule {
    if (!module.valid()) return VK_NULL_HANDLE;
    for (const auto& e : module.state()->entries)
      if (e.name == entry && e.stage == stage) return e.module;
    return VK_NULL_HANDLE;
  };
  VkShaderModule vertex = find(d.vertex.module, d.vertex.entry_point, ShaderStage::Vertex);
  if (vertex == VK_NULL_HANDLE)
    return fail(fmt::format("no vertex entry point {}", d.vertex.entry_point));
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  // The name passed to Vulkan is "main" whatever the entry is called in the module, so each SPIR-V
  // blob has to export its function under that name.
  stages.push_back({VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
                    VK_SHADER_STAGE_VERTEX_BIT, vertex, "main", nullptr});
  std::vector<VkPipelineColorBlendAttachmentState> blends;
  std::vector<VkFormat> formats;
  // Without a fragment stage the blend and format lists stay empty, and the pipeline has no colour
  // targets.
  if (d.fragment) {
    VkShaderModule fragment =
        find(d.fragment->module, d.fragment->entry_point, ShaderStage::Fragment);
    if (fragment == VK_NULL_HANDLE)
      return fail(fmt::format("no fragment entry point {}", d.fragment->entry_point));
    stages.push_back({VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
                      VK_SHADER_STAGE_FRAGMENT_BIT, fragment, "main", nullptr});
    if (d.fragment->targets.size() > state_->limits.max_color_attachments)
      return fail("too many colour targets");
    for (const ColorTargetState& target : d.fragment->targets) {
      VkFormatProperties properties;
      vkGetPhysicalDeviceFormatProperties(state_->core->physical, to_vk(target.format),
                                          &properties);
      if (!(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
        return fail(fmt::format("format {} is not renderable", nombre(target.format)));
      if (target.blend &&
          !(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
        return fail(fmt::format("format {} cannot blend", nombre(target.format)));
      // The four lowest bits are the colour channels, so 15 writes them all and 16 is the first
      // unknown value.
      if (static_cast<uint32_t>(target.write_mask) > 15) return fail("unknown colour write bits");
      // Zero-initialised, so without a blend state blending stays off and the colour replaces what
      // was there.
      VkPipelineColorBlendAttachmentState blend{};
      if (target.blend) {
        blend.blendEnable = VK_TRUE;
        blend.srcColorBlendFactor = to_vk(target.blend->color.src_factor);
        blend.dstColorBlendFactor = to_vk(target.blend->color.dst_factor);
        blend.colorBlendOp = to_vk(target.blend->color.operation);
        blend.srcAlphaBlendFactor = to_vk(target.blend->alpha.src_factor);
        blend.dstAlphaBlendFactor = to_vk(target.blend->alpha.dst_factor);
        blend.alphaBlendOp = to_vk(target.blend->alpha.operation);
      }
      // Passed on by number, so the mask has to use Vulkan's bits: red 1, green 2, blue 4, alpha
      // 8.
      blend.colorWriteMask = static_cast<VkColorComponentFlags>(target.write_mask);
      blends.push_back(blend);
      formats.push_back(to_vk(target.format));
      // The formats also stay in the state, in the layer's own enum and in target order; `formats`
      // lives only until the pipeline has been created.
      pipeline->targets.push_back(target.format);
    }
  }
  if (d.multisample.count != 1) return fail("only one sample is supported");
  if (d.multisample.alpha_to_coverage_enabled) return fail("alpha to coverage is not supported");
  if (d.primitive.polygon_mode != PolygonMode::Fill)
    return fail("only filled polygons are supported");

  // Left empty, so the pipeline reads no vertex buffers; a vertex shader works from its vertex
  // index or from bound resources.
  VkPipelineVertexInputStateCreateInfo vertex_input{
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  VkPipelineInputAssemblyStateCreateInfo assembly{
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = to_vk(d.primitive.topology);
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = d.primitive.cull_mode == CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                    : d.primitive.cull_mode == CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                              : VK_CULL_MODE_NONE;
  // The viewport's flip keeps framebuffer positions as WebGPU has them, so the winding seen
  // in the framebuffer is WebGPU's too.
  raster.frontFace = d.primitive.front_face == FrontFace::Ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                              : VK_FRONT_FACE_CLOCKWISE;
  // Any width other than 1 needs an optional device feature.
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{
      VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  // One 32-bit mask word is enough for up to 32 samples. Vulkan receives its address, so the value
  // needs a variable of its own.
  VkSampleMask mask = d.multisample.mask;
  multisample.pSampleMask = &mask;
  VkPipelineColorBlendStateCreateInfo blend{
      VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = static_cast<uint32_t>(blends.size());
  blend.pAttachments = blends.data();
  // Viewport and scissor are left out of the pipeline, which fixes only their count at one each.
  // They have to be set while recording, before the first draw.
  VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;
  // Describes the attachments for dynamic rendering, in place of a render pass object. The formats
  // of the pass in which the pipeline is used have to match these.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = static_cast<uint32_t>(formats.size());
  rendering.pColorAttachmentFormats = formats.data();

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
  info.stageCount = static_cast<uint32_t>(stages.size());
  info.pStages = stages.data();
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = pipeline->layout->layout;
  if (vkCreateGraphicsPipelines(state_->core->device, VK_NULL_HANDLE, 1, &info, nullptr,
                                &pipeline->pipeline) != VK_SUCCESS) {
    pipeline->pipeline = VK_NULL_HANDLE;
    state_->error(ErrorType::Internal, fmt::format("{}: could not be created", name));
    return RenderPipeline(pipeline);
  }
  state_->core->name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline->pipeline),
                     d.label);
  return RenderPipeline(pipeline);
}

bool RenderPipeline::valid() const { return state_ && state_->pipeline != VK_NULL_HANDLE; }

// ---- Scopes, handlers, loss ---------------------------------------------------------------

void Device::push_error_scope(ErrorFilter filter) const {
  // Scopes form a stack that belongs to the device, not to the thread, so errors from another
  // thread can land in a scope pushed here.
  std::lock_guard hold(state_->scopes_mu);
  state_->scopes.push_back({filter, std::nullopt});
}

// Removes the innermost scope and returns what it caught. There are three outcomes: an error value
// when no scope is open, an empty optional when nothing was caught, and otherwise the first
// matching error. Guarded calls deliver before they return, so a call followed by a pop on one
// thread sees its own errors.
std::expected<std::optional<GpuError>, ScopeError> Device::pop_error_scope() const {
  std::lock_guard hold(state_->scopes_mu);
  if (state_->scopes.empty()) return std::unexpected(ScopeError::Empty);
  std::optional<GpuError> captured = std::move(state_->scopes.back().captured);
  state_->scopes.pop_back();
  return captured;
}

void Device::set_uncaptured_error_handler(std::function<void(const GpuError&)> handler) const {
  // An empty function brings back the logging fallback. As `deliver` works on a copy, the old
  // handler may still be running on another thread when this returns.
  std::lock_guard hold(state_->scopes_mu);
  state_->on_uncaptured = std::move(handler);
}

void Device::set_device_lost_handler(
    std::function<void(DeviceLostReason, std::string_view)> handler) const {
  // Has to be set before the loss happens: a device already marked lost does not report it again
  // to a new handler.
  std::lock_guard hold(state_->scopes_mu);
  state_->on_lost = std::move(handler);
}

bool Device::is_lost() const { return state_->lost.load(); }

void Device::destroy() const {
  // Ends the work and marks the device lost, but keeps the Vulkan objects; they go with their last
  // owners. A second call reports nothing new, because `mark_lost` acts only once.
  CallGuard guard(state_.get());
  {
    // Vulkan requires that no other thread uses the device's queues during vkDeviceWaitIdle, hence
    // the wait under the submission lock.
    std::lock_guard hold(state_->submit_mu);
    vkDeviceWaitIdle(state_->core->device);
    state_->retire(true);
    state_->pending.clear();
  }
  // Comes after the wait, so a real loss met by `retire` is the one reported, and this reason is
  // then ignored.
  state_->mark_lost(DeviceLostReason::Destroyed, "the device was destroyed");
}

void Device::wait_idle() const {
  // The guard comes before the lock so that the lock is released first; a loss found while waiting
  // then reaches the handler without `submit_mu` held.
  CallGuard guard(state_.get());
  std::lock_guard hold(state_->submit_mu);
  // Waits on the fences of the submissions in flight and returns at once when there are none.
  state_->retire(true);
}

// The reference points into the device's state and is valid only while that state lives;
// `adapter_info` returns a copy instead.
const Limits& Device::limits() const { return state_->limits; }
AdapterInfo Device::adapter_info() const { return state_->adapter->info; }

}  // namespace dravel_hal
