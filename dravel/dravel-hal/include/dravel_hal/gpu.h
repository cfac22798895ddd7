// The toolkit's GPU layer: a small WebGPU-shaped API over Vulkan.
//
// Objects: an instance, its adapters (with information and limits), a device with its queue,
// buffers, textures and their views, samplers, bind-group layouts and bind groups, shader
// modules (SPIR-V, one module per entry point name), render pipelines without vertex buffers,
// labelled command encoders and render passes with load and store operations and a scissor.
//
// Every handle is a shared reference: copying one shares the object, and the last copy
// releases it once no recorded or submitted command uses it any more. A creation that fails
// our own checks (sizes, formats, usages, bindings) or the GPU's gives an invalid object and
// a `GpuError`; using an invalid object gives a further error, never a crash. An error goes to
// the innermost open error scope whose filter matches it, else to the device's uncaptured
// error handler. Writes through the queue are staged and run at the start of the next
// submission, after the work already submitted; texture layouts are moved by barriers that
// the queue inserts between passes when it records a submission.
//
// Coordinates follow WebGPU: clip space has y pointing up, texture coordinates and
// framebuffer pixels start at the top-left. The layer flips y once, in the viewport, so that
// shaders are written for those conventions.
//
// Thread safety: a device, its queue and its objects may be used from several threads; each
// command encoder and render pass is used by one thread at a time. Handlers are called on the
// thread whose call raised the error, after the layer has released its own locks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dravel_hal/plataforma_error.h"

namespace dravel_hal {

namespace detail {
struct InstanceState;
struct AdapterState;
struct DeviceState;
struct BufferState;
struct TextureState;
struct TextureViewState;
struct SamplerState;
struct BindGroupLayoutState;
struct PipelineLayoutState;
struct BindGroupState;
struct ShaderModuleState;
struct RenderPipelineState;
struct EncoderState;
struct CommandBufferState;
}  // namespace detail

// Bit sets over a flag enumeration: `a | b`, and `contiene(set, bits)` for all of `bits`.
#define DRAVEL_HAL_FLAGS(E)                                                     \
  constexpr E operator|(E a, E b) {                                             \
    return static_cast<E>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b)); \
  }                                                                             \
  constexpr bool contiene(E set, E bits) {                                      \
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) ==        \
           static_cast<uint32_t>(bits);                                         \
  }

// ---- Instance and adapters ----------------------------------------------------------------

enum class Backend : uint8_t { Vulkan, Metal, Dx12, Gl, BrowserWebGpu, Noop };

enum class Backends : uint32_t {
  None = 0,
  Vulkan = 1u << 0,
  Metal = 1u << 1,
  Dx12 = 1u << 2,
  Gl = 1u << 3,
  BrowserWebGpu = 1u << 4,
  Noop = 1u << 5,
  Primary = Vulkan | Metal | Dx12 | BrowserWebGpu,
  All = Primary | Gl | Noop,
};
DRAVEL_HAL_FLAGS(Backends)

enum class PowerPreference : uint8_t { LowPower, HighPerformance };
enum class DeviceType : uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
enum class MemoryHints : uint8_t { Performance, MemoryUsage };

// The names the layer prints: "Vulkan", "Cpu", ...
std::string_view nombre(Backend backend);
std::string_view nombre(DeviceType type);

struct AdapterInfo {
  std::string name;
  uint32_t vendor = 0;
  uint32_t device = 0;
  DeviceType device_type = DeviceType::Other;
  std::string driver;
  std::string driver_info;
  Backend backend = Backend::Vulkan;
};

// WebGPU's limits, each at the WebGPU default, and the layer's one further limit.
struct Limits {
  uint32_t max_texture_dimension_1d = 8192;
  uint32_t max_texture_dimension_2d = 8192;
  uint32_t max_texture_dimension_3d = 2048;
  uint32_t max_texture_array_layers = 256;
  uint32_t max_bind_groups = 4;
  uint32_t max_bind_groups_plus_vertex_buffers = 24;
  uint32_t max_bindings_per_bind_group = 1000;
  uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
  uint32_t max_sampled_textures_per_shader_stage = 16;
  uint32_t max_samplers_per_shader_stage = 16;
  uint32_t max_storage_buffers_per_shader_stage = 8;
  uint32_t max_storage_textures_per_shader_stage = 4;
  uint32_t max_uniform_buffers_per_shader_stage = 12;
  uint64_t max_uniform_buffer_binding_size = 65536;
  uint64_t max_storage_buffer_binding_size = 134217728;
  uint32_t min_uniform_buffer_offset_alignment = 256;
  uint32_t min_storage_buffer_offset_alignment = 256;
  uint32_t max_vertex_buffers = 8;
  uint64_t max_buffer_size = 268435456;
  uint32_t max_vertex_attributes = 16;
  uint32_t max_vertex_buffer_array_stride = 2048;
  uint32_t max_inter_stage_shader_variables = 16;
  uint32_t max_color_attachments = 8;
  uint32_t max_color_attachment_bytes_per_sample = 32;
  uint32_t max_compute_workgroup_storage_size = 16384;
  uint32_t max_compute_invocations_per_workgroup = 256;
  uint32_t max_compute_workgroup_size_x = 256;
  uint32_t max_compute_workgroup_size_y = 256;
  uint32_t max_compute_workgroup_size_z = 64;
  uint32_t max_compute_workgroups_per_dimension = 65535;
  // Bindings other than samplers in one pipeline layout.
  uint32_t max_non_sampler_bindings = 1'000'000;
};

// A message from a Vulkan layer (the validation layer when a test enables it).
struct LayerMessage {
  enum class Severity : uint8_t { Warning, Error } severity = Severity::Error;
  std::string id;
  std::string text;
};

struct InstanceDescriptor {
  Backends backends = Backends::Primary;
  // Vulkan layers to enable. The program enables none; tests add the validation layer.
  std::vector<std::string> layers;
  // Further Vulkan instance extensions, such as those that make window surfaces.
  std::vector<std::string> extensions;
  // Every warning or error of a layer, besides its routing as a `GpuError`.
  std::function<void(const LayerMessage&)> on_layer_message;
};

struct RawHandles;  // Vulkan handles for interoperation; see dravel_hal/vulkan.h.

class Adapter;
class Device;
class Queue;

struct RequestAdapterOptions {
  PowerPreference power_preference = PowerPreference::HighPerformance;
  bool force_fallback_adapter = false;
  // A `VkSurfaceKHR` the adapter must be able to present to, or 0 for none.
  uint64_t compatible_surface = 0;
};

class Instance {
 public:
  // Never fails: a backend that cannot start offers no adapters, and `error` says why.
  static Instance create(const InstanceDescriptor& descriptor = {});

  std::vector<Adapter> enumerate_adapters() const;
  std::optional<Adapter> request_adapter(const RequestAdapterOptions& options = {}) const;
  // Why Vulkan could not be started, empty when it runs.
  const std::string& error() const;
  Backends backends() const;

  const std::shared_ptr<detail::InstanceState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::InstanceState> state_;
};

struct DeviceDescriptor {
  std::string label;
  Limits required_limits;
  MemoryHints memory_hints = MemoryHints::Performance;
};

class Adapter {
 public:
  AdapterInfo info() const;
  Limits limits() const;
  // The device and its queue, or the reason the request failed.
  std::expected<std::pair<Device, Queue>, PlataformaError> request_device(
      const DeviceDescriptor& descriptor = {}) const;

  const std::shared_ptr<detail::AdapterState>& state() const { return state_; }
  explicit Adapter(std::shared_ptr<detail::AdapterState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::AdapterState> state_;
};

// ---- Errors -------------------------------------------------------------------------------

enum class ErrorType : uint8_t { Validation, OutOfMemory, Internal };
using ErrorFilter = ErrorType;

struct GpuError {
  ErrorType type = ErrorType::Validation;
  std::string message;
  friend bool operator==(const GpuError&, const GpuError&) = default;
};

enum class DeviceLostReason : uint8_t { Unknown, Destroyed };
std::string_view nombre(DeviceLostReason reason);

enum class ScopeError : uint8_t { Empty };
// "no error scope to pop"
std::string_view display(ScopeError error);

// ---- Resources ----------------------------------------------------------------------------

enum class BufferUsage : uint32_t {
  None = 0,
  MapRead = 1u << 0,
  MapWrite = 1u << 1,
  CopySrc = 1u << 2,
  CopyDst = 1u << 3,
  Index = 1u << 4,
  Vertex = 1u << 5,
  Uniform = 1u << 6,
  Storage = 1u << 7,
  Indirect = 1u << 8,
  QueryResolve = 1u << 9,
};
DRAVEL_HAL_FLAGS(BufferUsage)

enum class TextureUsage : uint32_t {
  None = 0,
  CopySrc = 1u << 0,
  CopyDst = 1u << 1,
  TextureBinding = 1u << 2,
  StorageBinding = 1u << 3,
  RenderAttachment = 1u << 4,
};
DRAVEL_HAL_FLAGS(TextureUsage)

enum class TextureFormat : uint8_t {
  R8Unorm,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  Rgb10a2Unorm,
  Rgba16Float,
};
// The format's name as the layer prints it: "Rgba8Unorm", ...
std::string_view nombre(TextureFormat format);
uint32_t bytes_por_texel(TextureFormat format);

enum class TextureDimension : uint8_t { D1, D2, D3 };

struct Extent3d {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t depth_or_array_layers = 1;
};

struct Origin3d {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;
};

struct BufferDescriptor {
  std::string label;
  uint64_t size = 0;
  BufferUsage usage = BufferUsage::None;
};

class Buffer {
 public:
  Buffer() = default;
  uint64_t size() const;
  BufferUsage usage() const;
  bool valid() const;
  // The bytes of a buffer made with `MapRead`, once every submission that writes it has run
  // (this waits for them). An error is also reported to the device.
  std::expected<std::vector<uint8_t>, GpuError> read_mapped(uint64_t offset, uint64_t size) const;

  const std::shared_ptr<detail::BufferState>& state() const { return state_; }
  explicit Buffer(std::shared_ptr<detail::BufferState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::BufferState> state_;
};

struct TextureDescriptor {
  std::string label;
  Extent3d size;
  uint32_t mip_level_count = 1;
  uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  TextureUsage usage = TextureUsage::None;
  std::vector<TextureFormat> view_formats;
};

struct TextureViewDescriptor {
  std::string label;
};

class Texture;

class TextureView {
 public:
  TextureView() = default;
  bool valid() const;
  // The texture the view shows.
  Texture texture() const;
  const std::shared_ptr<detail::TextureViewState>& state() const { return state_; }
  explicit TextureView(std::shared_ptr<detail::TextureViewState> state)
      : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::TextureViewState> state_;
};

class Texture {
 public:
  Texture() = default;
  // The view of the whole texture (the default view).
  TextureView create_view(const TextureViewDescriptor& descriptor = {}) const;
  uint32_t width() const;
  uint32_t height() const;
  TextureFormat format() const;
  TextureUsage usage() const;
  bool valid() const;
  // How many writes have been recorded or staged into the texture: passes that attach it,
  // copies and queue writes into it, bind groups that bind it for storage. Equal counts
  // mean that nothing wrote it in between.
  uint64_t escrituras() const;

  const std::shared_ptr<detail::TextureState>& state() const { return state_; }
  explicit Texture(std::shared_ptr<detail::TextureState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::TextureState> state_;
};

enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : uint8_t { Nearest, Linear };
enum class CompareFunction : uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};

struct SamplerDescriptor {
  std::string label;
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
  uint16_t anisotropy_clamp = 1;
};

class Sampler {
 public:
  Sampler() = default;
  bool valid() const;
  const std::shared_ptr<detail::SamplerState>& state() const { return state_; }
  explicit Sampler(std::shared_ptr<detail::SamplerState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::SamplerState> state_;
};

// ---- Bindings -----------------------------------------------------------------------------

enum class ShaderStage : uint32_t {
  None = 0,
  Vertex = 1u << 0,
  Fragment = 1u << 1,
};
DRAVEL_HAL_FLAGS(ShaderStage)

enum class TextureSampleType : uint8_t { Float, UnfilterableFloat, Sint, Uint };
enum class SamplerBindingType : uint8_t { Filtering, NonFiltering, Comparison };
enum class BufferBindingType : uint8_t { Uniform, Storage, ReadOnlyStorage };

struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::Float;
  bool multisampled = false;
};
struct SamplerBindingLayout {
  SamplerBindingType type = SamplerBindingType::Filtering;
};
struct BufferBindingLayout {
  BufferBindingType type = BufferBindingType::Uniform;
  uint64_t min_binding_size = 0;
};

struct BindGroupLayoutEntry {
  uint32_t binding = 0;
  ShaderStage visibility = ShaderStage::None;
  std::variant<TextureBindingLayout, SamplerBindingLayout, BufferBindingLayout> type;
};

struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};

class BindGroupLayout {
 public:
  BindGroupLayout() = default;
  bool valid() const;
  const std::shared_ptr<detail::BindGroupLayoutState>& state() const { return state_; }
  explicit BindGroupLayout(std::shared_ptr<detail::BindGroupLayoutState> state)
      : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::BindGroupLayoutState> state_;
};

struct PipelineLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayout> bind_group_layouts;
};

class PipelineLayout {
 public:
  PipelineLayout() = default;
  bool valid() const;
  const std::shared_ptr<detail::PipelineLayoutState>& state() const { return state_; }
  explicit PipelineLayout(std::shared_ptr<detail::PipelineLayoutState> state)
      : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::PipelineLayoutState> state_;
};

// A whole buffer when `size` is absent.
struct BufferBinding {
  Buffer buffer;
  uint64_t offset = 0;
  std::optional<uint64_t> size;
};

struct BindGroupEntry {
  uint32_t binding = 0;
  std::variant<TextureView, Sampler, BufferBinding> resource;
};

struct BindGroupDescriptor {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

class BindGroup {
 public:
  BindGroup() = default;
  bool valid() const;
  const std::shared_ptr<detail::BindGroupState>& state() const { return state_; }
  explicit BindGroup(std::shared_ptr<detail::BindGroupState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::BindGroupState> state_;
};

// ---- Shaders and pipelines ----------------------------------------------------------------

// One entry point of a module: its name, stage and SPIR-V words (whose own entry is "main").
struct ShaderEntry {
  std::string name;
  ShaderStage stage = ShaderStage::Vertex;
  std::span<const uint32_t> spirv;
};

struct ShaderModuleDescriptor {
  std::string label;
  std::vector<ShaderEntry> entries;
};

class ShaderModule {
 public:
  ShaderModule() = default;
  bool valid() const;
  const std::shared_ptr<detail::ShaderModuleState>& state() const { return state_; }
  explicit ShaderModule(std::shared_ptr<detail::ShaderModuleState> state)
      : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::ShaderModuleState> state_;
};

enum class BlendFactor : uint8_t {
  Zero,
  One,
  Src,
  OneMinusSrc,
  SrcAlpha,
  OneMinusSrcAlpha,
  Dst,
  OneMinusDst,
  DstAlpha,
  OneMinusDstAlpha,
};
enum class BlendOperation : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

struct BlendComponent {
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
  friend bool operator==(const BlendComponent&, const BlendComponent&) = default;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
  friend bool operator==(const BlendState&, const BlendState&) = default;
};

enum class ColorWrites : uint32_t {
  None = 0,
  Red = 1u << 0,
  Green = 1u << 1,
  Blue = 1u << 2,
  Alpha = 1u << 3,
  All = Red | Green | Blue | Alpha,
};
DRAVEL_HAL_FLAGS(ColorWrites)

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  ColorWrites write_mask = ColorWrites::All;
};

enum class PrimitiveTopology : uint8_t {
  PointList,
  LineList,
  LineStrip,
  TriangleList,
  TriangleStrip
};
enum class FrontFace : uint8_t { Ccw, Cw };
enum class CullMode : uint8_t { None, Front, Back };
enum class PolygonMode : uint8_t { Fill, Line, Point };

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
  PolygonMode polygon_mode = PolygonMode::Fill;
};

struct MultisampleState {
  uint32_t count = 1;
  uint32_t mask = ~0u;
  bool alpha_to_coverage_enabled = false;
};

struct VertexState {
  ShaderModule module;
  std::string entry_point;
};

struct FragmentState {
  ShaderModule module;
  std::string entry_point;
  std::vector<ColorTargetState> targets;
};

struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  VertexState vertex;
  std::optional<FragmentState> fragment;
  PrimitiveState primitive;
  MultisampleState multisample;
};

class RenderPipeline {
 public:
  RenderPipeline() = default;
  bool valid() const;
  const std::shared_ptr<detail::RenderPipelineState>& state() const { return state_; }
  explicit RenderPipeline(std::shared_ptr<detail::RenderPipelineState> state)
      : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::RenderPipelineState> state_;
};

// ---- Commands -----------------------------------------------------------------------------

enum class LoadOp : uint8_t { Clear, Load };
enum class StoreOp : uint8_t { Store, Discard };

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};

struct RenderPassColorAttachment {
  TextureView view;
  LoadOp load = LoadOp::Load;
  Color clear_value;
  StoreOp store = StoreOp::Store;
};

struct RenderPassDescriptor {
  std::string label;
  std::vector<RenderPassColorAttachment> color_attachments;
};

// Where texels sit in a buffer: rows of `bytes_per_row` bytes, images of `rows_per_image`
// rows. Both may be absent when the copy has a single row, or a single image.
struct TexelCopyBufferLayout {
  uint64_t offset = 0;
  std::optional<uint32_t> bytes_per_row;
  std::optional<uint32_t> rows_per_image;
};

struct TexelCopyTextureInfo {
  Texture texture;
  uint32_t mip_level = 0;
  Origin3d origin;
};

struct TexelCopyBufferInfo {
  Buffer buffer;
  TexelCopyBufferLayout layout;
};

// A finished command encoder, submitted once.
class CommandBuffer {
 public:
  CommandBuffer() = default;
  const std::shared_ptr<detail::CommandBufferState>& state() const { return state_; }
  explicit CommandBuffer(std::shared_ptr<detail::CommandBufferState> state)
      : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::CommandBufferState> state_;
};

class CommandEncoder;

// A render pass being recorded. It ends with `end` or when it goes out of scope; the
// encoder cannot record anything else meanwhile.
class RenderPass {
 public:
  RenderPass(RenderPass&& other) noexcept;
  RenderPass& operator=(RenderPass&&) = delete;
  ~RenderPass();

  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(uint32_t index, const BindGroup& group);
  // In framebuffer pixels from the top-left; must lie inside the attachments.
  void set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  // In framebuffer pixels from the top-left; the whole attachment until set.
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  void draw(uint32_t vertex_count, uint32_t instance_count = 1, uint32_t first_vertex = 0,
            uint32_t first_instance = 0);
  void end();

 private:
  friend class CommandEncoder;
  explicit RenderPass(std::shared_ptr<detail::EncoderState> encoder);
  std::shared_ptr<detail::EncoderState> encoder_;
};

class CommandEncoder {
 public:
  RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
  void copy_buffer_to_buffer(const Buffer& source, uint64_t source_offset,
                             const Buffer& destination, uint64_t destination_offset, uint64_t size);
  void copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                              const TexelCopyBufferInfo& destination, Extent3d size);
  void copy_buffer_to_texture(const TexelCopyBufferInfo& source,
                              const TexelCopyTextureInfo& destination, Extent3d size);
  // The recorded commands; an encoder that recorded an error gives an invalid command buffer
  // and reports the error.
  CommandBuffer finish();

  const std::shared_ptr<detail::EncoderState>& state() const { return state_; }
  explicit CommandEncoder(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::EncoderState> state_;
};

// ---- Device and queue ---------------------------------------------------------------------

class Queue {
 public:
  // Staged: runs at the start of the next submission.
  void write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data) const;
  void write_texture(const TexelCopyTextureInfo& destination, std::span<const uint8_t> data,
                     const TexelCopyBufferLayout& layout, Extent3d size) const;
  // Staged as `write_texture`, its rows packed tightly, with `fill` writing them straight into
  // the staging memory (whose bytes it finds undefined), so that a producer of pixels needs no
  // buffer of its own. Nothing is staged when the write is refused (an error as for
  // `write_texture`, and `fill` is not called) or when `fill` answers false; false then.
  bool write_texture_con(const TexelCopyTextureInfo& destination, Extent3d size,
                         const std::function<bool(std::span<uint8_t>)>& fill) const;
  void submit(std::span<CommandBuffer> command_buffers) const;
  void submit(CommandBuffer command_buffer) const;

  const std::shared_ptr<detail::DeviceState>& state() const { return state_; }
  explicit Queue(std::shared_ptr<detail::DeviceState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::DeviceState> state_;
};

class Device {
 public:
  Buffer create_buffer(const BufferDescriptor& descriptor) const;
  Texture create_texture(const TextureDescriptor& descriptor) const;
  Sampler create_sampler(const SamplerDescriptor& descriptor) const;
  BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
  PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
  BindGroup create_bind_group(const BindGroupDescriptor& descriptor) const;
  ShaderModule create_shader_module(const ShaderModuleDescriptor& descriptor) const;
  RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
  CommandEncoder create_command_encoder(std::string_view label = {}) const;

  void push_error_scope(ErrorFilter filter) const;
  // The first error the innermost scope captured, if any.
  std::expected<std::optional<GpuError>, ScopeError> pop_error_scope() const;

  void set_uncaptured_error_handler(std::function<void(const GpuError&)> handler) const;
  void set_device_lost_handler(
      std::function<void(DeviceLostReason, std::string_view)> handler) const;
  // Whether the device was lost (or destroyed); set once, never cleared.
  bool is_lost() const;
  // Releases the GPU work early and reports the loss with the reason `Destroyed`.
  void destroy() const;
  // Blocks until every submission has run, then releases what they held.
  void wait_idle() const;

  const Limits& limits() const;
  AdapterInfo adapter_info() const;

  const std::shared_ptr<detail::DeviceState>& state() const { return state_; }
  explicit Device(std::shared_ptr<detail::DeviceState> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<detail::DeviceState> state_;
};

}  // namespace dravel_hal
