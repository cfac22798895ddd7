/*
 * Keeps running splashes and paints each as a circle that grows from a point in its node while it
 * fades. A splash is tied to its node by key and looked up again on every paint, so it follows the
 * node's current layout. Painting also drops the finished ones and returns whether any are left.
 */
#include "dravel_compositor/ripple.h"

#include <algorithm>
#include <cmath>

#include "dravel_compositor/anim.h"
#include "dravel_compositor/render/geometria.h"

namespace dravel_compositor::ripple {

float Splash::raw(Instant now) const { return anim::progress(start, duration, now); }

bool Splash::done(Instant now) const { return anim::finished(start, duration, now); }

// The point is relative to the node's top left corner. Splashes with the same key run side by
// side.
void RippleRegistry::trigger(uint64_t key, float x, float y, Color colour, Duration duration,
                             Instant now) {
  splashes.push_back({now, duration, ease_out_cubic, key, colour, {x, y}});
}

bool RippleRegistry::paint(Scene& scene, const Mounted& mounted,
                           const dravel_layout::ComputedLayout& layout, Instant now) {
  std::erase_if(splashes, [&](const Splash& s) { return s.done(now); });
  if (splashes.empty()) return false;
  for (const Splash& splash : splashes) {
    const auto node = std::find_if(mounted.nodes.begin(), mounted.nodes.end(), [&](const auto& n) {
      return n.ripple && n.ripple->key == splash.key;
    });
    // The splash is kept while its node is absent and still counts in the result until its time is
    // up.
    if (node == mounted.nodes.end()) continue;
    const auto rect = layout.get(node->layout_node);
    if (!rect || !(rect->w > 0.0f) || !(rect->h > 0.0f)) continue;
    const double x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    const double cx = x + splash.centre[0], cy = y + splash.centre[1];
    // The distance to the farthest corner, so the full circle covers the box. In a box of 100 by
    // 40 touched at (30, 10), that is the corner 70 and 30 away, about 76.
    double reach = 0.0;
    for (const auto& [px, py] : {std::pair{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}})
      reach = std::max(reach, std::hypot(px - cx, py - cy));
    const float raw = splash.raw(now);
    const double radius = double(splash.curve(raw)) * reach;
    if (!(radius > 0.0)) continue;
    // The fade follows plain time and the radius follows the curve: halfway through, half the
    // alpha is left.
    const float alpha = splash.colour.a * (1.0f - raw);
    if (!(alpha > 0.0f)) continue;
    scene.push_layer(
        BlendMode{}, 1.0f, Affine::identity(),
        render::geometria::node_rrect(x, y, x + w, y + h, node->radius, node->corner_radii, 0.0));
    scene.fill(dravel_scene::Fill::NonZero, Affine::identity(), splash.colour.with_alpha(alpha),
               std::nullopt, dravel_scene::Ellipse{{cx, cy}, radius, radius});
    scene.pop_layer();
  }
  return true;
}

}  // namespace dravel_compositor::ripple
