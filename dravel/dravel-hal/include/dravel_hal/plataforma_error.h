// What the platform refused when the layer asked it for a device, a surface, a swapchain or
// an intermediate target: the kind of thing that failed, with Vulkan's or the layer's text.
// `display` gives the text a person reads; the callers name where it happened.
//
// Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace dravel_hal {

struct PlataformaError {
  enum class Kind : uint8_t {
    Device,        // a device request: a limit beyond the adapter's, or a Vulkan call failed
    Surface,       // a platform surface for a window could not be made
    Configure,     // a surface's swapchain could not be made, or the GPU refused it
    Intermediate,  // the GPU refused an intermediate target
  };
  Kind kind = Kind::Surface;
  std::string text;
  friend bool operator==(const PlataformaError&, const PlataformaError&) = default;
};
// The text as it stands.
std::string display(const PlataformaError& error);
// The kind's name, with the text in parentheses: "Configure(…)".
std::string depuracion(const PlataformaError& error);

}  // namespace dravel_hal
