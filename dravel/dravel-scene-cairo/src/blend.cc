/*
 * Composes a row of layer pixels onto the backdrop row in place. compose_row takes the mode word
 * apart, undoes the premultiplication, blends the two colours with mix_colors, weighs source and
 * backdrop by the pair from factors, and writes premultiplied bytes back. A luminance mask is not
 * read as a blend code: it takes an earlier branch that only scales the backdrop. mode_is_bounded
 * must stay in step with factors, since the modes it accepts are those whose backdrop factor is 1
 * at a source alpha of 0.
 */
#include "blend.h"

#include <dravel_scene/encoding.h>
#include <dravel_scene/scene.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace dravel_scene_cairo {
namespace {

using dravel_scene::Compose;
using dravel_scene::Mix;
using Rgb = std::array<float, 3>;

float lum(const Rgb& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// Shrinks the channels' distances from the luminosity, which itself stays unchanged, when one of
// them leaves 0 … 1. The extremes are taken before the loop because it overwrites the channels.
Rgb clip_color(Rgb c) {
  const float l = lum(c);
  const float n = std::min({c[0], c[1], c[2]});
  const float x = std::max({c[0], c[1], c[2]});
  for (float& v : c) {
    if (n < 0.0f) v = l + (v - l) * l / (l - n);
    if (x > 1.0f) v = l + (v - l) * (1.0f - l) / (x - l);
  }
  return c;
}
Rgb set_lum(const Rgb& c, float l) {
  const float d = l - lum(c);
  // Red {1, 0, 0} set to 0.5 shifts by 0.2 to {1.2, 0.2, 0.2}; clipping brings it to about {1,
  // 0.29, 0.29}, still of luminosity 0.5.
  return clip_color({c[0] + d, c[1] + d, c[2] + d});
}
float sat(const Rgb& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
Rgb set_sat(Rgb c, float s) {
  int imax = 0, imin = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[imax]) imax = i;
    if (c[i] < c[imin]) imin = i;
  }
  // The two searches end on the same index only when all channels are equal; returning here also
  // keeps the range below from being zero.
  if (imax == imin) return {0.0f, 0.0f, 0.0f};
  // The indices 0, 1 and 2 add up to 3, so this is the one left over.
  const int imid = 3 - imax - imin;
  const float range = c[imax] - c[imin];
  Rgb out{};
  out[imid] = (c[imid] - c[imin]) * s / range;
  out[imax] = s;
  out[imin] = 0.0f;
  return out;
}

float separable(Mix mix, float cb, float cs) {
  switch (mix) {
    case Mix::Multiply:
      return cb * cs;
    case Mix::Screen:
      return cb + cs - cb * cs;
    case Mix::Overlay:
      return separable(Mix::HardLight, cs, cb);
    case Mix::Darken:
      return std::min(cb, cs);
    case Mix::Lighten:
      return std::max(cb, cs);
    case Mix::ColorDodge:
      // The order matters: a black backdrop stays black even under a full source, and the next
      // test keeps the divisor above zero.
      if (cb == 0.0f) return 0.0f;
      if (cs >= 1.0f) return 1.0f;
      return std::min(1.0f, cb / (1.0f - cs));
    case Mix::ColorBurn:
      if (cb >= 1.0f) return 1.0f;
      if (cs <= 0.0f) return 0.0f;
      return 1.0f - std::min(1.0f, (1.0f - cb) / cs);
    case Mix::HardLight:
      // For cb = 0.4 and cs = 0.75 this screens 0.4 with 0.5, giving 0.7.
      return cs <= 0.5f ? cb * 2.0f * cs : separable(Mix::Screen, cb, 2.0f * cs - 1.0f);
    case Mix::SoftLight: {
      if (cs <= 0.5f) return cb - (1.0f - 2.0f * cs) * cb * (1.0f - cb);
      const float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(cb);
      return cb + (2.0f * cs - 1.0f) * (d - cb);
    }
    case Mix::Difference:
      return std::abs(cb - cs);
    case Mix::Exclusion:
      return cb + cs - 2.0f * cb * cs;
    default:
      return cs;
  }
}

Rgb mix_colors(Mix mix, const Rgb& cb, const Rgb& cs) {
  switch (mix) {
    case Mix::Hue:
      // Saturation is set first because that moves the luminosity, which set_lum then puts back to
      // the backdrop's.
      return set_lum(set_sat(cs, sat(cb)), lum(cb));
    case Mix::Saturation:
      return set_lum(set_sat(cb, sat(cs)), lum(cb));
    case Mix::Color:
      return set_lum(cs, lum(cb));
    case Mix::Luminosity:
      return set_lum(cb, lum(cs));
    default:
      return {separable(mix, cb[0], cs[0]), separable(mix, cb[1], cs[1]),
              separable(mix, cb[2], cs[2])};
  }
}

// The Porter-Duff factors of the source and the backdrop.
std::array<float, 2> factors(Compose compose, float as, float ab) {
  switch (compose) {
    case Compose::Clear:
      return {0.0f, 0.0f};
    case Compose::Copy:
      return {1.0f, 0.0f};
    case Compose::Dest:
      return {0.0f, 1.0f};
    case Compose::SrcOver:
      return {1.0f, 1.0f - as};
    case Compose::DestOver:
      return {1.0f - ab, 1.0f};
    case Compose::SrcIn:
      return {ab, 0.0f};
    case Compose::DestIn:
      return {0.0f, as};
    case Compose::SrcOut:
      return {1.0f - ab, 0.0f};
    case Compose::DestOut:
      return {0.0f, 1.0f - as};
    case Compose::SrcAtop:
      return {ab, 1.0f - as};
    case Compose::DestAtop:
      return {1.0f - ab, as};
    case Compose::Xor:
      return {1.0f - ab, 1.0f - as};
    // The sum can exceed 1 here; to_byte saturates it.
    case Compose::Plus:
    case Compose::PlusLighter:
      return {1.0f, 1.0f};
  }
  return {1.0f, 1.0f - as};
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Luminance of the sRGB-encoded values, as masks weigh them.
constexpr float kLumR = 0.2126f;
constexpr float kLumG = 0.7152f;
constexpr float kLumB = 0.0722f;

}  // namespace

bool mode_is_bounded(std::uint32_t mode) {
  if (mode == dravel_scene::kLuminanceMask) return false;
  switch (static_cast<Compose>(mode & 0xff)) {
    case Compose::SrcOver:
    case Compose::DestOver:
    case Compose::Dest:
    case Compose::DestOut:
    case Compose::SrcAtop:
    case Compose::Xor:
    case Compose::Plus:
    case Compose::PlusLighter:
      return true;
    default:
      return false;
  }
}

void compose_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t count,
                 std::uint32_t mode, float alpha) {
  if (mode == dravel_scene::kLuminanceMask) {
    for (std::size_t i = 0; i < count; ++i, dst += 4) {
      float m = 0.0f;
      if (src) {
        // The source is premultiplied, so its own alpha already counts in the luminance. A null
        // source leaves m at 0 and erases the backdrop.
        m = (kLumR * src[0] + kLumG * src[1] + kLumB * src[2]) / 255.0f * alpha;
        src += 4;
      }
      for (int c = 0; c < 4; ++c) dst[c] = to_byte(dst[c] / 255.0f * m);
    }
    return;
  }
  const Mix mix = static_cast<Mix>((mode >> 8) & 0xff);
  const Compose compose = static_cast<Compose>(mode & 0xff);
  for (std::size_t i = 0; i < count; ++i, dst += 4) {
    std::array<float, 4> s{0.0f, 0.0f, 0.0f, 0.0f};
    if (src) {
      for (int c = 0; c < 4; ++c) s[c] = src[c] / 255.0f * alpha;
      src += 4;
    }
    const float as = s[3];
    const float ab = dst[3] / 255.0f;
    Rgb cs{0.0f, 0.0f, 0.0f};
    Rgb cb{0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c) {
      // Zero alpha has no colour to recover and would divide by zero; the cap absorbs rounding in
      // the stored bytes.
      cs[c] = as > 0.0f ? std::min(s[c] / as, 1.0f) : 0.0f;
      cb[c] = ab > 0.0f ? std::min(dst[c] / 255.0f / ab, 1.0f) : 0.0f;
    }
    if (mix != Mix::Normal && mix != Mix::Clip) {
      const Rgb mixed = mix_colors(mix, cb, cs);
      // The blend counts only as far as there is a backdrop: with ab = 0 the source keeps its own
      // colour, with ab = 1 the mixed colour replaces it.
      for (int c = 0; c < 3; ++c) cs[c] = (1.0f - ab) * cs[c] + ab * mixed[c];
    }
    const auto [fa, fb] = factors(compose, as, ab);
    for (int c = 0; c < 3; ++c) dst[c] = to_byte(as * fa * cs[c] + ab * fb * cb[c]);
    dst[3] = to_byte(as * fa + ab * fb);
  }
}

}  // namespace dravel_scene_cairo
