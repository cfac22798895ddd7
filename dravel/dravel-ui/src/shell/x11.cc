#include "x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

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

namespace {

using ManejadorX = int (*)(Display*, XErrorEvent*);

// The handler there was before, and the windows whose errors are let pass. Xlib calls the
// handler with its own lock held; nothing here calls Xlib while holding `mutex`.
struct Tolerancia {
  std::mutex mutex;
  ManejadorX anterior = nullptr;
  bool instalado = false;
  std::set<unsigned long> ventanas;
};

Tolerancia& tolerancia() {
  static Tolerancia t;
  return t;
}

int manejar_error_x(Display* display, XErrorEvent* error) {
  Tolerancia& t = tolerancia();
  ManejadorX anterior = nullptr;
  {
    std::lock_guard lock(t.mutex);
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        t.ventanas.contains(error->resourceid))
      return 0;
    anterior = t.anterior;
  }
  return anterior != nullptr ? anterior(display, error) : 0;
}

}  // namespace

void tolerar_perdida(unsigned long ventana) {
  Tolerancia& t = tolerancia();
  bool instalar = false;
  {
    std::lock_guard lock(t.mutex);
    t.ventanas.insert(ventana);
    instalar = !std::exchange(t.instalado, true);
  }
  if (instalar) {
    ManejadorX anterior = XSetErrorHandler(manejar_error_x);
    std::lock_guard lock(t.mutex);
    t.anterior = anterior;
  }
}

bool ventana_existe(void* display, unsigned long ventana) {
  if (display == nullptr || ventana == 0) return true;
  // A window that is gone answers BadWindow, which the tolerant handler lets pass, and the
  // request reports its failure.
  XWindowAttributes atributos;
  return XGetWindowAttributes(static_cast<Display*>(display), ventana, &atributos) != 0;
}

namespace {

Bool es_su_mapa(Display*, XEvent* evento, XPointer ventana) {
  return evento->type == MapNotify &&
         evento->xmap.window == *reinterpret_cast<const ::Window*>(ventana);
}

}  // namespace

bool mapear(void* display, unsigned long ventana, std::chrono::milliseconds otra_vez,
            std::chrono::milliseconds limite) {
  using Reloj = std::chrono::steady_clock;
  auto* d = static_cast<Display*>(display);
  if (d == nullptr || ventana == 0) return true;
  ::Window w = ventana;
  const Reloj::time_point fin = Reloj::now() + limite;
  Reloj::time_point pedir = Reloj::now();
  for (;;) {
    const Reloj::time_point ahora = Reloj::now();
    if (ahora >= pedir) {
      XMapRaised(d, w);
      XFlush(d);
      pedir = ahora + otra_vez;
    }
    // Reads what the server sent without waiting, and looks for the window's map. The map is
    // put back for SDL, which waits for it itself when it finds the window unmapped (as it
    // does once the window was destroyed meanwhile) and tells the window shown by it.
    XEvent evento;
    if (XCheckIfEvent(d, &evento, es_su_mapa, reinterpret_cast<XPointer>(&w))) {
      XPutBackEvent(d, &evento);
      return true;
    }
    if (ahora >= fin) return false;
    // Until more comes from the server, the next request or the end; Xlib's lock is not
    // held meanwhile.
    const auto espera =
        std::chrono::ceil<std::chrono::milliseconds>(std::min(pedir, fin) - Reloj::now());
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::max<int64_t>(espera.count(), 0)));
  }
}

void retirar(void* display, unsigned long ventana) {
  auto* d = static_cast<Display*>(display);
  if (d == nullptr || ventana == 0) return;
  XWithdrawWindow(d, ventana, DefaultScreen(d));
  XFlush(d);
}

std::optional<unsigned long> ventana_destruida(const SDL_Event& evento) {
  if (evento.type != SDL_SYSWMEVENT || evento.syswm.msg == nullptr ||
      evento.syswm.msg->subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  const XEvent& x = evento.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return std::nullopt;
  return x.xdestroywindow.window;
}

bool es_tecla_x(const SDL_Event& evento) {
  if (evento.type != SDL_SYSWMEVENT || evento.syswm.msg == nullptr ||
      evento.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const int tipo = evento.syswm.msg->msg.x11.event.type;
  return tipo == KeyPress || tipo == KeyRelease;
}

namespace {

// The modifier bits the keys that type `keysym` set while held, by the display's keyboard
// mapping as Xlib keeps it.
uint32_t bits_de(Display* display, KeySym keysym) {
  return keysym == NoSymbol ? 0 : XkbKeysymToModifiers(display, keysym);
}

}  // namespace

std::optional<TeclaX> tecla_nativa(const SDL_Event& evento) {
  if (!es_tecla_x(evento)) return std::nullopt;
  XEvent x = evento.syswm.msg->msg.x11.event;
  KeySym keysym = NoSymbol;
  char texto[16];
  XLookupString(&x.xkey, texto, sizeof texto, &keysym, nullptr);
  TeclaX t;
  t.pulsada = x.type == KeyPress;
  t.tecla.keysym = static_cast<uint32_t>(keysym);
  t.tecla.keycode = static_cast<uint16_t>(x.xkey.keycode);
  t.tecla.estado = x.xkey.state;
  t.tecla.tiempo = static_cast<uint32_t>(x.xkey.time);
  if (const char* nombre = XKeysymToString(keysym)) t.tecla.nombre = nombre;
  // What the key sets is its unshifted symbol's: Shift+Tab types ISO_Left_Tab, which sets
  // nothing, on the key whose Shift_L does. AltGr is the right Alt key, as the toolkit names it.
  Display* display = x.xkey.display;
  if (display != nullptr) {
    t.propia =
        bits_de(display, XkbKeycodeToKeysym(display, static_cast<KeyCode>(x.xkey.keycode), 0, 0));
    t.alt = bits_de(display, XK_Alt_L) | bits_de(display, XK_Alt_R) |
            bits_de(display, XK_ISO_Level3_Shift);
    t.logo = bits_de(display, XK_Super_L) | bits_de(display, XK_Super_R);
  }
  return t;
}

dravel_entrada::Modifiers modificadores_x(const TeclaX& tecla, uint32_t mascara) {
  return {(mascara & ShiftMask) != 0, (mascara & ControlMask) != 0, (mascara & tecla.alt) != 0,
          (mascara & tecla.logo) != 0};
}

namespace {

// The CARDINAL values of the property `nombre` of `ventana`, as many as it has.
std::vector<long> cardinales(Display* d, ::Window ventana, const char* nombre) {
  const Atom atomo = XInternAtom(d, nombre, True);
  if (atomo == None) return {};
  Atom tipo = None;
  int formato = 0;
  unsigned long cuantos = 0, quedan = 0;
  unsigned char* datos = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(d, ventana, atomo, 0, 1024, False, XA_CARDINAL, &tipo, &formato, &cuantos,
                         &quedan, &datos) == Success &&
      tipo == XA_CARDINAL && formato == 32 && datos != nullptr) {
    const long* valores = reinterpret_cast<const long*>(datos);
    out.assign(valores, valores + cuantos);
  }
  if (datos != nullptr) XFree(datos);
  return out;
}

// Whether the window manager that runs says it answers `pedido` (`_NET_SUPPORTED`), checked
// by its own window (`_NET_SUPPORTING_WM_CHECK`): a list left on the root by one that ended
// is not taken.
bool el_gestor_atiende(Display* d, const char* pedido) {
  const ::Window raiz = DefaultRootWindow(d);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom soportados = XInternAtom(d, "_NET_SUPPORTED", True);
  const Atom buscado = XInternAtom(d, pedido, True);
  if (check == None || soportados == None || buscado == None) return false;
  const auto ventana_de = [&](::Window w) -> ::Window {
    Atom tipo = None;
    int formato = 0;
    unsigned long cuantos = 0, quedan = 0;
    unsigned char* datos = nullptr;
    ::Window out = 0;
    if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &tipo, &formato, &cuantos, &quedan,
                           &datos) == Success &&
        tipo == XA_WINDOW && formato == 32 && cuantos == 1 && datos != nullptr)
      out = static_cast<::Window>(*reinterpret_cast<const unsigned long*>(datos));
    if (datos != nullptr) XFree(datos);
    return out;
  };
  const ::Window gestor = ventana_de(raiz);
  if (gestor == 0 || ventana_de(gestor) != gestor) return false;
  Atom tipo = None;
  int formato = 0;
  unsigned long cuantos = 0, quedan = 0;
  unsigned char* datos = nullptr;
  bool atiende = false;
  if (XGetWindowProperty(d, raiz, soportados, 0, 4096, False, XA_ATOM, &tipo, &formato, &cuantos,
                         &quedan, &datos) == Success &&
      tipo == XA_ATOM && formato == 32 && datos != nullptr) {
    const Atom* atomos = reinterpret_cast<const Atom*>(datos);
    atiende = std::find(atomos, atomos + cuantos, buscado) != atomos + cuantos;
  }
  if (datos != nullptr) XFree(datos);
  return atiende;
}

}  // namespace

Sitio sitio_de(void* display, unsigned long ventana, std::chrono::milliseconds limite) {
  using Reloj = std::chrono::steady_clock;
  Sitio sitio;
  auto* suyo = static_cast<Display*>(display);
  if (suyo == nullptr || ventana == 0) return sitio;
  Display* d = XOpenDisplay(DisplayString(suyo));
  if (d == nullptr) return sitio;
  const ::Window raiz = DefaultRootWindow(d);
  const std::vector<long> areas = cardinales(d, raiz, "_NET_WORKAREA");
  const std::vector<long> escritorio = cardinales(d, raiz, "_NET_CURRENT_DESKTOP");
  size_t cual = escritorio.empty() ? 0 : static_cast<size_t>(std::max(escritorio[0], 0L));
  if ((cual + 1) * 4 > areas.size()) cual = 0;
  if (areas.size() >= 4 && areas[cual * 4 + 2] > 0 && areas[cual * 4 + 3] > 0)
    sitio.area =
        Rectangulo{static_cast<int>(areas[cual * 4]), static_cast<int>(areas[cual * 4 + 1]),
                   static_cast<int>(areas[cual * 4 + 2]), static_cast<int>(areas[cual * 4 + 3])};

  if (el_gestor_atiende(d, "_NET_REQUEST_FRAME_EXTENTS")) {
    const Atom extensiones = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    // The window's property changes reach this connection; SDL's own selection is its own. A
    // window destroyed meanwhile answers errors that `tolerar_perdida` lets pass.
    XSelectInput(d, ventana, PropertyChangeMask);
    XEvent pedido{};
    pedido.xclient.type = ClientMessage;
    pedido.xclient.window = ventana;
    pedido.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    pedido.xclient.format = 32;
    XSendEvent(d, raiz, False, SubstructureRedirectMask | SubstructureNotifyMask, &pedido);
    XSync(d, False);
    const Reloj::time_point fin = Reloj::now() + limite;
    for (;;) {
      const std::vector<long> e = cardinales(d, ventana, "_NET_FRAME_EXTENTS");
      if (e.size() >= 4) {
        sitio.marco = Marco{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                            static_cast<int>(e[3])};
        break;
      }
      // Until the window manager sets it: the property's change wakes this connection.
      XEvent evento;
      bool cambio = false;
      while (XCheckTypedWindowEvent(d, ventana, PropertyNotify, &evento))
        cambio = cambio || evento.xproperty.atom == extensiones;
      if (cambio) continue;
      const auto falta = std::chrono::ceil<std::chrono::milliseconds>(fin - Reloj::now());
      if (falta.count() <= 0) break;
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(falta.count()));
      XEventsQueued(d, QueuedAfterReading);
    }
  }
  XCloseDisplay(d);
  return sitio;
}

}  // namespace dravel_ui::sdl
