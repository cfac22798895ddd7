// Touch ripples: a press on a view that shows ripples starts a circle that grows from the
// press point to the view's farthest corner while it fades, clipped to the view's rounded
// box. The ripples are painted over the frame in layout coordinates.
//
// Thread-safety: none; the registry belongs to the UI thread.
#pragma once

#include <array>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::ripple {

struct Splash {
  Instant start{};
  Duration duration{};
  Easing curve = ease_out_cubic;
  uint64_t key = 0;
  Color colour{};
  std::array<float, 2> centre{};  // relative to the top-left corner of the view's box

  // Linear progress, 1 for a zero duration.
  float raw(Instant now) const;
  bool done(Instant now) const;
};

class RippleRegistry {
 public:
  // Starts a ripple at (x, y) of the view's box.
  void trigger(uint64_t key, float x, float y, Color colour, Duration duration, Instant now);
  // Drops the finished ripples and draws the others on the nodes that carry their key; true
  // while any runs.
  bool paint(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
             Instant now);

  std::vector<Splash> splashes;  // in trigger order
};

}  // namespace dravel_compositor::ripple
