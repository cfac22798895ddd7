/*
 * Holds the steps the compositing passes share. crear_pase builds the pipeline, bind group layout
 * and sampler once; for a draw, grupo binds a source texture and a uniform block to that layout,
 * and dibujar records the pass with the result. asegurar_scratch keeps an intermediate texture
 * between calls for as long as the target's size stays the same.
 */
#include "pases.h"

namespace dravel_hal::detail {

Pase crear_pase(const Device& device, const PaseDescriptor& d) {
  // The names "vs" and "fs" must match the entry points chosen in the pipeline below.
  ShaderModule module = device.create_shader_module(
      {d.shader, {{"vs", ShaderStage::Vertex, d.vs}, {"fs", ShaderStage::Fragment, d.fs}}});
  Pase pase;
  pase.layout = device.create_bind_group_layout(
      {d.bind_group_layout,
       {{0, ShaderStage::Fragment, TextureBindingLayout{TextureSampleType::Float, false}},
        {1, ShaderStage::Fragment, SamplerBindingLayout{SamplerBindingType::Filtering}},
        {2, d.uniform_visibility, BufferBindingLayout{BufferBindingType::Uniform, 0}}}});
  PipelineLayout layout = device.create_pipeline_layout({d.pipeline_layout, {pase.layout}});
  RenderPipelineDescriptor pipeline;
  pipeline.label = d.pipeline;
  pipeline.layout = layout;
  pipeline.vertex = {module, "vs"};
  // The format is fixed in the pipeline, so targets must be Rgba8Unorm as well.
  pipeline.fragment =
      FragmentState{module, "fs", {{TextureFormat::Rgba8Unorm, d.blend, ColorWrites::All}}};
  // With culling off, the winding of the vertices does not matter.
  pipeline.primitive = {PrimitiveTopology::TriangleList, FrontFace::Ccw, CullMode::None,
                        PolygonMode::Fill};
  pipeline.multisample = {1, ~0u, false};
  pase.pipeline = device.create_render_pipeline(pipeline);
  SamplerDescriptor sampler;
  sampler.label = d.sampler;
  sampler.mag_filter = d.filter;
  sampler.min_filter = d.filter;
  sampler.mipmap_filter = FilterMode::Nearest;
  sampler.lod_min_clamp = 0.0f;
  sampler.lod_max_clamp = 32.0f;
  pase.sampler = device.create_sampler(sampler);
  return pase;
}

Buffer uniformes(const Device& device, const Queue& queue, const std::string& label,
                 std::span<const uint8_t> bytes) {
  Buffer buffer =
      device.create_buffer({label, bytes.size(), BufferUsage::Uniform | BufferUsage::CopyDst});
  queue.write_buffer(buffer, 0, bytes);
  return buffer;
}

BindGroup grupo(const Device& device, const Pase& pase, const std::string& label,
                const TextureView& source, const Buffer& uniforms) {
  return device.create_bind_group(
      {label,
       pase.layout,
       {{0, source}, {1, pase.sampler}, {2, BufferBinding{uniforms, 0, std::nullopt}}}});
}

void dibujar(CommandEncoder& encoder, const std::string& label, const TextureView& target,
             const Pase& pase, const BindGroup& group, std::optional<Scissor> scissor,
             uint32_t vertices) {
  // Load keeps the target's existing pixels, which blending needs; a clear would erase what lies
  // beneath.
  RenderPass pass =
      encoder.begin_render_pass({label, {{target, LoadOp::Load, {}, StoreOp::Store}}});
  pass.set_pipeline(pase.pipeline);
  pass.set_bind_group(0, group);
  if (scissor) pass.set_scissor_rect(scissor->x, scissor->y, scissor->width, scissor->height);
  pass.draw(vertices, 1, 0, 0);
  pass.end();
}

const BlurScratch& asegurar_scratch(const Device& device, Scratch& held, uint32_t target_width,
                                    uint32_t target_height, const std::string& label) {
  // An exact size match is required, so a smaller target also causes a new texture.
  if (!held.scratch || held.width != target_width || held.height != target_height) {
    TextureDescriptor descriptor;
    descriptor.label = label;
    descriptor.size = {target_width, target_height, 1};
    descriptor.format = TextureFormat::Rgba8Unorm;
    // The texture is both drawn into and then sampled, hence the two usages.
    descriptor.usage = TextureUsage::TextureBinding | TextureUsage::RenderAttachment;
    Texture texture = device.create_texture(descriptor);
    held.scratch = BlurScratch{texture, texture.create_view()};
    held.width = target_width;
    held.height = target_height;
  }
  // The reference points into held, so a later call with another size changes what it refers to.
  return *held.scratch;
}

}  // namespace dravel_hal::detail
