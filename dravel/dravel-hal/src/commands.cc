// Command encoders, render passes and the queue.
//
// Encoders record into a list of our own; the queue turns the lists into one Vulkan command
// buffer per submission. Recording at submission time lets the queue know every texture's
// layout at that point, so it moves layouts with barriers between passes, clears a texture
// to zero on its first use (as WebGPU asks), and runs the staged writes first.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "dravel_hal/gpu.h"
#include "state.h"

namespace dravel_hal {

using namespace detail;

namespace {

// Locks the encoder's weak reference to its device, so the result is null once the device state is
// gone. Callers test for that: without a device, errors have nowhere to go and are dropped, and
// recording goes on without the checks that need the device's limits.
std::shared_ptr<DeviceState> device_of(const EncoderState& encoder) {
  return encoder.device.lock();
}

// Compares two layouts by content, so a bind group made against one layout object fits a pipeline
// built with another of equal entries. Entries are compared by position: the same bindings listed
// in a different order count as different layouts.
bool same_layout(const BindGroupLayoutState& a, const BindGroupLayoutState& b) {
  if (&a == &b) return true;
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    // Once the variant indices agree, the std::get calls on y for a texture or sampler cannot
    // throw, because y holds the same alternative as x.
    if (x.binding != y.binding || x.visibility != y.visibility || x.type.index() != y.type.index())
      return false;
    if (auto* t = std::get_if<TextureBindingLayout>(&x.type)) {
      const auto& u = std::get<TextureBindingLayout>(y.type);
      if (t->sample_type != u.sample_type || t->multisampled != u.multisampled) return false;
    } else if (auto* s = std::get_if<SamplerBindingLayout>(&x.type)) {
      if (s->type != std::get<SamplerBindingLayout>(y.type).type) return false;
    } else {
      const auto& p = std::get<BufferBindingLayout>(x.type);
      const auto& q = std::get<BufferBindingLayout>(y.type);
      if (p.type != q.type || p.min_binding_size != q.min_binding_size) return false;
    }
  }
  return true;
}

// Whether a command can be recorded now; a fault otherwise. A finished encoder is reported at
// once, since no `finish` will follow.
bool usable(EncoderState& encoder, bool in_pass, std::string_view what) {
  // A finished encoder is tested before the pass state. Its commands have already been moved out,
  // and a fault stored now would never be read, so the error goes straight to the device.
  if (encoder.finished) {
    if (auto device = device_of(encoder))
      device->error(ErrorType::Validation,
                    fmt::format("command encoder{}: {} after finish", quoted(encoder.label), what));
    return false;
  }
  // A command at the wrong side of a pass boundary stores its fault in the encoder, and finish
  // reports it. The caller gets false and must record nothing.
  if (encoder.in_pass != in_pass) {
    encoder.fault(fmt::format("{} {} a render pass", what, in_pass ? "outside" : "inside"));
    return false;
  }
  return true;
}

// Checks of a copy between a texture and a buffer; the fault or nothing.
std::optional<std::string> check_texel_copy(const TexelCopyTextureInfo& texture,
                                            const TexelCopyBufferInfo& buffer, Extent3d size,
                                            bool to_buffer) {
  // The order of the checks matters: the handles are tested before state() is dereferenced, and
  // the formats and sizes are used only after that. The returned text has no command name, since
  // each caller puts its own in front.
  if (!texture.texture.valid()) return "an invalid texture";
  if (!buffer.buffer.valid()) return "an invalid buffer";
  const TextureState& t = *texture.texture.state();
  const BufferState& b = *buffer.buffer.state();
  // The usages needed swap with the direction. With to_buffer the texture is the source and needs
  // CopySrc while the buffer needs CopyDst; otherwise it is the reverse.
  if (!contiene(t.usage, to_buffer ? TextureUsage::CopySrc : TextureUsage::CopyDst))
    return fmt::format("texture{} lacks the usage {}", quoted(t.label),
                       to_buffer ? "CopySrc" : "CopyDst");
  if (!contiene(b.usage, to_buffer ? BufferUsage::CopyDst : BufferUsage::CopySrc))
    return fmt::format("buffer{} lacks the usage {}", quoted(b.label),
                       to_buffer ? "CopyDst" : "CopySrc");
  if (texture.mip_level != 0) return "mip level out of range";
  if (size.depth_or_array_layers != 1 || texture.origin.z != 0) return "copies of one layer only";
  // The sums are made in 64 bits so that a large origin cannot wrap. In 32 bits, x = 4294967295
  // with a width of 2 would give 1 and pass the test.
  if (uint64_t{texture.origin.x} + size.width > t.width ||
      uint64_t{texture.origin.y} + size.height > t.height)
    return fmt::format("the region {}×{} at ({}, {}) passes texture{} of {}×{}", size.width,
                       size.height, texture.origin.x, texture.origin.y, quoted(t.label), t.width,
                       t.height);
  const uint32_t texel = bytes_por_texel(t.format);
  const uint64_t row = uint64_t{size.width} * texel;
  // A missing stride counts as 0. The test on the height below lets that through for a single row
  // at most, where the stride is multiplied by height - 1 = 0 and has no effect.
  const uint32_t bytes_per_row = buffer.layout.bytes_per_row.value_or(0);
  if (buffer.layout.bytes_per_row && bytes_per_row % 256 != 0)
    return fmt::format("bytes per row {} is not a multiple of 256", bytes_per_row);
  if (size.height > 1 && (!buffer.layout.bytes_per_row || bytes_per_row < row))
    return "bytes per row is missing or shorter than a row";
  if (buffer.layout.offset % texel != 0) return "the buffer offset is not a multiple of a texel";
  // An empty copy is valid and must leave here, because with a height of 0 the 32-bit height - 1
  // below would wrap to 4294967295. The callers then record nothing for it.
  if (size.width == 0 || size.height == 0) return std::nullopt;
  // The last row counts without its padding. For 100×3 texels of 4 bytes with a stride of 512 and
  // offset 0, a row is 400 bytes and the copy needs 512 · 2 + 400 = 1424 bytes, not 1536.
  const uint64_t needed = buffer.layout.offset + uint64_t{bytes_per_row} * (size.height - 1) + row;
  if (needed > b.size)
    return fmt::format("the copy needs {} bytes of buffer{} of {}", needed, quoted(b.label),
                       b.size);
  return std::nullopt;
}

}  // namespace

// ---- Encoder ------------------------------------------------------------------------------

CommandEncoder Device::create_command_encoder(std::string_view label) const {
  auto encoder = std::make_shared<EncoderState>();
  encoder->core = state_->core;
  // This reference is weak, as device_of shows by locking it, so an encoder left open does not
  // keep the device state alive.
  encoder->device = state_;
  encoder->label = std::string(label);
  return CommandEncoder(encoder);
}

// Checks the attachments one by one and records a single CmdBeginPass if all of them pass. It
// returns a RenderPass on every path, so the caller can go on recording after a fault; the fault
// then makes finish return a buffer that is not valid.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) {
  EncoderState& e = *state_;
  auto device = device_of(e);
  std::optional<CallGuard> guard;
  if (device) guard.emplace(device.get());
  if (!usable(e, false, "begin_render_pass")) return RenderPass(state_);
  const std::string name = fmt::format("render pass{}", quoted(d.label));
  // The pass counts as open before its attachments are checked. After a refused attachment, the
  // caller's draws and its end still find an open pass, and do not add faults about being outside
  // one.
  e.in_pass = true;
  e.pass_formats.clear();
  e.pass_attachments.clear();
  e.pass_pipeline.reset();
  e.pass_groups.clear();
  CmdBeginPass pass;
  pass.label = d.label;
  // The upper limit is known only while the device is alive; without it just the empty list is
  // refused.
  if (d.color_attachments.empty() ||
      (device && d.color_attachments.size() > device->limits.max_color_attachments)) {
    e.fault(fmt::format("{}: {} colour attachments", name, d.color_attachments.size()));
    return RenderPass(state_);
  }
  for (const RenderPassColorAttachment& attachment : d.color_attachments) {
    if (!attachment.view.valid()) {
      e.fault(fmt::format("{}: an invalid attachment view", name));
      return RenderPass(state_);
    }
    const TextureState& texture = *attachment.view.state()->texture;
    if (!contiene(texture.usage, TextureUsage::RenderAttachment)) {
      e.fault(fmt::format("{}: texture{} lacks the usage RenderAttachment", name,
                          quoted(texture.label)));
      return RenderPass(state_);
    }
    // The first attachment sets the size of the pass and the others must match it exactly. This
    // size later becomes the render area, the default viewport and the bounds for scissor and
    // viewport.
    if (pass.attachments.empty()) {
      pass.width = texture.width;
      pass.height = texture.height;
    } else if (texture.width != pass.width || texture.height != pass.height) {
      e.fault(fmt::format("{}: attachments of different sizes", name));
      return RenderPass(state_);
    }
    // Attachments are compared by texture, not by view, so two views of one texture are refused as
    // well. The list holds plain pointers that are used just for comparing addresses, here and in
    // set_bind_group.
    if (std::find(e.pass_attachments.begin(), e.pass_attachments.end(), &texture) !=
        e.pass_attachments.end()) {
      e.fault(fmt::format("{}: texture{} attached twice", name, quoted(texture.label)));
      return RenderPass(state_);
    }
    e.pass_attachments.push_back(&texture);
    // The write is counted when it is recorded, not when it is submitted, so the counter moves
    // even if a later fault keeps the commands from running. The relaxed order makes the count
    // itself exact but orders no other memory.
    texture.writes.fetch_add(1, std::memory_order_relaxed);
    e.pass_formats.push_back(texture.format);
    pass.attachments.push_back(
        {attachment.view.state(), attachment.load, attachment.clear_value, attachment.store});
  }
  // Kept in the encoder because the pass description is moved into the command list on the next
  // lines, while set_scissor_rect and set_viewport still need the size.
  e.pass_width = pass.width;
  e.pass_height = pass.height;
  e.commands.emplace_back(std::move(pass));
  return RenderPass(state_);
}

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, uint64_t source_offset,
                                           const Buffer& destination, uint64_t destination_offset,
                                           uint64_t size) {
  EncoderState& e = *state_;
  if (!usable(e, false, "copy_buffer_to_buffer")) return;
  if (!source.valid() || !destination.valid())
    return e.fault("copy_buffer_to_buffer: an invalid buffer");
  const BufferState& s = *source.state();
  const BufferState& d = *destination.state();
  if (!contiene(s.usage, BufferUsage::CopySrc) || !contiene(d.usage, BufferUsage::CopyDst))
    return e.fault("copy_buffer_to_buffer: the buffers lack CopySrc or CopyDst");
  if (source_offset % 4 || destination_offset % 4 || size % 4)
    return e.fault("copy_buffer_to_buffer: offsets and size must be multiples of 4");
  // Each offset is compared with its size before the subtraction, so the difference cannot wrap
  // below zero, and no sum of offset and size is made that could overflow. With a buffer of 16
  // bytes and offset 12, a size of 4 passes and 8 is refused.
  if (source_offset > s.size || size > s.size - source_offset || destination_offset > d.size ||
      size > d.size - destination_offset)
    return e.fault("copy_buffer_to_buffer: the copy passes a buffer's end");
  // One buffer on both sides is refused even when the two ranges do not overlap.
  if (&s == &d) return e.fault("copy_buffer_to_buffer: source and destination are one buffer");
  if (size == 0) return;
  e.commands.emplace_back(CmdCopyBufferToBuffer{source.state(), source_offset, destination.state(),
                                                destination_offset, size});
}

void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                            const TexelCopyBufferInfo& destination, Extent3d size) {
  EncoderState& e = *state_;
  if (!usable(e, false, "copy_texture_to_buffer")) return;
  if (auto fault = check_texel_copy(source, destination, size, true))
    return e.fault(fmt::format("copy_texture_to_buffer: {}", *fault));
  if (size.width == 0 || size.height == 0) return;
  // Vulkan takes the row length in texels, so the stride in bytes is divided by the texel size:
  // 512 bytes at 4 bytes per texel become 128. A missing stride stays 0, which Vulkan reads as
  // rows packed to the width of the copy.
  const uint32_t texel = bytes_por_texel(source.texture.format());
  e.commands.emplace_back(CmdCopyTextureBuffer{
      true, source.texture.state(), source.origin, destination.buffer.state(),
      destination.layout.offset, destination.layout.bytes_per_row.value_or(0) / texel,
      destination.layout.rows_per_image.value_or(0), size});
}

void CommandEncoder::copy_buffer_to_texture(const TexelCopyBufferInfo& source,
                                            const TexelCopyTextureInfo& destination,
                                            Extent3d size) {
  EncoderState& e = *state_;
  if (!usable(e, false, "copy_buffer_to_texture")) return;
  if (auto fault = check_texel_copy(destination, source, size, false))
    return e.fault(fmt::format("copy_buffer_to_texture: {}", *fault));
  if (size.width == 0 || size.height == 0) return;
  const uint32_t texel = bytes_por_texel(destination.texture.format());
  // Counted after the checks and after the return for an empty copy, so a refused or empty copy
  // does not mark the texture as written.
  destination.texture.state()->writes.fetch_add(1, std::memory_order_relaxed);
  e.commands.emplace_back(CmdCopyTextureBuffer{
      false, destination.texture.state(), destination.origin, source.buffer.state(),
      source.layout.offset, source.layout.bytes_per_row.value_or(0) / texel,
      source.layout.rows_per_image.value_or(0), size});
}

// Closes the encoder and hands its list to a new command buffer. Faults kept during recording
// reach the device here as one validation error. On failure the caller still gets a buffer, but
// without the valid mark, and submit refuses it.
CommandBuffer CommandEncoder::finish() {
  EncoderState& e = *state_;
  auto buffer = std::make_shared<CommandBufferState>();
  buffer->label = e.label;
  auto device = device_of(e);
  if (e.finished) {
    if (device)
      device->error(ErrorType::Validation,
                    fmt::format("command encoder{}: finished twice", quoted(e.label)));
    return CommandBuffer(buffer);
  }
  e.finished = true;
  // An open pass becomes a fault before the error is tested, so a list with a begin and no end
  // cannot reach the queue, where vkCmdEndRendering would be missing.
  if (e.in_pass) e.fault("a render pass was not ended");
  if (e.error) {
    if (device)
      device->error(ErrorType::Validation,
                    fmt::format("command encoder{}: {}", quoted(e.label), *e.error));
    return CommandBuffer(buffer);
  }
  // The list is moved, not copied, which leaves the encoder without commands; the finished mark
  // set above keeps later calls from adding to it.
  buffer->commands = std::move(e.commands);
  buffer->valid = true;
  return CommandBuffer(buffer);
}

// ---- Render pass --------------------------------------------------------------------------

RenderPass::RenderPass(std::shared_ptr<EncoderState> encoder) : encoder_(std::move(encoder)) {}
// The moved-from pass is left with a null encoder, so its destructor does nothing and the pass is
// not ended twice.
RenderPass::RenderPass(RenderPass&& other) noexcept : encoder_(std::move(other.encoder_)) {}
// Ends a pass that the caller left open when the object goes out of scope. After an explicit end,
// or once the encoder is finished, it must stay silent, since calling end then would report an
// error.
RenderPass::~RenderPass() {
  if (encoder_ && encoder_->in_pass && !encoder_->finished) end();
}

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  EncoderState& e = *encoder_;
  if (!usable(e, true, "set_pipeline")) return;
  if (!pipeline.valid()) return e.fault("set_pipeline: an invalid pipeline");
  // The comparison covers number, order and value of the formats: a pipeline for two targets does
  // not fit a pass with one, nor one with the same formats swapped.
  if (pipeline.state()->targets != e.pass_formats)
    return e.fault(fmt::format("set_pipeline: pipeline{} targets other formats than the pass",
                               quoted(pipeline.state()->label)));
  e.pass_pipeline = pipeline.state();
  e.commands.emplace_back(CmdSetPipeline{pipeline.state()});
}

void RenderPass::set_bind_group(uint32_t index, const BindGroup& group) {
  EncoderState& e = *encoder_;
  if (!usable(e, true, "set_bind_group")) return;
  if (!group.valid()) return e.fault("set_bind_group: an invalid bind group");
  if (index >= 8) return e.fault(fmt::format("set_bind_group: index {} out of range", index));
  // A texture has one tracked layout, and a pass needs its attachments in the colour attachment
  // layout and its sampled textures in the shader read layout. Refusing the mix here lets
  // record_commands move both kinds before the pass without one undoing the other.
  for (const auto& view : group.state()->sampled)
    if (std::find(e.pass_attachments.begin(), e.pass_attachments.end(), view->texture.get()) !=
        e.pass_attachments.end())
      return e.fault(fmt::format("set_bind_group: texture{} is sampled and attached in one pass",
                                 quoted(view->texture->label)));
  for (const auto& view : group.state()->storage)
    view->texture->writes.fetch_add(1, std::memory_order_relaxed);
  // Groups may be set in any order. Setting index 2 first grows the list to three slots and leaves
  // 0 and 1 null, which draw reports if the pipeline uses them.
  if (e.pass_groups.size() <= index) e.pass_groups.resize(index + 1);
  e.pass_groups[index] = group.state();
  e.commands.emplace_back(CmdSetBindGroup{index, group.state()});
}

void RenderPass::set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  EncoderState& e = *encoder_;
  if (!usable(e, true, "set_scissor_rect")) return;
  // A rectangle may touch the attachment's edges but not pass them, and an empty one is accepted.
  // The 64-bit sums keep a large x or y from wrapping back into range.
  if (uint64_t{x} + width > e.pass_width || uint64_t{y} + height > e.pass_height)
    return e.fault(fmt::format("set_scissor_rect: {}×{} at ({}, {}) passes the {}×{} attachment",
                               width, height, x, y, e.pass_width, e.pass_height));
  e.commands.emplace_back(CmdScissor{x, y, width, height});
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth,
                              float max_depth) {
  EncoderState& e = *encoder_;
  if (!usable(e, true, "set_viewport")) return;
  // The conditions are written as what must hold and then negated, so that a NaN is refused too:
  // every comparison with NaN is false, which makes the negation true. Asking for width < 0
  // instead would let a NaN through.
  if (!(width >= 0 && height >= 0 && min_depth >= 0 && max_depth <= 1 && min_depth <= max_depth) ||
      !(x >= 0 && y >= 0 && x + width <= e.pass_width && y + height <= e.pass_height))
    return e.fault("set_viewport: outside the attachment or with a bad depth range");
  e.commands.emplace_back(CmdViewport{x, y, width, height, min_depth, max_depth});
}

void RenderPass::draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                      uint32_t first_instance) {
  EncoderState& e = *encoder_;
  if (!usable(e, true, "draw")) return;
  // From here on, a recorded draw is known to have a pipeline and a matching group for each slot
  // of its layout. record_commands relies on this and uses both without testing them.
  if (!e.pass_pipeline) return e.fault("draw without a pipeline");
  // Just the slots of the pipeline's layout are checked, so extra groups at higher indices do no
  // harm. The check is made at each draw because pipeline and groups may be set in either order.
  const auto& groups = e.pass_pipeline->layout->groups;
  for (size_t i = 0; i < groups.size(); ++i)
    if (i >= e.pass_groups.size() || !e.pass_groups[i] ||
        !same_layout(*e.pass_groups[i]->layout, *groups[i]))
      return e.fault(fmt::format("draw: bind group {} is missing or of another layout", i));
  e.commands.emplace_back(CmdDraw{vertex_count, instance_count, first_vertex, first_instance});
}

void RenderPass::end() {
  EncoderState& e = *encoder_;
  if (!usable(e, true, "end")) return;
  // The state of the pass is dropped so that nothing carries over into the next one. Formats and
  // size may stay, because begin_render_pass writes them anew.
  e.in_pass = false;
  e.pass_pipeline.reset();
  e.pass_groups.clear();
  e.pass_attachments.clear();
  e.commands.emplace_back(CmdEndPass{});
}

// ---- Recording into Vulkan ----------------------------------------------------------------

namespace detail {

namespace {

// A barrier over all memory rather than single resources: writes made in the stages of `from`
// become visible to reads and writes in the stages of `to`. It changes no image layout; transition
// does that.
void memory_barrier(VkCommandBuffer cb, VkPipelineStageFlags from, VkPipelineStageFlags to) {
  VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vkCmdPipelineBarrier(cb, from, to, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

}  // namespace

// Moves the texture from its tracked layout to a new one and updates the tracking at once, while
// recording. The tracked value is therefore that at the end of what has been recorded, which holds
// on the GPU only if command buffers run in recording order; submit records and queues under one
// lock for that.
void transition(VkCommandBuffer cb, TextureState& texture, VkImageLayout layout) {
  VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  // When this is VK_IMAGE_LAYOUT_UNDEFINED, Vulkan may discard the image's contents, so a texture
  // leaving that layout must be cleared or wholly overwritten.
  barrier.oldLayout = texture.layout;
  barrier.newLayout = layout;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = texture.image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       0, 0, nullptr, 0, nullptr, 1, &barrier);
  texture.layout = layout;
}

namespace {

// Brings a texture to `layout` for its next use. A texture used for the first time is cleared
// to zero first, unless that use overwrites all of it.
void prepare(VkCommandBuffer cb, TextureState& texture, VkImageLayout layout, bool overwrites_all) {
  // The undefined layout doubles as the mark of a texture never used. One first used by sampling
  // goes from undefined to transfer destination, is cleared, and then goes to shader read. One
  // first filled by a whole copy makes a single move and skips the clear.
  if (texture.layout == VK_IMAGE_LAYOUT_UNDEFINED && !overwrites_all) {
    transition(cb, texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue zero{};
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cb, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
  }
  // Nothing is recorded if the layout already fits, so this call does not order two uses in the
  // same layout. Callers place a memory_barrier of their own before the use.
  if (texture.layout != layout) transition(cb, texture, layout);
}

void begin_label(VkCommandBuffer cb, const DeviceCore& core, const std::string& label) {
  // Begin and end skip under the same condition, no debug functions or an empty label, so the
  // label regions stay paired as long as both calls get the same text.
  if (!core.debug || label.empty()) return;
  VkDebugUtilsLabelEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
  info.pLabelName = label.c_str();
  core.debug->begin_label(cb, &info);
}

void end_label(VkCommandBuffer cb, const DeviceCore& core, const std::string& label) {
  if (core.debug && !label.empty()) core.debug->end_label(cb);
}

// The viewport in framebuffer pixels, flipped so that clip-space y points up.
void viewport(VkCommandBuffer cb, float x, float y, float width, float height, float min_depth,
              float max_depth) {
  // Vulkan's y points down, and a negative height turns it round; the origin then has to be the
  // lower edge. For 800×600 at (0, 0) this gives y = 600 and height -600, so clip-space y = 1
  // lands on row 0 and y = -1 on row 600.
  VkViewport v{x, y + height, width, -height, min_depth, max_depth};
  vkCmdSetViewport(cb, 0, 1, &v);
}

}  // namespace

void record_writes(VkCommandBuffer cb, const DeviceCore&, std::vector<PendingWrite>& writes) {
  if (writes.empty()) return;
  // The writes wait for earlier submissions' reads and writes, and later commands for them.
  memory_barrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  for (PendingWrite& write : writes) {
    if (write.buffer) {
      // Small writes carry their bytes inside the command buffer and need no staging buffer. Empty
      // inline data can stand for the staged kind because write_buffer drops empty writes before
      // queueing them.
      if (!write.inline_data.empty()) {
        vkCmdUpdateBuffer(cb, write.buffer->buffer, write.offset, write.inline_data.size(),
                          write.inline_data.data());
      } else {
        VkBufferCopy region{0, write.offset, write.staging->size};
        vkCmdCopyBuffer(cb, write.staging->buffer, write.buffer->buffer, 1, &region);
      }
      continue;
    }
    TextureState& texture = *write.texture;
    // The clear on first use is left out only if the write covers the whole texture. A 64×64 write
    // at (0, 0) into a 256×256 texture needs the clear, or the rest would hold undefined texels.
    const bool whole = write.origin.x == 0 && write.origin.y == 0 &&
                       write.size.width == texture.width && write.size.height == texture.height;
    prepare(cb, texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, whole);
    VkBufferImageCopy region{};
    region.bufferRowLength = write.row_texels;
    region.bufferImageHeight = write.image_rows;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {static_cast<int32_t>(write.origin.x),
                          static_cast<int32_t>(write.origin.y), 0};
    region.imageExtent = {write.size.width, write.size.height, 1};
    vkCmdCopyBufferToImage(cb, write.staging->buffer, texture.image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  }
  memory_barrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
}

// Walks the list once and turns each command into Vulkan calls, with no checks of its own, since
// the encoder made them while recording. Pipeline, groups and dirty marks follow what is bound in
// the current pass.
void record_commands(VkCommandBuffer cb, const DeviceCore& core, const CommandBufferState& buffer) {
  begin_label(cb, core, buffer.label);
  const auto& commands = buffer.commands;
  std::shared_ptr<RenderPipelineState> pipeline;
  std::vector<std::shared_ptr<BindGroupState>> groups;
  std::vector<bool> dirty;
  std::string pass_label;
  for (size_t i = 0; i < commands.size(); ++i) {
    const Command& command = commands[i];
    if (const auto* pass = std::get_if<CmdBeginPass>(&command)) {
      // Makes results of earlier copies and passes visible to this pass. It is needed even with no
      // layout change: two passes in a row on one attachment keep its layout, so prepare records
      // nothing between them.
      memory_barrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
      // Layout moves and clears have to come before vkCmdBeginRendering, since
      // vkCmdClearColorImage is not allowed inside rendering. For this reason the loop below looks
      // ahead to the end of the pass. An attachment loaded with Clear counts as overwritten and is
      // not zeroed first; one that loads its contents is.
      for (const auto& attachment : pass->attachments)
        prepare(cb, *attachment.view->texture, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                attachment.load == LoadOp::Clear);
      // Textures sampled anywhere in the pass are moved before it begins.
      for (size_t j = i + 1;
           j < commands.size() && !std::holds_alternative<CmdEndPass>(commands[j]); ++j)
        if (const auto* set = std::get_if<CmdSetBindGroup>(&commands[j]))
          for (const auto& view : set->group->sampled)
            prepare(cb, *view->texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false);
      // Copied because CmdEndPass carries no label, and end_label needs the same text to decide
      // whether a region was opened.
      pass_label = pass->label;
      begin_label(cb, core, pass_label);
      std::vector<VkRenderingAttachmentInfo> attachments;
      for (const auto& attachment : pass->attachments) {
        VkRenderingAttachmentInfo info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        info.imageView = attachment.view->view;
        info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        info.loadOp = attachment.load == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                                       : VK_ATTACHMENT_LOAD_OP_LOAD;
        info.storeOp = attachment.store == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE
                                                          : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        info.clearValue.color.float32[0] = static_cast<float>(attachment.clear.r);
        info.clearValue.color.float32[1] = static_cast<float>(attachment.clear.g);
        info.clearValue.color.float32[2] = static_cast<float>(attachment.clear.b);
        info.clearValue.color.float32[3] = static_cast<float>(attachment.clear.a);
        attachments.push_back(info);
      }
      VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
      rendering.renderArea = {{0, 0}, {pass->width, pass->height}};
      rendering.layerCount = 1;
      rendering.colorAttachmentCount = static_cast<uint32_t>(attachments.size());
      // Points into the local vector, which must not grow between here and vkCmdBeginRendering.
      rendering.pColorAttachments = attachments.data();
      vkCmdBeginRendering(cb, &rendering);
      // Each pass starts with viewport and scissor over the whole attachment, so a pass that sets
      // neither still draws everywhere, and settings of an earlier pass do not leak in.
      viewport(cb, 0, 0, static_cast<float>(pass->width), static_cast<float>(pass->height), 0, 1);
      VkRect2D scissor{{0, 0}, {pass->width, pass->height}};
      vkCmdSetScissor(cb, 0, 1, &scissor);
      // The encoder forgets pipeline and groups between passes in the same way, so what draw
      // checked there matches what is bound here.
      pipeline.reset();
      groups.clear();
      dirty.clear();
    } else if (std::holds_alternative<CmdEndPass>(command)) {
      vkCmdEndRendering(cb);
      end_label(cb, core, pass_label);
    } else if (const auto* set = std::get_if<CmdSetPipeline>(&command)) {
      pipeline = set->pipeline;
      vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
      // A new pipeline may have another layout, with which sets bound earlier need not be
      // compatible. All slots are marked, and the next draw binds those it uses again.
      std::fill(dirty.begin(), dirty.end(), true);
    } else if (const auto* set = std::get_if<CmdSetBindGroup>(&command)) {
      // The two vectors grow together, so one index serves both. Slots skipped over stay null and
      // unmarked until they are set.
      if (groups.size() <= set->index) {
        groups.resize(set->index + 1);
        dirty.resize(set->index + 1, false);
      }
      groups[set->index] = set->group;
      dirty[set->index] = true;
    } else if (const auto* scissor = std::get_if<CmdScissor>(&command)) {
      VkRect2D rect{{static_cast<int32_t>(scissor->x), static_cast<int32_t>(scissor->y)},
                    {scissor->width, scissor->height}};
      vkCmdSetScissor(cb, 0, 1, &rect);
    } else if (const auto* v = std::get_if<CmdViewport>(&command)) {
      viewport(cb, v->x, v->y, v->width, v->height, v->min_depth, v->max_depth);
    } else if (const auto* draw = std::get_if<CmdDraw>(&command)) {
      // Sets are bound at the draw rather than when they are set, because binding needs the
      // pipeline's layout, which may come later. After a draw with groups 0 and 1, changing just
      // group 1 makes the next draw bind that one alone. Marked slots beyond the layout stay
      // marked for a later pipeline.
      const size_t used = pipeline->layout->groups.size();
      for (size_t g = 0; g < used; ++g) {
        if (!dirty[g]) continue;
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout->layout,
                                static_cast<uint32_t>(g), 1, &groups[g]->set, 0, nullptr);
        dirty[g] = false;
      }
      vkCmdDraw(cb, draw->vertex_count, draw->instance_count, draw->first_vertex,
                draw->first_instance);
    } else if (const auto* copy = std::get_if<CmdCopyBufferToBuffer>(&command)) {
      // The copy waits for all earlier work, and the barrier after it makes the copied bytes
      // visible to later commands, so copies within one list can depend on each other.
      memory_barrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
      VkBufferCopy region{copy->source_offset, copy->destination_offset, copy->size};
      vkCmdCopyBuffer(cb, copy->source->buffer, copy->destination->buffer, 1, &region);
      memory_barrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    } else if (const auto* copy = std::get_if<CmdCopyTextureBuffer>(&command)) {
      memory_barrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
      TextureState& texture = *copy->texture;
      const VkImageLayout layout = copy->to_buffer ? VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL
                                                   : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
      // Only a copy into the texture can stand in for the first clear. Reading a texture never
      // used goes through the clear and yields zeros.
      const bool whole = !copy->to_buffer && copy->origin.x == 0 && copy->origin.y == 0 &&
                         copy->size.width == texture.width && copy->size.height == texture.height;
      // The texture is left in its transfer layout afterwards; the next use moves it on from there
      // through the tracked layout.
      prepare(cb, texture, layout, whole);
      VkBufferImageCopy region{};
      region.bufferOffset = copy->offset;
      region.bufferRowLength = copy->row_texels;
      region.bufferImageHeight = copy->image_rows;
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageOffset = {static_cast<int32_t>(copy->origin.x),
                            static_cast<int32_t>(copy->origin.y), 0};
      region.imageExtent = {copy->size.width, copy->size.height, 1};
      if (copy->to_buffer)
        vkCmdCopyImageToBuffer(cb, texture.image, layout, copy->buffer->buffer, 1, &region);
      else
        vkCmdCopyBufferToImage(cb, copy->buffer->buffer, texture.image, layout, 1, &region);
      memory_barrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    }
  }
  end_label(cb, core, buffer.label);
}

}  // namespace detail

// ---- Queue --------------------------------------------------------------------------------

void Queue::write_buffer(const Buffer& buffer, uint64_t offset,
                         std::span<const uint8_t> data) const {
  // Checks the write, copies the data and puts it in the pending list; no GPU work starts here.
  // The next submit records pending writes ahead of its command buffers, so commands recorded
  // before this call but submitted after it see the new contents.
  CallGuard guard(state_.get());
  auto fail = [&](std::string message) {
    state_->error(ErrorType::Validation, fmt::format("write_buffer: {}", message));
  };
  if (!buffer.valid()) return fail("an invalid buffer");
  const BufferState& b = *buffer.state();
  if (!contiene(b.usage, BufferUsage::CopyDst))
    return fail(fmt::format("buffer{} lacks the usage CopyDst", quoted(b.label)));
  if (offset % 4 || data.size() % 4) return fail("offset and size must be multiples of 4");
  if (offset > b.size || data.size() > b.size - offset)
    return fail(fmt::format("{} bytes at {} pass the end of buffer{} of {} bytes", data.size(),
                            offset, quoted(b.label), b.size));
  if (data.empty()) return;
  PendingWrite write;
  write.buffer = buffer.state();
  write.offset = offset;
  // 65536 bytes is the most vkCmdUpdateBuffer accepts in one call, and it also wants offset and
  // size in multiples of 4, as checked above. Anything larger goes through a staging buffer.
  if (data.size() <= 65536) {
    write.inline_data.assign(data.begin(), data.end());
  } else {
    auto staging = make_staging(state_->core, data);
    if (!staging) return state_->error(staging.error().type, staging.error().message);
    write.staging = *staging;
  }
  // The lock covers just the push. The copying above is done without it, so a large write does not
  // hold up a submit on another thread.
  std::lock_guard hold(state_->submit_mu);
  state_->pending.push_back(std::move(write));
}

namespace {

// The packed row's bytes of a write of `size` at `destination`, or none after reporting why
// the write is refused.
std::optional<uint64_t> fila_de_escritura(DeviceState& device,
                                          const TexelCopyTextureInfo& destination, Extent3d size) {
  // Reports the error and returns nullopt in one step, so each check below can be a single return.
  auto fail = [&](std::string message) -> std::optional<uint64_t> {
    device.error(ErrorType::Validation, fmt::format("write_texture: {}", message));
    return std::nullopt;
  };
  if (!destination.texture.valid()) return fail("an invalid texture");
  TextureState& t = *destination.texture.state();
  if (!contiene(t.usage, TextureUsage::CopyDst))
    return fail(fmt::format("texture{} lacks the usage CopyDst", quoted(t.label)));
  if (destination.mip_level != 0 || destination.origin.z != 0 || size.depth_or_array_layers != 1)
    return fail("writes of one layer and mip level only");
  if (uint64_t{destination.origin.x} + size.width > t.width ||
      uint64_t{destination.origin.y} + size.height > t.height)
    return fail(fmt::format("the region {}×{} at ({}, {}) passes texture{} of {}×{}", size.width,
                            size.height, destination.origin.x, destination.origin.y,
                            quoted(t.label), t.width, t.height));
  // A valid write of width 0 returns 0 bytes, which is not the same as nullopt. Callers test the
  // optional first and deal with empty sizes afterwards.
  return uint64_t{size.width} * bytes_por_texel(t.format);
}

// Queues a filled staging buffer as a texture write and takes over its ownership. The bytes have
// to be in place before the call, because once the lock is released another thread's submit may
// record the write.
void escenificar(DeviceState& device, const TexelCopyTextureInfo& destination, Extent3d size,
                 std::shared_ptr<BufferState> staging) {
  destination.texture.state()->writes.fetch_add(1, std::memory_order_relaxed);
  PendingWrite write;
  write.texture = destination.texture.state();
  write.origin = destination.origin;
  write.size = size;
  write.staging = std::move(staging);
  std::lock_guard hold(device.submit_mu);
  device.pending.push_back(std::move(write));
}

}  // namespace

void Queue::write_texture(const TexelCopyTextureInfo& destination, std::span<const uint8_t> data,
                          const TexelCopyBufferLayout& layout, Extent3d size) const {
  CallGuard guard(state_.get());
  const std::optional<uint64_t> fila = fila_de_escritura(*state_, destination, size);
  if (!fila) return;
  const uint64_t row = *fila;
  if (size.height > 1 && (!layout.bytes_per_row || *layout.bytes_per_row < row))
    return state_->error(ErrorType::Validation,
                         "write_texture: bytes per row is missing or shorter than a row");
  // Leaves before size.height - 1 is computed, which would wrap for a height of 0.
  if (size.width == 0 || size.height == 0) return;
  const uint64_t stride = layout.bytes_per_row.value_or(0);
  // As with copies, the last row needs no padding: 10×3 texels of 4 bytes with a stride of 256
  // need 2 · 256 + 40 = 552 bytes of data, but just 3 · 40 = 120 bytes of staging.
  const uint64_t needed = layout.offset + stride * (size.height - 1) + row;
  if (needed > data.size())
    return state_->error(ErrorType::Validation,
                         fmt::format("write_texture: the write needs {} bytes, the data has {}",
                                     needed, data.size()));
  // Rows are packed tightly for the copy, whatever the caller's stride.
  auto staging = staging_for_texture(*state_, row * size.height);
  if (!staging) return state_->error(staging.error().type, staging.error().message);
  auto* packed = static_cast<uint8_t*>((*staging)->allocation.mapped);
  // Rows that are already tight go over in one copy. A single row without a stride takes the loop
  // instead, where r is 0 and the stride of 0 does not matter.
  if (stride == row)
    std::memcpy(packed, data.data() + layout.offset, row * size.height);
  else
    for (uint32_t r = 0; r < size.height; ++r)
      std::memcpy(packed + r * row, data.data() + layout.offset + r * stride, row);
  escenificar(*state_, destination, size, std::move(*staging));
}

// Lets the caller write the texels straight into mapped staging memory, as tight rows from top to
// bottom, which saves a copy from an intermediate array. It returns true if the write was queued,
// or fill's own answer for an empty size; false comes from a refused write, missing staging or
// fill itself.
bool Queue::write_texture_con(const TexelCopyTextureInfo& destination, Extent3d size,
                              const std::function<bool(std::span<uint8_t>)>& fill) const {
  CallGuard guard(state_.get());
  const std::optional<uint64_t> fila = fila_de_escritura(*state_, destination, size);
  if (!fila) return false;
  // There is nothing to stage, but fill is still called with an empty span, so its effects and its
  // answer reach the caller as usual.
  if (size.width == 0 || size.height == 0) return fill({});
  const uint64_t bytes = *fila * size.height;
  auto staging = staging_for_texture(*state_, bytes);
  if (!staging) {
    state_->error(staging.error().type, staging.error().message);
    return false;
  }
  // fill runs before submit_mu is taken, so slow work in it does not block submits. A false answer
  // reports no error: it is the caller's way to give up the write.
  if (!fill({static_cast<uint8_t*>((*staging)->allocation.mapped), bytes})) {
    // Not staged: back among the free ones for the next write.
    std::lock_guard hold(state_->submit_mu);
    state_->keep_staging(std::move(*staging));
    return false;
  }
  escenificar(*state_, destination, size, std::move(*staging));
  return true;
}

void Queue::submit(CommandBuffer command_buffer) const {
  submit(std::span<CommandBuffer>(&command_buffer, 1));
}

// An empty span is accepted and still has an effect: the pending writes are recorded and sent to
// the GPU.
void Queue::submit(std::span<CommandBuffer> command_buffers) const {
  CallGuard guard(state_.get());
  detail::submit(*state_, command_buffers, {});
}

void detail::submit(DeviceState& device, std::span<CommandBuffer> command_buffers,
                    const SubmitExtras& extras) {
  if (device.lost.load()) return;
  // All buffers are checked before anything is recorded, so one bad buffer refuses the whole call
  // and leaves the pending writes for the next submit.
  for (const CommandBuffer& buffer : command_buffers) {
    const auto& s = buffer.state();
    if (!s || !s->valid || s->submitted) {
      device.error(ErrorType::Validation,
                   fmt::format("submit: command buffer{} is invalid or was submitted before",
                               s ? quoted(s->label) : std::string()));
      return;
    }
  }
  // Held to the end of the function. It guards the pending writes, the free lists and the
  // in-flight list, and also gives the command pool and the queue the external synchronisation
  // that Vulkan requires for recording and for vkQueueSubmit.
  std::lock_guard hold(device.submit_mu);
  device.retire(false);
  const VkDevice vk = device.core->device;

  VkCommandBuffer cb = VK_NULL_HANDLE;
  if (!device.free_command_buffers.empty()) {
    cb = device.free_command_buffers.back();
    device.free_command_buffers.pop_back();
  } else {
    VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = device.pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(vk, &info, &cb) != VK_SUCCESS)
      return device.error(ErrorType::OutOfMemory, "submit: no command buffer");
  }
  VkFence fence = VK_NULL_HANDLE;
  if (!device.free_fences.empty()) {
    fence = device.free_fences.back();
    device.free_fences.pop_back();
  } else {
    VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (vkCreateFence(vk, &info, nullptr, &fence) != VK_SUCCESS) {
      // The command buffer has not been started yet, so it can go back as it is. The pending
      // writes have not been touched either and wait for the next submit.
      device.free_command_buffers.push_back(cb);
      return device.error(ErrorType::OutOfMemory, "submit: no fence");
    }
  }

  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cb, &begin);
  Submission submission;
  submission.fence = fence;
  submission.commands = cb;
  // The submission takes over the writes, because their staging buffers must outlive the GPU's
  // copy. The list is then cleared, since a moved-from vector has no guaranteed contents.
  submission.writes = std::move(device.pending);
  device.pending.clear();
  // Staged writes come first in the command buffer, whatever order the caller wrote and recorded
  // in, so all command buffers of this submission see them.
  record_writes(cb, *device.core, submission.writes);
  for (const CommandBuffer& buffer : command_buffers) {
    record_commands(cb, *device.core, *buffer.state());
    buffer.state()->submitted = true;
    // Holding the recorded state keeps the pipelines, bind groups, buffers and views its commands
    // refer to alive while the submission is in flight, even if the caller lets go of them.
    submission.held.push_back(buffer.state());
  }
  // The move to the present layout comes after all command buffers, since it has to start from the
  // layout in which the last of them left the texture.
  for (const auto& texture : extras.present) {
    transition(cb, *texture, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    submission.presented.push_back(texture);
  }
  vkEndCommandBuffer(cb);

  VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  info.commandBufferCount = 1;
  info.pCommandBuffers = &cb;
  if (extras.signal != VK_NULL_HANDLE) {
    info.signalSemaphoreCount = 1;
    info.pSignalSemaphores = &extras.signal;
  }
  // The fence tells when the GPU is done with this submission. It travels in the submission next
  // to everything that must live until then.
  VkResult result = vkQueueSubmit(device.queue, 1, &info, fence);
  if (result != VK_SUCCESS) {
    if (result == VK_ERROR_DEVICE_LOST) {
      device.mark_lost(DeviceLostReason::Unknown, "vkQueueSubmit: device lost");
    } else {
      device.error(ErrorType::OutOfMemory,
                   fmt::format("vkQueueSubmit failed ({})", static_cast<int>(result)));
    }
    // The recorded but unsent commands are reset before the buffer goes back to the free list, so
    // that the next submit can begin it again. The submission is not added to the in-flight list,
    // and what it holds is released on return.
    vkResetCommandBuffer(cb, 0);
    device.free_command_buffers.push_back(cb);
    device.free_fences.push_back(fence);
    return;
  }
  device.in_flight.push_back(std::move(submission));
}

}  // namespace dravel_hal
