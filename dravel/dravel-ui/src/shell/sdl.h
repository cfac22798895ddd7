// The real window shell: SDL restricted to its X11 driver.
//
// It synthesises what the runtime expects of a loop: after a wait it drains every queued
// event, merging each key press with the text SDL sends after it; then it delivers the redraws
// requested meanwhile, then the moment before waiting, then it waits until the earliest
// deadline the runtime set. User events travel on the runtime's own channel; each queued
// event pushes one SDL event that wakes the loop and takes one event from the channel. Mouse
// events synthesised from touches are off; the scale comes from the X resource Xft.dpi.
//
// Thread-safety: one loop per process, built and run on the main thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dravel_ui/servicios.h"
#include "dravel_ui/shell.h"

namespace dravel_ui::sdl {

// The event loop, or why not: SDL's text when no X display can be used, or a loop built
// before in this process. Built on another thread than the main one: a fatal error.
std::expected<std::unique_ptr<EventLoop>, ErrorShell> crear_event_loop();

// The clipboard of the X server, through SDL.
std::shared_ptr<Portapapeles> portapapeles();

// The scale an Xft.dpi resource value gives (the value, trimmed, ÷ 96), or 1 when it is not
// a positive number.
double escala_de_xft_dpi(std::optional<std::string_view> valor);

// A rectangle of the screen, in pixels.
struct Rectangulo {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rectangulo&, const Rectangulo&) = default;
};

// The edges a window manager's frame adds around a window, in pixels.
struct Marco {
  int izquierda = 0, derecha = 0, arriba = 0, abajo = 0;
  friend bool operator==(const Marco&, const Marco&) = default;
};

// Where a window whose inside is `ventana` (its frame's top-left corner at x, y) opens in the
// work area `area` with `marco` around it: as it is when the whole frame lies in the area;
// else with its inside no larger than the area leaves within the frame, the frame centred in
// the area (its top-left corner in the area when it is larger).
Rectangulo en_el_area(const Rectangulo& ventana, const Rectangulo& area, const Marco& marco);

}  // namespace dravel_ui::sdl
