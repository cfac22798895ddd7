// The layout-builder pass: views that build their content from the size layout gives them.
// The runtime lays out the view, collects the sizes of its builder nodes in pre-order, and
// expands the same view with them.
//
// Thread-safety: none; the UI thread runs the pass.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::layout_builder {

// Whether the view or any descendant carries a layout builder.
bool has_layout_builder(const ViewNode& view);

// For every mounted node flagged as a builder, in node order, its laid-out width and height
// with its children's, or (0, 0) and none when it has no rectangle.
std::vector<Constraints> collect_builder_constraints(std::span<const MountedNode> nodes,
                                                     const dravel_layout::ComputedLayout& layout);

// The first half of the pass: lays `first` out in a layout tree of its own, as mounting
// would (a memo node is a leaf), at the window's size with text measurement, and collects
// the builders' sizes. The view is only read, so that the same view is then expanded and
// mounted: the application is asked for it once a frame. A layout error stops the process
// with "layout layout_builder pasada 1: " and the error's debug form ("layout leaf: " or
// "layout node: " while a node is made).
std::vector<Constraints> first_pass(dravel_text::Typesetter& typesetter, const ViewNode& first,
                                    float width, float height);

// Replaces, in pre-order, the content of every view with a layout builder by what the
// builder returns for the constraints at `cursor` ((0, 0) past the end), advancing it by
// one per builder. A builder's result is not expanded further. The children the view gave
// the builder's node are laid out in the first pass only, for the sizes they hand it.
ViewNode expand_rec(ViewNode view, std::span<const Constraints> constraints, size_t& cursor);

}  // namespace dravel_compositor::layout_builder
