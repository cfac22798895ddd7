/*
 * Drives and observes an X server through Xlib on behalf of the window tests. The free functions
 * declared in the header each open a connection of their own and close it before returning, so
 * they share nothing between calls. The two watcher classes instead keep one connection for their
 * whole life, on which root window events queue up from construction; they must therefore exist
 * before the program under test starts. Their waits drain Xlib's queue first and only then sleep
 * on the socket, until a deadline on the steady clock. Calls that may touch a window already gone
 * swap Xlib's error handler, which is shared by the whole process, and put the old one back.
 */
#include "x11_prueba.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <climits>
#include <string>
#include <utility>

namespace dravel_ui::prueba {

namespace {

// A connection to `display` that hears the root window's children come, go and change; null
// when the display does not open.
void* vigilar_raiz(const std::string& display) {
  // The connection travels as `void*` so that the header needs no Xlib include. The sync makes the
  // server take the event selection before this returns: a client started afterwards cannot create
  // or map a root child unseen.
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return nullptr;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask | PropertyChangeMask);
  XSync(d, False);
  return d;
}

void cerrar(void* display) {
  if (display != nullptr) XCloseDisplay(static_cast<Display*>(display));
}

// Waits up to `fin` for the server to send `d` something; false once `fin` has passed.
bool esperar_datos(Display* d, std::chrono::steady_clock::time_point fin) {
  // Call this only once XPending has returned 0: events that Xlib has already read into its own
  // queue do not make the socket readable, and poll would sleep on them. The cast drops fractions,
  // so with 0.6 ms left the count is 0 and the wait is over.
  const auto falta =
      std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
  if (falta.count() <= 0) return false;
  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  // A poll that times out returns 0 and still counts as true here. The caller then drains the
  // queue once more, and its next call finds `fin` passed and returns false, so an event arriving
  // at the very end is not lost.
  return poll(&fd, 1, static_cast<int>(falta.count())) >= 0;
}

// Waits up to `fin` for the next event of type `tipo` on `d`; false when none came.
bool esperar_evento(Display* d, int tipo, std::chrono::steady_clock::time_point fin, XEvent& e) {
  // Events of other types that come first are taken off the queue and dropped, so a later wait on
  // the same connection will not see them. Events already queued are examined even when `fin` has
  // passed.
  for (;;) {
    while (XPending(d) > 0) {
      XNextEvent(d, &e);
      if (e.type == tipo) return true;
    }
    if (!esperar_datos(d, fin)) return false;
  }
}

}  // namespace

CerrojoX::CerrojoX(void* display) : display_(display) {
  // Xlib's lock belongs to the thread that takes it, so `soltar` or the destructor must run on
  // this same thread. The connection is borrowed: it is never closed here and must outlive the
  // lock.
  if (display_ != nullptr) XLockDisplay(static_cast<Display*>(display_));
}

void CerrojoX::soltar() {
  // The pointer is cleared as the lock is released, so an explicit `soltar` followed by the
  // destructor unlocks once and not twice.
  if (display_ != nullptr) XUnlockDisplay(static_cast<Display*>(std::exchange(display_, nullptr)));
}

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
  // With an empty mask and no propagation the server delivers the event to the client that created
  // the window. The result only tells that Xlib could encode the event, not that the client has
  // read it or will close.
  const bool enviado = XSendEvent(d, window, False, NoEventMask, &evento) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return enviado;
}

bool mover(const std::string& display, unsigned long window, int x, int y) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XMoveWindow(d, window, x, y);
  // The sync waits until the server has processed the move, so a query made on another connection
  // afterwards comes after it.
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

bool sin_autorrepeticion(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XKeyboardControl control{};
  // With only the mode in the mask and no key named, the change applies to the keyboard as a whole
  // and not to one key.
  control.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(d, KBAutoRepeatMode, &control);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

std::array<unsigned, 2> tamano(const std::string& display, unsigned long window) {
  std::array<unsigned, 2> out{0, 0};
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return out;
  Window raiz = 0;
  int x = 0, y = 0;
  unsigned borde = 0, profundidad = 0;
  // The sizes are written straight into `out`; a failed call resets both, so the caller gets
  // either a full size or {0, 0}. The border is not part of the size.
  if (XGetGeometry(d, window, &raiz, &x, &y, &out[0], &out[1], &borde, &profundidad) == 0)
    out = {0, 0};
  XCloseDisplay(d);
  return out;
}

std::vector<std::array<uint8_t, 3>> pixeles(const std::string& display, unsigned long window, int x,
                                            int y, unsigned w, unsigned h) {
  std::vector<std::array<uint8_t, 3>> out;
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return out;
  if (XImage* image = XGetImage(d, window, x, y, w, h, AllPlanes, ZPixmap)) {
    for (unsigned j = 0; j < h; ++j) {
      for (unsigned i = 0; i < w; ++i) {
        const unsigned long p = XGetPixel(image, static_cast<int>(i), static_cast<int>(j));
        // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, the layout of
        // a 24-bit TrueColor visual: 0x336699 gives {0x33, 0x66, 0x99}. The pixel at column i and
        // row j lands at index j * w + i, so with w = 212 column 3 of row 2 is element 427.
        out.push_back({static_cast<uint8_t>((p >> 16) & 0xFF),
                       static_cast<uint8_t>((p >> 8) & 0xFF), static_cast<uint8_t>(p & 0xFF)});
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return out;
}

std::optional<std::array<int, 4>> caja_en_pantalla(const std::string& display,
                                                   unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::array<int, 4>> out;
  Window raiz = 0, hijo = 0;
  int x = 0, y = 0, ax = 0, ay = 0;
  unsigned w = 0, h = 0, borde = 0, profundidad = 0;
  // XGetGeometry gives a position relative to the parent, which may be a window manager's frame,
  // so only its size and root are used. The position comes from translating the window's own
  // origin to the root: a borderless window at (1, 20) inside a borderless frame at (100, 50)
  // gives (101, 70).
  if (XGetGeometry(d, window, &raiz, &x, &y, &w, &h, &borde, &profundidad) != 0 &&
      XTranslateCoordinates(d, window, raiz, 0, 0, &ax, &ay, &hijo) != 0)
    out = std::array<int, 4>{ax, ay, static_cast<int>(w), static_cast<int>(h)};
  XCloseDisplay(d);
  return out;
}

unsigned long raiz(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return 0;
  // The root belongs to the server and not to this connection, so its id stays valid after the
  // close.
  const unsigned long out = DefaultRootWindow(d);
  XCloseDisplay(d);
  return out;
}

namespace {

std::vector<long> cardinales_en(Display* d, Window w, const std::string& nombre) {
  std::vector<long> out;
  // The atom is looked up without being created: a name that no client has interned cannot be a
  // property of any window, and the result is empty.
  const Atom atomo = XInternAtom(d, nombre.c_str(), True);
  if (atomo == None) return out;
  Atom tipo = None;
  int formato = 0;
  unsigned long n = 0, resto = 0;
  unsigned char* datos = nullptr;
  if (XGetWindowProperty(d, w, atomo, 0, 1024, False, AnyPropertyType, &tipo, &formato, &n, &resto,
                         &datos) == Success &&
      datos != nullptr) {
    // Xlib hands over format 32 items as an array of `long`, even where a long has 64 bits, hence
    // the cast; a property of another format gives nothing. The type is not checked, which lets
    // `gestor_en_marcha` read a property that holds a window id through here too.
    if (formato == 32) {
      const long* valores = reinterpret_cast<const long*>(datos);
      out.assign(valores, valores + n);
    }
    XFree(datos);
  }
  return out;
}

}  // namespace

std::vector<long> cardinales(const std::string& display, unsigned long window,
                             const std::string& nombre) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return {};
  const std::vector<long> out =
      cardinales_en(d, window != 0 ? window : DefaultRootWindow(d), nombre);
  XCloseDisplay(d);
  return out;
}

bool gestor_en_marcha(const std::string& display, std::chrono::seconds limite) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  const auto fin = std::chrono::steady_clock::now() + limite;
  // Changes are selected before the first look at the properties, so one that is set between a
  // look and the wait is already queued and causes another look.
  XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
  bool en_marcha = false;
  for (;;) {
    // Both properties are read again after each change on the root, since they may come in either
    // order. They are looked at once even with a limit of zero.
    en_marcha = !cardinales_en(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").empty() &&
                !cardinales_en(d, DefaultRootWindow(d), "_NET_WORKAREA").empty();
    XEvent e{};
    if (en_marcha || !esperar_evento(d, PropertyNotify, fin, e)) break;
  }
  XCloseDisplay(d);
  return en_marcha;
}

std::optional<std::string> portapapeles(const std::string& display, std::chrono::seconds limite) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return std::nullopt;
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom destino = XInternAtom(d, "DRAVEL_PRUEBA_PORTAPAPELES", False);
  std::optional<std::string> out;
  if (XGetSelectionOwner(d, clipboard) != None) {
    // The owner answers by writing the text into a property of a window of the asker's.
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, utf8, destino, w, CurrentTime);
    XFlush(d);
    XEvent e{};
    // A SelectionNotify whose property is None means that the owner refused the conversion to
    // UTF-8; the result is then empty, as it is on a timeout.
    if (esperar_evento(d, SelectionNotify, std::chrono::steady_clock::now() + limite, e) &&
        e.xselection.property != None) {
      Atom tipo = None;
      int formato = 0;
      unsigned long n = 0, resto = 0;
      unsigned char* datos = nullptr;
      // The length counts 32-bit units, so LONG_MAX / 4 asks for the whole text while its size in
      // bytes still fits a long. The property is deleted once it has been read to its end.
      if (XGetWindowProperty(d, w, destino, 0, LONG_MAX / 4, True, AnyPropertyType, &tipo, &formato,
                             &n, &resto, &datos) == Success &&
          datos != nullptr) {
        // Only a direct UTF8_STRING answer in bytes is accepted. The length comes from `n`, so a
        // text with zero bytes in it is kept whole, and an empty one is an empty string rather
        // than none.
        if (tipo == utf8 && formato == 8) out = std::string(reinterpret_cast<char*>(datos), n);
        XFree(datos);
      }
    }
    XDestroyWindow(d, w);
  }
  XCloseDisplay(d);
  return out;
}

MapasX::MapasX(const std::string& display) : display_(vigilar_raiz(display)) {}

MapasX::~MapasX() { cerrar(display_); }

unsigned long MapasX::siguiente(std::chrono::seconds limite) {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return 0;
  const auto fin = std::chrono::steady_clock::now() + limite;
  XEvent evento{};
  // Windows with override_redirect, which ask to bypass the window manager as menus and tooltips
  // do, are skipped without restarting the limit. Maps queued since construction are returned
  // first, in order, one for each call.
  while (esperar_evento(d, MapNotify, fin, evento))
    if (!evento.xmap.override_redirect) return evento.xmap.window;
  return 0;
}

namespace {

bool FALLO_X = false;

int anotar_fallo(Display*, XErrorEvent*) {
  FALLO_X = true;
  return 0;
}

}  // namespace

bool MapasX::destruir(unsigned long window) {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return false;
  // A window already gone answers BadWindow, which must not end the test.
  FALLO_X = false;
  // Errors arrive asynchronously, so the sync must come between the request and the restored
  // handler: it brings in any error while `anotar_fallo` is still installed. The handler and its
  // flag are global, so no other thread should rely on Xlib's error handling meanwhile.
  auto anterior = XSetErrorHandler(anotar_fallo);
  XDestroyWindow(d, window);
  XSync(d, False);
  XSetErrorHandler(anterior);
  return !FALLO_X;
}

namespace {

std::string titulo_de(Display* d, ::Window w) {
  // The second name is tried when the first is absent, empty or not made of bytes. At most 1024
  // units of four bytes are read, that is the first 4096 bytes of a title.
  for (const char* nombre : {"_NET_WM_NAME", "WM_NAME"}) {
    Atom tipo = None;
    int formato = 0;
    unsigned long cuantos = 0, quedan = 0;
    unsigned char* datos = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, nombre, False), 0, 1024, False, AnyPropertyType,
                           &tipo, &formato, &cuantos, &quedan, &datos) == Success &&
        datos != nullptr) {
      std::string texto(reinterpret_cast<const char*>(datos), formato == 8 ? cuantos : 0);
      XFree(datos);
      if (!texto.empty()) return texto;
    }
  }
  return {};
}

bool termina_en(const std::string& texto, const std::string& final) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than `final`. For "muestra" and "tra" the comparison starts at 7 - 3 = 4. An empty
  // `final` matches everything.
  return texto.size() >= final.size() &&
         texto.compare(texto.size() - final.size(), final.size(), final) == 0;
}

}  // namespace

VistaX::VistaX(const std::string& display) : display_(vigilar_raiz(display)) {}

VistaX::~VistaX() { cerrar(display_); }

unsigned long VistaX::esperar_ventana(const std::string& inicio, std::chrono::milliseconds limite) {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return 0;
  const auto fin = std::chrono::steady_clock::now() + limite;
  // A window made and destroyed meanwhile answers BadWindow, which must not end the test.
  auto anterior = XSetErrorHandler(anotar_fallo);
  for (;;) {
    XEvent e{};
    while (XPending(d) > 0) {
      XNextEvent(d, &e);
      ::Window w = 0;
      if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(d) &&
          !e.xcreatewindow.override_redirect) {
        w = e.xcreatewindow.window;
        // Its changes from now on come here; what it was titled before is read below.
        XSelectInput(d, w,
                     PropertyChangeMask | KeyPressMask | FocusChangeMask | StructureNotifyMask);
        XSync(d, False);
      } else if (e.type == PropertyNotify) {
        w = e.xproperty.window;
      }
      // The match ends the search at once and leaves later events queued, so keys pressed after
      // this point are still there for `siguiente` to count. Candidates that did not match stay
      // selected, which is why `siguiente` compares window ids.
      if (w != 0 && titulo_de(d, w).starts_with(inicio)) {
        XSetErrorHandler(anterior);
        window_ = w;
        return w;
      }
    }
    if (!esperar_datos(d, fin)) break;
  }
  XSetErrorHandler(anterior);
  return 0;
}

std::string VistaX::titulo() {
  Display* d = static_cast<Display*>(display_);
  return d != nullptr && window_ != 0 ? titulo_de(d, window_) : std::string();
}

// All waits on the followed window go through here, and each takes events off the one shared
// queue. Keys and the window's going are recorded in `teclas_` and `ida_` whatever `tipo` is;
// other events that do not match are dropped. Callers therefore check the current state again
// instead of relying on having seen an event. `display_` must not be null.
bool VistaX::siguiente(int tipo, std::chrono::steady_clock::time_point fin) {
  Display* d = static_cast<Display*>(display_);
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == KeyPress && e.xkey.window == window_) ++teclas_;
      // Off the screen, whether unmapped by its client or destroyed with it.
      const bool ida =
          (e.type == UnmapNotify && e.xunmap.window == window_ && e.xunmap.event == window_) ||
          (e.type == DestroyNotify && e.xdestroywindow.window == window_);
      if (ida && !ida_) {
        ida_ = true;
        if (tipo == kIda) return true;
      }
      if (e.type == tipo) return true;
    }
    if (!esperar_datos(d, fin)) return false;
  }
}

bool VistaX::esperar_titulo(const std::string& final, std::chrono::milliseconds limite) {
  if (display_ == nullptr || window_ == 0) return false;
  const auto fin = std::chrono::steady_clock::now() + limite;
  // Read after every change: the title may have changed before this was asked.
  do {
    if (termina_en(titulo(), final)) return true;
  } while (siguiente(PropertyNotify, fin));
  return false;
}

bool VistaX::esperar_teclas(int n, std::chrono::milliseconds limite) {
  if (display_ == nullptr || window_ == 0) return false;
  const auto fin = std::chrono::steady_clock::now() + limite;
  // The target is relative to the keys already read: with `teclas_` at 3 and n = 2 the wait ends
  // at 5. Presses still unread in the queue count towards it, and a key in another window wakes
  // the loop without advancing it.
  const int hasta = teclas_ + n;
  while (teclas_ < hasta)
    if (!siguiente(KeyPress, fin)) return false;
  return true;
}

bool VistaX::esperar_gestor(std::chrono::milliseconds limite) {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return false;
  const auto fin = std::chrono::steady_clock::now() + limite;
  const Atom comprobar = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  // Read after every change of a property: the manager may have come before this was asked.
  do {
    Atom tipo = None;
    int formato = 0;
    unsigned long cuantos = 0, quedan = 0;
    unsigned char* datos = nullptr;
    // Asking for XA_WINDOW makes a property of any other type come back with no items, so a count
    // of 1 proves both that it exists and that it has the right type. This wait drops any
    // CreateNotify it reads, so it belongs before the start of the program whose window
    // `esperar_ventana` is to find.
    const bool hay = XGetWindowProperty(d, DefaultRootWindow(d), comprobar, 0, 1, False, XA_WINDOW,
                                        &tipo, &formato, &cuantos, &quedan, &datos) == Success &&
                     cuantos == 1;
    if (datos != nullptr) XFree(datos);
    if (hay) return true;
  } while (siguiente(PropertyNotify, fin));
  return false;
}

bool VistaX::esperar_foco(std::chrono::milliseconds limite) {
  if (display_ == nullptr || window_ == 0) return false;
  const auto fin = std::chrono::steady_clock::now() + limite;
  do {
    // The server is asked afresh before each wait, because an earlier wait may have consumed the
    // FocusIn, and a window focused before the call sends no new one.
    if (foco() == window_) return true;
  } while (siguiente(FocusIn, fin));
  return false;
}

unsigned long VistaX::foco() {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return 0;
  ::Window w = None;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  return w;
}

namespace {

// Sends `window` a client message of type `tipo` with data `l0` and `l1` to `destino`, with
// `mascara`, and waits until the server took it.
bool enviar_mensaje(Display* d, ::Window destino, ::Window window, const char* tipo, long l0,
                    long l1, long mascara) {
  XEvent evento{};
  evento.xclient.type = ClientMessage;
  evento.xclient.window = window;
  evento.xclient.message_type = XInternAtom(d, tipo, False);
  evento.xclient.format = 32;
  evento.xclient.data.l[0] = l0;
  evento.xclient.data.l[1] = l1;
  const bool enviado = XSendEvent(d, destino, False, mascara, &evento) != 0;
  XSync(d, False);
  return enviado;
}

}  // namespace

bool VistaX::pedir_cierre_al_gestor() {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr || window_ == 0) return false;
  // As a pager or a task bar asks it (`_NET_CLOSE_WINDOW`, from a normal application): the
  // window manager then sends the window its close.
  return enviar_mensaje(d, DefaultRootWindow(d), window_, "_NET_CLOSE_WINDOW", CurrentTime, 1,
                        SubstructureRedirectMask | SubstructureNotifyMask);
}

bool VistaX::esperar_ida(std::chrono::milliseconds limite) {
  if (display_ == nullptr || window_ == 0) return false;
  // `ida_` stays set once the window has gone, so a departure noticed during an earlier wait for
  // keys or a title is reported here at once.
  if (ida_) return true;
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!ida_)
    if (!siguiente(kIda, fin)) return false;
  return true;
}

bool VistaX::pedir_cierre() {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr || window_ == 0) return false;
  return enviar_mensaje(d, window_, window_, "WM_PROTOCOLS",
                        static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime,
                        NoEventMask);
}

}  // namespace dravel_ui::prueba
