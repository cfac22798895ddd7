/*
 * Turns gradient stops into a denser list whose straight sRGB interpolation follows a ramp in
 * another colour space. ramp_stops sorts the stops and fills each segment with colours from
 * interpolate, which converts both ends with from_srgb, aligns their hues, mixes them
 * premultiplied and returns through to_srgb. The conversions pass through linear sRGB except for
 * HSL and HWB, which work on the encoded values. A hue that is not-a-number marks a colour without
 * one and has to survive until fix_hues, which borrows the other end's hue. Values stay unclamped
 * until interpolate builds its result.
 */
#include "color_space.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace dravel_scene_cairo {
namespace {

using dravel_scene::Color;
using dravel_scene::ColorSpace;
using dravel_scene::ColorStop;
using dravel_scene::HueDirection;

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// The vector is a column, so in nested calls the innermost matrix acts first.
Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The sRGB transfer function, extended to negative values by symmetry.
double to_linear(double c) {
  const double a = std::abs(c);
  const double v = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return std::copysign(v, c);
}
// The inverse of to_linear; the thresholds correspond, as 0.04045 / 12.92 is about 0.0031308.
double from_linear(double c) {
  const double a = std::abs(c);
  const double v = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
  return std::copysign(v, c);
}

// Rows give X, Y and Z. The middle row adds up to 1, so white {1, 1, 1} gets Y = 1.
constexpr Mat3 kLinearSrgbToXyz{{{0.41239079926595934, 0.357584339383878, 0.1804807884018343},
                                 {0.21263900587151027, 0.715168678767756, 0.07219231536073371},
                                 {0.01933081871559182, 0.11919477979462598, 0.9505321522496607}}};
constexpr Mat3 kXyzToLinearSrgb{{{3.2409699419045226, -1.537383177570094, -0.4986107602930034},
                                 {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
                                 {0.05563007969699366, -0.20397695888897652, 1.0569715142428786}}};
constexpr Mat3 kLinearP3ToXyz{{{0.4865709486482162, 0.26566769316909306, 0.1982172852343625},
                               {0.2289745640697488, 0.6917385218365064, 0.079286914093745},
                               {0.0, 0.04511338185890264, 1.043944368900976}}};
constexpr Mat3 kXyzToLinearP3{{{2.493496911941425, -0.9313836179191239, -0.40271078445071684},
                               {-0.8294889695615747, 1.7626640603183463, 0.023624685841943577},
                               {0.03584583024378447, -0.07617238926804182, 0.9568845240076872}}};
// Bradford chromatic adaptation between the D65 and D50 white points.
constexpr Mat3 kD65ToD50{{{1.0479298208405488, 0.022946793341019088, -0.05019222954313557},
                          {0.029627815688159344, 0.990434484573249, -0.01707382502938514},
                          {-0.009243058152591178, 0.015055144896577895, 0.7518742899580008}}};
constexpr Mat3 kD50ToD65{{{0.9554734527042182, -0.023098536874261423, 0.0632593086610217},
                          {-0.028369706963208136, 1.0099954580058226, 0.021041398966943008},
                          {0.012314001688319899, -0.020507696433477912, 1.3303659366080753}}};
// Derived from the chromaticity x = 0.3457, y = 0.3585 as x / y, 1 and (1 − x − y) / y, about
// {0.964, 1, 0.825}.
constexpr Vec3 kD50White{0.3457 / 0.3585, 1.0, (1.0 - 0.3457 - 0.3585) / 0.3585};
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

Vec3 xyz_d50_to_lab(const Vec3& xyz) {
  const auto f = [](double t) {
    // The two pieces meet at the threshold: the cube root of 216 / 24389 is 6 / 29, and (8 + 16) /
    // 116 is the same.
    return t > kLabEpsilon ? std::cbrt(t) : (kLabKappa * t + 16.0) / 116.0;
  };
  const double fx = f(xyz[0] / kD50White[0]);
  const double fy = f(xyz[1] / kD50White[1]);
  const double fz = f(xyz[2] / kD50White[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}
Vec3 lab_to_xyz_d50(const Vec3& lab) {
  const double fy = (lab[0] + 16.0) / 116.0;
  const double fx = lab[1] / 500.0 + fy;
  const double fz = fy - lab[2] / 200.0;
  const auto inv = [](double f) {
    const double f3 = f * f * f;
    return f3 > kLabEpsilon ? f3 : (116.0 * f - 16.0) / kLabKappa;
  };
  // The product of the two constants is 8, the lightness where the curve turns linear, so the test
  // can be made on the lightness itself.
  const double y = lab[0] > kLabKappa * kLabEpsilon ? fy * fy * fy : lab[0] / kLabKappa;
  return {inv(fx) * kD50White[0], y * kD50White[1], inv(fz) * kD50White[2]};
}

// Mixes the channels into three responses, compresses them with a cube root and takes their
// differences. The cube root keeps the sign of negative input, so colours outside sRGB pass
// through, and oklab_to_linear_srgb undoes it by plain cubing.
Vec3 linear_srgb_to_oklab(const Vec3& c) {
  const double l = std::cbrt(0.4122214708 * c[0] + 0.5363325363 * c[1] + 0.0514459929 * c[2]);
  const double m = std::cbrt(0.2119034982 * c[0] + 0.6806995451 * c[1] + 0.1073969566 * c[2]);
  const double s = std::cbrt(0.0883024619 * c[0] + 0.2817188376 * c[1] + 0.6299787005 * c[2]);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}
Vec3 oklab_to_linear_srgb(const Vec3& lab) {
  const double l_ = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
  const double m_ = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
  const double s_ = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
  const double l = l_ * l_ * l_;
  const double m = m_ * m_ * m_;
  const double s = s_ * s_ * s_;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// Lightness, chroma and hue in degrees from a Lab-like triple; the hue is not-a-number
// where the colour has no chroma (a "powerless" hue).
Vec3 to_polar(const Vec3& lab, double achromatic) {
  const double chroma = std::hypot(lab[1], lab[2]);
  double hue = std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi;
  // atan2 answers from −180 to 180 degrees; −90 becomes 270.
  if (hue < 0.0) hue += 360.0;
  // Rounded coefficients leave greys with a trace of chroma (white gets a b of about 4e-8 in
  // Oklab), so the test is against a small limit and not zero.
  return {lab[0], chroma, chroma <= achromatic ? std::nan("") : hue};
}
Vec3 from_polar(const Vec3& lch) {
  // A missing hue has to become a number here, or the cosine and sine would make the whole colour
  // not-a-number.
  const double h = (std::isnan(lch[2]) ? 0.0 : lch[2]) * std::numbers::pi / 180.0;
  return {lch[0], lch[1] * std::cos(h), lch[1] * std::sin(h)};
}

// Hue, saturation and lightness (saturation and lightness 0 … 1) of sRGB values.
Vec3 srgb_to_hsl(const Vec3& c) {
  const double max = std::max({c[0], c[1], c[2]});
  const double min = std::min({c[0], c[1], c[2]});
  const double l = (max + min) / 2.0;
  const double d = max - min;
  double h = std::nan("");
  double s = 0.0;
  // Greys skip this block and keep a missing hue and zero saturation, which also avoids dividing
  // by a vanishing d.
  if (d > 1e-9) {
    s = (l == 0.0 || l == 1.0) ? 0.0 : (max - l) / std::min(l, 1.0 - l);
    if (max == c[0]) {
      // The added 6 keeps the hue from going negative: {1, 0, 0.5} gives −0.5 + 6 = 5.5, that is
      // 330 degrees.
      h = (c[1] - c[2]) / d + (c[1] < c[2] ? 6.0 : 0.0);
    } else if (max == c[1]) {
      h = (c[2] - c[0]) / d + 2.0;
    } else {
      h = (c[0] - c[1]) / d + 4.0;
    }
    h *= 60.0;
  }
  return {h, s, l};
}
Vec3 hsl_to_srgb(const Vec3& hsl) {
  // fix_hues may push a hue past 360, so it is wrapped first; fmod keeps the sign, hence the
  // correction for negative values.
  double h = std::isnan(hsl[0]) ? 0.0 : std::fmod(hsl[0], 360.0);
  if (h < 0.0) h += 360.0;
  const double s = hsl[1];
  const double l = hsl[2];
  // One formula serves the three channels, shifted by n. For hue 0, s = 1 and l = 0.5, k is 0, 8
  // and 4, giving 1, 0 and 0: red.
  const auto f = [&](double n) {
    const double k = std::fmod(n + h / 30.0, 12.0);
    const double a = s * std::min(l, 1.0 - l);
    return l - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
  };
  return {f(0.0), f(8.0), f(4.0)};
}
Vec3 srgb_to_hwb(const Vec3& c) {
  const Vec3 hsl = srgb_to_hsl(c);
  const double white = std::min({c[0], c[1], c[2]});
  const double black = 1.0 - std::max({c[0], c[1], c[2]});
  return {hsl[0], white, black};
}
Vec3 hwb_to_srgb(const Vec3& hwb) {
  const double w = hwb[1];
  const double b = hwb[2];
  // White and black together leave no room for the hue, so only their proportion counts: 0.6 and
  // 0.6 give a grey of 0.5.
  if (w + b >= 1.0) {
    const double grey = w / (w + b);
    return {grey, grey, grey};
  }
  Vec3 rgb = hsl_to_srgb({hwb[0], 1.0, 0.5});
  // Squeezes the pure hue between the two shares: white 0.2 and black 0.3 leave the channels
  // running from 0.2 to 0.7.
  for (double& v : rgb) v = v * (1.0 - w - b) + w;
  return rgb;
}

bool is_polar(ColorSpace space) {
  return space == ColorSpace::Lch || space == ColorSpace::Oklch || space == ColorSpace::Hsl ||
         space == ColorSpace::Hwb;
}
// Where the hue sits in the triple of a polar space.
int hue_index(ColorSpace space) {
  return space == ColorSpace::Hsl || space == ColorSpace::Hwb ? 0 : 2;
}

Vec3 from_srgb(const Vec3& srgb, ColorSpace space) {
  const Vec3 linear{to_linear(srgb[0]), to_linear(srgb[1]), to_linear(srgb[2])};
  switch (space) {
    case ColorSpace::Srgb:
      return srgb;
    case ColorSpace::LinearSrgb:
      return linear;
    case ColorSpace::Lab:
      return xyz_d50_to_lab(mul(kD65ToD50, mul(kLinearSrgbToXyz, linear)));
    case ColorSpace::Lch:
      // The chroma limit is larger than the one for Oklch because this lightness runs to 100 and
      // that one to 1.
      return to_polar(xyz_d50_to_lab(mul(kD65ToD50, mul(kLinearSrgbToXyz, linear))), 0.0015);
    case ColorSpace::Hsl:
      return srgb_to_hsl(srgb);
    case ColorSpace::Hwb:
      return srgb_to_hwb(srgb);
    case ColorSpace::Oklab:
      return linear_srgb_to_oklab(linear);
    case ColorSpace::Oklch:
      return to_polar(linear_srgb_to_oklab(linear), 0.000004);
    case ColorSpace::DisplayP3: {
      const Vec3 p3 = mul(kXyzToLinearP3, mul(kLinearSrgbToXyz, linear));
      // Display P3 shares the sRGB transfer function; only the primaries differ.
      return {from_linear(p3[0]), from_linear(p3[1]), from_linear(p3[2])};
    }
    case ColorSpace::XyzD65:
      return mul(kLinearSrgbToXyz, linear);
  }
  return srgb;
}

Vec3 to_srgb(const Vec3& v, ColorSpace space) {
  // The cases that break leave linear sRGB here for the shared encoding at the end; the others
  // return encoded values directly.
  Vec3 linear{0.0, 0.0, 0.0};
  switch (space) {
    case ColorSpace::Srgb:
      return v;
    case ColorSpace::Hsl:
      return hsl_to_srgb(v);
    case ColorSpace::Hwb:
      return hwb_to_srgb(v);
    case ColorSpace::LinearSrgb:
      linear = v;
      break;
    case ColorSpace::Lab:
      linear = mul(kXyzToLinearSrgb, mul(kD50ToD65, lab_to_xyz_d50(v)));
      break;
    case ColorSpace::Lch:
      linear = mul(kXyzToLinearSrgb, mul(kD50ToD65, lab_to_xyz_d50(from_polar(v))));
      break;
    case ColorSpace::Oklab:
      linear = oklab_to_linear_srgb(v);
      break;
    case ColorSpace::Oklch:
      linear = oklab_to_linear_srgb(from_polar(v));
      break;
    case ColorSpace::DisplayP3:
      linear = mul(kXyzToLinearSrgb,
                   mul(kLinearP3ToXyz, Vec3{to_linear(v[0]), to_linear(v[1]), to_linear(v[2])}));
      break;
    case ColorSpace::XyzD65:
      linear = mul(kXyzToLinearSrgb, v);
      break;
  }
  return {from_linear(linear[0]), from_linear(linear[1]), from_linear(linear[2])};
}

// The two hues adjusted so that a straight line between them goes the asked way round.
void fix_hues(double& h1, double& h2, HueDirection direction) {
  // With no hue on either side both stay not-a-number, and interpolate then writes 0. With one
  // missing, it takes the other's value.
  if (std::isnan(h1) && std::isnan(h2)) return;
  if (std::isnan(h1)) h1 = h2;
  if (std::isnan(h2)) h2 = h1;
  const double d = h2 - h1;
  switch (direction) {
    case HueDirection::Shorter:
      if (d > 180.0) {
        // From 350 to 10 the difference is −340, so the second hue becomes 370 and the line
        // crosses 360 instead of running back through 180.
        h1 += 360.0;
      } else if (d < -180.0) {
        h2 += 360.0;
      }
      break;
    case HueDirection::Longer:
      if (d > 0.0 && d < 180.0) {
        h1 += 360.0;
      } else if (d > -180.0 && d <= 0.0) {
        // Equal hues land here too, so the longer way between them is a full turn.
        h2 += 360.0;
      }
      break;
    case HueDirection::Increasing:
      if (d < 0.0) h2 += 360.0;
      break;
    case HueDirection::Decreasing:
      if (d > 0.0) h1 += 360.0;
      break;
  }
}

// clamp would let not-a-number through, so it is replaced before the range is applied.
float clamp01(double v) { return static_cast<float>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0)); }

}  // namespace

Color interpolate(Color a, Color b, float t, ColorSpace space, HueDirection hue) {
  Vec3 va = from_srgb({a.r, a.g, a.b}, space);
  Vec3 vb = from_srgb({b.r, b.g, b.b}, space);
  const double alpha = a.a + (b.a - a.a) * static_cast<double>(t);
  // Without a hue the index is −1, which matches no component in the loop.
  const int h = is_polar(space) ? hue_index(space) : -1;
  if (h >= 0) fix_hues(va[h], vb[h], hue);
  Vec3 out;
  for (int i = 0; i < 3; ++i) {
    if (i == h) {
      // The hue is an angle and is not weighted by alpha. Testing one end is enough, since
      // fix_hues leaves either both hues missing or neither.
      out[i] = std::isnan(va[i]) ? 0.0 : va[i] + (vb[i] - va[i]) * t;
      continue;
    }
    // Premultiplied: a transparent stop lends its neighbour's colour, not its own.
    const double pa = va[i] * a.a;
    const double pb = vb[i] * b.a;
    const double p = pa + (pb - pa) * t;
    // Opaque red to transparent blue at t = 0.5 has p = 0.5 and alpha = 0.5 for the red channel,
    // so red stays 1 and blue 0. With zero alpha there is nothing to divide by, and the plain
    // values are mixed.
    out[i] = alpha > 0.0 ? p / alpha : va[i] + (vb[i] - va[i]) * t;
  }
  const Vec3 srgb = to_srgb(out, space);
  return Color{clamp01(srgb[0]), clamp01(srgb[1]), clamp01(srgb[2]), clamp01(alpha)};
}

std::vector<ColorStop> ramp_stops(std::span<const ColorStop> stops, ColorSpace space,
                                  HueDirection hue) {
  std::vector<ColorStop> sorted(stops.begin(), stops.end());
  // Stability keeps stops with the same offset in their given order, which decides the two sides
  // of a hard edge.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ColorStop& x, const ColorStop& y) { return x.offset < y.offset; });
  // Fewer than two stops make no segment, and an empty list must not reach the call to back()
  // below.
  if (space == ColorSpace::Srgb || sorted.size() < 2) return sorted;
  std::vector<ColorStop> out;
  out.reserve(sorted.size() * kStepsPerSegment);
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    const ColorStop& s0 = sorted[i];
    const ColorStop& s1 = sorted[i + 1];
    out.push_back(s0);
    // A segment of no length is a hard edge: both its stops are kept with nothing between them.
    if (!(s1.offset > s0.offset)) continue;
    // Starts at 1 because the segment's own stop is already in place, and the next segment adds
    // the far end. Stops at 0 and 1 become 17 in all, the first added one at 1/16.
    for (int k = 1; k < kStepsPerSegment; ++k) {
      const float t = static_cast<float>(k) / kStepsPerSegment;
      out.push_back({s0.offset + (s1.offset - s0.offset) * t,
                     interpolate(s0.color, s1.color, t, space, hue)});
    }
  }
  // Segments add only their starting stop, so the last one is still missing.
  out.push_back(sorted.back());
  return out;
}

}  // namespace dravel_scene_cairo
