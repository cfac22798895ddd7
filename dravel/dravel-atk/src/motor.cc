// The bridge's motor: the window and its nodes as ATK objects, served by atk-bridge on a
// GLib loop, built into the module the bridge loads (motor.h).
#include "motor.h"

#include <atk-bridge.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <utility>

#include "impl.h"

namespace dravel_atk {
namespace {

// How long a client's first read of the window waits for the runtime's first tree.
constexpr auto kEsperaArbolInicial = std::chrono::seconds(1);
// How long a key waits for the readers' answer before it goes to the application anyway.
constexpr auto kEsperaTecla = std::chrono::seconds(3);

// A key on its way to the key listeners, and their answer.
struct PedidoTecla {
  Tecla tecla;
  std::mutex mutex;
  std::condition_variable cambio;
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
    std::lock_guard lock(p.mutex);
    p.hecho = true;
    p.consumida = consumida;
  }
  p.cambio.notify_all();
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

// A text node's change as a reader follows it: the old text removed, the new one inserted.
void emitir_texto(AtkObject* objeto, const Nodo& antes, const Nodo& ahora) {
  const std::string& viejo = texto_de(antes);
  const std::string& nuevo = texto_de(ahora);
  if (viejo == nuevo) return;
  if (!viejo.empty())
    g_signal_emit_by_name(objeto, "text-remove", 0, caracteres(viejo), viejo.c_str());
  if (!nuevo.empty())
    g_signal_emit_by_name(objeto, "text-insert", 0, caracteres(nuevo), nuevo.c_str());
}

}  // namespace

const Nodo* Nucleo::nodo(NodeId id) const {
  const auto it = indice.find(id);
  if (it != indice.end()) return it->second;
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
  // that the first answer is the whole window rather than an empty one.
  {
    std::unique_lock lock(mutex);
    cambio.wait_for(lock, kEsperaArbolInicial, [&] { return pendiente != nullptr; });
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
  std::unordered_map<NodeId, const Nodo*> nuevo_indice;
  std::unordered_map<NodeId, NodeId> nuevo_padre;
  nuevo_indice.reserve(nuevo->nodes.size());
  nuevo_padre.reserve(nuevo->nodes.size());
  for (const auto& [id, nodo] : nuevo->nodes) nuevo_indice.try_emplace(id, &nodo);
  for (const auto& [id, nodo] : nuevo->nodes) {
    for (NodeId child : nodo.children) {
      if (child != kRaiz && nuevo_indice.contains(child)) nuevo_padre.try_emplace(child, id);
    }
  }

  // Swap the snapshot in first: the signals below make ATK read the new state.
  const NodeId foco_anterior = foco();
  auto indice_anterior = std::move(indice);
  anterior = std::move(actual);
  actual = std::move(nuevo);
  indice = std::move(nuevo_indice);
  padre = std::move(nuevo_padre);
  const auto viejo = [&](NodeId id) -> const Nodo* {
    const auto it = indice_anterior.find(id);
    if (it != indice_anterior.end()) return it->second;
    return id == kRaiz ? &ventana_inicial : nullptr;
  };

  // A node whose role changed is a new node to the reader: its object is replaced, and the
  // old one is told gone.
  std::vector<NodeId> nacidos;
  std::unordered_map<NodeId, AtkObject*> reemplazados;
  for (const auto& [id, nodo] : actual->nodes) {
    if (indice.at(id) != &nodo) continue;
    const AtkRole rol = rol_atk(nodo);
    const auto it = objetos.find(id);
    if (it == objetos.end()) {
      objetos.emplace(id, crear_objeto(this, id, rol));
      nacidos.push_back(id);
    } else if (rol_de_objeto(it->second) != rol) {
      reemplazados.emplace(id, it->second);
      it->second = crear_objeto(this, id, rol);
      nacidos.push_back(id);
    }
  }

  if (emitir) {
    const NodeId foco = actual->focus;
    // The changes of one node that lived before, its focus left to the focus's own events:
    // its name and description, then the rest.
    constexpr std::uint64_t kSinFoco = ~(std::uint64_t{1} << ATK_STATE_FOCUSED);
    const auto vivio = [&](NodeId id, const Nodo& nodo) -> const Nodo* {
      const Nodo* antes = viejo(id);
      if (antes == nullptr || indice.at(id) != &nodo || reemplazados.contains(id)) return nullptr;
      return antes;
    };
    const auto nombres = [&](NodeId id, const Nodo& nodo) {
      const Nodo* antes = vivio(id, nodo);
      if (antes == nullptr) return;
      AtkObject* objeto = objetos.at(id);
      if (antes->label != nodo.label) g_object_notify(G_OBJECT(objeto), "accessible-name");
      if (antes->description != nodo.description) {
        g_object_notify(G_OBJECT(objeto), "accessible-description");
      }
    };
    const auto cambios = [&](NodeId id, const Nodo& nodo) {
      const Nodo* antes = vivio(id, nodo);
      if (antes == nullptr) return;
      AtkObject* objeto = objetos.at(id);
      if (es_texto(rol_de_objeto(objeto))) emitir_texto(objeto, *antes, nodo);
      const std::uint64_t a = estados(*antes, foco_anterior == id) & kSinFoco;
      const std::uint64_t b = estados(nodo, foco == id) & kSinFoco;
      for (int s = 0; s < ATK_STATE_LAST_DEFINED; ++s) {
        if (((a ^ b) >> s) & 1u) {
          atk_object_notify_state_change(objeto, static_cast<AtkState>(s), (b >> s) & 1u);
        }
      }
      if (antes->bounds != nodo.bounds) {
        AtkRectangle r = extents_pantalla(*this, nodo);
        g_signal_emit_by_name(objeto, "bounds-changed", &r);
      }
      const auto anterior_de = [&](NodeId child) -> gpointer {
        const auto r = reemplazados.find(child);
        return r != reemplazados.end() ? r->second : objeto_o_nulo(child);
      };
      const auto sigue = [&](NodeId child) { return !reemplazados.contains(child); };
      if (antes->children != nodo.children ||
          std::any_of(nodo.children.begin(), nodo.children.end(),
                      [&](NodeId c) { return !sigue(c); })) {
        std::unordered_set<NodeId> quedan;
        for (NodeId c : nodo.children)
          if (sigue(c)) quedan.insert(c);
        const std::unordered_set<NodeId> estaban(antes->children.begin(), antes->children.end());
        for (size_t i = antes->children.size(); i-- > 0;) {
          const NodeId child = antes->children[i];
          if (quedan.contains(child)) continue;
          g_signal_emit_by_name(objeto, "children-changed::remove", static_cast<guint>(i),
                                anterior_de(child));
        }
        for (size_t i = 0; i < nodo.children.size(); ++i) {
          const NodeId child = nodo.children[i];
          if (estaban.contains(child) && sigue(child)) continue;
          g_signal_emit_by_name(objeto, "children-changed::add", static_cast<guint>(i),
                                objeto_o_nulo(child));
        }
      }
    };
    // The window first: its name tells the screen now shown. Then the focus, before anything
    // else changes under it: a reader then takes what follows for changes away from the new
    // focus (the page tab that showed the screen is not told again), and the focus is told
    // once, by its new name, which is told just before it (a reader keeps the names it was
    // told and reads the focus by them). A node born focused, or made again for a new role,
    // has no earlier state to differ from.
    if (const Nodo* ventana = indice.contains(kRaiz) ? indice.at(kRaiz) : nullptr) {
      nombres(kRaiz, *ventana);
      cambios(kRaiz, *ventana);
    }
    if (foco != kRaiz && indice.contains(foco)) nombres(foco, *indice.at(foco));
    if (foco != foco_anterior) {
      if (indice.contains(foco_anterior) && !reemplazados.contains(foco_anterior))
        atk_object_notify_state_change(objetos.at(foco_anterior), ATK_STATE_FOCUSED, FALSE);
      if (const auto it = objetos.find(foco); it != objetos.end())
        atk_object_notify_state_change(it->second, ATK_STATE_FOCUSED, TRUE);
    } else if (reemplazados.contains(foco)) {
      atk_object_notify_state_change(objetos.at(foco), ATK_STATE_FOCUSED, TRUE);
    }
    for (const auto& [id, nodo] : actual->nodes) {
      if (id == kRaiz) continue;
      if (id != foco) nombres(id, nodo);
      cambios(id, nodo);
    }
    // What changed in the statuses and the other nodes marked live, told as one notification,
    // which every reader speaks: see `aviso_del_cambio`.
    std::unordered_set<NodeId> rehechos;
    for (const auto& [id, objeto] : reemplazados) rehechos.insert(id);
    static const Actualizacion kVacia;
    const std::string dicho = aviso_del_cambio(anterior ? *anterior : kVacia, *actual, rehechos);
    // A status that comes up tells its text as a live region's addition does; after the
    // focus, so that a reader takes a status born focused for the new focus.
    for (NodeId id : nacidos) {
      const Nodo& nodo = *indice.at(id);
      if (nodo.rol == Rol::Status || nodo.rol == Rol::Alert)
        emitir_texto(objetos.at(id), Nodo{}, nodo);
    }
    if (!dicho.empty()) anunciar(dicho);
  }
  for (auto& [id, objeto] : reemplazados) {
    if (emitir) atk_object_notify_state_change(objeto, ATK_STATE_DEFUNCT, TRUE);
    soltar_objeto(objeto);
  }

  for (auto it = objetos.begin(); it != objetos.end();) {
    if (it->first == kRaiz || indice.contains(it->first)) {
      ++it;
      continue;
    }
    if (emitir) atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
    soltar_objeto(it->second);
    it = objetos.erase(it);
  }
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
  bool tecla_para_lectores(const Tecla& tecla) override;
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

bool MotorAtk::tecla_para_lectores(const Tecla& tecla) {
  if (!impl_->activo || !hay_oyentes_de_teclas()) return false;
  auto pedido = std::make_shared<PedidoTecla>();
  pedido->tecla = tecla;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->hilo_en_marcha) return false;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(
        source, llamar_con_tecla, new std::shared_ptr<PedidoTecla>(pedido),
        [](gpointer data) { delete static_cast<std::shared_ptr<PedidoTecla>*>(data); });
    g_source_attach(source, impl_->contexto);
    g_source_unref(source);
  }
  std::unique_lock lock(pedido->mutex);
  pedido->cambio.wait_for(lock, kEsperaTecla, [&] { return pedido->hecho; });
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
