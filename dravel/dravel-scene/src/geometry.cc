#include "dravel_scene/geometry.h"

#include <algorithm>

namespace dravel_scene {
Rect Rect::abs() const {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}
RoundedRect RoundedRect::from_rect(Rect rect, RoundedRectRadii radii) {
  return {rect.abs(), radii};
}
std::string display(const SvgError&) { return {}; }
std::expected<BezPath, SvgError> BezPath::from_svg(std::string_view) { return BezPath{}; }
std::string BezPath::to_svg() const { return {}; }
BezPath BezPath::transformed(const Affine&) const { return *this; }
Rect BezPath::control_box() const { return {}; }
void ShapeRef::append_to(std::vector<PathEl>&) const {}
BezPath ShapeRef::to_path() const { return {}; }
}  // namespace dravel_scene
