// The bridge that publishes a window's accessibility tree to AT-SPI through ATK and
// atk-bridge.
//
// A `Puente` is made for the window before the window is first shown. Once started it loads
// its half over ATK, atk-bridge and GIO (a module beside the program, so that the program
// starts without those libraries) and runs the GLib main loop, both on a thread of its own
// ("dravel-atk"); that thread alone touches ATK and GLib objects. Until the module is loaded
// the bridge is inactive; when it cannot be loaded, the reason goes to standard error once.
// It counts as inactive until an assistive-technology client asks for the window's contents;
// it then asks the runtime for the initial tree (`Manejadores::arbol_inicial`) and from then
// on takes every pushed tree. Without a session bus, or when the accessibility bus cannot be
// reached, it stays inactive for good and every call is cheap and harmless.
//
// Keys reach assistive technology before the application, as in any desktop toolkit: the
// runtime hands each key to `tecla_para_lectores`, which calls the key listeners registered
// through ATK (atk-bridge's, which asks the screen reader); a key a listener consumes is the
// reader's own command and must not reach the application.
//
// Thread-safety: `empezar`, `actualizar_si_activo`, `activo`, `poner_origen`,
// `tecla_para_lectores` and `ventana_activa` may be called from any thread, one caller at a
// time (the runtime calls them from the UI thread). The handlers are called on the bridge's
// thread and must only post what they receive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dravel_atk/arbol.h"

namespace dravel_atk {

// A key as the window system reports it.
struct Tecla {
  bool pulsada = true;
  std::uint32_t estado = 0;   // the X modifier mask
  std::uint32_t keysym = 0;   // the X keysym
  std::uint16_t keycode = 0;  // the X keycode
  std::uint32_t tiempo = 0;   // the X server's time, in milliseconds
  std::string texto;          // the text it types, else the keysym's name
};

struct Manejadores {
  std::function<void()> arbol_inicial;         // a client asked for the tree
  std::function<void(PeticionAccion)> accion;  // a client asked for an action
  std::function<void()> desactivado;           // assistive technology went away
};

struct Opciones {
  std::string aplicacion;        // the application's name on the accessibility bus
  std::string titulo;            // the window's title, its name until the first tree arrives
  bool empezar_al_crear = true;  // else at `empezar`
};

class Puente {
 public:
  // Starts the bridge's thread when a session bus is there, unless told to wait for
  // `empezar`; never fails.
  Puente(Opciones opciones, Manejadores manejadores);
  ~Puente();
  Puente(const Puente&) = delete;
  Puente& operator=(const Puente&) = delete;

  // Starts the bridge's thread, once; nothing without a session bus. A window's first frame
  // need not wait for the bridge's libraries: the runtime starts it once that frame is shown.
  void empezar();

  // Whether a client has asked for the tree (and has not gone away since).
  bool activo() const;

  // When active, builds the tree with `construir` and hands it over as the new snapshot;
  // otherwise does nothing and does not call `construir`.
  void actualizar_si_activo(const std::function<Actualizacion()>& construir);

  // The screen position of the window's top-left corner, to which bounds are relative.
  void poner_origen(double x, double y);

  // Hands the key to the key listeners assistive technology registered and waits for their
  // answer (at most a few seconds); true when one of them consumed it. False at once while
  // inactive or without listeners. A client that starts reading the window meanwhile waits
  // for the first tree, which the runtime, waiting here, cannot push from its loop: then
  // `dar_arbol` is called, once, from this wait, and should push it (`actualizar_si_activo`).
  bool tecla_para_lectores(const Tecla& tecla, const std::function<void()>& dar_arbol = {});

  // The window gained (true) or lost the keyboard focus: announced as the window's
  // activation, the first one also as its creation.
  void ventana_activa(bool activa);

  // Waits until the bridge's thread has applied every snapshot handed over so far (or the
  // bridge has no thread). For tests and benchmarks.
  void esperar_aplicado() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace dravel_atk
