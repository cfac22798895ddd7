#include "dravel_atk/puente.h"

#include <base/entorno.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "motor.h"

namespace dravel_atk {
namespace {

// atk-bridge serves one root per process.
std::atomic<bool> en_uso{false};

// Whether the process has a session bus of its own. GLib would otherwise start one for the
// X display, which no assistive technology listens to.
bool hay_bus_de_sesion() {
  if (const auto address = base::entorno::en_bruto("DBUS_SESSION_BUS_ADDRESS");
      address && !address->empty()) {
    return true;
  }
  const auto runtime = base::entorno::en_bruto("XDG_RUNTIME_DIR");
  return runtime && !runtime->empty() && access((*runtime + "/bus").c_str(), F_OK) == 0;
}

// The module's motor, or null with the reason on standard error. The module is looked for
// through the program's run path, which points at the folder it is built or installed in;
// it stays loaded for the process, since GLib's types cannot be unregistered.
Motor* cargar_motor(const Opciones& opciones, const Manejadores& manejadores) {
  void* modulo = dlopen(kModulo, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (modulo == nullptr) {
    std::fprintf(stderr, "dravel-atk: accessibility is off: %s\n", dlerror());
    return nullptr;
  }
  auto* crear = reinterpret_cast<CrearMotor*>(dlsym(modulo, kCrearMotor));
  if (crear == nullptr) {
    std::fprintf(stderr, "dravel-atk: accessibility is off: %s has no %s\n", kModulo, kCrearMotor);
    return nullptr;
  }
  return crear(opciones, manejadores);
}

}  // namespace

struct Puente::Impl {
  enum class Fase { Espera, Cargando, Lista, Terminada };

  Opciones opciones;
  Manejadores manejadores;
  bool propio = false;  // holds the process's one root

  mutable std::mutex mutex;
  mutable std::condition_variable cambio;
  Fase fase = Fase::Espera;
  std::atomic<Motor*> motor{nullptr};  // set once, when loaded; lives until the destructor
  std::optional<bool> activa;          // told before the motor was there
  std::optional<std::pair<double, double>> origen;
  std::thread hilo;

  void cargar_y_correr() {
    Motor* m = cargar_motor(opciones, manejadores);
    {
      std::lock_guard lock(mutex);
      fase = m ? Fase::Lista : Fase::Terminada;
      if (m) {
        if (origen) m->poner_origen(origen->first, origen->second);
        if (activa) m->ventana_activa(*activa);
        motor = m;
      }
    }
    cambio.notify_all();
    if (m) m->correr();
  }
};

Puente::Puente(Opciones opciones, Manejadores manejadores) : impl_(std::make_shared<Impl>()) {
  const bool empezar_ya = opciones.empezar_al_crear;
  impl_->opciones = std::move(opciones);
  impl_->manejadores = std::move(manejadores);
  impl_->propio = !en_uso.exchange(true);
  if (!impl_->propio || !hay_bus_de_sesion()) {
    impl_->fase = Impl::Fase::Terminada;
    return;
  }
  if (empezar_ya) empezar();
}

Puente::~Puente() {
  if (impl_->hilo.joinable()) {
    Motor* m = nullptr;
    {
      std::unique_lock lock(impl_->mutex);
      impl_->cambio.wait(lock, [&] { return impl_->fase != Impl::Fase::Cargando; });
      m = impl_->motor;
    }
    if (m) m->parar();
    impl_->hilo.join();
    delete m;
  }
  if (impl_->propio) en_uso = false;
}

void Puente::empezar() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->fase != Impl::Fase::Espera) return;
  impl_->fase = Impl::Fase::Cargando;
  impl_->hilo = std::thread([impl = impl_.get()] {
    pthread_setname_np(pthread_self(), "dravel-atk");
    impl->cargar_y_correr();
  });
}

bool Puente::activo() const {
  const Motor* m = impl_->motor;
  return m && m->activo();
}

void Puente::actualizar_si_activo(const std::function<Actualizacion()>& construir) {
  if (Motor* m = impl_->motor) m->actualizar_si_activo(construir);
}

void Puente::poner_origen(double x, double y) {
  if (Motor* m = impl_->motor) return m->poner_origen(x, y);
  std::lock_guard lock(impl_->mutex);
  if (Motor* m = impl_->motor) return m->poner_origen(x, y);
  impl_->origen = {x, y};
}

bool Puente::tecla_para_lectores(const Tecla& tecla, const std::function<void()>& dar_arbol) {
  Motor* m = impl_->motor;
  return m && m->tecla_para_lectores(tecla, dar_arbol);
}

void Puente::ventana_activa(bool activa) {
  std::lock_guard lock(impl_->mutex);
  if (Motor* m = impl_->motor) return m->ventana_activa(activa);
  if (impl_->fase != Impl::Fase::Terminada) impl_->activa = activa;
}

void Puente::esperar_aplicado() const {
  Motor* m = nullptr;
  {
    std::unique_lock lock(impl_->mutex);
    impl_->cambio.wait(lock, [&] { return impl_->fase != Impl::Fase::Cargando; });
    m = impl_->motor;
  }
  if (m) m->esperar_aplicado();
}

}  // namespace dravel_atk
