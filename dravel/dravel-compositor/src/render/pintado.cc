/*
 * Works out the geometry of a node's painting effects and draws its shadows and masks into a
 * scene. Transform, sticky shift, clip shape and shadow extent are computed from the node's
 * attributes and its layout rectangle, without touching the scene. Drawing shadows and measuring
 * their extent go through one shared visit, so both see the same shadows in the same order. The
 * gather functions walk the flat pre-order node list and return blurs and filters with their
 * rectangles, passing over the subtree of a node that carries them.
 */
#include "dravel_compositor/render/pintado.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravel_compositor::render::pintado {

namespace {

using dravel_scene::Fill;
using dravel_scene::Point;
using dravel_scene::Rect;

Fill fill_rule(uint8_t code) { return code == 1 ? Fill::EvenOdd : Fill::NonZero; }

// The box moved in by the insets, its size never below 0.
Rect shrink(const Rect& box, const Insets& insets) {
  // The origin moves by the full left and top insets even when the size stops at 0: a width of 10
  // with 8 on both sides ends up 0 wide at x + 8.
  const double x = box.x0 + insets.left;
  const double y = box.y0 + insets.top;
  return Rect::from_origin_size(x, y, std::max(box.width() - insets.left - insets.right, 0.0),
                                std::max(box.height() - insets.top - insets.bottom, 0.0));
}

// A float kind code as an integer: saturating, and 0 for not-a-number.
int kind_code(float kind) {
  // Converting a NaN or an out-of-range float to int is undefined in C++, so these cases must be
  // settled before the cast.
  if (std::isnan(kind)) return 0;
  // As a float the largest int rounds up to 2147483648, which no longer fits an int; hence `>=`
  // and not `>`.
  if (kind >= static_cast<float>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (kind <= static_cast<float>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(kind);
}

// One radius of an ellipse clip, with `own` and `other` the centre's distances to the box's
// sides along the radius's axis and the other axis.
double ellipse_radius(const std::array<float, 5>& spec, const Rect& box,
                      std::pair<double, double> own, std::pair<double, double> other) {
  const double w = box.width();
  const double h = box.height();
  // Take a centre 30 and 70 from the sides in x, 20 and 30 in y. Code 1 gives 20 and code 2 gives
  // 70 for both radii. Code 3 gives 30 for the x radius and 20 for the y radius, and any code
  // above 3 or below 0 gives 70 and 30.
  switch (kind_code(spec[4])) {
    case 0:
      // Pixels plus percentages of the width, the height and the diagonal over the square root of
      // 2. In a 30 by 40 box the diagonal is 50, so 10 percent of that last measure is about 3.54.
      return spec[0] + spec[1] / 100.0 * w + spec[2] / 100.0 * h +
             spec[3] / 100.0 * std::sqrt(w * w + h * h) / std::sqrt(2.0);
    case 1:
      return std::min({own.first, own.second, other.first, other.second});
    case 2:
      return std::max({own.first, own.second, other.first, other.second});
    case 3:
      return std::min(own.first, own.second);
    default:
      return std::max(own.first, own.second);
  }
}

dravel_scene::Ellipse clip_ellipse_shape(const ClipEllipse& ellipse, const Rect& box) {
  const double w = box.width();
  const double h = box.height();
  const double cx = ellipse.centre[0] + ellipse.centre[1] / 100.0 * w;
  const double cy = ellipse.centre[2] + ellipse.centre[3] / 100.0 * h;
  const std::pair<double, double> along_x{cx, w - cx};
  const std::pair<double, double> along_y{cy, h - cy};
  const double rx = ellipse_radius(ellipse.rx, box, along_x, along_y);
  // The axis pairs are swapped here, so that "own" means the vertical distances for the vertical
  // radius.
  const double ry = ellipse_radius(ellipse.ry, box, along_y, along_x);
  // A centre outside the box has a negative distance to one side: at x = -10 the nearest-side
  // radius comes out as -10 and is used as 10.
  return {{box.x0 + cx, box.y0 + cy}, std::abs(rx), std::abs(ry)};
}

// The mask placement's insets shrink a box without turning it inside out.
Rect inset_box(const Rect& box, const std::optional<std::array<float, 4>>& insets) {
  if (!insets) return box;
  const auto& [top, right, bottom, left] = *insets;
  const double x0 = box.x0 + left;
  const double y0 = box.y0 + top;
  return {x0, y0, std::max(box.x1 - right, x0), std::max(box.y1 - bottom, y0)};
}

void draw_shadow(Scene& scene, const Shadow& shadow, const LayoutRect& rect, double radius,
                 const Affine& transform) {
  // Written as a negated comparison so that a NaN size is turned away along with zero and negative
  // ones.
  if (!shadow.colour.visible() || !(rect.w > 0.0f) || !(rect.h > 0.0f)) return;
  const double s = shadow.spread;
  const Rect area{rect.x + shadow.offset_x - s, rect.y + shadow.offset_y - s,
                  rect.x + rect.w + shadow.offset_x + s, rect.y + rect.h + shadow.offset_y + s};
  // The corner radius grows with the spread: 8 with a spread of 4 becomes 12, and with a spread of
  // -10 it stops at 0.
  scene.draw_blurred_rounded_rect(transform, area, shadow.colour, std::max(s + radius, 0.0),
                                  shadow.blur);
}

// Calls `visit` with every shadow the node paints, in painting order.
template <typename Visit>
void for_each_shadow(const MountedNode& node, Visit&& visit) {
  // The node's own shadow is painted first and so lies underneath. The drop shadows follow from
  // last to first, which leaves the first one listed on top.
  if (node.shadow) visit(*node.shadow);
  for (auto filter = node.filters.rbegin(); filter != node.filters.rend(); ++filter)
    if (const auto* drop = std::get_if<FilterDropShadow>(&*filter)) visit(*drop);
}

}  // namespace

// Returns the node's transform about its origin, or nothing when it has neither a transform nor a
// fractional shift, so callers can tell that apart from an identity.
std::optional<Affine> resolve_node_transform(const std::optional<Affine>& transform,
                                             const std::optional<std::array<double, 2>>& fraction,
                                             const std::optional<TransformOrigin>& origin,
                                             const LayoutRect& rect) {
  if (!transform && !fraction) return std::nullopt;
  Affine m = transform.value_or(Affine::identity());
  // The shift is a fraction of the node's own size and is applied after the transform, so a
  // rotation or scale does not alter it.
  if (fraction) m = m.then_translate((*fraction)[0] * rect.w, (*fraction)[1] * rect.h);
  double ox = rect.x + rect.w / 2.0;
  double oy = rect.y + rect.h / 2.0;
  if (origin) {
    ox = rect.x + origin->offset[0] + rect.w * origin->fraction[0];
    oy = rect.y + origin->offset[1] + rect.h * origin->fraction[1];
  }
  // Read from right to left: the origin moves to 0, the transform acts, and the origin moves back.
  // Doubling about x = 50 leaves 50 in place and sends 60 to 70.
  return Affine::translate(ox, oy) * m * Affine::translate(-ox, -oy);
}

std::pair<double, double> sticky_offset(const StickyOffsets& sticky, const LayoutRect& rect,
                                        const std::optional<LayoutRect>& viewport) {
  // With no viewport, one at 0 with a practically endless size stands in: near edges can still
  // push a box, while ordinary boxes never reach the far edges.
  constexpr double kFar = std::numeric_limits<float>::max();
  const double vx = viewport ? viewport->x : 0.0;
  const double vy = viewport ? viewport->y : 0.0;
  const double vw = viewport ? viewport->w : kFar;
  const double vh = viewport ? viewport->h : kFar;
  const auto axis = [](std::optional<float> near, std::optional<float> far, double v, double vl,
                       double p, double l) {
    double d = 0.0;
    // A viewport starting at 100 with a near offset of 10 pushes a box at 80 forward by 30.
    if (near && v + *near > p) d = v + *near - p;
    // The far edge is tried only if the near one moved nothing, so the near edge wins when both
    // apply. In a viewport from 0 to 500 with a far offset of 10, a box from 480 to 520 moves by
    // 490 - 520 = -30.
    if (d == 0.0 && far && p + l > v + vl - *far) d = (v + vl - *far) - (p + l);
    return d;
  };
  return {axis(sticky.left, sticky.right, vx, vw, rect.x, rect.w),
          axis(sticky.top, sticky.bottom, vy, vh, rect.y, rect.h)};
}

// The first clip present wins, in the order path, polygon, ellipse, inset; with none of them the
// box itself is the clip. Nothing is returned only when the path text cannot be parsed. The margin
// is taken off the box first, so all the other shapes are placed relative to the reduced box.
std::optional<ClipShape> clip_shape(const MountedNode& node, const LayoutRect& rect) {
  const Rect box = shrink(Rect::from_origin_size(rect.x, rect.y, rect.w, rect.h),
                          node.clip_margin.value_or(Insets{}));
  if (node.clip_svg_path.data) {
    auto path = dravel_scene::BezPath::from_svg(*node.clip_svg_path.data);
    if (!path) return std::nullopt;
    // The path is moved to the box's corner but not scaled to its size.
    return ClipShape{path->transformed(Affine::translate(box.x0, box.y0)),
                     fill_rule(node.clip_svg_path.fill_rule)};
  }
  if (node.clip_polygon.points) {
    dravel_scene::BezPath path;
    const auto& points = *node.clip_polygon.points;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& [px, percent_x, py, percent_y] = points[i];
      const Point p{box.x0 + px + percent_x / 100.0 * box.width(),
                    box.y0 + py + percent_y / 100.0 * box.height()};
      if (i == 0)
        path.move_to(p);
      else
        path.line_to(p);
    }
    // Without points there is nothing to close, and the empty path is still returned as the shape,
    // not replaced by the box.
    if (!points.empty()) path.close_path();
    return ClipShape{std::move(path), fill_rule(node.clip_polygon.fill_rule)};
  }
  if (node.clip_ellipse) return ClipShape{clip_ellipse_shape(*node.clip_ellipse, box)};
  return ClipShape{node.clip_inset ? shrink(box, *node.clip_inset) : box};
}

Rect shadow_extent(const MountedNode& node, const LayoutRect& rect) {
  Rect extent = Rect::from_origin_size(rect.x, rect.y, rect.w, rect.h);
  if (!(rect.w > 0.0f) || !(rect.h > 0.0f)) return extent;
  // The extent starts as the node's rectangle and is only ever widened, so a shadow lying wholly
  // inside it changes nothing.
  for_each_shadow(node, [&](const Shadow& shadow) {
    if (!shadow.colour.visible()) return;
    const double s = shadow.spread;
    // A blurred rectangle reaches three deviations beyond its edges.
    const double reach = 3.0 * std::abs(shadow.blur);
    // The offsets and spread must match those in `draw_shadow`, or the extent would not cover what
    // is painted. A strongly negative spread swaps the edges, so `abs` orders them before the
    // blur's reach is added; a blur of 4 adds 12 on each side.
    const Rect area =
        Rect{rect.x + shadow.offset_x - s, rect.y + shadow.offset_y - s,
             rect.x + rect.w + shadow.offset_x + s, rect.y + rect.h + shadow.offset_y + s}
            .abs()
            .inflate(reach, reach);
    extent = {std::min(extent.x0, area.x0), std::min(extent.y0, area.y0),
              std::max(extent.x1, area.x1), std::max(extent.y1, area.y1)};
  });
  return extent;
}

void paint_shadows(Scene& scene, const MountedNode& node, const LayoutRect& rect,
                   const Affine& transform) {
  for_each_shadow(node, [&](const Shadow& shadow) {
    draw_shadow(scene, shadow, rect, node.radius, transform);
  });
}

std::vector<double> tile_starts(double position, double tile, double length, bool repeat) {
  // Without repetition the single start is returned as it is, even if it lies outside the length.
  if (!repeat) return {position};
  constexpr size_t kMaxTiles = 4096;
  // The last start at or left of 0 that the tiles through `position` have:
  // position − ceil(position / tile) · tile, computed exactly.
  double start = std::fmod(position, tile);
  // `fmod` keeps the sign of the position: 30 with tiles of 20 leaves 10, which steps back to -10,
  // while -30 leaves -10 directly. Over a length of 50 both give the starts -10, 10 and 30.
  if (start > 0.0) start -= tile;
  std::vector<double> starts;
  // The cap bounds the work when tiny tiles meet a long side. Each start is multiplied out from
  // the first, so rounding errors do not pile up along the row.
  for (size_t k = 0; k < kMaxTiles; ++k) {
    const double at = start + static_cast<double>(k) * tile;
    // A tile of 0 makes `start` NaN; this test then fails at once and the list stays empty.
    if (!(at < length)) break;
    starts.push_back(at);
  }
  return starts;
}

void draw_mask_layer(Scene& scene, const ImageBrush& image, const Rect& area,
                     const Affine& transform, const std::optional<MaskPlacement>& placement) {
  const double w = area.width();
  const double h = area.height();
  // An image side of 0 counts as 1, which keeps the divisions below defined.
  const double iw = std::max<double>(image.image.width, 1.0);
  const double ih = std::max<double>(image.image.height, 1.0);
  if (!placement) {
    scene.draw_image(
        image, transform * Affine::translate(area.x0, area.y0) * Affine::scale(w / iw, h / ih));
    return;
  }

  double tw = iw;
  double th = ih;
  const MaskSize& size = placement->size;
  switch (size.mode) {
    case MaskSize::Mode::Natural:
      break;
    case MaskSize::Mode::Cover:
    case MaskSize::Mode::Contain: {
      // For a 100 by 50 image in a 200 by 200 area the ratios are 2 and 4: cover takes 4 and gives
      // 400 by 200, contain takes 2 and gives 200 by 100.
      double s =
          size.mode == MaskSize::Mode::Cover ? std::max(w / iw, h / ih) : std::min(w / iw, h / ih);
      if (std::isnan(s)) s = w / iw;
      tw = s * iw;
      th = s * ih;
      break;
    }
    case MaskSize::Mode::Explicit: {
      const auto component = [](const MaskSizeComponent& c, double whole) -> std::optional<double> {
        switch (c.kind) {
          case MaskSizeComponent::Kind::Pixels:
            return c.value;
          case MaskSizeComponent::Kind::Percent:
            return c.value / 100.0 * whole;
          case MaskSizeComponent::Kind::Auto:
            break;
        }
        return std::nullopt;
      };
      const std::optional<double> ew = component(size.width, w);
      const std::optional<double> eh = component(size.height, h);
      // A side left automatic follows the image's proportions: a 100 by 50 image given a width of
      // 60 becomes 30 high. With both automatic the natural size stays.
      if (ew && eh) {
        tw = *ew;
        th = *eh;
      } else if (ew) {
        tw = *ew;
        th = tw * ih / iw;
      } else if (eh) {
        th = *eh;
        tw = th * iw / ih;
      }
      break;
    }
  }
  // Tiles of half a unit or less on either side are not drawn, and neither are NaN sizes.
  if (!(tw > 0.5) || !(th > 0.5)) return;

  // A percentage applies to the space left over, not to the whole side: 50 percent with a tile of
  // 50 in 200 gives 75, which centres it. For a tile larger than the area that space is negative,
  // and 100 percent still lines up the far edges.
  const auto position = [](const MaskLength& length, double free) {
    switch (length.kind) {
      case MaskLength::Kind::Pixels:
        return static_cast<double>(length.value);
      case MaskLength::Kind::Percent:
        return length.value / 100.0 * free;
      case MaskLength::Kind::Zero:
        break;
    }
    return 0.0;
  };
  const std::vector<double> columns =
      tile_starts(position(placement->position_x, w - tw), tw, w, placement->repeat_x);
  const std::vector<double> rows =
      tile_starts(position(placement->position_y, h - th), th, h, placement->repeat_y);
  const Affine tile_scale = Affine::scale(tw / iw, th / ih);
  for (double column : columns)
    for (double row : rows)
      scene.draw_image(image,
                       transform * Affine::translate(area.x0 + column, area.y0 + row) * tile_scale);
}

// Applies the masks to content already painted, so it must be called after that content is in the
// scene. The first mask opens a layer, the others are combined with it inside, and closing the
// layer applies the result as a whole.
void paint_mask_close(Scene& scene, const ImageBrush& mask,
                      std::span<const std::pair<ImageBrush, MaskCompose>> masks, const Rect& box,
                      const Affine& transform, const std::optional<MaskPlacement>& placement) {
  // The two boxes have separate tasks: this one bounds the layers, while `drawing_area` is what
  // the images are sized and positioned against.
  const Rect mask_area = placement ? inset_box(box, placement->area_inset) : box;
  const Rect drawing_area = placement ? inset_box(box, placement->origin_inset) : box;
  using dravel_scene::Compose;
  using dravel_scene::Mix;
  // In alpha mode the content below is kept where the mask is opaque; otherwise, and whenever
  // there is no placement, the mask's luminance decides.
  const dravel_scene::LayerMode mode =
      placement && placement->alpha
          ? dravel_scene::LayerMode(BlendMode{Mix::Normal, Compose::DestIn})
          : dravel_scene::LayerMode(dravel_scene::LuminanceMask{});
  scene.push_layer(mode, 1.0f, transform, mask_area);
  draw_mask_layer(scene, mask, drawing_area, transform, placement);
  for (const auto& [image, compose] : masks) {
    if (compose == MaskCompose::Add) {
      draw_mask_layer(scene, image, drawing_area, transform, placement);
      continue;
    }
    // The new image is the source and the masks drawn so far are the destination. Subtract keeps
    // the new image where those are absent, intersect keeps it where they are present, and the
    // remaining case keeps the parts covered by just one of them.
    const Compose op = compose == MaskCompose::Subtract    ? Compose::SrcOut
                       : compose == MaskCompose::Intersect ? Compose::SrcIn
                                                           : Compose::Xor;
    // The image needs a layer of its own so that the operator acts once on all its tiles together,
    // and also clears places the image leaves empty.
    scene.push_layer(BlendMode{Mix::Normal, op}, 1.0f, transform, mask_area);
    draw_mask_layer(scene, image, drawing_area, transform, placement);
    scene.pop_layer();
  }
  scene.pop_layer();
}

namespace {

// Walks the tree in pre-order; `take` answers whether a node with a rectangle yields
// records, and then its subtree is passed over.
template <typename Take>
void gather(std::span<const MountedNode> nodes, const dravel_layout::ComputedLayout& layout,
            Take&& take) {
  for (size_t i = 0; i < nodes.size();) {
    const MountedNode& node = nodes[i];
    if (const auto rect = layout.get(node.layout_node); rect && take(node, *rect)) {
      // Taking at least `i + 1` guarantees that the walk moves forward whatever `subtree_end`
      // holds.
      i = std::max(i + 1, node.subtree_end);
      continue;
    }
    // A node without a rectangle, or one that was not taken, is passed alone; its children are
    // still visited.
    ++i;
  }
}

}  // namespace

std::vector<BackdropBlur> gather_backdrop_blurs(std::span<const MountedNode> nodes,
                                                const dravel_layout::ComputedLayout& layout) {
  std::vector<BackdropBlur> out;
  gather(nodes, layout, [&](const MountedNode& node, const LayoutRect& rect) {
    // Once a node has a blur, blurs set on its descendants are not reported.
    if (!node.backdrop_blur) return false;
    out.push_back({rect, *node.backdrop_blur});
    return true;
  });
  return out;
}

std::vector<FilterPass> gather_filter_passes(std::span<const MountedNode> nodes,
                                             const dravel_layout::ComputedLayout& layout) {
  std::vector<FilterPass> out;
  gather(nodes, layout, [&](const MountedNode& node, const LayoutRect& rect) {
    if (node.filters.empty()) return false;
    // Drop shadows are left out here because `paint_shadows` draws them; the other filters keep
    // their listed order and share the node's rectangle.
    for (const FilterOp& op : node.filters)
      if (!std::holds_alternative<FilterDropShadow>(op)) out.push_back({op, rect});
    return true;
  });
  return out;
}

}  // namespace dravel_compositor::render::pintado
