// The bridge's changes as values: see cambios.h.
#include "cambios.h"

#include <algorithm>
#include <array>

#include "avisos.h"

namespace dravel_atk {
namespace {

// The platform role of each published role, in the order of `Rol`. A labelled group is a
// panel, as a desktop toolkit's framed group is: readers tell a panel's name when the focus
// enters it, and pass over a grouping's.
constexpr std::array<AtkRole, 34> kRoles = {
    ATK_ROLE_PUSH_BUTTON, ATK_ROLE_ENTRY,      ATK_ROLE_HEADING,       ATK_ROLE_CHECK_BOX,
    ATK_ROLE_LABEL,       ATK_ROLE_LINK,       ATK_ROLE_MENU_ITEM,     ATK_ROLE_PAGE_TAB,
    ATK_ROLE_IMAGE,       ATK_ROLE_SLIDER,     ATK_ROLE_PANEL,         ATK_ROLE_PAGE_TAB_LIST,
    ATK_ROLE_TOOL_BAR,    ATK_ROLE_MENU_BAR,   ATK_ROLE_MENU,          ATK_ROLE_LIST,
    ATK_ROLE_LIST_ITEM,   ATK_ROLE_TREE,       ATK_ROLE_TREE_ITEM,     ATK_ROLE_TABLE,
    ATK_ROLE_TABLE_ROW,   ATK_ROLE_TABLE_CELL, ATK_ROLE_COLUMN_HEADER, ATK_ROLE_PROGRESS_BAR,
    ATK_ROLE_ALERT,       ATK_ROLE_STATUSBAR,  ATK_ROLE_TOOL_TIP,      ATK_ROLE_TOGGLE_BUTTON,
    ATK_ROLE_DIALOG,      ATK_ROLE_ENTRY,      ATK_ROLE_TERMINAL,      ATK_ROLE_SEPARATOR,
    ATK_ROLE_PANEL,       ATK_ROLE_FRAME,
};

// A text node's change as a reader follows it: the old text removed, the new one inserted.
void texto_cambiado(std::vector<Cambio>& out, NodeId id, const Nodo& antes, const Nodo& ahora) {
  const std::string& viejo = texto_de(antes);
  const std::string& nuevo = texto_de(ahora);
  if (viejo == nuevo) return;
  if (!viejo.empty()) out.push_back(TextoQuitado{id, viejo});
  if (!nuevo.empty()) out.push_back(TextoInsertado{id, nuevo});
}

// The pass over two snapshots, with what both parts of it look up.
struct Diferencia {
  const Actualizacion& ahora;
  const std::unordered_set<NodeId>& reemplazados;
  const Nodo& ventana_sin_arbol;
  const Indice& indice_anterior;
  const Indice& indice;
  NodeId foco_anterior;
  std::vector<Cambio> out;
  // The children that went and came are told before the focus rather than with their node.
  bool hijos_antes_del_foco = false;

  const Nodo* viejo(NodeId id) const {
    const auto it = indice_anterior.nodos.find(id);
    if (it != indice_anterior.nodos.end()) return it->second;
    return id == kRaiz ? &ventana_sin_arbol : nullptr;
  }
  // The node as it was, when it lived before as the same object; of two nodes with one
  // identifier, only the first.
  const Nodo* vivio(NodeId id, const Nodo& nodo) const {
    const Nodo* antes = viejo(id);
    if (antes == nullptr || indice.nodos.at(id) != &nodo || reemplazados.contains(id))
      return nullptr;
    return antes;
  }
  void nombres(NodeId id, const Nodo& nodo);
  void cambios(NodeId id, const Nodo& nodo);
  void hijos(NodeId id, const Nodo& antes, const Nodo& nodo);
  void foco();
};

void Diferencia::nombres(NodeId id, const Nodo& nodo) {
  const Nodo* antes = vivio(id, nodo);
  if (antes == nullptr) return;
  if (antes->label != nodo.label) out.push_back(NombreCambiado{id});
  if (antes->description != nodo.description) out.push_back(DescripcionCambiada{id});
}

// The changes of one node that lived before but its name and description, its focus left to
// the focus's own events.
void Diferencia::cambios(NodeId id, const Nodo& nodo) {
  const Nodo* antes = vivio(id, nodo);
  if (antes == nullptr) return;
  if (es_texto(rol_atk(nodo))) texto_cambiado(out, id, *antes, nodo);
  constexpr std::uint64_t kSinFoco = ~(std::uint64_t{1} << ATK_STATE_FOCUSED);
  const std::uint64_t a = estados(*antes, foco_anterior == id) & kSinFoco;
  const std::uint64_t b = estados(nodo, ahora.focus == id) & kSinFoco;
  for (int s = 0; s < ATK_STATE_LAST_DEFINED; ++s) {
    if (((a ^ b) >> s) & 1u) {
      out.push_back(EstadoCambiado{id, static_cast<AtkStateType>(s), ((b >> s) & 1u) != 0});
    }
  }
  if (antes->bounds != nodo.bounds) out.push_back(LimitesCambiados{id});
  if (!hijos_antes_del_foco || id == kRaiz) hijos(id, *antes, nodo);
}

// The children that went, last first, then those that came, first first. A child made again
// for a new role goes as its old object and comes as its new one.
void Diferencia::hijos(NodeId id, const Nodo& antes, const Nodo& nodo) {
  const auto sigue = [&](NodeId child) { return !reemplazados.contains(child); };
  if (antes.children == nodo.children &&
      std::all_of(nodo.children.begin(), nodo.children.end(), sigue))
    return;
  std::unordered_set<NodeId> quedan;
  for (NodeId c : nodo.children)
    if (sigue(c)) quedan.insert(c);
  const std::unordered_set<NodeId> estaban(antes.children.begin(), antes.children.end());
  for (size_t i = antes.children.size(); i-- > 0;) {
    const NodeId child = antes.children[i];
    if (quedan.contains(child)) continue;
    out.push_back(HijoQuitado{id, static_cast<std::uint32_t>(i), child});
  }
  for (size_t i = 0; i < nodo.children.size(); ++i) {
    const NodeId child = nodo.children[i];
    if (estaban.contains(child) && sigue(child)) continue;
    out.push_back(HijoAnadido{id, static_cast<std::uint32_t>(i), child});
  }
}

// The focus leaving the old node, when it is still there as itself, and reaching the new
// one, when the push leaves it there: a reader reads the node it is told of, and one the push
// takes away is gone by then. A node made again for a new role while it keeps the focus is
// focused anew.
void Diferencia::foco() {
  const NodeId foco = ahora.focus;
  if (foco != foco_anterior) {
    if (indice.nodos.contains(foco_anterior) && !reemplazados.contains(foco_anterior))
      out.push_back(EstadoCambiado{foco_anterior, ATK_STATE_FOCUSED, false});
    if (foco == kRaiz || indice.nodos.contains(foco))
      out.push_back(EstadoCambiado{foco, ATK_STATE_FOCUSED, true});
  } else if (reemplazados.contains(foco)) {
    out.push_back(EstadoCambiado{foco, ATK_STATE_FOCUSED, true});
  }
}

}  // namespace

std::vector<Cambio> cambios_del_arbol(const Actualizacion& antes, const Actualizacion& ahora,
                                      const std::unordered_set<NodeId>& reemplazados,
                                      const Nodo& ventana_sin_arbol) {
  return cambios_del_arbol(antes, Indice(antes), ahora, Indice(ahora), reemplazados,
                           ventana_sin_arbol);
}

std::vector<Cambio> cambios_del_arbol(const Actualizacion& antes, const Indice& viejo,
                                      const Actualizacion& ahora, const Indice& nuevo,
                                      const std::unordered_set<NodeId>& reemplazados,
                                      const Nodo& ventana_sin_arbol) {
  Diferencia d{ahora, reemplazados, ventana_sin_arbol, viejo, nuevo, antes.focus, {}};
  const NodeId foco = ahora.focus;
  // The window first: its name tells the screen now shown. Then the focus, before anything
  // else changes under it: a reader then takes what follows for changes away from the new
  // focus (the page tab that showed the screen is not told again), and the focus is told
  // once, by its new name, which is told just before it (a reader keeps the names it was
  // told and reads the focus by them). A node born focused, or made again for a new role,
  // has no earlier state to differ from.
  //
  // When the push tells a focus, the children that went and came anywhere are told before it:
  // a reader speaks the new focus with what it holds, by the children it was told of, and
  // reads a node that went away when its going comes after.
  d.hijos_antes_del_foco = foco != d.foco_anterior || reemplazados.contains(foco);
  if (const auto it = d.indice.nodos.find(kRaiz); it != d.indice.nodos.end()) {
    d.nombres(kRaiz, *it->second);
    d.cambios(kRaiz, *it->second);
  }
  if (d.hijos_antes_del_foco) {
    for (const auto& [id, nodo] : ahora.nodes) {
      if (id == kRaiz) continue;
      if (const Nodo* antes = d.vivio(id, nodo)) d.hijos(id, *antes, nodo);
    }
  }
  if (const auto it = d.indice.nodos.find(foco); foco != kRaiz && it != d.indice.nodos.end())
    d.nombres(foco, *it->second);
  d.foco();
  for (const auto& [id, nodo] : ahora.nodes) {
    if (id == kRaiz) continue;
    if (id != foco) d.nombres(id, nodo);
    d.cambios(id, nodo);
  }
  // A status that comes up tells its text as a live region's addition does; after the
  // focus, so that a reader takes a status born focused for the new focus.
  for (const auto& [id, nodo] : ahora.nodes) {
    if (d.indice.nodos.at(id) != &nodo) continue;
    const bool nacido =
        (id != kRaiz && !d.indice_anterior.nodos.contains(id)) || reemplazados.contains(id);
    if (nacido && (nodo.rol == Rol::Status || nodo.rol == Rol::Alert) && es_vivo(nodo))
      texto_cambiado(d.out, id, Nodo{}, nodo);
  }
  // What changed in the statuses and the other nodes marked live, told as one notification,
  // which every reader speaks.
  std::string dicho = aviso_del_cambio(antes, viejo, ahora, nuevo, reemplazados);
  if (!dicho.empty()) d.out.push_back(Anuncio{std::move(dicho)});
  return std::move(d.out);
}

AtkRole rol_atk(const Nodo& nodo) {
  // ATK tells a toggle button from a push button by its role; a switch is one.
  if (nodo.rol == Rol::Button && nodo.toggled) return ATK_ROLE_TOGGLE_BUTTON;
  return kRoles[static_cast<size_t>(nodo.rol)];
}

bool es_texto(AtkRole rol) {
  for (size_t i = 0; i < kRoles.size(); ++i)
    if (kRoles[i] == rol && ofrece_texto(static_cast<Rol>(i))) return true;
  return false;
}

std::uint64_t estados(const Nodo& nodo, bool enfocado) {
  std::uint64_t bits = 0;
  const auto poner = [&](AtkStateType s) { bits |= std::uint64_t{1} << s; };
  // What a clipping view cuts away is not visible; what lies out of sight is not showing.
  if (nodo.visible) poner(ATK_STATE_VISIBLE);
  if (nodo.visible && nodo.mostrado) poner(ATK_STATE_SHOWING);
  if (!nodo.disabled) {
    poner(ATK_STATE_ENABLED);
    poner(ATK_STATE_SENSITIVE);
  }
  if (nodo.rol == Rol::Window) poner(ATK_STATE_ACTIVE);
  if (nodo.acciones.tiene(Accion::Focus)) poner(ATK_STATE_FOCUSABLE);
  if (enfocado) poner(ATK_STATE_FOCUSED);
  if (nodo.rol == Rol::Tab) {
    // A page tab's state is whether it is the page shown: its selection, as in a notebook,
    // which readers do not tell as a change of the tab pressed to show another page.
    poner(ATK_STATE_SELECTABLE);
    if (nodo.toggled == true) poner(ATK_STATE_SELECTED);
  } else if (nodo.toggled) {
    poner(ATK_STATE_CHECKABLE);
    if (*nodo.toggled) poner(nodo.rol == Rol::Button ? ATK_STATE_PRESSED : ATK_STATE_CHECKED);
  }
  if (nodo.expanded) {
    poner(ATK_STATE_EXPANDABLE);
    if (*nodo.expanded) poner(ATK_STATE_EXPANDED);
  }
  const bool campo = nodo.rol == Rol::TextInput || nodo.rol == Rol::MultilineTextInput;
  if (campo) poner(nodo.rol == Rol::TextInput ? ATK_STATE_SINGLE_LINE : ATK_STATE_MULTI_LINE);
  if (nodo.read_only) {
    poner(ATK_STATE_READ_ONLY);
  } else if (campo) {
    poner(ATK_STATE_EDITABLE);
  }
  if (nodo.required) poner(ATK_STATE_REQUIRED);
  return bits;
}

}  // namespace dravel_atk
