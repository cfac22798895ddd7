// The bridge's half over ATK, atk-bridge and GIO, built as a module of its own
// (libdravel_atk_motor.so) that the bridge's thread loads: a program starts without those
// libraries and their own, and they load while nothing waits for them.
//
// The module's one entry, `dravel_atk_crear_motor`, makes a motor; the thread that loads it
// runs `correr` until another thread calls `parar`. The other calls are those of `Puente`,
// with its thread-safety.
#pragma once

#include <functional>

#include "dravel_atk/puente.h"

namespace dravel_atk {

class Motor {
 public:
  virtual ~Motor() = default;
  // Publishes the window and runs the GLib loop on the calling thread until `parar`; returns
  // at once without a session bus or the accessibility bus.
  virtual void correr() = 0;
  // From another thread, once `correr` has been called: makes it return.
  virtual void parar() = 0;
  virtual bool activo() const = 0;
  virtual void actualizar_si_activo(const std::function<Actualizacion()>& construir) = 0;
  virtual void poner_origen(double x, double y) = 0;
  virtual bool tecla_para_lectores(const Tecla& tecla, const std::function<void()>& dar_arbol) = 0;
  virtual void ventana_activa(bool activa) = 0;
  virtual void esperar_aplicado() const = 0;
};

using CrearMotor = Motor*(const Opciones& opciones, const Manejadores& manejadores);
inline constexpr const char* kCrearMotor = "dravel_atk_crear_motor";
inline constexpr const char* kModulo = "libdravel_atk_motor.so";

}  // namespace dravel_atk
