#include "x11_prueba.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace dravel_ui::prueba {

bool pedir_cierre(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XEvent evento{};
  evento.xclient.type = ClientMessage;
  evento.xclient.window = window;
  evento.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  evento.xclient.format = 32;
  evento.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  evento.xclient.data.l[1] = CurrentTime;
  const bool enviado = XSendEvent(d, window, False, NoEventMask, &evento) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return enviado;
}

}  // namespace dravel_ui::prueba
