#include "a11y/arbol.h"

#include <base/texto.h>
#include <dravel_compositor/accesible.h>
#include <dravel_compositor/render/rango.h>

#include <algorithm>

namespace dravel_ui::a11y {
namespace {

using dravel_atk::Accion;
using dravel_atk::Nodo;
using dravel_atk::Rol;
using dravel_compositor::MountedNode;

bool clickable(const MountedNode& node) { return node.on_click || node.on_click_at; }

bool described(const MountedNode& node) {
  return node.semantics && node.semantics->role != dravel_compositor::kRoleGeneric;
}

bool hidden(const MountedNode& node) { return node.semantics && node.semantics->hidden == true; }

// Press, with expand or collapse by the expanded state.
void con_pulsar(Nodo& nodo) {
  nodo.acciones.poner(Accion::Click);
  if (nodo.expanded) nodo.acciones.poner(*nodo.expanded ? Accion::Collapse : Accion::Expand);
}

dravel_atk::Bounds bounds_de(float x, float y, float w, float h) {
  return {x, y, static_cast<double>(x) + w, static_cast<double>(y) + h};
}

dravel_atk::Bounds cortar(const dravel_atk::Bounds& a, const dravel_atk::Bounds& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The part of `b` inside `zona`: a box wholly outside it shrinks, empty, to the zone's nearest
// edge.
dravel_atk::Bounds dentro_de(const dravel_atk::Bounds& b, const dravel_atk::Bounds& zona) {
  const auto a_la_zona = [](double v, double desde, double hasta) {
    return std::clamp(v, desde, std::max(desde, hasta));
  };
  return {a_la_zona(b.x0, zona.x0, zona.x1), a_la_zona(b.y0, zona.y0, zona.y1),
          a_la_zona(b.x1, zona.x0, zona.x1), a_la_zona(b.y1, zona.y0, zona.y1)};
}

// Whether a part of `b` lies inside `zona`. A node without area (an empty text, a line) is
// inside when it touches the zone; one with area needs some of its area inside.
bool toca(const dravel_atk::Bounds& b, const dravel_atk::Bounds& zona) {
  if (b.x1 <= b.x0 || b.y1 <= b.y0)
    return b.x0 <= zona.x1 && b.x1 >= zona.x0 && b.y0 <= zona.y1 && b.y1 >= zona.y0;
  return b.x0 < zona.x1 && b.x1 > zona.x0 && b.y0 < zona.y1 && b.y1 > zona.y0;
}

// Calls the node's positional click handler at (x, y), or takes its click message.
std::optional<Message> pulsar(const MountedNode& node, const dravel_layout::ComputedLayout& layout,
                              float x, float y) {
  if (node.on_click_at) {
    const auto rect = layout.get(node.layout_node);
    if (!rect) return std::nullopt;
    return (*node.on_click_at)(x, y, rect->w, rect->h);
  }
  return node.on_click;
}

// For every node, how many clickable nodes that are not described its subtree holds (two
// standing for two or more) and the first of them: a described node's click target without
// scanning its subtree again for each described ancestor, which deep nesting makes quadratic.
struct Objetivos {
  std::vector<std::uint8_t> cuenta;
  std::vector<size_t> primero;

  explicit Objetivos(Nodes nodes) : cuenta(nodes.size(), 0), primero(nodes.size(), 0) {
    for (size_t i = nodes.size(); i-- > 0;) {
      const bool propio = clickable(nodes[i]) && !described(nodes[i]);
      std::uint8_t c = propio ? 1 : 0;
      size_t first = i;
      const size_t end = std::min(nodes[i].subtree_end, nodes.size());
      for (size_t j = i + 1; j < end; j = std::max(j + 1, nodes[j].subtree_end)) {
        if (cuenta[j] == 0) continue;
        if (c == 0) first = primero[j];
        c = static_cast<std::uint8_t>(std::min(2, c + cuenta[j]));
      }
      cuenta[i] = c;
      primero[i] = first;
    }
  }
  // The target of node i, which is described and has no click handler of its own.
  std::optional<size_t> de(size_t i) const {
    return cuenta[i] == 1 ? std::optional<size_t>(primero[i]) : std::nullopt;
  }
};

}  // namespace

std::optional<size_t> mounted_idx_for(NodeId id) {
  if (id < kPrimerMontado || id >= kBaseExterna) return std::nullopt;
  return static_cast<size_t>(id - kPrimerMontado);
}

Rol rol_de(std::uint8_t code) {
  return code <= dravel_compositor::kRoleGeneric ? static_cast<Rol>(code) : Rol::GenericContainer;
}

Rol rol_de_nodo(const MountedNode& node) {
  if (described(node)) return rol_de(node.semantics->role);
  if (node.text) return Rol::Label;
  return Rol::GenericContainer;
}

const std::vector<NodeId>& Identidades::asignar(Nodes nodes) {
  const auto bytes = [](char marca, std::uint64_t v) {
    std::string out(1, marca);
    for (int b = 0; b < 8; ++b) out += static_cast<char>((v >> (8 * b)) & 0xff);
    return out;
  };
  // Each node's place: its own key, else its parent's place and its position there.
  std::vector<std::string> lugar(nodes.size());
  std::vector<size_t> padres;  // the open ancestors, innermost last
  std::vector<size_t> hijos_vistos(nodes.size(), 0);
  std::unordered_map<std::string, NodeId> nuevo;
  nuevo.reserve(nodes.size());
  std::unordered_map<std::string, size_t> repetidas;
  ids_.assign(nodes.size(), 0);
  indices_.clear();
  indices_.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    while (!padres.empty() && i >= nodes[padres.back()].subtree_end) padres.pop_back();
    const MountedNode& node = nodes[i];
    if (node.focus_key) {
      lugar[i] = bytes('f', *node.focus_key);
    } else if (node.geometry_key) {
      lugar[i] = bytes('g', *node.geometry_key);
    } else if (padres.empty()) {
      lugar[i] = "r";
    } else {
      const size_t p = padres.back();
      lugar[i] = lugar[p] + bytes('/', hijos_vistos[p]);
    }
    if (!padres.empty()) ++hijos_vistos[padres.back()];
    std::string clave = lugar[i];
    const auto rol = static_cast<std::uint8_t>(rol_de_nodo(node));
    const bool alterna = node.semantics && (node.semantics->checked || node.semantics->pressed);
    clave += '#';
    clave += static_cast<char>(rol);
    clave += alterna ? 't' : '-';
    // Two nodes with one key (a key given twice) are told apart by their order. Only a
    // repeated key is counted: most frames have none.
    if (nuevo.contains(clave)) {
      const size_t n = ++repetidas[clave];
      clave += bytes('~', n);
    }
    NodeId id = 0;
    if (const auto it = por_clave_.find(clave); it != por_clave_.end()) {
      id = it->second;
    } else {
      id = siguiente_++;
    }
    nuevo.emplace(std::move(clave), id);
    ids_[i] = id;
    indices_.emplace(id, i);
    if (node.subtree_end > i + 1) padres.push_back(i);
  }
  por_clave_ = std::move(nuevo);
  return ids_;
}

std::optional<size_t> Identidades::indice(NodeId id) const {
  const auto it = indices_.find(id);
  if (it == indices_.end()) return std::nullopt;
  return it->second;
}

bool es_campo(bool has_role, std::uint8_t role) {
  return has_role && (role == dravel_compositor::kRoleTextInput ||
                      role == dravel_compositor::kRoleMultilineTextInput);
}

void apply_semantics(const dravel_compositor::SemanticsSpec& s, Nodo& nodo) {
  if (s.label) nodo.label = *s.label;
  if (s.description) nodo.description = *s.description;
  if (s.value) nodo.value = *s.value;
  if (s.checked) {
    nodo.toggled = *s.checked;
  } else if (s.pressed) {
    nodo.toggled = *s.pressed;
  }
  if (s.expanded) nodo.expanded = *s.expanded;
  if (s.disabled == true) nodo.disabled = true;
  if (s.read_only == true) nodo.read_only = true;
  if (s.required == true) nodo.required = true;
  if (s.live) nodo.vivo = *s.live;
  if (s.level) nodo.nivel = *s.level;
}

std::optional<NodeId> injertar_externo(std::vector<std::pair<NodeId, Nodo>>& nodes, size_t carrier,
                                       const dravel_wire_escena::ArbolAccesible& arbol, float ox,
                                       float oy, bool has_action_handler) {
  // Only the first 2^24 nodes have identifiers of their own under the carrier.
  const size_t count = std::min<size_t>(arbol.nodes.size(), kPasoExterno);
  if (count == 0) return std::nullopt;
  // Links only point forward, so no cycle can form.
  std::vector<bool> alcanzable(count, false);
  alcanzable[0] = true;
  for (size_t k = 0; k < count; ++k) {
    if (!alcanzable[k]) continue;
    for (std::uint32_t c : arbol.nodes[k].children) {
      if (c < count && c > k) alcanzable[c] = true;
    }
  }
  const NodeId base = kBaseExterna + static_cast<NodeId>(carrier) * kPasoExterno;
  for (size_t k = 0; k < count; ++k) {
    if (!alcanzable[k]) continue;
    const dravel_wire_escena::NodoAccesible& e = arbol.nodes[k];
    Nodo nodo;
    nodo.rol = e.has_role && e.role < dravel_compositor::kRoleGeneric ? static_cast<Rol>(e.role)
                                                                      : Rol::GenericContainer;
    nodo.bounds = bounds_de(ox + e.rect.x, oy + e.rect.y, e.rect.w, e.rect.h);
    nodo.label = e.label;
    nodo.description = e.description;
    nodo.value = e.value;
    nodo.toggled = e.toggled;
    nodo.expanded = e.expanded;
    nodo.disabled = e.disabled;
    nodo.read_only = e.read_only;
    nodo.required = e.required;
    if (e.clickable) con_pulsar(nodo);
    if (e.focusable || es_campo(e.has_role, e.role)) nodo.acciones.poner(Accion::Focus);
    if (has_action_handler) nodo.acciones.poner(Accion::ScrollIntoView);
    for (std::uint32_t c : e.children) {
      if (c < count && c > k) nodo.children.push_back(base + c);
    }
    nodes.emplace_back(base + k, std::move(nodo));
  }
  if (arbol.focused && *arbol.focused < count && alcanzable[*arbol.focused]) {
    return base + *arbol.focused;
  }
  return std::nullopt;
}

std::optional<size_t> objetivo_click(Nodes nodes, size_t index) {
  if (index >= nodes.size()) return std::nullopt;
  std::optional<size_t> target;
  for (size_t j = index + 1; j < nodes[index].subtree_end && j < nodes.size(); ++j) {
    if (described(nodes[j]) || !clickable(nodes[j])) continue;
    if (target) return std::nullopt;
    target = j;
  }
  return target;
}

namespace {

constexpr size_t kNinguno = static_cast<size_t>(-1);

// A clipping node open around the node being published: where its subtree ends and the part
// of the window it leaves in sight.
struct Recorte {
  size_t fin;
  dravel_atk::Bounds zona;
};

// One pass of `build_tree` over the mounted nodes, with what its steps share.
struct Construccion {
  Nodes nodes;
  const dravel_layout::ComputedLayout& layout;
  std::span<const NodeId> ids;
  std::optional<dravel_atk::Bounds> ventana;
  dravel_text::Typesetter* typesetter;  // none: no text's lines are published
  bool propios;                         // whether `ids` names every mounted node
  dravel_atk::Actualizacion update;

  // Made at the first described node without a click handler: most trees need no targets.
  std::optional<Objetivos> objetivos;
  size_t hidden_end = 0;
  std::optional<size_t> enfocado_semantico;
  // The first graft that reported a focused node: its carrier and that node.
  std::optional<std::pair<size_t, NodeId>> injerto_enfocado;
  // Where each published node went in the update, by mounted index, and its published parent;
  // the nodes open around the node being published, and the clipping nodes among them (the
  // innermost last).
  std::vector<size_t> en_update;
  std::vector<size_t> padre;
  std::vector<size_t> abiertos;
  std::vector<Recorte> recortes;

  NodeId id_de(size_t i) const { return propios ? ids[i] : node_id_for(i); }
};

// The window, holding the first mounted node unless it is hidden.
void publicar_ventana(Construccion& c, std::string_view title) {
  Nodo raiz;
  raiz.rol = Rol::Window;
  raiz.label = std::string(title);
  raiz.bounds = c.ventana;
  if (!c.nodes.empty() && !hidden(c.nodes[0])) raiz.children.push_back(c.id_de(0));
  c.update.nodes.emplace_back(dravel_atk::kRaiz, std::move(raiz));
}

// What holds the node being published in sight: the window, cut by the clipping nodes open
// around it.
std::optional<dravel_atk::Bounds> a_la_vista(const Construccion& c) {
  if (c.recortes.empty()) return c.ventana;
  return c.ventana ? cortar(c.recortes.back().zona, *c.ventana) : c.recortes.back().zona;
}

// The clipping walk at a node with a box: whether its clipping nodes leave some of it, then
// the window; a clipping node opens the part of the window its subtree is seen through. The
// node then reports the part of its box in sight, as a control cut by a scroll area's edge or
// by the window is seen, so that no box reaches past what holds it.
void recortar(Construccion& c, const MountedNode& node, Nodo& nodo) {
  const bool cortado = !c.recortes.empty() && !toca(*nodo.bounds, c.recortes.back().zona);
  nodo.visible = !cortado;
  nodo.mostrado = !cortado && (!c.ventana || toca(*nodo.bounds, *c.ventana));
  const std::optional<dravel_atk::Bounds> vista = a_la_vista(c);
  if (node.clip) {
    dravel_atk::Bounds zona = *nodo.bounds;
    if (!c.recortes.empty()) zona = cortar(zona, c.recortes.back().zona);
    c.recortes.push_back({node.subtree_end, zona});
  }
  if (vista) nodo.bounds = dentro_de(*nodo.bounds, *vista);
}

// The lines a text node's text is painted in, when the text the node offers is the one it
// shows: each from its first character, in the box its line takes, seen through what the node
// is seen through.
void poner_renglones(Construccion& c, const MountedNode& node, const dravel_layout::Rect& rect,
                     Nodo& nodo) {
  const std::string& contenido = node.text->content;
  if ((nodo.value ? nodo.value : nodo.label) != contenido) return;
  namespace rango = dravel_compositor::render::rango;
  const rango::TextoDispuesto dispuesto =
      rango::disponer_texto(*c.typesetter, *node.text, rango::caja_de_texto(node, rect));
  const std::optional<dravel_atk::Bounds> vista = a_la_vista(c);
  size_t byte = 0;
  std::uint32_t caracter = 0;
  for (const dravel_shape::Line& linea : dispuesto.layout.lines()) {
    for (const size_t hasta = std::min(linea.text_start, contenido.size()); byte < hasta; ++byte)
      if (base::texto::es_frontera(contenido, byte)) ++caracter;
    const double x = dispuesto.x + linea.offset;
    const double y = dispuesto.y + linea.top;
    dravel_atk::Bounds caja{x, y, x + linea.width, y + linea.height};
    if (vista) caja = dentro_de(caja, *vista);
    nodo.renglones.push_back({caracter, caja});
  }
}

// The external subtree a node carries, grafted under the carrier's own identifier (its index
// without identities).
void injertar(Construccion& c, size_t i, size_t at,
              const std::optional<dravel_layout::Rect>& rect) {
  const MountedNode& node = c.nodes[i];
  const size_t portador = c.propios ? static_cast<size_t>(c.ids[i]) : i;
  const NodeId raiz_externa = kBaseExterna + static_cast<NodeId>(portador) * kPasoExterno;
  const size_t primero = c.update.nodes.size();
  const auto foco =
      injertar_externo(c.update.nodes, portador, *node.accessible_subtree, rect ? rect->x : 0.0f,
                       rect ? rect->y : 0.0f, node.accessible_action != nullptr);
  // The grafted nodes are seen through what the carrier is seen through, itself included.
  if (const std::optional<dravel_atk::Bounds> vista = a_la_vista(c))
    for (size_t k = primero; k < c.update.nodes.size(); ++k)
      if (auto& b = c.update.nodes[k].second.bounds) b = dentro_de(*b, *vista);
  c.update.nodes[at].second.children.push_back(raiz_externa);
  if (foco && !c.injerto_enfocado) c.injerto_enfocado = std::pair{i, *foco};
}

// Mounted node i as published, unless it or a node around it is hidden.
void publicar_nodo(Construccion& c, size_t i) {
  const MountedNode& node = c.nodes[i];
  if (i < c.hidden_end) return;
  if (hidden(node)) {
    c.hidden_end = std::max(c.hidden_end, node.subtree_end);
    return;
  }
  while (!c.abiertos.empty() && i >= c.nodes[c.abiertos.back()].subtree_end) c.abiertos.pop_back();
  while (!c.recortes.empty() && i >= c.recortes.back().fin) c.recortes.pop_back();
  if (!c.abiertos.empty()) c.padre[i] = c.abiertos.back();
  Nodo nodo;
  nodo.rol = rol_de_nodo(node);
  const auto rect = c.layout.get(node.layout_node);
  if (rect) {
    nodo.bounds = bounds_de(rect->x, rect->y, rect->w, rect->h);
    recortar(c, node, nodo);
  }
  if (node.semantics) apply_semantics(*node.semantics, nodo);
  if (auto label = dravel_compositor::accesible::etiqueta(node)) nodo.label = std::move(label);
  if (c.typesetter && rect && node.text && dravel_atk::ofrece_texto(nodo.rol))
    poner_renglones(c, node, *rect, nodo);
  if (node.focus_key) nodo.acciones.poner(Accion::Focus);
  // What Ctrl+C copies from the node (a certificate's token) is not offered as its text: a
  // reader's review and its reading of the whole window read every text in sight, whole,
  // and a token is hundreds of characters no one listens to. Ctrl+C hands it over.
  if (clickable(node)) {
    con_pulsar(nodo);
  } else if (described(node)) {
    if (!c.objetivos) c.objetivos.emplace(c.nodes);
    if (c.objetivos->de(i)) con_pulsar(nodo);
  }
  for (size_t child : dravel_compositor::accesible::direct_children(c.nodes, i)) {
    nodo.children.push_back(c.id_de(child));
  }
  if (!c.enfocado_semantico && node.semantics && node.semantics->focused == true) {
    c.enfocado_semantico = i;
  }
  const size_t at = c.update.nodes.size();
  c.en_update[i] = at;
  c.update.nodes.emplace_back(c.id_de(i), std::move(nodo));
  if (node.subtree_end > i + 1) c.abiertos.push_back(i);
  if (node.accessible_subtree && !node.accessible_subtree->nodes.empty()) injertar(c, i, at, rect);
}

// A node that holds a node in sight is in sight too, wherever its own box lies (a box
// without size whose content overflows it, a row moved off by its parent's padding).
void extender_lo_visto(Construccion& c) {
  for (size_t i = c.nodes.size(); i-- > 0;) {
    if (c.en_update[i] == kNinguno || c.padre[i] == kNinguno) continue;
    const Nodo& hijo = c.update.nodes[c.en_update[i]].second;
    Nodo& suyo = c.update.nodes[c.en_update[c.padre[i]]].second;
    suyo.mostrado = suyo.mostrado || hijo.mostrado;
    suyo.visible = suyo.visible || hijo.visible;
  }
}

// The focus: the node given, else the first marked focused; inside it, a graft's own focus.
void poner_foco(Construccion& c, std::optional<size_t> focused) {
  const std::optional<size_t> candidato = focused ? focused : c.enfocado_semantico;
  if (candidato) {
    c.update.focus = c.injerto_enfocado && c.injerto_enfocado->first == *candidato
                         ? c.injerto_enfocado->second
                         : c.id_de(*candidato);
  } else {
    c.update.focus = c.injerto_enfocado ? c.injerto_enfocado->second : dravel_atk::kRaiz;
  }
}

}  // namespace

dravel_atk::Actualizacion build_tree(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                     std::optional<size_t> focused, std::string_view title,
                                     std::uint64_t tree_id, std::span<const NodeId> ids,
                                     std::optional<dravel_atk::Bounds> ventana,
                                     dravel_text::Typesetter* typesetter) {
  Construccion c{
      nodes, layout, ids, ventana, typesetter, ids.size() == nodes.size() && !nodes.empty(), {}};
  c.update.tree_id = tree_id;
  c.update.nodes.reserve(nodes.size() + 1);
  c.en_update.assign(nodes.size(), kNinguno);
  c.padre.assign(nodes.size(), kNinguno);
  publicar_ventana(c, title);
  for (size_t i = 0; i < nodes.size(); ++i) publicar_nodo(c, i);
  extender_lo_visto(c);
  poner_foco(c, focused);
  return std::move(c.update);
}

std::optional<Message> accion_propia(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                     size_t index, AccionAccesible accion) {
  if (index >= nodes.size()) return std::nullopt;
  const MountedNode& node = nodes[index];
  const auto& semantics = node.semantics;
  switch (accion) {
    case AccionAccesible::Click:
      break;
    case AccionAccesible::Expand:
      if (!semantics || semantics->expanded != false) return std::nullopt;
      break;
    case AccionAccesible::Collapse:
      if (!semantics || semantics->expanded != true) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  std::optional<size_t> acting;
  if (clickable(node)) {
    acting = index;
  } else if (described(node)) {
    acting = objetivo_click(nodes, index);
  }
  if (!acting) return std::nullopt;
  const MountedNode& target = nodes[*acting];
  const auto rect = layout.get(target.layout_node);
  const float w = rect ? rect->w : 0.0f;
  const float h = rect ? rect->h : 0.0f;
  return pulsar(target, layout, w * 0.5f, h * 0.5f);
}

std::optional<Message> accion_externa(Nodes nodes, const dravel_layout::ComputedLayout& layout,
                                      NodeId id, AccionAccesible accion) {
  if (id < kBaseExterna) return std::nullopt;
  const NodeId relativo = id - kBaseExterna;
  const NodeId carrier = relativo / kPasoExterno;
  const NodeId k = relativo % kPasoExterno;
  if (carrier >= nodes.size()) return std::nullopt;
  const MountedNode& node = nodes[carrier];
  if (!node.accessible_subtree || k >= node.accessible_subtree->nodes.size()) return std::nullopt;
  const dravel_wire_escena::NodoAccesible& e = node.accessible_subtree->nodes[k];
  bool acepta = false;
  switch (accion) {
    case AccionAccesible::Click:
      acepta = e.clickable;
      break;
    case AccionAccesible::Focus:
      acepta = e.focusable || es_campo(e.has_role, e.role);
      break;
    case AccionAccesible::Collapse:
      acepta = e.clickable && e.expanded == true;
      break;
    case AccionAccesible::Expand:
      acepta = e.clickable && e.expanded == false;
      break;
    case AccionAccesible::ScrollIntoView:
      if (!node.accessible_action) return std::nullopt;
      return (*node.accessible_action)(static_cast<std::uint32_t>(k));
    case AccionAccesible::Otra:
      break;
  }
  if (!acepta || !node.on_click_at) return std::nullopt;
  const auto rect = layout.get(node.layout_node);
  if (!rect) return std::nullopt;
  const float x = std::clamp(e.rect.x + e.rect.w * 0.5f, 0.0f, std::max(0.0f, rect->w));
  const float y = std::clamp(e.rect.y + e.rect.h * 0.5f, 0.0f, std::max(0.0f, rect->h));
  return (*node.on_click_at)(x, y, rect->w, rect->h);
}

}  // namespace dravel_ui::a11y
