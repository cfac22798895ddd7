// The platform surface: what the window and raw surfaces need of the GPU API's surface and its
// swapchain (capabilities, configuration, the current texture, presentation). The layer's
// own implementation is a Vulkan surface made from a window's Xlib handles; tests script one
// of their own. Used by one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "dravel_hal/gpu.h"

namespace dravel_hal {

enum class PresentMode : uint8_t { Fifo, FifoRelaxed, Mailbox, Immediate };
enum class AlphaMode : uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };
std::string_view nombre(PresentMode mode);
std::string_view nombre(AlphaMode mode);

// What a surface offers an adapter, each list in the platform's order.
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<AlphaMode> alpha_modes;
};

struct SurfaceConfiguration {
  TextureUsage usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Bgra8Unorm;
  uint32_t width = 1;
  uint32_t height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  uint32_t desired_maximum_frame_latency = 2;
  AlphaMode alpha_mode = AlphaMode::Opaque;
  std::vector<TextureFormat> view_formats;
  friend bool operator==(const SurfaceConfiguration&, const SurfaceConfiguration&) = default;
};

// The answer to a request for the current texture.
enum class SurfaceStatus : uint8_t {
  Good,
  Suboptimal,
  Timeout,
  Occluded,
  Outdated,
  Lost,
  Validation
};
// "Good", "Suboptimal", "Timeout", "Occluded", "Outdated", "Lost", "Validation".
std::string_view nombre(SurfaceStatus status);

struct SurfaceTexture {
  SurfaceStatus status = SurfaceStatus::Validation;
  Texture texture;     // with Good and Suboptimal
  uint32_t index = 0;  // the platform's own number for the texture
};

class PlatformSurface {
 public:
  virtual ~PlatformSurface() = default;
  virtual SurfaceCapabilities capabilities(const Adapter& adapter) const = 0;
  // Makes the swapchain for `configuration` (replacing the one it has, which the new one
  // takes over). A failure is a `Configure` error; errors the GPU reports meanwhile go to the
  // device.
  virtual std::expected<void, PlataformaError> configure(
      const Device& device, const SurfaceConfiguration& configuration) = 0;
  virtual SurfaceTexture get_current_texture() = 0;
  // Shows the texture once the work submitted to `queue` so far has run.
  virtual void present(const Queue& queue, SurfaceTexture texture) = 0;
  // The `VkSurfaceKHR`, for adapter requests; 0 when there is none.
  virtual uint64_t vk_surface() const { return 0; }
};

// The Xlib handles of a window: the `Display*` and the `Window`.
struct XlibHandles {
  void* display = nullptr;
  unsigned long window = 0;
};

// A Vulkan surface for the window on `instance`, which must have been made with the Xlib
// surface extensions; a failure is a `Surface` error with Vulkan's text.
std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> crear_superficie_xlib(
    const Instance& instance, XlibHandles handles);

}  // namespace dravel_hal
