// Why a seam of the runtime failed: the window shell or the GPU stack. Each error names what
// failed as a kind and carries the text of the layer below it (SDL's, the GPU layer's, the
// renderer's); `display` gives the text a person reads, and the runtime decides on the kind.
//
// Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace dravel_ui {

// What the window and event-loop shell met.
struct ErrorShell {
  enum class Tipo : uint8_t {
    LoopRepetido,  // a loop was built before in this process
    Inicio,        // the shell could not start (no X display can be used): `texto`
    Ventana,       // a window could not be made: `texto`
    Loop,          // the loop ended with an error: `texto`
  };
  Tipo tipo = Tipo::Inicio;
  std::string texto;
  friend bool operator==(const ErrorShell&, const ErrorShell&) = default;
};
// "ya hay un event loop en este proceso"; the others their text as it stands.
std::string display(const ErrorShell& error);
// The kind's name, with the text in parentheses: "Ventana(…)".
std::string depuracion(const ErrorShell& error);

// What a step of the GPU stack met, with the GPU layer's or the renderer's text.
struct ErrorGpu {
  enum class Paso : uint8_t {
    Hal,       // the device (and, in a rebuild, its window surface)
    Surface,   // a window's surface
    Renderer,  // the vector renderer's start
    Render,    // a scene's render into a frame or the over-layer scratch
  };
  Paso paso = Paso::Hal;
  std::string texto;
  friend bool operator==(const ErrorGpu&, const ErrorGpu&) = default;
};
// The text as the layer below wrote it.
std::string display(const ErrorGpu& error);
// The step's name, with the text in parentheses: "Renderer(…)".
std::string depuracion(const ErrorGpu& error);

}  // namespace dravel_ui
