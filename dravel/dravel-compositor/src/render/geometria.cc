/*
 * Turns two corners, an inset and either one radius or four into a scene rounded rectangle.
 */
#include "dravel_compositor/render/geometria.h"

#include <algorithm>

namespace dravel_compositor::render::geometria {

dravel_scene::RoundedRect node_rrect(double x0, double y0, double x1, double y1, double radius,
                                     const std::optional<std::array<double, 4>>& corner_radii,
                                     double inset) {
  // An inset over half the width swaps the edges: 0 to 10 inset by 6 gives 6 to 4, which `abs`
  // puts back in order.
  const dravel_scene::Rect rect =
      dravel_scene::Rect{x0 + inset, y0 + inset, x1 - inset, y1 - inset}.abs();
  const std::array<double, 4> r = corner_radii.value_or(std::array{radius, radius, radius, radius});
  // With an inset of 3, a radius of 8 becomes 5 and one of 2 becomes 0, a square corner.
  const auto less = [inset](double value) { return std::max(value - inset, 0.0); };
  // `from_rect` limits every radius to half the smaller side.
  return dravel_scene::RoundedRect::from_rect(
      rect, dravel_scene::RoundedRectRadii{less(r[0]), less(r[1]), less(r[2]), less(r[3])});
}

}  // namespace dravel_compositor::render::geometria
