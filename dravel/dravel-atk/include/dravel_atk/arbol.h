// The accessibility tree a window publishes: its nodes by identifier, the root and the
// focused node. The runtime builds a complete `Actualizacion` for every push and hands it to
// the bridge, which keeps it as an immutable snapshot; nothing is diffed on the way in.
//
// Thread-safety: plain values. A snapshot handed to the bridge is shared read-only between
// the thread that built it and the bridge's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravel_atk {

using NodeId = std::uint64_t;

inline constexpr NodeId kRaiz = 1;

// The published roles: the toolkit's role codes 0 to 32 in their order, then the window.
enum class Rol : std::uint8_t {
  Button,
  TextInput,
  Heading,
  CheckBox,
  Label,
  Link,
  MenuItem,
  Tab,
  Image,
  Slider,
  Group,
  TabList,
  Toolbar,
  MenuBar,
  Menu,
  List,
  ListItem,
  Tree,
  TreeItem,
  Table,
  Row,
  Cell,
  ColumnHeader,
  ProgressIndicator,
  Alert,
  Status,
  Tooltip,
  Switch,
  Dialog,
  MultilineTextInput,
  Terminal,
  Splitter,
  GenericContainer,
  Window,
};

// Whether a node of the role offers its text through the text interface: a text a reader
// reads (a label, a heading, a status, an alert).
constexpr bool ofrece_texto(Rol rol) {
  return rol == Rol::Label || rol == Rol::Heading || rol == Rol::Status || rol == Rol::Alert;
}

// The actions assistive technology may ask of a node.
enum class Accion : std::uint8_t { Click, Focus, Collapse, Expand, ScrollIntoView };
inline constexpr int kAcciones = 5;

// A set of actions, one bit per `Accion`.
struct Acciones {
  std::uint8_t bits = 0;

  bool tiene(Accion accion) const { return (bits >> static_cast<int>(accion)) & 1u; }
  void poner(Accion accion) { bits |= static_cast<std::uint8_t>(1u << static_cast<int>(accion)); }
  friend bool operator==(Acciones, Acciones) = default;
};

// Window pixels, x0 ≤ x1 and y0 ≤ y1; the window's own are (0, 0) to its size.
struct Bounds {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A line of a node's text as the screen lays it out: its first character, counted in the
// characters of the text the node offers, and its box in window pixels.
struct Renglon {
  std::uint32_t inicio = 0;
  Bounds caja;
  friend bool operator==(const Renglon&, const Renglon&) = default;
};

struct Nodo {
  Rol rol = Rol::GenericContainer;
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> value;
  std::optional<Bounds> bounds;
  std::optional<bool> toggled;  // off or on; absent: not a toggle
  std::optional<bool> expanded;
  bool disabled = false;
  bool read_only = false;
  bool required = false;
  // Some of the node lies on the screen: inside the window and inside every clipping view
  // around it. A node scrolled out of view is not shown.
  bool mostrado = true;
  // The node is not clipped away whole by a clipping view around it (a scroll area moved
  // past it, a row that cuts it off): it is hidden from sight, not merely out of the window.
  bool visible = true;
  // Whether a change to its name or text, or its coming up, is told to a reader away from the
  // focus: absent, as its role says (a status's and an alert's are); true, though it is
  // neither (a card whose name sums up its result); false, never, though it is one (a notice
  // whose news another node tells in its own words).
  std::optional<bool> vivo;
  // A heading's level, told as the attribute "level".
  std::optional<std::uint8_t> nivel;
  // A text the node offers through the text interface for a reader to read when asked, never
  // told as it comes or changes (a certificate's token under its code).
  std::optional<std::string> texto_a_pedido;
  // The lines the node's text is laid out in on the screen, first to last, when the text it
  // offers is the one it shows; none: the text is one line, in the node's box. A reader reviews
  // the screen, and reads a text aloud, line by line.
  std::vector<Renglon> renglones;
  Acciones acciones;
  std::vector<NodeId> children;

  friend bool operator==(const Nodo&, const Nodo&) = default;
};

// One complete tree. The root is `kRaiz`.
struct Actualizacion {
  std::vector<std::pair<NodeId, Nodo>> nodes;
  NodeId root = kRaiz;
  std::uint64_t tree_id = 0;
  NodeId focus = kRaiz;

  friend bool operator==(const Actualizacion&, const Actualizacion&) = default;
};

// An action requested by assistive technology. `data` is whatever the request carried
// beside the action; the runtime ignores it.
struct PeticionAccion {
  Accion accion = Accion::Click;
  NodeId target = 0;
  std::optional<std::string> data;
};

}  // namespace dravel_atk
