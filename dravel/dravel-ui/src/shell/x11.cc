#include "x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

namespace dravel_ui::sdl {

std::optional<std::string> xft_dpi() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  std::optional<std::string> valor;
  XrmInitialize();
  if (const char* recursos = XResourceManagerString(display)) {
    if (XrmDatabase base = XrmGetStringDatabase(recursos)) {
      char* tipo = nullptr;
      XrmValue dato{};
      if (XrmGetResource(base, "Xft.dpi", "Xft.Dpi", &tipo, &dato) && dato.addr != nullptr) {
        std::string texto(dato.addr, dato.size);
        while (!texto.empty() && texto.back() == '\0') texto.pop_back();
        valor = std::move(texto);
      }
      XrmDestroyDatabase(base);
    }
  }
  XCloseDisplay(display);
  return valor;
}

std::pair<void*, unsigned long> manejadores_x11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {nullptr, 0};
  return {info.info.x11.display, info.info.x11.window};
}

}  // namespace dravel_ui::sdl
