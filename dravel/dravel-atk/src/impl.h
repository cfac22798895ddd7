// The bridge's shared state: what the caller's thread hands over and what the bridge's own
// thread keeps for ATK.
#pragma once

#include <atk/atk.h>
#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "avisos.h"
#include "cambios.h"
#include "dravel_atk/puente.h"

namespace dravel_atk {

struct Nucleo {
  Opciones opciones;
  Manejadores manejadores;

  std::atomic<bool> activo{false};
  std::atomic<double> origen_x{0.0};
  std::atomic<double> origen_y{0.0};

  // Handed over under `mutex`.
  mutable std::mutex mutex;
  mutable std::condition_variable cambio;
  std::shared_ptr<const Actualizacion> pendiente;
  bool programado = false;  // an idle source will apply `pendiente`
  std::uint64_t entregados = 0;
  std::uint64_t aplicados = 0;
  bool hilo_en_marcha = false;  // the loop runs and takes snapshots
  bool hilo_terminado = false;  // the thread has ended, or never started
  // The window's activation last told before the first tree, applied with that tree.
  std::optional<bool> activa_antes_del_arbol;
  bool espera_arbol = false;  // the bridge's thread waits for the first tree

  GMainContext* contexto = nullptr;
  GMainLoop* bucle = nullptr;
  GDBusConnection* sesion = nullptr;
  guint suscripcion = 0;

  // The bridge thread's own; nothing else reads them.
  bool iniciando = false;
  std::shared_ptr<const Actualizacion> actual;
  std::shared_ptr<const Actualizacion> anterior;  // kept one push longer: ATK may hold
                                                  // its texts for the ongoing request
  Indice indice;                                  // of `actual`
  Indice indice_anterior;  // of `anterior`, kept so that a push builds each index once
  std::unordered_map<NodeId, AtkObject*> objetos;  // one reference each
  AtkObject* aplicacion = nullptr;
  AtkObject* aviso = nullptr;  // the last notification told, kept while a reader reads it
  Nodo ventana_inicial;        // the window before the first tree
  bool ventana_activa = true;
  bool ventana_creada = false;

  void correr();
  const Nodo* nodo(NodeId id) const;
  AtkObject* objeto(NodeId id) const;
  gpointer objeto_o_nulo(NodeId id) const { return objeto(id); }
  NodeId foco() const { return actual ? actual->focus : kRaiz; }
  // Called on the bridge thread when a client reads the window's contents.
  void pedido_por_cliente();
  // Takes the pending snapshot, if any, and maps it; `emitir` raises the events clients
  // cache on.
  void tomar_pendiente(bool emitir);
  // Takes `nuevo` as the current snapshot, makes and drops the objects it asks for, and,
  // when `emitir`, tells what changed (`cambios_del_arbol`).
  void aplicar(std::shared_ptr<const Actualizacion> nuevo, bool emitir);
  // Makes the objects of the current snapshot's new nodes, and again those whose role
  // changed; answers the latter's old objects, by node.
  std::unordered_map<NodeId, AtkObject*> hacer_objetos();
  // Tells gone and drops the replaced objects and those of the nodes no longer there.
  void soltar_objetos(const std::unordered_map<NodeId, AtkObject*>& reemplazados, bool emitir);
  // Sends one change as its platform call; a child replaced goes as its old object.
  void enviar(const Cambio& cambio, const std::unordered_map<NodeId, AtkObject*>& reemplazados);
  // Tells `texto` as a notification of the window.
  void anunciar(const std::string& texto);
  // The window's activation or deactivation, announced.
  void activar_ventana(bool activa);
};

// The objects (objetos.cc).
AtkObject* crear_aplicacion(Nucleo* impl);
// A node's object, of the type its role asks for (the window, a text, any other node).
AtkObject* crear_objeto(Nucleo* impl, NodeId id, AtkRole rol);
// A notification of the window telling `texto`, outside the tree.
AtkObject* crear_aviso(Nucleo* impl, const std::string& texto);
AtkRole rol_de_objeto(AtkObject* objeto);  // the role it was made with
void soltar_objeto(AtkObject* objeto);     // forgets the bridge and drops the reference
void instalar_raiz(AtkObject* aplicacion);
// The characters of `texto`; none when it is not valid UTF-8.
gint caracteres(const std::string& texto);
// The key listeners registered through ATK: whether there are any (from any thread), and
// calling them all (on the bridge's thread); true when one consumed the key.
bool hay_oyentes_de_teclas();
bool llamar_oyentes_de_teclas(AtkKeyEventStruct* evento);
// A node's box, or a box in window pixels, on the screen.
AtkRectangle extents_pantalla(const Nucleo& impl, const Nodo& nodo);
AtkRectangle extents_pantalla(const Nucleo& impl, const Bounds& caja);

}  // namespace dravel_atk
