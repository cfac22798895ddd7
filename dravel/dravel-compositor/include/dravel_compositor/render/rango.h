// Frame painting: a contiguous range of the mounted tree turned into drawing commands of a
// scene, node by node in pre-order (so parents under their descendants, later siblings over
// earlier ones): each node's layers, shadows, fill, border, image, custom painting, text and
// clip. The layers a node opens stay open over its subtree.
//
// Painting never fails: a node without a rectangle paints nothing (its subtree does), a clip
// path that does not parse clips nothing, and layers beyond the layer budget (see
// `medicion::max_capas`) or beyond three open clips are left out.
//
// Thread-safety: none; the UI thread paints, with the scene and typesetter lent to it alone.
#pragma once

#include <dravel_text/typesetter.h>

#include <optional>

#include "dravel_compositor/mounted.h"
#include "dravel_compositor/render/medicion.h"

namespace dravel_compositor::render::rango {

// Paints the nodes start ≤ j < end (end at most the node count) under `transform`, which the
// walk uses as scratch: its value on return is of no use. `hover` is the node under the
// pointer and `drop_target` the node under a dragged payload that accepts it. The node at
// `start` is painted even when it belongs to the over-layer; every other over-layer subtree
// is left out.
void paint_range(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                 dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                 std::optional<size_t> drop_target, size_t start, size_t end, Affine& transform);

// The same, asking and telling `probe` instead of the process's probe.
void paint_range(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                 dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                 std::optional<size_t> drop_target, size_t start, size_t end, Affine& transform,
                 medicion::SondaCapas& probe);

// Where a node's text is laid out and drawn in its rectangle: wrapped at the rectangle's
// width and one pixel more, so that a text measured to fit is not broken again by rounding;
// and, for a centred text that is shorter than the rectangle, centred vertically as well.
// The selection's arithmetic and highlight place the text by the same rule.
float ancho_de_texto(const dravel_layout::Rect& rect);
// The part of a text node's rectangle its text is laid out in: inside its padding, where
// layout measured it (`MountedNode::text_inset`).
dravel_layout::Rect caja_de_texto(const MountedNode& node, const dravel_layout::Rect& rect);
double arriba_de_texto(const TextSpec& text, const dravel_layout::Rect& rect, double altura);

// A text node's text as it is painted in its text box (`caja_de_texto`): the layout, with its
// lines as the screen shows them, and where the layout's origin lies. What reads the text by
// its lines lays it out here, as painting does.
struct TextoDispuesto {
  dravel_text::Layout layout;
  double x = 0.0;
  double y = 0.0;
};
TextoDispuesto disponer_texto(dravel_text::Typesetter& typesetter, const TextSpec& text,
                              const dravel_layout::Rect& caja);

}  // namespace dravel_compositor::render::rango
