// What the shell asks of Xlib, kept apart from the rest of it: Xlib's headers (which SDL's
// window-manager header includes) define macros that clash with ordinary names.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "dravel_ui/shell.h"
#include "shell/sdl.h"

struct SDL_Window;
union SDL_Event;

namespace dravel_ui::sdl {

// The resource's text, or none without a display or without the resource.
std::optional<std::string> xft_dpi();

// The window's Xlib display and X window, or (null, 0) when it is not an X11 window.
std::pair<void*, unsigned long> manejadores_x11(SDL_Window* window);

// Makes `ventana`, an X window of this process, one whose errors are let pass: once it is
// gone (destroyed by something outside), SDL still talks to it until the loop closes it,
// and an error about it must not end the process. Errors about any other resource go to
// the handler there was before, Xlib's own ending the process.
void tolerar_perdida(unsigned long ventana);

// Whether the X window `ventana` still exists, asked of the X server over `display` (the
// window's own connection); a window made tolerant with `tolerar_perdida` is asked about
// without its error ending the process. True without a display or a window to ask about.
bool ventana_existe(void* display, unsigned long ventana);

// Asks the X server over `display` (the window's own connection) to map `ventana`, and waits
// until it is mapped: the MapNotify that tells it is taken off the queue, every other event
// stays there. A window manager that was coming up may drop the request (it starts managing
// the windows there are, and a map it was asked for meanwhile is lost): the request is sent
// again every `otra_vez` until the window is mapped. False when it is not mapped after
// `limite`; the requests sent stay with the window manager, which may still map it.
bool mapear(void* display, unsigned long ventana, std::chrono::milliseconds otra_vez,
            std::chrono::milliseconds limite);

// Takes the X window `ventana` off the screen (unmapped, and withdrawn from the window
// manager) without waiting for the server to tell it: the requests go out at once over
// `display`, the window's own connection.
void retirar(void* display, unsigned long ventana);

// The X window that the window-manager event `evento` (an SDL_SYSWMEVENT) reports
// destroyed, if it is such an event.
std::optional<unsigned long> ventana_destruida(const SDL_Event& evento);

// Whether the window-manager event `evento` is an X key press or release; what the event
// filter asks of every such event, without looking the key up.
bool es_tecla_x(const SDL_Event& evento);

// An X key press (`pulsada`) or release as the X server reported it (`tecla`, whose
// `modificadores` are left to the caller, who knows the other keys held), with the modifier
// bits the key itself sets while it is held and the bits that stand, on its display, for Alt
// (AltGr's too) and for the logo key.
struct TeclaX {
  bool pulsada = false;
  window_event::TeclaNativa tecla;
  uint32_t propia = 0;
  uint32_t alt = 0;
  uint32_t logo = 0;
};

// The key of the window-manager event `evento` when it is an X key press or release.
std::optional<TeclaX> tecla_nativa(const SDL_Event& evento);

// The toolkit's modifiers for the X modifier bits `mascara`: Shift, Control, and the bits
// `tecla`'s display gives Alt and the logo key.
dravel_entrada::Modifiers modificadores_x(const TeclaX& tecla, uint32_t mascara);

// What the window manager says of the room for `ventana`, an X window of this process not yet
// mapped, made tolerant with `tolerar_perdida` (it may be destroyed meanwhile), asked over a
// connection of its own to the display of `display` (the window's own connection), whose events
// stay SDL's: the work area, from `_NET_WORKAREA` of the current desktop (`_NET_CURRENT_DESKTOP`,
// else the first), none without it; and the frame it will put around the window, asked with
// `_NET_REQUEST_FRAME_EXTENTS` when the window manager says it answers it, and read from
// `_NET_FRAME_EXTENTS` once it is set, waiting up to `limite`; none without a window manager that
// tells it.
struct Sitio {
  std::optional<Rectangulo> area;
  std::optional<Marco> marco;
};
Sitio sitio_de(void* display, unsigned long ventana, std::chrono::milliseconds limite);

}  // namespace dravel_ui::sdl
