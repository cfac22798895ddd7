/*
 * Paints a mounted tree while reusing scenes recorded for its repaint boundaries. paint_cached
 * scans the nodes in pre-order for boundaries that stand under no layer, then walks them left to
 * right and paints the gaps between them directly, so drawing order stays that of the tree. For a
 * boundary it hashes what painting would read from the subtree, and on a match appends the stored
 * scene at the boundary's present position instead of painting again. Content the hash does not
 * cover must make is_dynamic answer true, or an old picture would be shown. Entries whose key was
 * not marked as seen are dropped at the end of the frame.
 */
#include "dravel_compositor/render/cache.h"

#include <variant>
#include <vector>

#include "dravel_compositor/render/medicion.h"
#include "dravel_compositor/render/rango.h"
#include "render/hasher.h"

namespace dravel_compositor::render::cache {
namespace {

void hash_color(const Color& colour, FrameHasher& h) {
  h.number(colour.r);
  h.number(colour.g);
  h.number(colour.b);
  h.number(colour.a);
}

void hash_point(const dravel_scene::Point& p, FrameHasher& h) {
  h.number(p.x);
  h.number(p.y);
}

// Feeds a presence flag before the value, so an unset field differs from one set to zero, and a
// value cannot pass for that of the neighbouring optional field.
template <typename T, typename F>
void hash_optional(const std::optional<T>& value, FrameHasher& h, F&& each) {
  h.boolean(value.has_value());
  if (value) each(*value);
}

void hash_affine(const Affine& t, FrameHasher& h) {
  for (double v : t.m) h.number(v);
}

void hash_insets(const Insets& i, FrameHasher& h) {
  h.number(i.top);
  h.number(i.right);
  h.number(i.bottom);
  h.number(i.left);
}

void hash_shadow(const Shadow& s, FrameHasher& h) {
  hash_color(s.colour, h);
  h.number(s.blur);
  h.number(s.offset_x);
  h.number(s.offset_y);
  h.number(s.spread);
}

void hash_gradient(const Gradient& g, FrameHasher& h) {
  // The kind of geometry goes in first because the kinds feed different fields; without it, equal
  // runs of numbers from two kinds could hash the same.
  h.value(uint8_t(g.geometry.index()));
  std::visit(
      [&](const auto& geometry) {
        using G = std::decay_t<decltype(geometry)>;
        if constexpr (std::is_same_v<G, dravel_scene::LinearGeometry>) {
          hash_point(geometry.start, h);
          hash_point(geometry.end, h);
        } else if constexpr (std::is_same_v<G, dravel_scene::RadialGeometry>) {
          hash_point(geometry.start_centre, h);
          h.number(geometry.start_radius);
          hash_point(geometry.end_centre, h);
          h.number(geometry.end_radius);
        } else {
          hash_point(geometry.centre, h);
          h.number(geometry.start_angle);
          h.number(geometry.end_angle);
        }
      },
      g.geometry);
  h.value(g.extend);
  h.value(g.interpolation);
  h.value(g.hue);
  // The count marks where the stops end and the next field begins. The stops are hashed in order,
  // so swapping two of them changes the result.
  h.value(uint64_t{g.stops.size()});
  for (const auto& stop : g.stops) {
    h.number(stop.offset);
    hash_color(stop.color, h);
  }
}

void hash_image(const ImageBrush& image, FrameHasher& h) {
  // The pixels by their identity: a scene names an image, it does not copy it.
  h.value(image.image.pixels.id());
  h.value(image.image.format);
  h.value(image.image.alpha_type);
  h.value(image.image.width);
  h.value(image.image.height);
  h.value(image.x_extend);
  h.value(image.y_extend);
  h.value(image.quality);
  h.number(image.alpha);
}

void hash_text(const TextSpec& t, FrameHasher& h) {
  h.text(t.content);
  h.text(t.features);
  h.text(t.variations);
  hash_optional(t.family, h, [&](const std::string& f) { h.text(f); });
  hash_optional(t.max_lines, h, [&](size_t n) { h.value(uint64_t{n}); });
  hash_optional(t.runs, h, [&](const auto& runs) {
    h.value(uint64_t{runs.size()});
    for (const auto& run : runs) {
      h.value(uint64_t{run.start});
      h.value(uint64_t{run.end});
      for (float c : run.colour) h.number(c);
    }
  });
  // Each override in a span carries its own presence flag: a span with italic set to false hashes
  // differently from one that leaves italic unset.
  hash_optional(t.spans, h, [&](const auto& spans) {
    h.value(uint64_t{spans.size()});
    for (const dravel_text::TextSpan& span : spans) {
      hash_optional(span.family, h, [&](const std::string& f) { h.text(f); });
      hash_optional(span.size, h, [&](float v) { h.number(v); });
      hash_optional(span.weight, h, [&](float v) { h.number(v); });
      hash_optional(span.colour, h, [&](const auto& c) {
        for (float v : c) h.number(v);
      });
      hash_optional(span.italic, h, [&](bool v) { h.boolean(v); });
      hash_optional(span.underline, h, [&](bool v) { h.boolean(v); });
      hash_optional(span.strikethrough, h, [&](bool v) { h.boolean(v); });
      hash_optional(span.keep_together, h, [&](bool v) { h.boolean(v); });
      h.value(uint64_t{span.start});
      h.value(uint64_t{span.end});
    }
  });
  hash_color(t.colour, h);
  h.number(t.size);
  h.number(t.weight);
  h.number(t.line_height);
  h.number(t.letter_spacing);
  h.number(t.word_spacing);
  h.number(t.stretch);
  h.boolean(t.italic);
  h.boolean(t.ellipsis);
  h.boolean(t.underline);
  h.boolean(t.strikethrough);
  h.boolean(t.no_wrap);
  h.boolean(t.break_anywhere);
  h.value(t.align);
}

void hash_clip_shapes(const MountedNode& n, FrameHasher& h) {
  hash_optional(n.clip_margin, h, [&](const Insets& i) { hash_insets(i, h); });
  hash_optional(n.clip_inset, h, [&](const Insets& i) { hash_insets(i, h); });
  hash_optional(n.clip_ellipse, h, [&](const ClipEllipse& e) {
    for (float v : e.centre) h.number(v);
    for (float v : e.rx) h.number(v);
    for (float v : e.ry) h.number(v);
  });
  // The fill rule is hashed even when there are no points, so changing it alone costs a new
  // recording but cannot leave a stale one.
  h.value(n.clip_polygon.fill_rule);
  hash_optional(n.clip_polygon.points, h, [&](const auto& points) {
    h.value(uint64_t{points.size()});
    for (const ClipPoint& p : points)
      for (float v : p) h.number(v);
  });
  h.value(n.clip_svg_path.fill_rule);
  hash_optional(n.clip_svg_path.data, h, [&](const std::string& d) { h.text(d); });
}

// What painting reads from one node, but its rectangle. The hover and drop-hover fills are
// read only for the hovered node and the drop target, which are never cached.
void hash_node(const MountedNode& n, size_t start, FrameHasher& h) {
  // The subtree's end is taken relative to the boundary, so nodes added earlier in the tree do not
  // spoil the hash: an end of 14 under a start of 10 gives 4, and so does 16 under 12.
  h.value(uint64_t{n.subtree_end - start});
  h.boolean(n.over_layer);
  // An embedded scene counts by its address and its contents are not read, so a change shows in
  // the hash only when the node points to another scene object.
  h.value(reinterpret_cast<uintptr_t>(n.cached_scene.get()));
  // Every side has its own flag, which keeps a lone top of 4 apart from a lone bottom of 4.
  hash_optional(n.sticky, h, [&](const StickyOffsets& s) {
    for (const auto& side : {s.top, s.right, s.bottom, s.left})
      hash_optional(side, h, [&](float v) { h.number(v); });
  });
  h.boolean(n.clip);
  hash_optional(n.transform, h, [&](const Affine& t) { hash_affine(t, h); });
  hash_optional(n.translate_fraction, h, [&](const auto& f) {
    h.number(f[0]);
    h.number(f[1]);
  });
  hash_optional(n.transform_origin, h, [&](const TransformOrigin& o) {
    for (double v : o.offset) h.number(v);
    for (double v : o.fraction) h.number(v);
  });
  hash_optional(n.blend, h, [&](const BlendMode& b) { h.value(b.code()); });
  hash_optional(n.opacity, h, [&](float v) { h.number(v); });
  hash_optional(n.shadow, h, [&](const Shadow& s) { hash_shadow(s, h); });
  // Filters are hashed as a count, then a kind and its parameters for each, in list order; the
  // same blur and colour matrix in the opposite order give another hash.
  h.value(uint64_t{n.filters.size()});
  for (const FilterOp& op : n.filters) {
    h.value(uint8_t(op.index()));
    std::visit(
        [&](const auto& f) {
          using F = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<F, FilterBlur>) {
            h.number(f.sigma);
          } else if constexpr (std::is_same_v<F, FilterColorMatrix>) {
            for (float v : f.matrix) h.number(v);
          } else {
            hash_shadow(f, h);
          }
        },
        op);
  }
  hash_optional(n.backdrop_blur, h, [&](float v) { h.number(v); });
  h.number(n.radius);
  hash_optional(n.corner_radii, h, [&](const auto& r) {
    for (double v : r) h.number(v);
  });
  hash_optional(n.fill, h, [&](const Color& c) { hash_color(c, h); });
  hash_optional(n.fill_gradient, h, [&](const Gradient& g) { hash_gradient(g, h); });
  h.boolean(n.gradient_on_surface);
  hash_optional(n.border, h, [&](const Border& b) {
    h.number(b.width);
    hash_color(b.colour, h);
  });
  hash_optional(n.image, h, [&](const ImageBrush& i) { hash_image(i, h); });
  h.value(n.image_fit);
  hash_optional(n.text, h, [&](const TextSpec& t) { hash_text(t, h); });
  hash_clip_shapes(n, h);
}

// A boundary as a half-open range of node indices. The key only finds the cache entry; whether
// that entry still fits is decided by the hash.
struct Candidate {
  size_t start;
  size_t end;
  uint64_t key;
};

// The painting of one frame through the cache.
class CachedPaint {
 public:
  // Keeps references to its arguments, so it must not outlive the call that paints the frame. The
  // scene given here is the default target, and recording a boundary passes another one.
  CachedPaint(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
              dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
              std::optional<size_t> drop_target)
      : scene_(scene),
        mounted_(mounted),
        layout_(layout),
        typesetter_(typesetter),
        hover_(hover),
        drop_target_(drop_target) {}

  // Paints [start, end) directly. Only the over-layer's own pass may start a range at an
  // over-layer node (the range's first node is painted whatever its flag), so over-layer
  // subtrees at the start of a plain range are stepped over here.
  void plain(size_t start, size_t end, Scene& into, const Affine& transform) {
    const auto& nodes = mounted_.nodes;
    while (start < end && nodes[start].over_layer) start = nodes[start].subtree_end;
    if (start >= end) return;
    Affine scratch = transform;
    rango::paint_range(into, mounted_, layout_, typesetter_, hover_, drop_target_, start, end,
                       scratch);
  }
  void plain(size_t start, size_t end) { plain(start, end, scene_, Affine::identity()); }

  // Tells whether the hovered node or the drop target lies in [start, end). For the range [3, 8)
  // index 3 counts and 8 does not; an unset index is never inside.
  bool holds_pointer(size_t start, size_t end) const {
    const auto inside = [&](std::optional<size_t> i) { return i && start <= *i && *i < end; };
    return inside(hover_) || inside(drop_target_);
  }

 private:
  Scene& scene_;
  const Mounted& mounted_;
  const dravel_layout::ComputedLayout& layout_;
  dravel_text::Typesetter& typesetter_;
  std::optional<size_t> hover_;
  std::optional<size_t> drop_target_;
};

}  // namespace

// Tests whether a property is present, not whether it has a visible effect: an opacity set to 1
// counts too. Boundaries below such a node are not cached on their own, since cutting the range
// there would part them from the layer their ancestor opens.
bool is_layered(const MountedNode& n) {
  return n.clip || n.opacity || n.blend || n.transform || n.translate_fraction || n.mask_image ||
         n.sticky || n.over_layer || n.clip_inset || n.clip_ellipse || n.clip_polygon.points ||
         n.clip_svg_path.data || n.clip_margin;
}

// One such node anywhere in the range is enough to have all of it painted directly. None of these
// fields goes into hash_node, so a new field that painting reads has to be added either there or
// here.
bool is_dynamic(std::span<const MountedNode> nodes, size_t start, size_t end) {
  for (size_t i = start; i < end; ++i) {
    const MountedNode& n = nodes[i];
    if (n.painter || n.gpu_painter || n.over_painter || n.mask_image || n.anim || n.hero ||
        n.ripple)
      return true;
  }
  return false;
}

// Positions are hashed relative to the given origin, so a boundary that merely moves keeps its
// hash. With the boundary at (100, 40) and a child at (110, 45) the child feeds 10 and 5, and
// still does after both move down by 20.
uint64_t boundary_hash(std::span<const MountedNode> nodes, size_t count,
                       const dravel_layout::ComputedLayout& layout, size_t start, size_t end,
                       float origin_x, float origin_y) {
  (void)count;
  FrameHasher h;
  h.value(uint64_t{end - start});
  // The layer budget decides which layers painting opens.
  h.value(uint64_t{medicion::max_capas()});
  for (size_t i = start; i < end; ++i) {
    const MountedNode& n = nodes[i];
    if (const auto rect = layout.get(n.layout_node)) {
      h.number(rect->x - origin_x);
      h.number(rect->y - origin_y);
      h.number(rect->w);
      h.number(rect->h);
    } else {
      // A node without a rectangle leaves a marker in place of the four numbers, so gaining or
      // losing one changes the hash.
      h.value(~uint32_t{0});
    }
    hash_node(n, start, h);
  }
  return h.digest();
}

// Relies on paint_cached having marked the keys it used; run before that, it would throw away
// entries still in use.
void RepaintCache::gc() {
  std::erase_if(entries, [&](const auto& e) { return !seen.contains(e.first); });
}

void RepaintCache::clear() {
  entries.clear();
  seen.clear();
}

void paint_cached(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                  dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                  std::optional<size_t> drop_target, RepaintCache& cache) {
  cache.begin_frame();
  const std::vector<MountedNode>& nodes = mounted.nodes;
  const size_t count = nodes.size();
  CachedPaint paint(scene, mounted, layout, typesetter, hover, drop_target);

  std::vector<Candidate> candidates;
  std::vector<size_t> layered;
  // Holds the subtree ends of the layered ancestors of node i. With a clip at index 2 ending at 6,
  // nodes 3 to 5 find it non-empty, and at 6 it is popped.
  for (size_t i = 0; i < count; ++i) {
    while (!layered.empty() && i >= layered.back()) layered.pop_back();
    const MountedNode& n = nodes[i];
    // An over-layer boundary is the over-layer pass's to paint, not the main tree's.
    if (n.repaint_boundary && layered.empty() && !n.over_layer)
      candidates.push_back({i, n.subtree_end, *n.repaint_boundary});
    // Pushed after the boundary test, so a boundary that is itself clipped or translucent can
    // still be cached: its layer is recorded along with it.
    if (is_layered(n)) layered.push_back(n.subtree_end);
  }
  if (candidates.empty()) {
    cache.gc();
    paint.plain(0, count);
    return;
  }

  // Everything before this index is done. With 20 nodes and boundaries [3, 8), [5, 7) and [12,
  // 15), the ranges run 0-3, 3-8, 8-12, 12-15 and 15-20.
  size_t painted = 0;
  for (const Candidate& c : candidates) {
    // A boundary nested in one already handled was painted with it; painting it again would draw
    // it twice.
    if (c.start < painted) continue;
    if (painted < c.start) paint.plain(painted, c.start);
    const auto rect = layout.get(nodes[c.start].layout_node);
    const float ox = rect ? rect->x : 0.0f;
    const float oy = rect ? rect->y : 0.0f;
    // Checked before hashing, because the hash leaves out hover fills and painter callbacks. The
    // key is not marked as seen on this path.
    if (paint.holds_pointer(c.start, c.end) || is_dynamic(nodes, c.start, c.end)) {
      paint.plain(c.start, c.end);
      painted = c.end;
      continue;
    }
    const uint64_t hash = boundary_hash(nodes, count, layout, c.start, c.end, ox, oy);
    auto found = cache.entries.find(c.key);
    // A known key with another hash is a miss, and its entry is replaced below. Keys should
    // therefore differ within a frame: two boundaries with different content under one key would
    // keep replacing each other's entry.
    if (found != cache.entries.end() && found->second.hash == hash) {
      ++cache.hits;
    } else {
      ++cache.misses;
      CachedBoundary fresh{Scene(), hash};
      // Recorded with the boundary's corner at the origin, to match the relative positions in the
      // hash. The append below adds the present corner: a child at 110 in a boundary at 100 is
      // stored at 10, and lands at 130 once the boundary is at 120.
      paint.plain(c.start, c.end, fresh.scene, Affine::translate(-ox, -oy));
      found = cache.entries.insert_or_assign(c.key, std::move(fresh)).first;
    }
    // Hits and fresh recordings are both marked; otherwise gc would drop the entry at the end of
    // this same frame.
    cache.seen.insert(c.key);
    scene.append(found->second.scene, Affine::translate(ox, oy));
    painted = c.end;
  }
  if (painted < count) paint.plain(painted, count);
  cache.gc();
}

}  // namespace dravel_compositor::render::cache
