// The geometry painting derives from a node's box: its rounded rectangle.
//
// Thread-safety: pure functions.
#pragma once

#include <array>
#include <optional>

#include "dravel_compositor/scene_types.h"

namespace dravel_compositor::render::geometria {

// The box (x0, y0)–(x1, y1) moved in by `inset` on every side, its corners ordered, with the
// corner radii (top-left, top-right, bottom-right, bottom-left) or `radius` for all four,
// each reduced by `inset` (never below 0) and limited to half the smaller side.
dravel_scene::RoundedRect node_rrect(double x0, double y0, double x1, double y1, double radius,
                                     const std::optional<std::array<double, 4>>& corner_radii,
                                     double inset);

}  // namespace dravel_compositor::render::geometria
