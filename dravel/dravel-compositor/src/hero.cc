/*
 * Makes a keyed node that changed place or size glide from its previous rectangle to its new one.
 * The layout must already be computed: reconcile compares its rectangles with those in last,
 * starts a tween on a difference and writes the blended matrix into node.transform. Both maps
 * forget keys that a pass did not see.
 */
#include "dravel_compositor/hero.h"

#include <algorithm>

#include "dravel_compositor/anim.h"

namespace dravel_compositor::hero {

// Scale and centre offset that lay the present rectangle over the old one: going from 100x50 at
// (0, 0) to 200x100 at (100, 0) gives scale 0.5 and offset (-150, -25).
Affine back_transform(const LayoutRect& now, const LayoutRect& old) {
  const double sx = double(old.w) / std::max(double(now.w), 0.000001);
  const double sy = double(old.h) / std::max(double(now.h), 0.000001);
  const double dx = (double(old.x) + double(old.w) / 2) - (double(now.x) + double(now.w) / 2);
  const double dy = (double(old.y) + double(old.h) / 2) - (double(now.y) + double(now.h) / 2);
  return {{sx, 0.0, 0.0, sy, dx, dy}};
}

bool HeroRegistry::reconcile(Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                             Instant now) {
  seen_.clear();
  bool running = false;
  for (MountedNode& node : mounted.nodes) {
    if (!node.hero) continue;
    const auto rect = layout.get(node.layout_node);
    if (!rect) continue;
    const HeroSpec& spec = *node.hero;
    const uint64_t k = spec.key;
    seen_.insert(k);
    // try_emplace leaves a running tween alone: its origin and start stay, while its end follows
    // the current rectangle.
    if (const auto seen = last.find(k); seen != last.end() && !(seen->second == *rect))
      tweens.try_emplace(k, Tween{seen->second, spec.curve, now, spec.duration});
    if (const auto tween = tweens.find(k); tween != tweens.end()) {
      // A zero duration is finished from the start (anim::progress gives it 1).
      const float p = anim::progress(tween->second.start, tween->second.duration, now);
      if (p >= 1.0f) {
        node.transform.reset();
        tweens.erase(tween);
      } else {
        const double e = tween->second.curve(p);
        const Affine back = back_transform(*rect, tween->second.from);
        Affine shown;
        for (size_t i = 0; i < 6; ++i) shown.m[i] = back.m[i] + (shown.m[i] - back.m[i]) * e;
        node.transform = shown;
        running = true;
      }
    }
    last.insert_or_assign(k, *rect);
  }
  std::erase_if(last, [&](const auto& e) { return !seen_.contains(e.first); });
  std::erase_if(tweens, [&](const auto& e) { return !seen_.contains(e.first); });
  return running;
}

}  // namespace dravel_compositor::hero
