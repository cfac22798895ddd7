// What the window tests ask of the X server directly.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel_ui::prueba {

// Asks the window, as a window manager would, to close (WM_DELETE_WINDOW).
bool pedir_cierre(const std::string& display, unsigned long window);

// Moves the window to (x, y) of its parent, as a window manager would; false when the
// display cannot be opened.
bool mover(const std::string& display, unsigned long window, int x, int y);

// Turns the X server's key autorepeat off, for every keyboard of the display: a key tapped
// (pressed and released by a test) is then never taken for a key held, as the server takes one
// whose release it reads more than its repeat delay after the press when the machine stalls
// the sender or the server between the two. False when the display cannot be opened.
bool sin_autorrepeticion(const std::string& display);

// The window's width and height; zero when they cannot be read.
std::array<unsigned, 2> tamano(const std::string& display, unsigned long window);

// The window's pixels in the rectangle, as RGB, row by row; empty when they cannot be read.
std::vector<std::array<uint8_t, 3>> pixeles(const std::string& display, unsigned long window, int x,
                                            int y, unsigned w, unsigned h);

// The window's inside on the screen, as the X server places it under whatever frame holds
// it: x, y, width, height; none when it cannot be read.
std::optional<std::array<int, 4>> caja_en_pantalla(const std::string& display,
                                                   unsigned long window);

// The screen's root window; 0 when the display cannot be opened.
unsigned long raiz(const std::string& display);

// The CARDINAL values of the property `nombre` of `window` (the root when 0), as many as it
// holds; none when it has none.
std::vector<long> cardinales(const std::string& display, unsigned long window,
                             const std::string& nombre);

// Waits up to `limite` until a window manager runs on the screen: one that has put its own
// window on the root (`_NET_SUPPORTING_WM_CHECK`) and told the work area (`_NET_WORKAREA`),
// as it does once it manages the screen.
bool gestor_en_marcha(const std::string& display, std::chrono::seconds limite);

// The text the display's clipboard (the CLIPBOARD selection) holds, as its owner hands it
// over in UTF-8, waiting up to `limite` for the answer; none when nobody owns the clipboard
// or the owner does not answer.
std::optional<std::string> portapapeles(const std::string& display, std::chrono::seconds limite);

// Holds Xlib's lock of a connection (an Xlib `Display*`) from its making until `soltar` or its
// end, as the window shell holds it on the UI thread while it waits for an event inside Xlib
// (the window mapped, when shown): meanwhile no other thread's request on that connection
// goes out.
class CerrojoX {
 public:
  explicit CerrojoX(void* display);
  ~CerrojoX() { soltar(); }
  CerrojoX(const CerrojoX&) = delete;
  CerrojoX& operator=(const CerrojoX&) = delete;
  void soltar();

 private:
  void* display_ = nullptr;
};

// The windows mapped on a display's root, seen from a connection of the test's own, which
// destroys one of them as any other client of the server may. Made before the program
// starts, so that no map is missed.
class MapasX {
 public:
  explicit MapasX(const std::string& display);
  ~MapasX();
  MapasX(const MapasX&) = delete;
  MapasX& operator=(const MapasX&) = delete;

  bool conectado() const { return display_ != nullptr; }
  // The next window mapped on the root, waiting up to `limite`; 0 when none was.
  unsigned long siguiente(std::chrono::seconds limite);
  // Destroys the window, and waits until the server has; false when it was gone already.
  bool destruir(unsigned long window);

 private:
  void* display_ = nullptr;  // the Xlib Display*
};

// The top-level windows another client makes, seen from a connection of the test's own made
// before that client starts, as any client of the server may see them: the title of the one
// found, as it changes; the keys pressed in it (delivered to this connection beside the
// window's own); and its close asked for as a window manager asks (WM_DELETE_WINDOW), at the
// moment the test picks.
class VistaX {
 public:
  explicit VistaX(const std::string& display);
  ~VistaX();
  VistaX(const VistaX&) = delete;
  VistaX& operator=(const VistaX&) = delete;

  bool conectado() const { return display_ != nullptr; }
  // Waits, up to `limite`, until a top-level window made since this connection was is titled
  // with `inicio` at its start, and follows it from then on; its X id, 0 when none was.
  unsigned long esperar_ventana(const std::string& inicio, std::chrono::milliseconds limite);
  // The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
  std::string titulo();
  // Waits until the title ends with `final`, up to `limite`; false when it did not.
  bool esperar_titulo(const std::string& final, std::chrono::milliseconds limite);
  // Waits until `n` more keys were pressed in the window, up to `limite`; false when fewer
  // were.
  bool esperar_teclas(int n, std::chrono::milliseconds limite);
  // Waits until a window manager runs on the screen (it names its check window on the root),
  // up to `limite`; false when none came.
  bool esperar_gestor(std::chrono::milliseconds limite);
  // Waits until the window has the keyboard, as the server tells, up to `limite`; false when it
  // did not get it.
  bool esperar_foco(std::chrono::milliseconds limite);
  // Sends the close request and waits until the server has taken it.
  bool pedir_cierre();
  // Asks the window manager to close the window (`_NET_CLOSE_WINDOW` to the root), as a
  // task bar or `wmctrl -c` asks; the manager sends the window its close.
  bool pedir_cierre_al_gestor();
  // Waits, up to `limite`, until the window is off the screen: unmapped or destroyed; false
  // when it is still there.
  bool esperar_ida(std::chrono::milliseconds limite);
  // How many keys were pressed in the window since it was found, of the events read so far.
  int teclas() const { return teclas_; }

 private:
  // The window that has the keyboard now.
  unsigned long foco();
  // Waits up to `fin` for the next event of type `tipo`, or for the window to go off the
  // screen when `tipo` is `kIda`, counting the keys pressed meanwhile.
  static constexpr int kIda = -1;
  bool siguiente(int tipo, std::chrono::steady_clock::time_point fin);

  void* display_ = nullptr;  // the Xlib Display*
  unsigned long window_ = 0;
  int teclas_ = 0;
  bool ida_ = false;  // the window went off the screen
};

}  // namespace dravel_ui::prueba
