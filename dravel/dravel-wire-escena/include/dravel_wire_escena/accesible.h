// An accessibility subtree that a view carries for content it draws itself (a canvas, an
// embedded document): the runtime publishes its nodes under the carrying node. Plain values
// with no operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel_wire_escena {

// A rectangle relative to the carrying node, in logical pixels.
struct RectAccesible {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  friend bool operator==(const RectAccesible&, const RectAccesible&) = default;
};

struct NodoAccesible {
  std::vector<std::uint32_t> children;  // indices into the subtree's nodes
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> value;
  RectAccesible rect;
  bool has_role = false;
  std::uint8_t role = 0;  // the toolkit's role codes; read only when has_role
  bool disabled = false;
  bool read_only = false;
  bool required = false;
  bool clickable = false;
  bool focusable = false;
  std::optional<bool> toggled;
  std::optional<bool> expanded;

  friend bool operator==(const NodoAccesible&, const NodoAccesible&) = default;
};

// Node 0 is the root.
struct ArbolAccesible {
  std::vector<NodoAccesible> nodes;
  std::optional<std::uint32_t> focused;

  friend bool operator==(const ArbolAccesible&, const ArbolAccesible&) = default;
};

}  // namespace dravel_wire_escena
