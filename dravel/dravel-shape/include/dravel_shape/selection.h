// The selection arithmetic over a laid-out text: the cursor under a point, and the geometry
// of a selected byte range, the boxes that cover, line by line and in visual order, every
// glyph cluster the range touches.
//
// A cluster is covered whole as soon as one of its bytes is selected, so a range that ends
// between a base letter and its combining mark still shows the letter with its mark. A range
// whose ends do not both fall on character boundaries of the text selects nothing, and so has
// no geometry; neither has an empty one. In mixed-direction text a line may hold several
// boxes, one per stretch of selected clusters that touch on screen. Pure functions over an
// immutable layout; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "dravel_shape/layout.h"

namespace dravel_shape {

// A box in layout coordinates: x to the right, y down; from a line's top to its bottom.
struct SelectionBox {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  friend bool operator==(const SelectionBox&, const SelectionBox&) = default;
};

// The boxes of the bytes between `anchor` and `focus` (in either order) of `text`, which
// `layout` was built from; lines top to bottom, boxes left to right within a line.
std::vector<SelectionBox> selection_geometry(const Layout& layout, std::string_view text,
                                             std::size_t anchor, std::size_t focus);

// The cursor for a point in layout coordinates: on the line under y (else the nearest line),
// the cluster boundary nearest to x, where a right-to-left cluster starts at its right edge;
// never past the line's own line break.
std::size_t cursor_from_point(const Layout& layout, std::string_view text, float x, float y);

}  // namespace dravel_shape
