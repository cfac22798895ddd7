// The accessibility tree of the main window: how the mounted tree of the last full frame is
// published (identifiers, roles, labels, bounds, states, actions, children, focus), how a
// view's external accessibility subtree is grafted under its node, and how the actions that
// assistive technology asks for turn back into application messages.
//
// Identifiers: 1 is the window; each mounted node has an identifier of 1000 or more that is
// its own for as long as the node lives (`Identidades`), never handed to another node; 2^40 +
// c × 2^24 + k is node k of the external subtree grafted under the mounted node whose
// identifier is c. Without identities (`build_tree` given none), mounted node i is 1000 + i.
//
// Thread-safety: pure functions over the UI thread's render cache.
#pragma once

#include <dravel_atk/arbol.h>
#include <dravel_compositor/mounted.h>
#include <dravel_layout/layout.h>
#include <dravel_text/typesetter.h>
#include <dravel_wire_escena/accesible.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dravel_ui/user_event.h"

namespace dravel_ui::a11y {

using dravel_atk::NodeId;
using Nodes = std::span<const dravel_compositor::MountedNode>;

inline constexpr NodeId kPrimerMontado = 1000;
inline constexpr NodeId kBaseExterna = NodeId{1} << 40;
inline constexpr NodeId kPasoExterno = NodeId{1} << 24;

inline NodeId node_id_for(size_t index) { return kPrimerMontado + index; }
// The mounted index an identifier names: 1000 ≤ id < 2^40.
std::optional<size_t> mounted_idx_for(NodeId id);

// The published role of a toolkit role code (a generic container for codes above 32).
dravel_atk::Rol rol_de(std::uint8_t code);

// The published role of a mounted node: its semantic role when it has one; else a label when
// it shows a text of its own (a text the reader reads); else a generic container.
dravel_atk::Rol rol_de_nodo(const dravel_compositor::MountedNode& node);

// The identifiers of the mounted nodes, each a node's own for the node's life. A node is
// known from frame to frame by its focus key, else its geometry key, else its place under its
// nearest ancestor with such a key (the positions down from it), and by its published role: a
// node whose role changes is a new node. A node missing from a frame is gone, and its
// identifier is never given again.
class Identidades {
 public:
  // Takes the nodes of a new frame; their identifiers, by pre-order index.
  const std::vector<NodeId>& asignar(Nodes nodes);
  // The identifiers of the last frame taken.
  const std::vector<NodeId>& ids() const { return ids_; }
  // The pre-order index, in the last frame taken, of the node `id` names.
  std::optional<size_t> indice(NodeId id) const;

 private:
  std::unordered_map<std::string, NodeId> por_clave_;
  std::unordered_map<NodeId, size_t> indices_;
  std::vector<NodeId> ids_;
  NodeId siguiente_ = kPrimerMontado;
};

// Whether an external node is a text field: it has a role, and the role is a single- or
// multi-line text input.
bool es_campo(bool has_role, std::uint8_t role);

// Copies the semantics into the published node: texts when present, toggled (else pressed),
// expanded, and the flags that are true.
void apply_semantics(const dravel_compositor::SemanticsSpec& semantics, dravel_atk::Nodo& nodo);

// Appends the nodes of `arbol` reachable from its root by forward links, as the graft under
// mounted node `carrier` whose top-left corner is (ox, oy). Returns the identifier of the
// subtree's focused node when it is set, in range and reachable.
std::optional<NodeId> injertar_externo(std::vector<std::pair<NodeId, dravel_atk::Nodo>>& nodes,
                                       size_t carrier,
                                       const dravel_wire_escena::ArbolAccesible& arbol, float ox,
                                       float oy, bool has_action_handler);

// The node a described node's press acts on when it has no click handler of its own: the one
// clickable node of its subtree, described descendants passed over (but not their subtrees).
std::optional<size_t> objetivo_click(Nodes nodes, size_t index);

// The whole tree of the main view. `focused` is the mounted node holding the runtime's focus;
// `ids` the nodes' identifiers (empty: 1000 + i); `ventana` the window's own bounds, (0, 0) to
// its size, which the window reports as its extents and outside which nothing is shown.
// A node is shown when some of it lies inside the window and inside every clipping node
// around it, or when a node inside it is shown; it is visible unless those clipping nodes
// cut it away whole. Its bounds are the part of its box inside them (a box cut away whole
// shrinks, empty, to their nearest edge), and so are a grafted subtree's. Given `typesetter`,
// each text a reader reads is laid out as it is painted, and when the text it offers is the
// one it shows, its lines go with it, each cut as its node is.
dravel_atk::Actualizacion build_tree(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                     std::optional<size_t> focused, std::string_view title,
                                     std::uint64_t tree_id, std::span<const NodeId> ids = {},
                                     std::optional<dravel_atk::Bounds> ventana = std::nullopt,
                                     dravel_text::Typesetter* typesetter = nullptr);

// The message of a press, expand or collapse on mounted node `index`, if the node takes it.
std::optional<Message> accion_propia(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                     size_t index, AccionAccesible accion);

// The message of an action on the external node `id` names, if that node takes it.
std::optional<Message> accion_externa(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                      NodeId id, AccionAccesible accion);

}  // namespace dravel_ui::a11y
