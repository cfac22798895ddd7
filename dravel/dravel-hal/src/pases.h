// What the three compositing passes share: one shader module with `vs` and `fs`, a bind group
// of a source texture, a sampler and a uniform block, one Rgba8Unorm target, and the scratch
// texture of the in-place passes.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "dravel_hal/gpu.h"
#include "dravel_hal/pase.h"
#include "dravel_hal/recorte.h"

namespace dravel_hal::detail {

struct PaseDescriptor {
  std::string shader;
  std::string bind_group_layout;
  std::string pipeline_layout;
  std::string pipeline;
  std::string sampler;
  std::span<const uint32_t> vs;
  std::span<const uint32_t> fs;
  ShaderStage uniform_visibility = ShaderStage::Fragment;
  std::optional<BlendState> blend;
  FilterMode filter = FilterMode::Nearest;
};

Pase crear_pase(const Device& device, const PaseDescriptor& descriptor);

// A uniform buffer holding `bytes`, written through the queue.
Buffer uniformes(const Device& device, const Queue& queue, const std::string& label,
                 std::span<const uint8_t> bytes);

BindGroup grupo(const Device& device, const Pase& pase, const std::string& label,
                const TextureView& source, const Buffer& uniforms);

// One pass into `target` that loads and stores it: the pipeline, the group, an optional
// scissor and a draw of `vertices` vertices.
void dibujar(CommandEncoder& encoder, const std::string& label, const TextureView& target,
             const Pase& pase, const BindGroup& group, std::optional<Scissor> scissor,
             uint32_t vertices);

// The scratch texture for a target of width × height: the one held when it has that size,
// else a new one named `label`.
const BlurScratch& asegurar_scratch(const Device& device, Scratch& scratch, uint32_t target_width,
                                    uint32_t target_height, const std::string& label);

}  // namespace dravel_hal::detail
