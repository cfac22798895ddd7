// The Vulkan handles behind the GPU layer's objects, for code that must meet Vulkan directly
// (window surfaces and their swapchains). The handles stay owned by the layer: use them only
// while the object they came from is alive, and never destroy them.
#pragma once

#include <vulkan/vulkan.h>

#include "dravel_hal/gpu.h"

namespace dravel_hal {

struct RawHandles {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
};

RawHandles raw_handles(const Device& device);
VkInstance raw_instance(const Instance& instance);
VkImage raw_image(const Texture& texture);
VkFormat vk_format(TextureFormat format);

}  // namespace dravel_hal
