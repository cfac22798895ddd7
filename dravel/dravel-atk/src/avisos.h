// What a reader is told as a notification when the window's tree changes: the news that the
// focus does not tell. Pure C++ over two snapshots, with no ATK, so that what a push
// announces is checked without a bus.
//
// Thread-safety: a pure function over values.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "dravel_atk/arbol.h"

namespace dravel_atk {

// A snapshot's nodes by identifier (of two with one identifier, the first) and each node's
// parent, built once per snapshot and shared by everything a push computes from it. It points
// into the snapshot, which must outlive it.
struct Indice {
  std::unordered_map<NodeId, const Nodo*> nodos;
  std::unordered_map<NodeId, NodeId> padre;

  Indice() = default;
  explicit Indice(const Actualizacion& arbol);
  // The node of that identifier, or null when the snapshot has none.
  const Nodo* nodo(NodeId id) const {
    const auto it = nodos.find(id);
    return it != nodos.end() ? it->second : nullptr;
  }
};

// The notification for the push from `antes` to `ahora`, empty when there is none:
// - when the window's name changed (another screen is shown), none: a reader tells the window's
//   new name itself, and the screen's own nodes are read as the reader moves over them, not
//   told as they come up;
// - otherwise the texts of the live nodes (statuses, alerts, nodes marked live) that changed,
//   or came up where their part of the window was already there, in tree order, joined by
//   ". ", leaving out what lies inside the focus, what the focus's name already says when
//   the focus moved or was renamed, what a text told before it already says, and, of a live
//   node that holds another told now, the outer one.
// `reemplazados` names the nodes whose object was made again for a new role: they are
// taken as come up.
std::string aviso_del_cambio(const Actualizacion& antes, const Actualizacion& ahora,
                             const std::unordered_set<NodeId>& reemplazados = {});
// The same, over the snapshots' indices already built (`viejo` of `antes`, `nuevo` of
// `ahora`).
std::string aviso_del_cambio(const Actualizacion& antes, const Indice& viejo,
                             const Actualizacion& ahora, const Indice& nuevo,
                             const std::unordered_set<NodeId>& reemplazados);

// Whether a reader is told of the node's changes away from the focus: a status, an alert, or
// a node marked so, unless it is marked never to be.
bool es_vivo(const Nodo& nodo);
// The text a text node offers: its value when it has one, else its label, else nothing.
const std::string& texto_de(const Nodo& nodo);

}  // namespace dravel_atk
