// Builds a layout tree with arbitrary styles (flex and grid, absolute boxes, odd lengths
// such as negative, huge and not-a-number values) from the input, lays it out, then changes
// one node and lays it out again. The layout must never crash or hang, and the relayout
// from the caches must give exactly the boxes a fresh tree gives.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "dravel_flex/tree.h"

namespace {

using namespace dravel_flex;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  bool empty() const { return position_ >= size_; }

  float number() {
    uint8_t code = byte();
    switch (code) {
      case 250:
        return std::numeric_limits<float>::quiet_NaN();
      case 251:
        return std::numeric_limits<float>::infinity();
      case 252:
        return -50.0f;
      case 253:
        return 1e30f;
      default:
        return static_cast<float>(code) * 1.5f;
    }
  }
  Length length() {
    switch (byte() % 4) {
      case 0:
        return Length::automatic();
      case 1:
        return Length::percent(number() / 100.0f);
      default:
        return Length::px(number());
    }
  }
  Edges<Length> edges() { return {length(), length(), length(), length()}; }
  TrackBreadth breadth() {
    switch (byte() % 6) {
      case 0:
        return TrackBreadth::fixed(length());
      case 1:
        return TrackBreadth::min_content();
      case 2:
        return TrackBreadth::max_content();
      case 3:
        return TrackBreadth::fr(number() / 10.0f);
      case 4:
        return TrackBreadth::fit_content(length());
      default:
        return TrackBreadth::automatic();
    }
  }
  std::vector<TrackEntry> tracks() {
    std::vector<TrackEntry> entries(byte() % 4);
    for (TrackEntry& entry : entries) {
      entry.repetitions = static_cast<uint16_t>(1 + byte() % 3);
      entry.tracks.push_back(TrackSize::minmax(breadth(), breadth()));
    }
    return entries;
  }
  GridPlacement placement() {
    uint8_t kind = byte() % 3;
    int16_t value = static_cast<int16_t>(static_cast<int8_t>(byte()));
    if (kind == 1) return GridPlacement::line(value);
    if (kind == 2) return GridPlacement::span(value);
    return GridPlacement::automatic();
  }

  Style style() {
    Style style;
    uint8_t flags = byte();
    style.display = static_cast<Display>(flags % 3);
    style.position = (flags & 8) ? Position::Absolute : Position::Relative;
    style.flex_direction = static_cast<FlexDirection>((flags >> 4) % 4);
    style.flex_wrap = static_cast<FlexWrap>((flags >> 6) % 3);
    uint8_t present = byte();
    if (present & 1) style.size = {length(), length()};
    if (present & 2) style.min_size = {length(), length()};
    if (present & 4) style.max_size = {length(), length()};
    if (present & 8) style.margin = edges();
    if (present & 16) style.padding = edges();
    if (present & 32) style.inset = edges();
    if (present & 64) style.gap = {length(), length()};
    if (present & 128) style.border = edges();
    style.flex_grow = number() / 50.0f;
    style.flex_shrink = number() / 50.0f;
    style.flex_basis = length();
    uint8_t align = byte();
    if (align & 1) style.align_items = static_cast<AlignItems>(byte() % 7);
    if (align & 2) style.align_self = static_cast<AlignItems>(byte() % 7);
    if (align & 4) style.justify_content = static_cast<AlignContent>(byte() % 9);
    if (align & 8) style.align_content = static_cast<AlignContent>(byte() % 9);
    if (align & 16) style.justify_items = static_cast<AlignItems>(byte() % 7);
    if (style.display == Display::Grid) {
      style.grid_template_columns = tracks();
      style.grid_template_rows = tracks();
      style.grid_auto_flow = static_cast<GridAutoFlow>(byte() % 4);
      if (byte() & 1) style.grid_auto_rows = {TrackSize::single(breadth())};
    }
    if (align & 32) style.grid_column = {placement(), placement()};
    if (align & 64) style.grid_row = {placement(), placement()};
    return style;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

struct Built {
  Tree tree;
  NodeId root;
  std::vector<uint8_t> words;  // per node, for the measure function
};

// The same bytes always build the same tree, so two builds can be compared.
Built build(const uint8_t* data, size_t size) {
  Built built;
  Reader reader(data, size);
  std::vector<NodeId> open;  // nodes without a parent yet
  for (int count = 0; count < 48 && !reader.empty(); ++count) {
    Style style = reader.style();
    size_t take = std::min<size_t>(reader.byte() % 5, open.size());
    std::vector<NodeId> children(open.end() - take, open.end());
    open.resize(open.size() - take);
    NodeId node = *built.tree.new_with_children(style, children);
    built.words.resize(node.index + 1);
    built.words[node.index] = reader.byte();
    open.push_back(node);
  }
  built.root = *built.tree.new_with_children(Style{}, open);
  built.words.resize(built.root.index + 1);
  return built;
}

Measurement measure(const std::vector<uint8_t>& words, Size<std::optional<float>> known,
                    Size<AvailableSpace> available, NodeId node) {
  float count = static_cast<float>(words[node.index] % 16);
  float width =
      known.width ? *known.width
      : available.width.is_definite()
          ? std::min(available.width.value, count * 10.0f)
          : (available.width.kind == AvailableSpace::Kind::MinContent ? 10.0f : count * 10.0f);
  float lines = width > 0 ? std::ceil(count * 10.0f / std::max(10.0f, width)) : count;
  // Half the leaves have a first baseline, some of them odd.
  std::optional<float> baseline;
  if (words[node.index] & 16) baseline = (words[node.index] & 32) ? 9.0f : -4.0f;
  if ((words[node.index] & 48) == 48) baseline = std::numeric_limits<float>::quiet_NaN();
  return {{width, known.height.value_or(lines * 12.0f)}, baseline};
}

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Size<AvailableSpace> window{AvailableSpace::definite(static_cast<float>(data[0]) * 4.0f),
                              AvailableSpace::definite(static_cast<float>(data[1]) * 4.0f)};
  Built cached = build(data + 2, size - 2);
  auto measure_cached = [&](Size<std::optional<float>> known, Size<AvailableSpace> available,
                            NodeId node) { return measure(cached.words, known, available, node); };
  if (!cached.tree.compute_layout(cached.root, window, measure_cached)) std::abort();

  // Change one node's content and lay out again from the caches.
  if (cached.root.index == 0) return 0;
  uint32_t changed = data[size - 1] % cached.root.index;
  cached.words[changed] = static_cast<uint8_t>(cached.words[changed] + 3);
  if (!cached.tree.mark_dirty(NodeId{changed})) std::abort();
  if (!cached.tree.compute_layout(cached.root, window, measure_cached)) std::abort();

  Built fresh = build(data + 2, size - 2);
  fresh.words[changed] = cached.words[changed];
  auto measure_fresh = [&](Size<std::optional<float>> known, Size<AvailableSpace> available,
                           NodeId node) { return measure(fresh.words, known, available, node); };
  if (!fresh.tree.compute_layout(fresh.root, window, measure_fresh)) std::abort();
  for (uint32_t i = 0; i < fresh.tree.node_count(); ++i) {
    const Layout& a = cached.tree.unrounded_layout(NodeId{i})->get();
    const Layout& b = fresh.tree.unrounded_layout(NodeId{i})->get();
    if (!same(a.location.x, b.location.x) || !same(a.location.y, b.location.y) ||
        !same(a.size.width, b.size.width) || !same(a.size.height, b.size.height)) {
      std::fprintf(stderr, "node %u: relayout (%g %g %g %g) differs from fresh (%g %g %g %g)\n", i,
                   a.location.x, a.location.y, a.size.width, a.size.height, b.location.x,
                   b.location.y, b.size.width, b.size.height);
      if (std::getenv("LAYOUT_FUZZ_DUMP")) {
        std::fprintf(stderr, "changed %u root %u\n", changed, cached.root.index);
        for (uint32_t n = 0; n < fresh.tree.node_count(); ++n) {
          const Style& st = fresh.tree.style(NodeId{n})->get();
          auto parent = *fresh.tree.parent(NodeId{n});
          const Layout& c = cached.tree.unrounded_layout(NodeId{n})->get();
          const Layout& f = fresh.tree.unrounded_layout(NodeId{n})->get();
          std::fprintf(stderr,
                       "n%u parent %d disp %d pos %d dir %d wrap %d words %u | cached %g %g %g %g "
                       "| fresh %g %g %g %g\n",
                       n, parent ? (int)parent->index : -1, (int)st.display, (int)st.position,
                       (int)st.flex_direction, (int)st.flex_wrap, fresh.words[n] % 16, c.location.x,
                       c.location.y, c.size.width, c.size.height, f.location.x, f.location.y,
                       f.size.width, f.size.height);
        }
      }
      std::abort();
    }
  }
  return 0;
}
