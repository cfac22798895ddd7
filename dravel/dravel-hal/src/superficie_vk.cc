// The Vulkan platform surface: a `VkSurfaceKHR` made from a window's Xlib handles and its
// swapchain. The layer needs no X library: the Xlib types the surface extension names are
// declared here as Xlib declares them, and the driver speaks to the X server itself.
#include <fmt/format.h>
#include <vulkan/vulkan.h>

#include <algorithm>

#include "dravel_hal/plataforma.h"
#include "state.h"

// These must come before vulkan_xlib.h, which uses `Display`, `Window` and `VisualID` without
// declaring them.
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;
typedef unsigned long VisualID;
#include <vulkan/vulkan_xlib.h>

namespace dravel_hal {

using namespace detail;

// The switch has no default, so a compiler that checks enum switches can report a mode added
// without a name; "?" covers a value outside the enumerators.
std::string_view nombre(PresentMode mode) {
  switch (mode) {
    case PresentMode::Fifo:
      return "Fifo";
    case PresentMode::FifoRelaxed:
      return "FifoRelaxed";
    case PresentMode::Mailbox:
      return "Mailbox";
    case PresentMode::Immediate:
      return "Immediate";
  }
  return "?";
}

std::string_view nombre(AlphaMode mode) {
  switch (mode) {
    case AlphaMode::Auto:
      return "Auto";
    case AlphaMode::Opaque:
      return "Opaque";
    case AlphaMode::PreMultiplied:
      return "PreMultiplied";
    case AlphaMode::PostMultiplied:
      return "PostMultiplied";
    case AlphaMode::Inherit:
      return "Inherit";
  }
  return "?";
}

std::string_view nombre(SurfaceStatus status) {
  switch (status) {
    case SurfaceStatus::Good:
      return "Good";
    case SurfaceStatus::Suboptimal:
      return "Suboptimal";
    case SurfaceStatus::Timeout:
      return "Timeout";
    case SurfaceStatus::Occluded:
      return "Occluded";
    case SurfaceStatus::Outdated:
      return "Outdated";
    case SurfaceStatus::Lost:
      return "Lost";
    case SurfaceStatus::Validation:
      return "Validation";
  }
  return "?";
}

namespace {

// A failure of the swapchain, and of the surface's making, with Vulkan's or our own text.
PlataformaError configurar(std::string text) {
  return {PlataformaError::Kind::Configure, std::move(text)};
}
PlataformaError superficie(std::string text) {
  return {PlataformaError::Kind::Surface, std::move(text)};
}

// A format outside this list gives nothing and capabilities() leaves it out, so a surface that
// offers no listed format looks like one with no formats.
std::optional<TextureFormat> from_vk(VkFormat format) {
  switch (format) {
    case VK_FORMAT_B8G8R8A8_UNORM:
      return TextureFormat::Bgra8Unorm;
    case VK_FORMAT_B8G8R8A8_SRGB:
      return TextureFormat::Bgra8UnormSrgb;
    case VK_FORMAT_R8G8B8A8_UNORM:
      return TextureFormat::Rgba8Unorm;
    case VK_FORMAT_R8G8B8A8_SRGB:
      return TextureFormat::Rgba8UnormSrgb;
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
      return TextureFormat::Rgb10a2Unorm;
    case VK_FORMAT_R16G16B16A16_SFLOAT:
      return TextureFormat::Rgba16Float;
    default:
      return std::nullopt;
  }
}

VkPresentModeKHR to_vk(PresentMode mode) {
  switch (mode) {
    case PresentMode::Fifo:
      return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::FifoRelaxed:
      return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    case PresentMode::Mailbox:
      return VK_PRESENT_MODE_MAILBOX_KHR;
    case PresentMode::Immediate:
      return VK_PRESENT_MODE_IMMEDIATE_KHR;
  }
  // Fifo is the fallback because it is the one mode Vulkan requires of every surface that can
  // present.
  return VK_PRESENT_MODE_FIFO_KHR;
}

VkCompositeAlphaFlagBitsKHR to_vk(AlphaMode mode) {
  switch (mode) {
    case AlphaMode::PreMultiplied:
      return VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR;
    case AlphaMode::PostMultiplied:
      return VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
    case AlphaMode::Inherit:
      return VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    // Auto is treated as Opaque, so configure() accepts it just where the surface offers opaque
    // composition.
    case AlphaMode::Auto:
    case AlphaMode::Opaque:
      return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  }
  return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

// How long an acquire waits for a texture before it answers Timeout.
constexpr uint64_t kAcquireTimeoutNs = 1'000'000'000;

// Owns a surface and the swapchain currently made for it. configure() must succeed before
// get_current_texture() can give an image, and present() takes back what that call gave. `images_`
// and `rendered_` run in parallel, both indexed by swapchain image, and are replaced together at
// each successful configuration.
class SuperficieVk final : public PlatformSurface {
 public:
  SuperficieVk(std::shared_ptr<InstanceState> instance, VkSurfaceKHR surface)
      : instance_(std::move(instance)), surface_(surface) {}
  // Vulkan requires the swapchain to be destroyed before its surface. `instance_` is still held
  // here, so the VkInstance is alive for both calls.
  ~SuperficieVk() override {
    release_swapchain();
    vkDestroySurfaceKHR(instance_->instance, surface_, nullptr);
  }

  SurfaceCapabilities capabilities(const Adapter& adapter) const override {
    SurfaceCapabilities out;
    VkPhysicalDevice physical = adapter.state()->physical;
    // Vulkan lists are read in two calls: the first, with a null array, gives the count, and the
    // second fills the array.
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface_, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface_, &count, formats.data());
    for (const VkSurfaceFormatKHR& format : formats) {
      // configure() makes each swapchain in this colour space, so a format offered with another
      // one alone could not be used.
      if (format.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
      auto ours = from_vk(format.format);
      // The driver's order is kept because formato_de_swapchain() falls back to the first entry.
      if (ours && std::find(out.formats.begin(), out.formats.end(), *ours) == out.formats.end())
        out.formats.push_back(*ours);
    }
    count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface_, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface_, &count, modes.data());
    // The result follows this list's order and not the driver's; choose_present_mode() tests for
    // membership, so the order carries no preference.
    for (PresentMode mode : {PresentMode::Fifo, PresentMode::FifoRelaxed, PresentMode::Mailbox,
                             PresentMode::Immediate})
      if (std::find(modes.begin(), modes.end(), to_vk(mode)) != modes.end())
        out.present_modes.push_back(mode);
    VkSurfaceCapabilitiesKHR caps{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface_, &caps) == VK_SUCCESS) {
      // Opaque comes first when offered, and WindowSurface takes the front entry. If the query
      // fails the list stays empty, which WindowSurface refuses and RawSurface answers with Auto.
      for (AlphaMode mode : {AlphaMode::Opaque, AlphaMode::PreMultiplied, AlphaMode::PostMultiplied,
                             AlphaMode::Inherit})
        if (caps.supportedCompositeAlpha & to_vk(mode)) out.alpha_modes.push_back(mode);
    }
    return out;
  }

  // Makes the new swapchain first and replaces the members only once that worked: each early
  // return leaves `swapchain_`, `images_` and `device_` as they were. It serves both the first
  // configuration and later ones, where the old swapchain is passed on and then released.
  std::expected<void, PlataformaError> configure(const Device& device,
                                                 const SurfaceConfiguration& c) override {
    DeviceState& state = *device.state();
    // The guard ends when this call returns, before configure_checked() pops its error scope, so
    // errors raised in here are delivered in time to be captured there.
    CallGuard guard(&state);
    const VkDevice vk = state.core->device;
    VkSurfaceCapabilitiesKHR caps{};
    VkResult result =
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(state.core->physical, surface_, &caps);
    if (result != VK_SUCCESS)
      return std::unexpected(configurar(
          fmt::format("vkGetPhysicalDeviceSurfaceCapabilitiesKHR failed ({})", int(result))));
    // The extent the window has now wins over the asked one where the platform fixes it.
    VkExtent2D extent{c.width, c.height};
    // UINT32_MAX is Vulkan's mark for a surface whose size the swapchain decides. Otherwise a
    // request for 800x600 on a 640x480 window gives 640x480 images, so the textures can differ in
    // size from the configuration that asked for them.
    if (caps.currentExtent.width != UINT32_MAX) extent = caps.currentExtent;
    extent.width = std::clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    extent.height =
        std::clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
    // A minimised window can report a zero extent, and Vulkan does not allow a swapchain of that
    // size.
    if (extent.width == 0 || extent.height == 0)
      return std::unexpected(configurar("the window has no area"));
    // A latency of 2 with a minimum of 2 asks for max(2, 2 + 1) = 3 images; a maximum of 2 would
    // bring that back to 2. A `maxImageCount` of 0 means there is no upper limit, hence the test.
    uint32_t images = std::max(caps.minImageCount, c.desired_maximum_frame_latency + 1);
    if (caps.maxImageCount != 0) images = std::min(images, caps.maxImageCount);

    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface_;
    info.minImageCount = images;
    // The qualification is needed: the to_vk() overloads in this unnamed namespace hide the one
    // for texture formats.
    info.imageFormat = detail::to_vk(c.format);
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = to_vk(c.alpha_mode);
    if (!(caps.supportedCompositeAlpha & info.compositeAlpha))
      return std::unexpected(
          configurar(fmt::format("alpha mode {} is not offered", nombre(c.alpha_mode))));
    info.presentMode = to_vk(c.present_mode);
    info.clipped = VK_TRUE;
    // Naming the old swapchain lets the driver reuse its resources and retires it: no further
    // image can be acquired from it, even when the creation fails.
    info.oldSwapchain = swapchain_;
    VkSwapchainKHR made = VK_NULL_HANDLE;
    result = vkCreateSwapchainKHR(vk, &info, nullptr, &made);
    if (result != VK_SUCCESS)
      return std::unexpected(
          configurar(fmt::format("vkCreateSwapchainKHR failed ({})", int(result))));
    // The old swapchain's images may still be read by submitted work; the first swapchain
    // has none to wait for.
    if (swapchain_ != VK_NULL_HANDLE) device.wait_idle();
    // This must run before `device_` changes, because release_swapchain() destroys the old objects
    // through the device that made them.
    release_swapchain();
    device_ = device.state();
    swapchain_ = made;
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(vk, made, &count, nullptr);
    std::vector<VkImage> vk_images(count);
    vkGetSwapchainImagesKHR(vk, made, &count, vk_images.data());
    // The driver may make more images than `minImageCount` asked for, so the loop goes by the
    // count it reported.
    for (uint32_t i = 0; i < count; ++i) {
      auto texture = std::make_shared<TextureState>();
      texture->core = state.core;
      texture->device = device.state();
      texture->label = fmt::format("swapchain {}", i);
      texture->width = extent.width;
      texture->height = extent.height;
      texture->format = c.format;
      // The swapchain is made for copies too: a frame may be written straight into it.
      texture->usage = TextureUsage::RenderAttachment | TextureUsage::CopyDst;
      texture->image = vk_images[i];
      texture->owned = false;
      images_.push_back(std::move(texture));
      // There is one semaphore per image and not per frame: the present that waits on it is known
      // to be done with it once the same image is acquired again.
      VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
      VkSemaphore done = VK_NULL_HANDLE;
      vkCreateSemaphore(vk, &semaphore, nullptr, &done);
      rendered_.push_back(done);
    }
    VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // One fence is enough, since get_current_texture() waits for it and resets it before
    // returning.
    vkCreateFence(vk, &fence, nullptr, &acquired_);
    return {};
  }

  // Waits on the host until the image is ready instead of giving the acquire a semaphore, so the
  // submissions that draw into the image have no acquire to wait for.
  SurfaceTexture get_current_texture() override {
    if (swapchain_ == VK_NULL_HANDLE) return {SurfaceStatus::Validation, {}, 0};
    const VkDevice vk = device_->core->device;
    uint32_t index = 0;
    VkResult result =
        vkAcquireNextImageKHR(vk, swapchain_, kAcquireTimeoutNs, VK_NULL_HANDLE, acquired_, &index);
    switch (result) {
      case VK_SUCCESS:
      case VK_SUBOPTIMAL_KHR: {
        // Both results hand over an image and signal the fence. It has to be unsignalled again
        // before the next acquire can use it; the other results leave it untouched.
        vkWaitForFences(vk, 1, &acquired_, VK_TRUE, UINT64_MAX);
        vkResetFences(vk, 1, &acquired_);
        std::shared_ptr<TextureState>& texture = images_[index];
        {
          // What the image held before is gone; it is drawn over whole.
          std::lock_guard hold(device_->submit_mu);
          texture->layout = VK_IMAGE_LAYOUT_UNDEFINED;
        }
        return {result == VK_SUCCESS ? SurfaceStatus::Good : SurfaceStatus::Suboptimal,
                Texture(texture), index};
      }
      case VK_TIMEOUT:
      case VK_NOT_READY:
        return {SurfaceStatus::Timeout, {}, 0};
      // Outdated and Lost are the two answers that make the window and raw surfaces configure
      // again; the others are passed on as errors.
      case VK_ERROR_OUT_OF_DATE_KHR:
        return {SurfaceStatus::Outdated, {}, 0};
      case VK_ERROR_SURFACE_LOST_KHR:
      case VK_ERROR_DEVICE_LOST:
        return {SurfaceStatus::Lost, {}, 0};
      default:
        return {SurfaceStatus::Validation, {}, 0};
    }
  }

  void present(const Queue& queue, SurfaceTexture texture) override {
    // A texture of a swapchain that a configuration has replaced is not shown.
    if (swapchain_ == VK_NULL_HANDLE || texture.index >= images_.size() ||
        texture.texture.state() != images_[texture.index])
      return;
    DeviceState& state = *queue.state();
    CallGuard guard(&state);
    SubmitExtras extras;
    extras.present.push_back(images_[texture.index]);
    extras.signal = rendered_[texture.index];
    // No command buffers are given: this submission carries the staged writes, moves the image to
    // the present layout and signals the semaphore the present below waits on.
    detail::submit(state, {}, extras);
    // After a device loss the semaphore may never be signalled, so nothing is queued that would
    // wait on it.
    if (state.lost.load()) return;
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &rendered_[texture.index];
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain_;
    info.pImageIndices = &texture.index;
    // Vulkan requires access to a queue to be serialized by the caller. The lock is taken after
    // submit() has returned, so it covers the present alone.
    std::lock_guard hold(state.submit_mu);
    // An outdated swapchain shows up at the next acquire.
    vkQueuePresentKHR(state.queue, &info);
  }

  uint64_t vk_surface() const override { return reinterpret_cast<uint64_t>(surface_); }

 private:
  // Does nothing without a swapchain, so the destructor and the first configure() can call it
  // freely. The wait comes first because semaphores, fence and images must no longer be in use
  // when they are destroyed.
  void release_swapchain() {
    if (swapchain_ == VK_NULL_HANDLE) return;
    const VkDevice vk = device_->core->device;
    vkDeviceWaitIdle(vk);
    for (VkSemaphore semaphore : rendered_) vkDestroySemaphore(vk, semaphore, nullptr);
    rendered_.clear();
    if (acquired_ != VK_NULL_HANDLE) vkDestroyFence(vk, acquired_, nullptr);
    acquired_ = VK_NULL_HANDLE;
    // Frames still holding an image see an invalid texture from here on.
    for (auto& image : images_) image->image = VK_NULL_HANDLE;
    // With the list emptied, present() also refuses any index from the old swapchain until new
    // images are in place.
    images_.clear();
    vkDestroySwapchainKHR(vk, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
  }

  // Held so that the VkInstance outlives the surface made from it.
  std::shared_ptr<InstanceState> instance_;
  VkSurfaceKHR surface_;
  // The device that made `swapchain_`, null until the first successful configure(). Holding it
  // keeps it usable for the release.
  std::shared_ptr<DeviceState> device_;
  VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<TextureState>> images_;
  // Signalled when the image of the same index is ready to be presented.
  std::vector<VkSemaphore> rendered_;
  VkFence acquired_ = VK_NULL_HANDLE;
};

}  // namespace

// Checks the instance and the handles before calling the driver, so each refusal has its own text.
// The display and window are used but not owned, and the caller keeps them open.
std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> crear_superficie_xlib(
    const Instance& instance, XlibHandles handles) {
  const auto& state = instance.state();
  if (state->instance == VK_NULL_HANDLE)
    return std::unexpected(superficie(fmt::format("no Vulkan instance ({})", state->error)));
  if (!state->surfaces) return std::unexpected(superficie("the instance makes no surfaces"));
  if (handles.display == nullptr || handles.window == 0)
    return std::unexpected(superficie("no Xlib display or window"));
  // An extension's function is looked up at run time because the loader need not export it; null
  // means the instance cannot provide it.
  auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
      vkGetInstanceProcAddr(state->instance, "vkCreateXlibSurfaceKHR"));
  if (!create) return std::unexpected(superficie("VK_KHR_xlib_surface is not available"));
  VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
  info.dpy = static_cast<Display*>(handles.display);
  info.window = handles.window;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkResult result = create(state->instance, &info, nullptr, &surface);
  if (result != VK_SUCCESS)
    return std::unexpected(superficie(fmt::format("VkResult {}", int(result))));
  // From here the object owns the VkSurfaceKHR and shares the instance, so dropping the pointer
  // destroys the surface.
  return std::make_unique<SuperficieVk>(state, surface);
}

}  // namespace dravel_hal
