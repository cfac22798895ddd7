// The affine transform of the toolkit's drawing: six 64-bit floats (a, b, c, d, e, f)
// mapping (x, y) to (a·x + c·y + e, b·x + d·y + f). A product T·M applies M first and T
// afterwards. A plain value, safe to share between threads.
#pragma once

#include <array>
#include <cmath>

namespace dravel_scene {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Affine {
  std::array<double, 6> m{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

  static constexpr Affine identity() { return {}; }
  static constexpr Affine translate(double x, double y) { return {{1.0, 0.0, 0.0, 1.0, x, y}}; }
  static constexpr Affine scale(double s) { return {{s, 0.0, 0.0, s, 0.0, 0.0}}; }
  static constexpr Affine scale(double sx, double sy) { return {{sx, 0.0, 0.0, sy, 0.0, 0.0}}; }
  // A rotation by `radians`, clockwise on screen (y grows downwards).
  static Affine rotate(double radians) {
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    return {{c, s, -s, c, 0.0, 0.0}};
  }

  // T * M: M first, then T.
  friend constexpr Affine operator*(const Affine& t, const Affine& n) {
    const auto& a = t.m;
    const auto& b = n.m;
    return {{a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3],
             a[1] * b[2] + a[3] * b[3], a[0] * b[4] + a[2] * b[5] + a[4],
             a[1] * b[4] + a[3] * b[5] + a[5]}};
  }
  friend constexpr Point operator*(const Affine& t, Point p) {
    return {t.m[0] * p.x + t.m[2] * p.y + t.m[4], t.m[1] * p.x + t.m[3] * p.y + t.m[5]};
  }

  constexpr Affine then_translate(double x, double y) const {
    return {{m[0], m[1], m[2], m[3], m[4] + x, m[5] + y}};
  }
  constexpr double determinant() const { return m[0] * m[3] - m[1] * m[2]; }
  // The inverse; a singular transform gives a transform of not-a-numbers or infinities.
  Affine inverse() const {
    const double inv = 1.0 / determinant();
    return {{m[3] * inv, -m[1] * inv, -m[2] * inv, m[0] * inv, (m[2] * m[5] - m[3] * m[4]) * inv,
             (m[1] * m[4] - m[0] * m[5]) * inv}};
  }

  friend bool operator==(const Affine&, const Affine&) = default;
};

}  // namespace dravel_scene
