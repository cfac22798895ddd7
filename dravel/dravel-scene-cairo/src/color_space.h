// Gradient stops interpolated in another colour space than sRGB: Cairo interpolates the
// sRGB-encoded values in a straight line, so a ramp in another space (or going round the
// hue another way) is approximated by extra stops placed between the given ones.
#pragma once

#include <dravel_scene/brush.h>

#include <span>
#include <vector>

namespace dravel_scene_cairo {

// The stops to hand to Cairo, sRGB-encoded with straight alpha, in offset order. Stops in
// sRGB come back as they are (sorted); every other space adds `kStepsPerSegment − 1` stops
// inside each segment of non-zero length, interpolated with premultiplied alpha and the
// hue direction as style sheets define them.
inline constexpr int kStepsPerSegment = 16;
std::vector<dravel_scene::ColorStop> ramp_stops(std::span<const dravel_scene::ColorStop> stops,
                                                dravel_scene::ColorSpace space,
                                                dravel_scene::HueDirection hue);

// The colour at `t` between `a` (t = 0) and `b` (t = 1), interpolated in `space`.
dravel_scene::Color interpolate(dravel_scene::Color a, dravel_scene::Color b, float t,
                                dravel_scene::ColorSpace space, dravel_scene::HueDirection hue);

}  // namespace dravel_scene_cairo
