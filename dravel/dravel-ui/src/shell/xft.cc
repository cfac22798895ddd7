/*
 * Looks up the font resolution in the X server's resource string over a connection of its own,
 * leaving the result empty when a step fails.
 */
#include "xft.h"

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
        // The size Xrm reports counts the closing NUL, so "96" arrives as 3 bytes and is trimmed
        // to 2.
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

}  // namespace dravel_ui::sdl
