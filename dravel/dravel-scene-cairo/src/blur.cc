#include "blur.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravel_scene_cairo {
namespace {

// The Gaussian's share of the span [−half, half] seen from x.
double span(double half, double x, double inv) {
  if (half <= 0.0) return 0.0;
  return 0.5 * (std::erf((half - x) * inv) + std::erf((half + x) * inv));
}

}  // namespace

double blurred_coverage(const BlurredRect& r, double x, double y) {
  const double inv = 1.0 / (r.sigma * std::numbers::sqrt2);
  const double ax = std::abs(x);
  const double ay = std::abs(y);
  const double reach = 4.0 * r.sigma;
  const double straight_w = r.half_width - r.radius;
  const double straight_h = r.half_height - r.radius;
  // Away from the corners the blur is separable.
  if (r.radius <= 0.0 || ax + reach <= straight_w || ay + reach <= straight_h) {
    return span(r.half_width, x, inv) * span(r.half_height, y, inv);
  }
  // Horizontal slices: the straight middle band at once, the corner bands slice by slice.
  double total = span(r.half_width, x, inv) * span(straight_h, y, inv);
  const double pdf = 1.0 / (r.sigma * std::sqrt(2.0 * std::numbers::pi));
  for (const double sign : {1.0, -1.0}) {
    const double lo = std::max(straight_h, sign * y - reach);
    const double hi = std::min(r.half_height, sign * y + reach);
    if (hi <= lo) continue;
    const int n = std::clamp(static_cast<int>(std::ceil((hi - lo) / (r.sigma * 0.25))), 4, 32);
    const double step = (hi - lo) / n;
    for (int k = 0; k < n; ++k) {
      const double t = lo + (k + 0.5) * step;  // distance of the slice from the centre line
      const double dy = t - straight_h;
      const double half = straight_w + std::sqrt(std::max(r.radius * r.radius - dy * dy, 0.0));
      const double d = sign * y - t;
      total += span(half, x, inv) * pdf * std::exp(-d * d / (2.0 * r.sigma * r.sigma)) * step;
    }
  }
  return std::clamp(total, 0.0, 1.0);
}

}  // namespace dravel_scene_cairo
