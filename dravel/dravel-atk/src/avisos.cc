#include "avisos.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace dravel_atk {

bool es_vivo(const Nodo& nodo) {
  return nodo.vivo.value_or(nodo.rol == Rol::Status || nodo.rol == Rol::Alert);
}

const std::string& texto_de(const Nodo& nodo) {
  static const std::string vacio;
  if (nodo.value) return *nodo.value;
  if (nodo.label) return *nodo.label;
  return vacio;
}

Indice::Indice(const Actualizacion& arbol) {
  nodos.reserve(arbol.nodes.size());
  padre.reserve(arbol.nodes.size());
  for (const auto& [id, nodo] : arbol.nodes) nodos.try_emplace(id, &nodo);
  for (const auto& [id, nodo] : arbol.nodes)
    for (NodeId child : nodo.children)
      if (child != kRaiz && nodos.contains(child)) padre.try_emplace(child, id);
}

std::string aviso_del_cambio(const Actualizacion& antes, const Actualizacion& ahora,
                             const std::unordered_set<NodeId>& reemplazados) {
  return aviso_del_cambio(antes, Indice(antes), ahora, Indice(ahora), reemplazados);
}

std::string aviso_del_cambio(const Actualizacion& antes, const Indice& viejo,
                             const Actualizacion& ahora, const Indice& nuevo,
                             const std::unordered_set<NodeId>& reemplazados) {
  const Nodo* ventana = nuevo.nodo(kRaiz);
  const Nodo* ventana_antes = viejo.nodo(kRaiz);
  // Another screen: a reader tells the active window's new name itself, as the name changes,
  // and then the focus that moved into the screen. A notification would tell the screen a
  // second time; the screen's own nodes are read as the reader moves over them.
  if (ventana != nullptr && ventana_antes != nullptr && ventana->label &&
      ventana->label != ventana_antes->label)
    return {};

  const NodeId foco = ahora.focus;
  // Whether `id` is the focused node or lies inside it: what the focus itself tells.
  const auto dentro_del_foco = [&](NodeId id) {
    for (int paso = 0; paso < 4096; ++paso) {
      if (id == foco) return true;
      const auto it = nuevo.padre.find(id);
      if (it == nuevo.padre.end()) return false;
      id = it->second;
    }
    return false;
  };
  // The name the reader hears of the focus now: when it moved, or its name changed.
  std::string dicho_por_el_foco;
  if (const Nodo* enfocado = foco != kRaiz ? nuevo.nodo(foco) : nullptr) {
    const Nodo* antes_foco = viejo.nodo(foco);
    if (enfocado->label &&
        (foco != antes.focus || antes_foco == nullptr || antes_foco->label != enfocado->label))
      dicho_por_el_foco = *enfocado->label;
  }

  std::vector<NodeId> contados;
  for (const auto& [id, nodo] : ahora.nodes) {
    if (!es_vivo(nodo) || nuevo.nodo(id) != &nodo) continue;
    const Nodo* previo = viejo.nodo(id);
    const bool nacido = previo == nullptr || reemplazados.contains(id);
    const std::string& texto = texto_de(nodo);
    if (texto.empty()) continue;
    if (!nacido && texto_de(*previo) == texto) continue;
    if (nacido) {
      // A live node that came up is news where its part of the window was there before (not
      // on a screen just shown) and held no such node saying the same (not one that only
      // moved along).
      const auto p = nuevo.padre.find(id);
      const Nodo* antes_padre = p != nuevo.padre.end() ? viejo.nodo(p->second) : nullptr;
      if (antes_padre == nullptr) continue;
      const bool ya_dicho =
          std::any_of(antes_padre->children.begin(), antes_padre->children.end(), [&](NodeId c) {
            const Nodo* hermano = viejo.nodo(c);
            return hermano != nullptr && hermano->rol == nodo.rol && texto_de(*hermano) == texto;
          });
      if (ya_dicho) continue;
    }
    if (dentro_del_foco(id)) continue;
    if (!dicho_por_el_foco.empty() && dicho_por_el_foco.find(texto) != std::string::npos) continue;
    contados.push_back(id);
  }
  std::unordered_set<NodeId> con_noticia_dentro;
  for (NodeId id : contados) {
    NodeId arriba = id;
    for (int paso = 0; paso < 4096; ++paso) {
      const auto it = nuevo.padre.find(arriba);
      if (it == nuevo.padre.end()) break;
      arriba = it->second;
      if (!con_noticia_dentro.insert(arriba).second) break;
    }
  }
  std::string dicho;
  for (NodeId id : contados) {
    if (con_noticia_dentro.contains(id)) continue;
    const std::string& texto = texto_de(*nuevo.nodo(id));
    // The same news from two nodes (the status bar, and the summary that says it with more)
    // is told once.
    if (dicho.find(texto) != std::string::npos) continue;
    if (!dicho.empty()) dicho += ". ";
    dicho += texto;
  }
  return dicho;
}

}  // namespace dravel_atk
