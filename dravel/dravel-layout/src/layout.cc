/*
 * Runs the layout engine on a tree and turns its parent-relative boxes into absolute rectangles,
 * kept in an open-addressing hash map from node to Rect. A compute call runs the engine first,
 * then empties the map it was handed, then walks down from the root, storing each node's position
 * before its children's. The map's slots, entry count and capacity change together, and its
 * lookups rely on a free slot being left. Engine errors come back as LayoutError values.
 */
#include "dravel_layout/layout.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/fatal.h"
#include "base/texto.h"
#include "base/try.h"
#include "fmt/format.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dravel_layout {
namespace {

constexpr const char* kEngineName = "dravel-flex";

// A float in the debug texts: the shortest decimal form that reads back as the same value,
// always with a decimal point, so that a whole number shows as "15.0" rather than "15".
// Exponent forms ("1e+20") and non-finite values ("inf", "nan") are written as they are.
std::string float_debug(float value) {
  std::string text = fmt::format("{}", value);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

LayoutError engine_error(const dravel_flex::Error& error) {
  return LayoutError{LayoutError::Kind::Engine, dravel_flex::display(error)};
}

}  // namespace

std::string debug_string(const Rect& rect) {
  return fmt::format("Rect {{ x: {}, y: {}, w: {}, h: {} }}", float_debug(rect.x),
                     float_debug(rect.y), float_debug(rect.w), float_debug(rect.h));
}

std::string debug_string(const LayoutError& error) {
  return "Engine(" + base::texto::citar(error.message) + ")";
}

std::string display(const LayoutError& error) {
  return std::string(kEngineName) + ": " + error.message;
}

ComputedLayout::ComputedLayout()
    : seed_(std::random_device{}() | (uint64_t{std::random_device{}()} << 32)) {}

// The mask acts as a modulo only because the slot count is a power of two, and it needs at least
// one slot: get returns early on an empty table and insert makes room first.
size_t ComputedLayout::slot_for(uint32_t key) const {
  return XXH3_64bits_withSeed(&key, sizeof key, seed_) & (slots_.size() - 1);
}

// Capacity 8 gives (32 + 2) / 3 = 11 and so 16 slots; capacity 3 gives 4. There are always more
// slots than entries, which is what ends the probing loops in get and insert.
void ComputedLayout::rebuild(size_t capacity) {
  capacity = std::max(capacity, size_);
  // Room for `capacity` entries at a load of at most three quarters.
  size_t slot_count = capacity == 0 ? 0 : std::bit_ceil((capacity * 4 + 2) / 3);
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slot_count, Slot{});
  // Set before the entries go back in, so that insert finds room and does not call rebuild again;
  // insert also counts size_ up anew from zero.
  capacity_ = capacity;
  size_ = 0;
  for (const Slot& slot : old)
    if (slot.key != 0) insert(NodeId{slot.key - 1}, slot.rect);
}

void ComputedLayout::reserve(size_t count) {
  if (count > capacity_) rebuild(count);
}

std::optional<Rect> ComputedLayout::get(NodeId node) const {
  if (slots_.empty()) return std::nullopt;
  // Keys are shifted by one because 0 marks a free slot; rebuild takes the one off again.
  uint32_t key = node.index + 1;
  for (size_t i = slot_for(key);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].key == key) return slots_[i].rect;
    // Entries are not removed one by one, so a free slot proves that the key is not further along.
    if (slots_[i].key == 0) return std::nullopt;
  }
}

void ComputedLayout::insert(NodeId node, Rect rect) {
  if (size_ + 1 > capacity_) rebuild(std::max<size_t>(8, capacity_ * 2));
  uint32_t key = node.index + 1;
  for (size_t i = slot_for(key);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].key == key) {
      slots_[i].rect = rect;
      return;
    }
    if (slots_[i].key == 0) {
      slots_[i] = Slot{key, rect};
      ++size_;
      return;
    }
  }
}

// Keeps the storage unless it is over four times the entries just held, and then shrinks it to
// twice their number. Capacity 32 survives 31 entries, but after 5 entries (32 > 20) it becomes
// 10.
void ComputedLayout::limpiar() {
  size_t needed = std::max<size_t>(size_, 1);
  size_ = 0;
  if (capacity_ > 4 * needed) {
    // Emptied first so that rebuild finds no old entries to put back.
    slots_.clear();
    rebuild(2 * needed);
    return;
  }
  std::fill(slots_.begin(), slots_.end(), Slot{});
}

// On an error the rectangles stored so far stay in out.
std::expected<void, LayoutError> flatten(const LayoutTree& tree, NodeId node, float parent_x,
                                         float parent_y, ComputedLayout& out) {
  const dravel_flex::Tree& engine = tree.engine();
  auto layout = engine.layout(node);
  if (!layout) {
    // Callers only pass ids of this tree; anything else is a broken invariant.
    base::fatal("dravel_layout::flatten: " + dravel_flex::display(layout.error()));
  }
  const dravel_flex::Layout& box = layout->get();
  float x = parent_x + box.location.x;
  float y = parent_y + box.location.y;
  out.insert(node, Rect{x, y, box.size.width, box.size.height});
  auto count = engine.child_count(node);
  if (!count) return std::unexpected(engine_error(count.error()));
  for (size_t i = 0; i < *count; ++i) {
    auto child = engine.child_at(node, i);
    if (!child) return std::unexpected(engine_error(child.error()));
    TRY(flatten(tree, *child, x, y, out));
  }
  return {};
}

LayoutTree::LayoutTree() : tree_(16) { tree_.set_rounding(dravel_flex::Rounding::On); }

std::expected<NodeId, LayoutError> LayoutTree::leaf(Style style) {
  auto id = tree_.new_leaf(std::move(style));
  if (!id) return std::unexpected(engine_error(id.error()));
  return *id;
}

std::expected<NodeId, LayoutError> LayoutTree::node(Style style, std::span<const NodeId> children) {
  auto id = tree_.new_with_children(std::move(style), children);
  if (!id) return std::unexpected(engine_error(id.error()));
  return *id;
}

void LayoutTree::clear() { tree_.clear(); }

std::expected<ComputedLayout, LayoutError> LayoutTree::compute(NodeId root, float width,
                                                               float height) {
  return compute_and_flatten(root, width, height, nullptr, ComputedLayout{});
}

std::expected<ComputedLayout, LayoutError> LayoutTree::compute_and_flatten(
    NodeId root, float width, float height, const dravel_flex::MeasureFunction* measure,
    ComputedLayout layout) {
  dravel_flex::Size<AvailableSpace> space{AvailableSpace::definite(width),
                                          AvailableSpace::definite(height)};
  // The engine rounds the boxes itself when its rounding is on.
  auto computed =
      measure ? tree_.compute_layout(root, space, *measure) : tree_.compute_layout(root, space);
  if (!computed) return std::unexpected(engine_error(computed.error()));
  // Done only once the engine has succeeded, and before flatten, so that entries of an earlier
  // tree cannot answer for node ids used again.
  layout.limpiar();
  TRY(flatten(*this, root, 0.0f, 0.0f, layout));
  return layout;
}

}  // namespace dravel_layout
