// The bridge's motor: the window and its nodes as ATK objects, served by atk-bridge on a
// GLib loop, built into the module the bridge loads (motor.h).
#include "motor.h"

#include <atk-bridge.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

#include "impl.h"

namespace dravel_atk {
namespace {

// How long a client's first read of the window waits for the runtime's first tree.
constexpr auto kEsperaArbolInicial = std::chrono::seconds(1);
// How long a key waits for the readers' answer before it goes to the application anyway.
constexpr auto kEsperaTecla = std::chrono::seconds(3);

// A key on its way to the key listeners, and their answer, handed back under the bridge's
// `mutex` and told by its `cambio`.
struct PedidoTecla {
  Tecla tecla;
  Nucleo* impl = nullptr;
  bool hecho = false;
  bool consumida = false;
};

gboolean llamar_con_tecla(gpointer data) {
  PedidoTecla& p = **static_cast<std::shared_ptr<PedidoTecla>*>(data);
  AtkKeyEventStruct evento{};
  evento.type = p.tecla.pulsada ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
  evento.state = p.tecla.estado;
  evento.keyval = p.tecla.keysym;
  evento.length = static_cast<gint>(p.tecla.texto.size());
  evento.string = p.tecla.texto.data();
  evento.keycode = p.tecla.keycode;
  evento.timestamp = p.tecla.tiempo;
  const bool consumida = llamar_oyentes_de_teclas(&evento);
  {
    std::lock_guard lock(p.impl->mutex);
    p.hecho = true;
    p.consumida = consumida;
  }
  p.impl->cambio.notify_all();
  return G_SOURCE_REMOVE;
}

gboolean aplicar_en_hilo(gpointer data) {
  static_cast<Nucleo*>(data)->tomar_pendiente(true);
  return G_SOURCE_REMOVE;
}

void adjuntar(GMainContext* contexto, GSourceFunc funcion, gpointer data) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, funcion, data, nullptr);
  g_source_attach(source, contexto);
  g_source_unref(source);
}

// Assistive technology turns accessibility off through the accessibility bus's status.
void estado_cambiado(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parametros, gpointer data) {
  auto* impl = static_cast<Nucleo*>(data);
  if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* cambiadas = g_variant_get_child_value(parametros, 1);
  gboolean habilitado = TRUE;
  const bool dice = g_variant_lookup(cambiadas, "IsEnabled", "b", &habilitado);
  g_variant_unref(cambiadas);
  if (dice && !habilitado && impl->activo.exchange(false) && impl->manejadores.desactivado) {
    impl->manejadores.desactivado();
  }
}

}  // namespace

const Nodo* Nucleo::nodo(NodeId id) const {
  if (const Nodo* n = indice.nodo(id)) return n;
  return id == kRaiz ? &ventana_inicial : nullptr;
}

AtkObject* Nucleo::objeto(NodeId id) const {
  const auto it = objetos.find(id);
  return it != objetos.end() ? it->second : nullptr;
}

void Nucleo::pedido_por_cliente() {
  if (iniciando || activo.exchange(true)) return;
  if (manejadores.arbol_inicial) manejadores.arbol_inicial();
  // The client is reading the window now: give the runtime a moment to push its tree, so
  // that the first answer is the whole window rather than an empty one. A runtime waiting
  // for a key's answer from this thread pushes it from that wait (`tecla_para_lectores`).
  {
    std::unique_lock lock(mutex);
    espera_arbol = true;
    cambio.notify_all();
    cambio.wait_for(lock, kEsperaArbolInicial, [&] { return pendiente != nullptr; });
    espera_arbol = false;
  }
  // The first tree needs no events: nobody has seen any of it yet.
  tomar_pendiente(actual != nullptr);
}

void Nucleo::tomar_pendiente(bool emitir) {
  std::shared_ptr<const Actualizacion> snapshot;
  std::uint64_t hasta = 0;
  {
    std::lock_guard lock(mutex);
    snapshot = std::move(pendiente);
    pendiente.reset();
    programado = false;
    hasta = entregados;
  }
  const bool primero = snapshot && actual == nullptr;
  if (snapshot) aplicar(std::move(snapshot), emitir);
  std::optional<bool> activa;
  {
    std::lock_guard lock(mutex);
    aplicados = std::max(aplicados, hasta);
    if (primero) activa = std::exchange(activa_antes_del_arbol, std::nullopt);
  }
  cambio.notify_all();
  if (activa) activar_ventana(*activa);
}

void Nucleo::aplicar(std::shared_ptr<const Actualizacion> nuevo, bool emitir) {
  Indice nuevo_indice(*nuevo);

  // Swap the snapshot in first: the signals below make ATK read the new state. The index of
  // the snapshot that was current stays with it, as the previous one, for the changes below:
  // both live one push longer, so its pointers stay good.
  anterior = std::move(actual);
  indice_anterior = std::exchange(indice, std::move(nuevo_indice));
  actual = std::move(nuevo);

  const auto reemplazados = hacer_objetos();
  if (emitir) {
    std::unordered_set<NodeId> rehechos;
    for (const auto& [id, objeto] : reemplazados) rehechos.insert(id);
    static const Actualizacion kVacia;
    for (const Cambio& cambio : cambios_del_arbol(anterior ? *anterior : kVacia, indice_anterior,
                                                  *actual, indice, rehechos, ventana_inicial)) {
      enviar(cambio, reemplazados);
    }
  }
  soltar_objetos(reemplazados, emitir);
}

std::unordered_map<NodeId, AtkObject*> Nucleo::hacer_objetos() {
  // A node whose role changed is a new node to the reader: its object is replaced, and the
  // old one is told gone.
  std::unordered_map<NodeId, AtkObject*> reemplazados;
  for (const auto& [id, nodo] : actual->nodes) {
    if (indice.nodos.at(id) != &nodo) continue;
    const AtkRole rol = rol_atk(nodo);
    const auto it = objetos.find(id);
    if (it == objetos.end()) {
      objetos.emplace(id, crear_objeto(this, id, rol));
    } else if (rol_de_objeto(it->second) != rol) {
      reemplazados.emplace(id, it->second);
      it->second = crear_objeto(this, id, rol);
    }
  }
  return reemplazados;
}

void Nucleo::soltar_objetos(const std::unordered_map<NodeId, AtkObject*>& reemplazados,
                            bool emitir) {
  for (const auto& [id, objeto] : reemplazados) {
    if (emitir) atk_object_notify_state_change(objeto, ATK_STATE_DEFUNCT, TRUE);
    soltar_objeto(objeto);
  }
  for (auto it = objetos.begin(); it != objetos.end();) {
    if (it->first == kRaiz || indice.nodos.contains(it->first)) {
      ++it;
      continue;
    }
    if (emitir) atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
    soltar_objeto(it->second);
    it = objetos.erase(it);
  }
}

void Nucleo::enviar(const Cambio& cambio,
                    const std::unordered_map<NodeId, AtkObject*>& reemplazados) {
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, NombreCambiado>) {
          g_object_notify(G_OBJECT(objetos.at(c.id)), "accessible-name");
        } else if constexpr (std::is_same_v<T, DescripcionCambiada>) {
          g_object_notify(G_OBJECT(objetos.at(c.id)), "accessible-description");
        } else if constexpr (std::is_same_v<T, TextoQuitado>) {
          g_signal_emit_by_name(objetos.at(c.id), "text-remove", 0, caracteres(c.texto),
                                c.texto.c_str());
        } else if constexpr (std::is_same_v<T, TextoInsertado>) {
          g_signal_emit_by_name(objetos.at(c.id), "text-insert", 0, caracteres(c.texto),
                                c.texto.c_str());
        } else if constexpr (std::is_same_v<T, EstadoCambiado>) {
          atk_object_notify_state_change(objetos.at(c.id), c.estado, c.valor);
        } else if constexpr (std::is_same_v<T, LimitesCambiados>) {
          AtkRectangle r = extents_pantalla(*this, *indice.nodos.at(c.id));
          g_signal_emit_by_name(objetos.at(c.id), "bounds-changed", &r);
        } else if constexpr (std::is_same_v<T, HijoQuitado>) {
          // A child made again for a new role goes as the object it had.
          const auto r = reemplazados.find(c.hijo);
          const gpointer hijo = r != reemplazados.end() ? r->second : objeto_o_nulo(c.hijo);
          g_signal_emit_by_name(objetos.at(c.padre), "children-changed::remove",
                                static_cast<guint>(c.indice), hijo);
        } else if constexpr (std::is_same_v<T, HijoAnadido>) {
          g_signal_emit_by_name(objetos.at(c.padre), "children-changed::add",
                                static_cast<guint>(c.indice), objeto_o_nulo(c.hijo));
        } else {
          static_assert(std::is_same_v<T, Anuncio>);
          anunciar(c.texto);
        }
      },
      cambio);
}

void Nucleo::correr() {
  const auto terminar = [&] {
    std::lock_guard lock(mutex);
    hilo_en_marcha = false;
    hilo_terminado = true;
    cambio.notify_all();
  };
  contexto = g_main_context_default();
  if (!g_main_context_acquire(contexto)) return terminar();
  GError* error = nullptr;
  sesion = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (sesion == nullptr) {
    g_clear_error(&error);
    g_main_context_release(contexto);
    return terminar();
  }

  ventana_inicial.rol = Rol::Window;
  ventana_inicial.label = opciones.titulo;
  aplicacion = crear_aplicacion(this);
  objetos.emplace(kRaiz, crear_objeto(this, kRaiz, ATK_ROLE_FRAME));
  instalar_raiz(aplicacion);
  iniciando = true;
  const int iniciado = atk_bridge_adaptor_init(nullptr, nullptr);
  iniciando = false;

  if (iniciado == 0) {
    suscripcion = g_dbus_connection_signal_subscribe(
        sesion, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus",
        "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, estado_cambiado, this, nullptr);
    bucle = g_main_loop_new(contexto, FALSE);
    {
      std::lock_guard lock(mutex);
      hilo_en_marcha = true;
    }
    cambio.notify_all();
    g_main_loop_run(bucle);
    {
      std::lock_guard lock(mutex);
      hilo_en_marcha = false;
    }
    g_dbus_connection_signal_unsubscribe(sesion, suscripcion);
    atk_bridge_adaptor_cleanup();
    // Sources handed over before the loop stopped refer to this bridge: run them out.
    while (g_main_context_iteration(contexto, FALSE)) {
    }
    g_main_loop_unref(bucle);
  }
  activo = false;
  for (auto& [id, objeto] : objetos) soltar_objeto(objeto);
  objetos.clear();
  instalar_raiz(nullptr);
  if (aviso != nullptr) soltar_objeto(aviso);
  aviso = nullptr;
  soltar_objeto(aplicacion);
  aplicacion = nullptr;
  g_object_unref(sesion);
  g_main_context_release(contexto);
  terminar();
}

// The motor over one `Nucleo`: the calls of `Puente`, from the caller's thread.
class MotorAtk final : public Motor {
 public:
  MotorAtk(const Opciones& opciones, const Manejadores& manejadores)
      : impl_(std::make_unique<Nucleo>()) {
    impl_->opciones = opciones;
    impl_->manejadores = manejadores;
  }
  void correr() override { impl_->correr(); }
  void parar() override;
  bool activo() const override { return impl_->activo; }
  void actualizar_si_activo(const std::function<Actualizacion()>& construir) override;
  void poner_origen(double x, double y) override;
  bool tecla_para_lectores(const Tecla& tecla, const std::function<void()>& dar_arbol) override;
  void ventana_activa(bool activa) override;
  void esperar_aplicado() const override;

 private:
  std::unique_ptr<Nucleo> impl_;
};

void MotorAtk::parar() {
  std::unique_lock lock(impl_->mutex);
  impl_->cambio.wait(lock, [&] { return impl_->hilo_en_marcha || impl_->hilo_terminado; });
  if (impl_->hilo_en_marcha) {
    adjuntar(
        impl_->contexto,
        [](gpointer data) {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        impl_->bucle);
  }
}

void MotorAtk::actualizar_si_activo(const std::function<Actualizacion()>& construir) {
  if (!impl_->activo) return;
  auto snapshot = std::make_shared<const Actualizacion>(construir());
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->hilo_en_marcha) return;
    impl_->pendiente = std::move(snapshot);
    ++impl_->entregados;
    if (!impl_->programado) {
      impl_->programado = true;
      adjuntar(impl_->contexto, aplicar_en_hilo, impl_.get());
    }
  }
  impl_->cambio.notify_all();
}

bool MotorAtk::tecla_para_lectores(const Tecla& tecla, const std::function<void()>& dar_arbol) {
  if (!impl_->activo || !hay_oyentes_de_teclas()) return false;
  auto pedido = std::make_shared<PedidoTecla>();
  pedido->tecla = tecla;
  pedido->impl = impl_.get();
  std::unique_lock lock(impl_->mutex);
  if (!impl_->hilo_en_marcha) return false;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_callback(
      source, llamar_con_tecla, new std::shared_ptr<PedidoTecla>(pedido),
      [](gpointer data) { delete static_cast<std::shared_ptr<PedidoTecla>*>(data); });
  g_source_attach(source, impl_->contexto);
  g_source_unref(source);
  // A client that starts reading the window meanwhile has the bridge's thread wait for the
  // first tree, which the caller, waiting here, cannot push from its loop: it is asked for
  // here, once, and the key is answered after it.
  const auto fin = std::chrono::steady_clock::now() + kEsperaTecla;
  bool arbol_dado = false;
  while (!pedido->hecho) {
    if (impl_->espera_arbol && !arbol_dado && dar_arbol) {
      arbol_dado = true;
      lock.unlock();
      dar_arbol();
      lock.lock();
      continue;
    }
    if (impl_->cambio.wait_until(lock, fin) == std::cv_status::timeout) break;
  }
  return pedido->consumida;
}

void MotorAtk::ventana_activa(bool activa) {
  std::lock_guard lock(impl_->mutex);
  // Before the bridge runs, the state waits for the first tree (below).
  if (!impl_->hilo_en_marcha) {
    if (!impl_->hilo_terminado) impl_->activa_antes_del_arbol = activa;
    return;
  }
  GSource* source = g_idle_source_new();
  struct Cambio {
    Nucleo* impl;
    bool activa;
  };
  g_source_set_callback(
      source,
      [](gpointer data) {
        const auto* c = static_cast<Cambio*>(data);
        c->impl->activar_ventana(c->activa);
        return G_SOURCE_REMOVE;
      },
      new Cambio{impl_.get(), activa}, [](gpointer data) { delete static_cast<Cambio*>(data); });
  g_source_attach(source, impl_->contexto);
  g_source_unref(source);
}

void Nucleo::anunciar(const std::string& texto) {
  AtkObject* nuevo = crear_aviso(this, texto);
  if (aviso != nullptr) soltar_objeto(aviso);
  aviso = nuevo;
  atk_object_notify_state_change(aviso, ATK_STATE_SHOWING, TRUE);
}

void Nucleo::activar_ventana(bool activa) {
  // The window gained or lost the keyboard before any client read it, as it does when it
  // comes up under the pointer: a reader resolves the window of an event only once it knows
  // the application, so the change is told with the first tree, which a client asked for.
  if (actual == nullptr) {
    std::lock_guard lock(mutex);
    activa_antes_del_arbol = activa;
    return;
  }
  AtkObject* ventana = objeto(kRaiz);
  if (ventana == nullptr) return;
  const bool cambia = ventana_activa != activa;
  ventana_activa = activa;
  if (activa && !ventana_creada) {
    ventana_creada = true;
    g_signal_emit_by_name(ventana, "create");
  }
  if (cambia) atk_object_notify_state_change(ventana, ATK_STATE_ACTIVE, activa);
  g_signal_emit_by_name(ventana, activa ? "activate" : "deactivate");
  // A window that gains the keyboard tells, after itself, the control that holds the focus,
  // as a desktop toolkit's does: a reader then says where the user stands in it.
  if (activa && foco() != kRaiz)
    if (AtkObject* enfocado = objeto(foco()))
      atk_object_notify_state_change(enfocado, ATK_STATE_FOCUSED, TRUE);
}

void MotorAtk::poner_origen(double x, double y) {
  impl_->origen_x = x;
  impl_->origen_y = y;
}

void MotorAtk::esperar_aplicado() const {
  std::unique_lock lock(impl_->mutex);
  impl_->cambio.wait(lock, [&] {
    return impl_->hilo_terminado ||
           (impl_->hilo_en_marcha && impl_->aplicados >= impl_->entregados);
  });
}

}  // namespace dravel_atk

extern "C" __attribute__((visibility("default"))) dravel_atk::Motor* dravel_atk_crear_motor(
    const dravel_atk::Opciones& opciones, const dravel_atk::Manejadores& manejadores) {
  return new dravel_atk::MotorAtk(opciones, manejadores);
}
