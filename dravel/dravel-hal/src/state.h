// The objects behind the GPU layer's handles.
//
// Ownership: every resource holds the `DeviceCore` (the VkDevice and what is needed to
// destroy its objects) and only a weak reference to the `DeviceState` (queue, error scopes,
// submissions), so that resources, command buffers and submissions form no cycle. The
// VkDevice is destroyed after the last resource, the VkInstance after the last device.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dravel_hal/gpu.h"

namespace dravel_hal::detail {

struct InstanceState;
struct DeviceState;

// The debug-utils entry points, present when the instance enabled VK_EXT_debug_utils.
struct DebugUtils {
  PFN_vkSetDebugUtilsObjectNameEXT set_name = nullptr;
  PFN_vkCmdBeginDebugUtilsLabelEXT begin_label = nullptr;
  PFN_vkCmdEndDebugUtilsLabelEXT end_label = nullptr;
  PFN_vkCreateDebugUtilsMessengerEXT create_messenger = nullptr;
  PFN_vkDestroyDebugUtilsMessengerEXT destroy_messenger = nullptr;
  bool available() const { return set_name != nullptr; }
};

struct InstanceState {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  DebugUtils debug;
  Backends backends = Backends::None;
  bool surfaces = false;  // VK_KHR_surface was enabled
  std::string error;
  std::function<void(const LayerMessage&)> on_layer_message;

  // Live devices, so that a layer message met outside a call of ours finds its device.
  std::mutex devices_mu;
  std::vector<std::pair<VkDevice, std::weak_ptr<DeviceState>>> devices;

  ~InstanceState();
};

struct AdapterState {
  std::shared_ptr<InstanceState> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  AdapterInfo info;
  Limits limits;
  bool anisotropy = false;
};

struct DeviceCore {
  std::shared_ptr<InstanceState> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory{};
  const DebugUtils* debug = nullptr;

  void name(VkObjectType type, uint64_t handle, const std::string& label) const;
  // A memory type with all of `flags` among `allowed`, or none.
  std::optional<uint32_t> memory_type(uint32_t allowed, VkMemoryPropertyFlags flags) const;
  ~DeviceCore();
};

// A buffer or texture's memory, or a staging buffer's.
struct Allocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  void* mapped = nullptr;
};

struct BufferState {
  std::shared_ptr<DeviceCore> core;
  std::weak_ptr<DeviceState> device;
  std::string label;
  uint64_t size = 0;
  BufferUsage usage = BufferUsage::None;
  VkBuffer buffer = VK_NULL_HANDLE;
  Allocation allocation;
  ~BufferState();
};

struct TextureState {
  std::shared_ptr<DeviceCore> core;
  std::weak_ptr<DeviceState> device;
  std::string label;
  uint32_t width = 0;
  uint32_t height = 0;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  TextureUsage usage = TextureUsage::None;
  VkImage image = VK_NULL_HANDLE;
  bool owned = true;  // false for a swapchain's image, which its swapchain destroys
  // Writes recorded or staged into the texture so far (passes, copies, queue writes).
  mutable std::atomic<uint64_t> writes{0};
  Allocation allocation;
  // The layout the image has once every recorded submission has run; the queue alone
  // changes it, under the device's submission lock.
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
  ~TextureState();
};

struct TextureViewState {
  std::shared_ptr<TextureState> texture;
  std::string label;
  VkImageView view = VK_NULL_HANDLE;
  ~TextureViewState();
};

struct SamplerState {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkSampler sampler = VK_NULL_HANDLE;
  bool filtering = false;
  bool comparison = false;
  ~SamplerState();
};

struct BindGroupLayoutState {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  ~BindGroupLayoutState();
};

struct PipelineLayoutState {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  ~PipelineLayoutState();
};

struct BindGroupState {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  std::shared_ptr<BindGroupLayoutState> layout;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  // What the group binds, kept alive with it; textures with how they are used.
  std::vector<std::shared_ptr<TextureViewState>> sampled;
  std::vector<std::shared_ptr<TextureViewState>> storage;
  std::vector<std::shared_ptr<BufferState>> buffers;
  std::vector<std::shared_ptr<SamplerState>> samplers;
  ~BindGroupState();
};

struct ShaderModuleState {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  struct Entry {
    std::string name;
    ShaderStage stage;
    VkShaderModule module = VK_NULL_HANDLE;
  };
  std::vector<Entry> entries;
  bool ok = false;
  ~ShaderModuleState();
};

struct RenderPipelineState {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  std::shared_ptr<PipelineLayoutState> layout;
  std::vector<TextureFormat> targets;
  VkPipeline pipeline = VK_NULL_HANDLE;
  ~RenderPipelineState();
};

// ---- Recorded commands --------------------------------------------------------------------

struct CmdBeginPass {
  std::string label;
  struct Attachment {
    std::shared_ptr<TextureViewState> view;
    LoadOp load;
    Color clear;
    StoreOp store;
  };
  std::vector<Attachment> attachments;
  uint32_t width = 0;
  uint32_t height = 0;
};
struct CmdEndPass {};
struct CmdSetPipeline {
  std::shared_ptr<RenderPipelineState> pipeline;
};
struct CmdSetBindGroup {
  uint32_t index;
  std::shared_ptr<BindGroupState> group;
};
struct CmdScissor {
  uint32_t x, y, width, height;
};
struct CmdViewport {
  float x, y, width, height, min_depth, max_depth;
};
struct CmdDraw {
  uint32_t vertex_count, instance_count, first_vertex, first_instance;
};
struct CmdCopyBufferToBuffer {
  std::shared_ptr<BufferState> source;
  uint64_t source_offset;
  std::shared_ptr<BufferState> destination;
  uint64_t destination_offset;
  uint64_t size;
};
struct CmdCopyTextureBuffer {
  bool to_buffer;
  std::shared_ptr<TextureState> texture;
  Origin3d origin;
  std::shared_ptr<BufferState> buffer;
  uint64_t offset;
  uint32_t row_texels;
  uint32_t image_rows;
  Extent3d size;
};
using Command = std::variant<CmdBeginPass, CmdEndPass, CmdSetPipeline, CmdSetBindGroup, CmdScissor,
                             CmdViewport, CmdDraw, CmdCopyBufferToBuffer, CmdCopyTextureBuffer>;

struct EncoderState {
  std::shared_ptr<DeviceCore> core;
  std::weak_ptr<DeviceState> device;
  std::string label;
  std::vector<Command> commands;
  std::optional<std::string> error;  // the first fault recorded
  bool finished = false;

  // The pass being recorded.
  bool in_pass = false;
  uint32_t pass_width = 0;
  uint32_t pass_height = 0;
  std::vector<TextureFormat> pass_formats;
  std::vector<const TextureState*> pass_attachments;
  std::shared_ptr<RenderPipelineState> pass_pipeline;
  std::vector<std::shared_ptr<BindGroupState>> pass_groups;

  void fault(std::string message) {
    if (!error) error = std::move(message);
  }
};

struct CommandBufferState {
  std::string label;
  std::vector<Command> commands;
  bool valid = false;
  bool submitted = false;
};

// ---- Device -------------------------------------------------------------------------------

// A write staged by the queue for the next submission.
struct PendingWrite {
  std::shared_ptr<BufferState> buffer;  // destination buffer, or none for a texture
  uint64_t offset = 0;
  std::vector<uint8_t> inline_data;  // small buffer writes, recorded as updates
  std::shared_ptr<TextureState> texture;
  Origin3d origin;
  Extent3d size;
  uint32_t row_texels = 0;
  uint32_t image_rows = 0;
  std::shared_ptr<BufferState> staging;  // large buffer writes and every texture write
};

struct Submission {
  VkFence fence = VK_NULL_HANDLE;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<CommandBufferState>> held;
  std::vector<std::shared_ptr<TextureState>> presented;
  std::vector<PendingWrite> writes;
};

struct ErrorScope {
  ErrorFilter filter;
  std::optional<GpuError> captured;
};

struct DeviceState : std::enable_shared_from_this<DeviceState> {
  std::shared_ptr<DeviceCore> core;
  std::shared_ptr<AdapterState> adapter;
  std::string label;
  Limits limits;
  MemoryHints memory_hints = MemoryHints::Performance;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;

  // Submission state: the command pool, staged writes, submissions in flight, layouts.
  std::mutex submit_mu;
  VkCommandPool pool = VK_NULL_HANDLE;
  std::vector<PendingWrite> pending;
  std::vector<Submission> in_flight;
  std::vector<VkCommandBuffer> free_command_buffers;
  std::vector<VkFence> free_fences;
  // Staging buffers of finished texture writes, kept for the next write of the same size: a
  // window's raster is uploaded every frame, and fresh host memory each time costs its page
  // faults. The oldest go first past `kStagingKept`.
  static constexpr size_t kStagingKept = 4;
  std::vector<std::shared_ptr<BufferState>> free_staging;

  // Error scopes and handlers.
  std::mutex scopes_mu;
  std::vector<ErrorScope> scopes;
  std::function<void(const GpuError&)> on_uncaptured;
  std::function<void(DeviceLostReason, std::string_view)> on_lost;
  std::atomic<bool> lost{false};

  // Raises an error: captured by the innermost matching scope, else uncaptured. Inside a call
  // of ours it is delivered when the call returns, after our locks are released.
  void error(ErrorType type, std::string message);
  void deliver(GpuError error);
  void mark_lost(DeviceLostReason reason, std::string message);
  // Waits for and releases finished submissions; all of them when `wait`.
  void retire(bool wait);
  // Keeps `staging` among the free staging buffers; callers hold `submit_mu`.
  void keep_staging(std::shared_ptr<BufferState> staging);

  ~DeviceState();
};

// Marks a call into the layer on this thread: errors raised during it, the layers' messages
// included, are delivered when it ends.
class CallGuard {
 public:
  explicit CallGuard(DeviceState* device);
  ~CallGuard();
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

  static CallGuard* current();
  DeviceState* device() const { return device_; }
  void add(GpuError error) { errors_.push_back(std::move(error)); }
  void defer(std::function<void()> action) { deferred_.push_back(std::move(action)); }

 private:
  DeviceState* device_;
  CallGuard* previous_;
  std::vector<GpuError> errors_;
  std::vector<std::function<void()>> deferred_;
};

// Helpers shared by the sources.
VkFormat to_vk(TextureFormat format);
std::shared_ptr<DeviceState> lock(const std::weak_ptr<DeviceState>& device);
std::string quoted(const std::string& label);  // " «label»", or nothing for no label
std::expected<Allocation, GpuError> allocate(const DeviceCore& core, VkMemoryRequirements needs,
                                             VkMemoryPropertyFlags flags, bool map);
void release(const DeviceCore& core, Allocation& allocation);
// A host-visible buffer holding `data`.
std::expected<std::shared_ptr<BufferState>, GpuError> make_staging(
    const std::shared_ptr<DeviceCore>& core, std::span<const uint8_t> data,
    std::span<const uint8_t> tail = {});

// What a swapchain's present adds to a submission: textures moved to the present layout at
// its end, and a semaphore it signals.
struct SubmitExtras {
  std::vector<std::shared_ptr<TextureState>> present;
  VkSemaphore signal = VK_NULL_HANDLE;
};
// A host-visible buffer of `size` bytes for a texture write, reused from the finished ones
// when one of that size is free; its contents are undefined.
std::expected<std::shared_ptr<BufferState>, GpuError> staging_for_texture(DeviceState& device,
                                                                          uint64_t size);
// Records and submits the staged writes and `command_buffers`; callers hold a `CallGuard`.
void submit(DeviceState& device, std::span<CommandBuffer> command_buffers,
            const SubmitExtras& extras);
void transition(VkCommandBuffer cb, TextureState& texture, VkImageLayout layout);

// Records a submission's commands, moving image layouts as it goes.
void record_writes(VkCommandBuffer cb, const DeviceCore& core, std::vector<PendingWrite>& writes);
void record_commands(VkCommandBuffer cb, const DeviceCore& core, const CommandBufferState& buffer);

}  // namespace dravel_hal::detail
