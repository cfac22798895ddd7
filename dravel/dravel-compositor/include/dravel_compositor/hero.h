// Hero transitions: when a keyed view's layout box changes from one frame to the next (it
// moved, grew, or showed up elsewhere on a new screen), the view is drawn from its old box
// to its new one over its duration, by overriding its transform. A zero duration finishes at
// once: the view is drawn where it now lies.
//
// Thread-safety: none; the registry belongs to the UI thread.
#pragma once

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::hero {

using LayoutRect = dravel_layout::Rect;

struct Tween {
  LayoutRect from;  // the box before the change
  Easing curve = settled_curve;
  Instant start{};
  Duration duration{};
};

class HeroRegistry {
 public:
  HeroRegistry() = default;

  // Starts, advances and ends the tweens of the frame's hero nodes, replacing the transform
  // of those that move; true while a tween runs.
  bool reconcile(Mounted& mounted, const dravel_layout::ComputedLayout& layout, Instant now);

  KeyMap<LayoutRect> last;
  KeyMap<Tween> tweens;

 private:
  KeySet seen_;
};

// The transform that, applied about the centre of `now`, makes it cover `old` exactly.
Affine back_transform(const LayoutRect& now, const LayoutRect& old);

}  // namespace dravel_compositor::hero
