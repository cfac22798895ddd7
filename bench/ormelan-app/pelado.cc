// The bare program the application's first present is measured against: an SDL window on
// X11, a Vulkan device, a swapchain, and one frame cleared and presented. It writes a
// milestone line at its entry and after each step, the last once its present call has
// returned (the line the first-present benchmarks wait for), then waits to be killed. Any
// failure is a line on standard error and exit code 1.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Measures startup as one straight run through main, each step using handles the earlier ones
// made. The window yields the surface, the surface decides which device and queue family are
// taken, and that family index then serves the device, its queue and the command pool. The
// acquired image index ties the barriers, the clear and the present to one image, while two
// semaphores order acquire, clear and present on the GPU. Progress goes out through hito, and a
// checked failure leaves main with the 1 that falla returns.
int falla(const char* que) {
  std::fprintf(stderr, "pelado: %s\n", que);
  return 1;
}

// Wall-clock time rather than a steady clock, so that lines written by different processes can be
// compared. The cast drops the fraction: 1999.7 ms gives 1999.
long long epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A milestone line, in the form the application's runtime writes its own.
void hito(const char* nombre) {
  std::fprintf(stderr, "[dravel-timing] %s epoch_ms=%lld\n", nombre, epoch_ms());
}

}  // namespace

int main() {
  hito("pelado:entrada");
  // Must come before SDL_Init, which picks the video driver.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return falla(SDL_GetError());
  SDL_Window* ventana = SDL_CreateWindow("pelado", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         1040, 680, SDL_WINDOW_VULKAN);
  if (!ventana) return falla(SDL_GetError());
  hito("pelado:ventana");

  unsigned n_ext = 0;
  // The first call only counts and the second fills the array. These are the extensions SDL needs
  // to make a surface for this window, so the instance must enable them before
  // SDL_Vulkan_CreateSurface can work.
  if (!SDL_Vulkan_GetInstanceExtensions(ventana, &n_ext, nullptr)) return falla(SDL_GetError());
  std::vector<const char*> extensiones(n_ext);
  SDL_Vulkan_GetInstanceExtensions(ventana, &n_ext, extensiones.data());
  // The braces set sType, the first member, and zero everything else, pNext included. The other
  // Vulkan structures here rely on the same rule for the fields they leave unset.
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = n_ext;
  ici.ppEnabledExtensionNames = extensiones.data();
  VkInstance instancia;
  if (vkCreateInstance(&ici, nullptr, &instancia) != VK_SUCCESS) return falla("instance");
  hito("pelado:instancia");
  VkSurfaceKHR superficie;
  if (!SDL_Vulkan_CreateSurface(ventana, instancia, &superficie)) return falla(SDL_GetError());

  uint32_t n_fis = 0;
  vkEnumeratePhysicalDevices(instancia, &n_fis, nullptr);
  std::vector<VkPhysicalDevice> fisicos(n_fis);
  vkEnumeratePhysicalDevices(instancia, &n_fis, fisicos.data());
  VkPhysicalDevice fisico = VK_NULL_HANDLE;
  uint32_t familia = 0;
  for (VkPhysicalDevice f : fisicos) {
    uint32_t n_fam = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(f, &n_fam, nullptr);
    std::vector<VkQueueFamilyProperties> familias(n_fam);
    vkGetPhysicalDeviceQueueFamilyProperties(f, &n_fam, familias.data());
    // Takes the first family that can both draw and present, so one queue does everything. If
    // family 0 has graphics but cannot present and family 1 has both, familia becomes 1. Setting
    // fisico ends this loop and, through the break below, the outer one.
    for (uint32_t i = 0; i < n_fam && fisico == VK_NULL_HANDLE; ++i) {
      VkBool32 presenta = VK_FALSE;
      vkGetPhysicalDeviceSurfaceSupportKHR(f, i, superficie, &presenta);
      if (presenta && (familias[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) {
        fisico = f;
        familia = i;
      }
    }
    if (fisico != VK_NULL_HANDLE) break;
  }
  // Also reached when no device was enumerated, since the loop then never runs.
  if (fisico == VK_NULL_HANDLE) return falla("no device presents to the window");

  const float prioridad = 1.0f;
  VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qci.queueFamilyIndex = familia;
  qci.queueCount = 1;
  qci.pQueuePriorities = &prioridad;
  const char* ext_disp[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.enabledExtensionCount = 1;
  dci.ppEnabledExtensionNames = ext_disp;
  VkDevice disp;
  if (vkCreateDevice(fisico, &dci, nullptr, &disp) != VK_SUCCESS) return falla("device");
  hito("pelado:device");
  VkQueue cola;
  vkGetDeviceQueue(disp, familia, 0, &cola);

  VkSurfaceCapabilitiesKHR caps;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(fisico, superficie, &caps);
  uint32_t n_fmt = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, superficie, &n_fmt, nullptr);
  std::vector<VkSurfaceFormatKHR> formatos(n_fmt);
  vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, superficie, &n_fmt, formatos.data());
  if (formatos.empty()) return falla("no surface format");
  VkSwapchainCreateInfoKHR sci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  sci.surface = superficie;
  // Asks for two images, or more if the surface demands it, then caps the request. A maximum of 0
  // means no limit, hence the test: minimum 1 and maximum 0 give 2, minimum 3 and maximum 8 give
  // 3, minimum 1 and maximum 1 give 1.
  sci.minImageCount = std::max(2u, caps.minImageCount);
  if (caps.maxImageCount != 0) sci.minImageCount = std::min(sci.minImageCount, caps.maxImageCount);
  sci.imageFormat = formatos[0].format;
  sci.imageColorSpace = formatos[0].colorSpace;
  // A width of UINT32_MAX means the surface takes its size from the swapchain, so the window's
  // requested size is used; otherwise the extent must follow the surface.
  sci.imageExtent =
      caps.currentExtent.width != UINT32_MAX ? caps.currentExtent : VkExtent2D{1040, 680};
  sci.imageArrayLayers = 1;
  // The transfer usage is what allows vkCmdClearColorImage on these images.
  sci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  sci.preTransform = caps.currentTransform;
  sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // FIFO is the one mode Vulkan requires every presentable surface to support, so no query is
  // needed.
  sci.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  sci.clipped = VK_TRUE;
  VkSwapchainKHR cadena;
  if (vkCreateSwapchainKHR(disp, &sci, nullptr, &cadena) != VK_SUCCESS) return falla("swapchain");
  uint32_t n_img = 0;
  vkGetSwapchainImagesKHR(disp, cadena, &n_img, nullptr);
  std::vector<VkImage> imagenes(n_img);
  vkGetSwapchainImagesKHR(disp, cadena, &n_img, imagenes.data());

  hito("pelado:swapchain");
  VkSemaphoreCreateInfo semi{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  VkSemaphore adquirida, lista;
  vkCreateSemaphore(disp, &semi, nullptr, &adquirida);
  vkCreateSemaphore(disp, &semi, nullptr, &lista);
  uint32_t indice = 0;
  // The index can come back before the image is ready for writing; adquirida signals when it is.
  // Any result but VK_SUCCESS ends the run, VK_SUBOPTIMAL_KHR included.
  if (vkAcquireNextImageKHR(disp, cadena, UINT64_MAX, adquirida, VK_NULL_HANDLE, &indice) !=
      VK_SUCCESS)
    return falla("acquire");

  VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pci.queueFamilyIndex = familia;
  VkCommandPool pool;
  vkCreateCommandPool(disp, &pci, nullptr, &pool);
  VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cai.commandPool = pool;
  cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cai.commandBufferCount = 1;
  VkCommandBuffer cmd;
  vkAllocateCommandBuffers(disp, &cai, &cmd);
  VkCommandBufferBeginInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  cbi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cmd, &cbi);
  const VkImageSubresourceRange rango{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  // UNDEFINED lets the old contents be discarded, which costs nothing because the clear overwrites
  // the whole image.
  b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = imagenes[indice];
  b.subresourceRange = rango;
  b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                       nullptr, 0, nullptr, 1, &b);
  const VkClearColorValue color{{0.055f, 0.063f, 0.086f, 1.0f}};
  vkCmdClearColorImage(cmd, imagenes[indice], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1,
                       &rango);
  b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  // An image must be in this layout when it is presented.
  b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  b.dstAccessMask = 0;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0,
                       0, nullptr, 0, nullptr, 1, &b);
  vkEndCommandBuffer(cmd);
  // Holds the clear, which runs in the transfer stage, until adquirida signals.
  const VkPipelineStageFlags espera = VK_PIPELINE_STAGE_TRANSFER_BIT;
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.waitSemaphoreCount = 1;
  si.pWaitSemaphores = &adquirida;
  si.pWaitDstStageMask = &espera;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd;
  si.signalSemaphoreCount = 1;
  si.pSignalSemaphores = &lista;
  if (vkQueueSubmit(cola, 1, &si, VK_NULL_HANDLE) != VK_SUCCESS) return falla("submit");
  SDL_ShowWindow(ventana);
  VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &lista;
  pi.swapchainCount = 1;
  pi.pSwapchains = &cadena;
  pi.pImageIndices = &indice;
  // Success means the present was queued after lista, not that the frame has reached the screen.
  if (vkQueuePresentKHR(cola, &pi) != VK_SUCCESS) return falla("present");
  hito("primer-present");
  std::fflush(stderr);
  // Keeps the process and its window alive while draining events; a quit event ends it with code
  // 0. The sleep keeps the wait from spinning a core.
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
