// The layout tree: nodes with a style each, leaves sized by a caller-supplied measure
// function, and the computation of flexbox, grid and absolutely positioned layout with CSS
// semantics. Every node keeps caches of the sizes it was asked for, so after one node is
// marked dirty a new computation redoes only that node and its ancestors.
//
// Thread-safety: a tree is not synchronised; use it from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dravel_flex/style.h"

namespace dravel_flex {

// A node's handle. Handles are indices into the tree's storage and stay valid until `clear`.
struct NodeId {
  uint32_t index = 0;
  bool operator==(const NodeId&) const = default;
};

// The space offered to a node in one axis: a definite number of pixels, or the room for
// its min-content or max-content size.
struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0.0f;

  static constexpr AvailableSpace definite(float pixels) { return {Kind::Definite, pixels}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0.0f}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0.0f}; }
  constexpr bool is_definite() const { return kind == Kind::Definite; }
  constexpr std::optional<float> as_optional() const {
    if (kind == Kind::Definite) return value;
    return std::nullopt;
  }
  bool operator==(const AvailableSpace&) const = default;
};

// A node's computed box: its border box, positioned relative to its parent's border box.
struct Layout {
  Point<float> location{};
  Size<float> size{};
  bool operator==(const Layout&) const = default;
};

enum class ErrorKind : uint8_t {
  InvalidNode,            // the id names no node of the tree
  ChildIndexOutOfBounds,  // a child index past the node's child count
  ChildAlreadyHasParent,  // a node was given as the child of a second parent
};

struct Error {
  ErrorKind kind = ErrorKind::InvalidNode;
  NodeId node{};
  size_t child_index = 0;
  size_t child_count = 0;
  bool operator==(const Error&) const = default;
};

// The error's message, in English, naming the node and the index where they matter.
std::string display(const Error& error);

// A non-owning reference to a callable, so that the engine can call the caller's measure
// function without allocating or being a template.
template <typename Signature>
class FunctionRef;

template <typename Result, typename... Arguments>
class FunctionRef<Result(Arguments...)> {
 public:
  template <typename Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef> &&
           std::is_invocable_r_v<Result, Callable&, Arguments...>)
      FunctionRef(Callable&& callable)  // NOLINT: implicit by design, like std::function_ref.
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, Arguments... arguments) -> Result {
          return std::invoke(*static_cast<std::remove_reference_t<Callable>*>(object),
                             std::forward<Arguments>(arguments)...);
        }) {}

  Result operator()(Arguments... arguments) const {
    return call_(object_, std::forward<Arguments>(arguments)...);
  }

 private:
  void* object_;
  Result (*call_)(void*, Arguments...);
};

// What a measure function reports of a leaf's content: its size and, for content with a
// first line of text, the distance from the content box's top edge to that line's baseline.
// A leaf without a baseline aligns as if its bottom border edge were one. A plain content size
// converts to a measurement without a baseline.
struct Measurement {
  Size<float> size{};
  std::optional<float> first_baseline;

  Measurement() : first_baseline(std::nullopt) {}
  Measurement(Size<float> content_size,  // NOLINT: implicit, so a size alone answers.
              std::optional<float> baseline = std::nullopt)
      : size(content_size), first_baseline(baseline) {}
};

// Sizes a leaf's content. `known` holds the content-box dimensions the layout has already
// fixed; `available` the content-box space offered in each axis. Returns the content size,
// with the first baseline when the content has one.
using MeasureFunction = FunctionRef<Measurement(Size<std::optional<float>> known,
                                                Size<AvailableSpace> available, NodeId node)>;

enum class Rounding : uint8_t { Off, On };

class Tree {
 public:
  Tree() : Tree(16) {}
  explicit Tree(size_t capacity);
  ~Tree();
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  std::expected<NodeId, Error> new_leaf(Style style);
  // A node whose children are `children`, in order; none of them may have a parent yet.
  std::expected<NodeId, Error> new_with_children(Style style, std::span<const NodeId> children);
  // Appends `child`, which must not have a parent, to `parent`'s children.
  std::expected<void, Error> add_child(NodeId parent, NodeId child);

  // Removes every node; the storage is kept for the next nodes, whose ids start again at 0.
  void clear();
  size_t node_count() const;

  std::expected<std::reference_wrapper<const Style>, Error> style(NodeId node) const;
  // Replaces the node's style and marks it dirty.
  std::expected<void, Error> set_style(NodeId node, Style style);
  // Drops the cached layouts of the node and of every ancestor.
  std::expected<void, Error> mark_dirty(NodeId node);
  std::expected<bool, Error> dirty(NodeId node) const;

  std::expected<size_t, Error> child_count(NodeId node) const;
  std::expected<NodeId, Error> child_at(NodeId node, size_t index) const;
  std::expected<std::span<const NodeId>, Error> children(NodeId node) const;
  std::expected<std::optional<NodeId>, Error> parent(NodeId node) const;

  // With rounding on (the default), each computation ends by snapping every box to whole
  // pixels; `layout` then reads the rounded boxes and `unrounded_layout` the exact ones.
  void set_rounding(Rounding rounding) { rounding_ = rounding; }
  Rounding rounding() const { return rounding_; }

  // Lays out the tree under `root` in the given space. Leaves are sized by `measure`; the
  // overload without one sizes every leaf's content as empty.
  std::expected<void, Error> compute_layout(NodeId root, Size<AvailableSpace> available,
                                            MeasureFunction measure);
  std::expected<void, Error> compute_layout(NodeId root, Size<AvailableSpace> available);

  std::expected<std::reference_wrapper<const Layout>, Error> layout(NodeId node) const;
  std::expected<std::reference_wrapper<const Layout>, Error> unrounded_layout(NodeId node) const;

  // Whether the last computation ran the node's layout algorithm instead of answering from
  // its caches. Lets callers (and tests) see how far a change spread.
  std::expected<bool, Error> recomputed_in_last_pass(NodeId node) const;

  // The engine's internals; not part of the interface.
  struct Node;
  class Engine;

 private:
  std::expected<void, Error> check(NodeId node) const;

  std::vector<Node> nodes_;
  Rounding rounding_ = Rounding::On;
  uint32_t pass_ = 0;
};

}  // namespace dravel_flex

template <>
struct std::hash<dravel_flex::NodeId> {
  size_t operator()(dravel_flex::NodeId id) const noexcept {
    return std::hash<uint32_t>{}(id.index);
  }
};
