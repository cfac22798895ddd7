// The pieces of frame painting that other passes share: a node's own transform, sticky
// offsets, clip shapes, the extent of its shadows, the image masks, and the filter records
// the runtime turns into GPU passes after the scene is rasterised.
//
// Thread-safety: plain functions over values the caller lends; the mask functions draw into
// a scene the caller uses alone.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::render::pintado {

using LayoutRect = dravel_layout::Rect;

// The node's transform about its origin, when it has a transform or a translation by a
// fraction of its size: translate(o) · M · translate(−o), where M is `transform` (or the
// identity) moved by the fraction of (w, h), and o the box's point given by
// `transform_origin` (its centre when none).
std::optional<Affine> resolve_node_transform(const std::optional<Affine>& transform,
                                             const std::optional<std::array<double, 2>>& fraction,
                                             const std::optional<TransformOrigin>& origin,
                                             const LayoutRect& rect);

// How far a sticky node at `rect` moves to stay inside `viewport`, the rectangle of its
// nearest clipping ancestor (none: the whole positive quadrant from the origin). Top before
// bottom, left before right.
std::pair<double, double> sticky_offset(const StickyOffsets& sticky, const LayoutRect& rect,
                                        const std::optional<LayoutRect>& viewport);

// The clip shape of a clipping node, in layout coordinates, with its fill rule.
struct ClipShape {
  std::variant<dravel_scene::Rect, dravel_scene::Ellipse, dravel_scene::BezPath> shape;
  dravel_scene::Fill rule = dravel_scene::Fill::NonZero;
};
// The node's clip inside its box shrunk by `clip_margin`: its SVG path, else its polygon,
// else its ellipse, else the box shrunk by `clip_inset`. Nothing when the SVG path does not
// parse: such a node clips nothing.
std::optional<ClipShape> clip_shape(const MountedNode& node, const LayoutRect& rect);

// The area the node's painted shadows (its `shadow` and its drop-shadow filters, as far as
// their blur reaches) cover together with its box: what a layer of the node must not cut.
dravel_scene::Rect shadow_extent(const MountedNode& node, const LayoutRect& rect);

// Draws the node's shadows: `shadow`, then the drop-shadow filters from the last to the first.
void paint_shadows(Scene& scene, const MountedNode& node, const LayoutRect& rect,
                   const Affine& transform);

// Draws the mask layer over the content layer that is open (the caller closes the content
// layer afterwards): `mask_image`, then each extra mask by its composition, placed by
// `placement`, masking by luminance unless the placement asks for alpha.
void paint_mask_close(Scene& scene, const ImageBrush& mask,
                      std::span<const std::pair<ImageBrush, MaskCompose>> masks,
                      const dravel_scene::Rect& box, const Affine& transform,
                      const std::optional<MaskPlacement>& placement);

// Draws one mask image into the current layer over the drawing area, stretched without a
// placement, else sized, positioned and tiled by it.
void draw_mask_layer(Scene& scene, const ImageBrush& image, const dravel_scene::Rect& area,
                     const Affine& transform, const std::optional<MaskPlacement>& placement);

// Where tiles of width `tile` start along an axis of `length`, the first at `position`:
// one tile without `repeat`, else from the last start at or left of 0 while below `length`,
// at most 4096.
std::vector<double> tile_starts(double position, double tile, double length, bool repeat);

// What the runtime blurs behind a node.
struct BackdropBlur {
  LayoutRect rect;
  float sigma = 0.0f;
  bool operator==(const BackdropBlur&) const = default;
};
// A filter the runtime applies to a node's rectangle after rasterising.
struct FilterPass {
  FilterOp op;
  LayoutRect rect;
  bool operator==(const FilterPass&) const = default;
};

// The backdrop blurs of the tree in pre-order; a node's blur covers its subtree, whose own
// blurs are not gathered. Nodes without a rectangle are passed over, their children visited.
std::vector<BackdropBlur> gather_backdrop_blurs(std::span<const MountedNode> nodes,
                                                const dravel_layout::ComputedLayout& layout);
// The blur and colour-matrix filters of the tree in pre-order, in each node's list order;
// a node with filters covers its subtree likewise. A walk of its own: a backdrop blur does
// not hide the filters beneath it, nor a filter the backdrop blurs.
std::vector<FilterPass> gather_filter_passes(std::span<const MountedNode> nodes,
                                             const dravel_layout::ComputedLayout& layout);

}  // namespace dravel_compositor::render::pintado
