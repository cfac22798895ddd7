// The coverage of a rounded rectangle blurred with a Gaussian: exact (a product of error
// functions) along the straight parts, integrated numerically across the corners.
#pragma once

namespace dravel_scene_cairo {

struct BlurredRect {
  double half_width = 0.0;   // the rectangle centred on the origin
  double half_height = 0.0;
  double radius = 0.0;       // limited to the smaller half side
  double sigma = 1.0;        // the standard deviation, > 0
};

// The blurred coverage (0 … 1) at (x, y), relative to the rectangle's centre.
double blurred_coverage(const BlurredRect& rect, double x, double y);

}  // namespace dravel_scene_cairo
