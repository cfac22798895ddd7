// What a push of the window's tree tells the platform, computed from two snapshots as values
// in the order they are sent, with no object and no bus: the bridge maps each to its call
// (motor.cc), and the order is checked by tests without a reader.
//
// Thread-safety: pure functions over values.
#pragma once

#include <atk/atk.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "avisos.h"
#include "dravel_atk/arbol.h"

namespace dravel_atk {

// The node's name changed.
struct NombreCambiado {
  NodeId id;
  friend bool operator==(const NombreCambiado&, const NombreCambiado&) = default;
};
// The node's description changed.
struct DescripcionCambiada {
  NodeId id;
  friend bool operator==(const DescripcionCambiada&, const DescripcionCambiada&) = default;
};
// A text node's old text went away, all of it.
struct TextoQuitado {
  NodeId id;
  std::string texto;
  friend bool operator==(const TextoQuitado&, const TextoQuitado&) = default;
};
// A text node's new text came in, all of it.
struct TextoInsertado {
  NodeId id;
  std::string texto;
  friend bool operator==(const TextoInsertado&, const TextoInsertado&) = default;
};
// One of the node's states turned on or off; the focus too, told as the focus moves.
struct EstadoCambiado {
  NodeId id;
  AtkStateType estado;
  bool valor;
  friend bool operator==(const EstadoCambiado&, const EstadoCambiado&) = default;
};
// The node's box moved or changed its size.
struct LimitesCambiados {
  NodeId id;
  friend bool operator==(const LimitesCambiados&, const LimitesCambiados&) = default;
};
// The child at `indice` of the parent's old children went away: the object it had before.
struct HijoQuitado {
  NodeId padre;
  std::uint32_t indice;
  NodeId hijo;
  friend bool operator==(const HijoQuitado&, const HijoQuitado&) = default;
};
// The child at `indice` of the parent's new children came in: the object it has now.
struct HijoAnadido {
  NodeId padre;
  std::uint32_t indice;
  NodeId hijo;
  friend bool operator==(const HijoAnadido&, const HijoAnadido&) = default;
};
// A notification of the window, told once (see `aviso_del_cambio`).
struct Anuncio {
  std::string texto;
  friend bool operator==(const Anuncio&, const Anuncio&) = default;
};

using Cambio = std::variant<NombreCambiado, DescripcionCambiada, TextoQuitado, TextoInsertado,
                            EstadoCambiado, LimitesCambiados, HijoQuitado, HijoAnadido, Anuncio>;

// What the push from `antes` to `ahora` tells, in the order it is told:
// - the window first, its name telling the screen now shown, then its other changes;
// - when the focus moves (or its node is made again), the children that went and came under
//   every other node that lived before, in tree order;
// - the new focus's name, then the focus leaving the old node and reaching the new one, when
//   the push leaves that node there;
// - every other node that lived before, in tree order: its name and description, its text
//   (removed, then inserted), its states, its box, then, when they were not told before the
//   focus, the children that went (last first) and came (first first);
// - the text of each status or alert that came up, after the focus, so that one born focused
//   is taken for the new focus;
// - the notification, when the push has one.
// `reemplazados` names the nodes whose object is made again for a new role: each is a new
// node to a reader, with no earlier state to differ from. `ventana_sin_arbol` is the window
// as it was before `antes` held one.
std::vector<Cambio> cambios_del_arbol(const Actualizacion& antes, const Actualizacion& ahora,
                                      const std::unordered_set<NodeId>& reemplazados = {},
                                      const Nodo& ventana_sin_arbol = {});
// The same, over the snapshots' indices already built (`viejo` of `antes`, `nuevo` of
// `ahora`).
std::vector<Cambio> cambios_del_arbol(const Actualizacion& antes, const Indice& viejo,
                                      const Actualizacion& ahora, const Indice& nuevo,
                                      const std::unordered_set<NodeId>& reemplazados,
                                      const Nodo& ventana_sin_arbol);

// The platform role of a node's object.
AtkRole rol_atk(const Nodo& nodo);
// Whether objects of the role offer the text interface and tell its changes.
bool es_texto(AtkRole rol);
// The node's platform states, one bit each.
std::uint64_t estados(const Nodo& nodo, bool enfocado);

}  // namespace dravel_atk
