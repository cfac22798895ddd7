// The accessibility tree of the main window: how the mounted tree of the last full frame is
// published (identifiers, roles, labels, bounds, states, actions, children, focus), how a
// view's external accessibility subtree is grafted under its node, and how the actions that
// assistive technology asks for turn back into application messages.
//
// Identifiers: 1 is the window; 1000 + i the mounted node at pre-order index i; 2^40 +
// i × 2^24 + k node k of the external subtree grafted under mounted node i.
//
// Thread-safety: pure functions over the UI thread's render cache.
#pragma once

#include <dravel_atk/arbol.h>
#include <dravel_compositor/mounted.h>
#include <dravel_layout/layout.h>
#include <dravel_wire_escena/accesible.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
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

// The whole tree of the main view. `focused` is the mounted node holding the runtime's focus.
dravel_atk::Actualizacion build_tree(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                     std::optional<size_t> focused, std::string_view title,
                                     std::uint64_t tree_id);

// The message of a press, expand or collapse on mounted node `index`, if the node takes it.
std::optional<Message> accion_propia(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                     size_t index, AccionAccesible accion);

// The message of an action on the external node `id` names, if that node takes it.
std::optional<Message> accion_externa(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                      NodeId id, AccionAccesible accion);

}  // namespace dravel_ui::a11y

namespace dravel_ui {
struct RuntimeState;
namespace eventloop {
// Publishes the tree of the last full frame through the main window's adapter (which builds
// it only while assistive technology is listening); nothing without a render cache.
void push_a11y_tree(RuntimeState& state);
}  // namespace eventloop
}  // namespace dravel_ui
