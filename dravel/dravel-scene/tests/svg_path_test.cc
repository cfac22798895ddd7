// SVG path data: what parses to which elements, and what is refused where.
#include <gtest/gtest.h>

#include <cmath>

#include "dravel_scene/geometry.h"

namespace dravel_scene {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(SvgPath, ParsesTheGrammar) {
  struct Case {
    const char* input;
    const char* expected;  // to_svg of the result
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"M1 2", "M1,2"},
      {"M1,2L3,4", "M1,2 L3,4"},
      // Pairs after a move are lines; after a relative move, relative lines.
      {"M1 2 3 4 5 6", "M1,2 L3,4 L5,6"},
      {"m1 2 3 4", "M1,2 L4,6"},
      {"M0 0 H5 V7 h-1 v-2", "M0,0 L5,0 L5,7 L4,7 L4,5"},
      // Numbers without separators: signs, points and exponents start new numbers.
      {"M.5.5L-1-1", "M0.5,0.5 L-1,-1"},
      {"M1e2-2E-1l+3 .0", "M100,-0.2 L103,-0.2"},
      {"M0 0C1 2 3 4 5 6S9 10 11 12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12"},
      // S after something other than a curve takes the current point as first control.
      {"M1 1S2 2 3 3", "M1,1 C1,1 2,2 3,3"},
      {"M0 0Q1 1 2 0T4 0", "M0,0 Q1,1 2,0 Q3,-1 4,0"},
      {"M0 0q1 1 2 0t2 0", "M0,0 Q1,1 2,0 Q3,-1 4,0"},
      // After a close, drawing starts again where the closed subpath began.
      {"M1 1L2 2ZL3 3", "M1,1 L2,2 Z M1,1 L3,3"},
      {"M1 1 2 2zm1 0 1 1", "M1,1 L2,2 Z M2,1 L3,2"},
      // Zero radii draw a line; an arc to its own start draws nothing.
      {"M0 0A0 5 0 0 1 10 0", "M0,0 L10,0"},
      {"M3 3A5 5 0 0 1 3 3", "M3,3"},
      // Underflow is zero.
      {"M1e-400 0", "M0,0"},
  };
  for (const Case& c : cases) {
    auto path = BezPath::from_svg(c.input);
    ASSERT_TRUE(path.has_value()) << c.input << ": " << display(path.error());
    EXPECT_EQ(path->to_svg(), c.expected) << c.input;
  }
}

TEST(SvgPath, RefusesBadInputWhereItStops) {
  struct Case {
    const char* input;
    SvgError::Kind kind;
    std::size_t offset;
  };
  const Case cases[] = {
      {"M0 0 X1 1", SvgError::Kind::UnknownCommand, 5},
      {"NaN", SvgError::Kind::UnknownCommand, 0},
      {"M0 nan", SvgError::Kind::ExpectedNumber, 3},
      {"M0 inf", SvgError::Kind::ExpectedNumber, 3},
      {"M1e400 0", SvgError::Kind::NotFinite, 1},
      {"M0 -1e309", SvgError::Kind::NotFinite, 3},
      // Relative steps that add up past the largest double.
      {"M1e308 0m1e308 0", SvgError::Kind::NotFinite, 9},
      {"L1 1", SvgError::Kind::MissingMoveTo, 0},
      {"5 5", SvgError::Kind::ExpectedNumber, 0},
      {"M", SvgError::Kind::ExpectedNumber, 1},
      {"M1", SvgError::Kind::ExpectedNumber, 2},
      {"M1 2 L", SvgError::Kind::ExpectedNumber, 6},
      {"M1,,2", SvgError::Kind::ExpectedNumber, 3},
      {"M1 2e", SvgError::Kind::UnknownCommand, 4},
      {"M0 0 A5 5 0 2 0 1 1", SvgError::Kind::ExpectedFlag, 12},
      {"M0 0 Z 1", SvgError::Kind::ExpectedNumber, 7},
  };
  for (const Case& c : cases) {
    auto path = BezPath::from_svg(c.input);
    ASSERT_FALSE(path.has_value()) << c.input << " parsed as " << path->to_svg();
    EXPECT_EQ(path.error(), (SvgError{c.kind, c.offset}))
        << c.input << ": " << display(path.error());
  }
  EXPECT_EQ(display(SvgError{SvgError::Kind::UnknownCommand, 3}), "orden desconocida en el byte 3");
}

// Arcs are checked against the circle they lie on, computed here from the geometry.
TEST(SvgPath, ArcsFollowTheirEllipse) {
  struct Case {
    const char* input;
    Point centre;
    double radius;
    Point through;  // a point the arc passes at a piece boundary
    std::size_t pieces;
  };
  const Case cases[] = {
      // Half circle from (0,0) to (20,0), sweep 1: through the top (y grows downwards).
      {"M0 0A10 10 0 0 1 20 0", {10, 0}, 10, {10, -10}, 2},
      {"M0 0A10 10 0 0 0 20 0", {10, 0}, 10, {10, 10}, 2},
      // Radii too small are scaled up to reach the end point.
      {"M0 0A1 1 0 0 1 20 0", {10, 0}, 10, {10, -10}, 2},
      // Large arc, three quarters of a circle around (10, 10) from (0, 10) to (10, 0).
      {"M0 10A10 10 0 1 0 10 0", {10, 10}, 10, {10, 20}, 3},
  };
  for (const Case& c : cases) {
    auto path = BezPath::from_svg(c.input);
    ASSERT_TRUE(path.has_value()) << c.input;
    const auto& elements = path->elements();
    ASSERT_EQ(elements.size(), 1 + c.pieces) << c.input;
    bool passed = false;
    Point previous = std::get<MoveTo>(elements[0]).p;
    for (std::size_t i = 1; i < elements.size(); ++i) {
      const CurveTo& curve = std::get<CurveTo>(elements[i]);
      // The curve's midpoint stays on the circle to well within a pixel.
      const double mx = (previous.x + 3 * curve.p1.x + 3 * curve.p2.x + curve.p3.x) / 8;
      const double my = (previous.y + 3 * curve.p1.y + 3 * curve.p2.y + curve.p3.y) / 8;
      EXPECT_NEAR(std::hypot(mx - c.centre.x, my - c.centre.y), c.radius, 0.01) << c.input;
      EXPECT_NEAR(std::hypot(curve.p3.x - c.centre.x, curve.p3.y - c.centre.y), c.radius, 1e-9);
      if (std::hypot(curve.p3.x - c.through.x, curve.p3.y - c.through.y) < 1e-9) passed = true;
      previous = curve.p3;
    }
    EXPECT_TRUE(passed) << c.input;
  }
}

TEST(Geometry, RoundedRectRadiiFitTheRectangle) {
  // Radius 50 on a 40 × 20 box gives corners of 10; negative and not-a-number give 0.
  const RoundedRect rr = RoundedRect::from_rect(Rect{40, 20, 0, 0}, {50, -3, NAN, 4});
  EXPECT_EQ(rr.rect, (Rect{0, 0, 40, 20}));
  EXPECT_EQ(rr.radii, (RoundedRectRadii{10, 0, 0, 4}));
}

TEST(Geometry, ProductAppliesTheRightFactorFirst) {
  const Affine t = Affine::translate(10, 0) * Affine::scale(2);
  EXPECT_EQ(t * (Point{1, 1}), (Point{12, 2}));
  const Affine u = Affine::scale(2) * Affine::translate(10, 0);
  EXPECT_EQ(u * (Point{1, 1}), (Point{22, 2}));
  const Affine r = Affine::rotate(std::acos(-1.0) / 2);
  const Point p = r * Point{1, 0};
  EXPECT_NEAR(p.x, 0, 1e-15);
  EXPECT_NEAR(p.y, 1, 1e-15);
  const Point back = u.inverse() * (u * Point{3, -4});
  EXPECT_NEAR(back.x, 3, 1e-12);
  EXPECT_NEAR(back.y, -4, 1e-12);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_scene
