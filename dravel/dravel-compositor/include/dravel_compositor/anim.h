// Enter, exit and size animations: state kept across frames by key, so that a view rebuilt
// every frame can still animate. A keyed view animates its first appearance and every change
// of its paint values (transform, opacity, corner radius, fill) by having those values of its
// mounted node overridden with interpolated ones; snapshots of views that may leave are
// replayed as fading or moving ghosts once the view is gone or its trigger changes; and
// views with a size animation have their fixed pixel size interpolated before layout.
//
// Every call takes the frame's instant: nothing here reads a clock, except `store_live_exit`.
// Progress is the elapsed time over the duration, at most 1; a zero duration is finished.
//
// Thread-safety: none; the registries belong to the UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dravel_compositor/mounted.h"

namespace dravel_compositor::anim {

using dravel_compositor::ease_out_cubic;

// min(elapsed / duration, 1) in 32-bit floats, the elapsed time counting 0 before `start`;
// 1 for a zero duration.
float progress(Instant start, Duration duration, Instant now);
// Whether `duration` has passed since `start`.
bool finished(Instant start, Duration duration, Instant now);

// The paint values an animation drives.
struct AnimValue {
  std::optional<Affine> transform;
  std::optional<float> opacity;
  double radius = 0.0;
  std::optional<Color> fill;
  bool operator==(const AnimValue&) const = default;
};

struct AnimEntry {
  AnimValue from;
  AnimValue to;
  Instant start{};
  Duration duration{};
  Easing curve = settled_curve;

  AnimValue value(Instant now) const;
  bool done(Instant now) const { return finished(start, duration, now); }
};

// A painted snapshot of a keyed view: while the view is there, the latest one (a live
// exit); once it has left or its trigger changed, a ghost.
struct Ghost {
  std::optional<Affine> exit_transform;
  Scene scene;
  Instant start{};
  Duration duration{};
  Easing curve = settled_curve;
  std::array<float, 2> pivot{};  // the centre of the view's box when it was painted
  bool underlay = false;
  bool hold = false;

  // The move towards `exit_transform` about the pivot; none without one.
  std::optional<Affine> xf(Instant now) const;
  // With `hold`, 1 until done; otherwise 1 minus the eased progress.
  float alpha(Instant now) const;
  bool done(Instant now) const { return finished(start, duration, now); }
};
using LiveExit = Ghost;

// A node whose snapshot is due: its index, its subtree's end and its key.
struct LiveExitNode {
  size_t index = 0;
  size_t end = 0;
  uint64_t key = 0;
  bool operator==(const LiveExitNode&) const = default;
};

class AnimRegistry {
 public:
  AnimRegistry() = default;

  // Overrides the animated nodes' paint values; true while an entry runs or a ghost lives.
  bool reconcile(Mounted& mounted, Instant now);
  // Gives every re-entered node whose ghost is an underlay that ghost as its cached scene.
  void prepare_underlays(Mounted& mounted, Instant now);
  // The keyed views whose snapshot must be taken this frame, in node order.
  std::vector<LiveExitNode> live_exit_nodes(std::span<const MountedNode> nodes, Instant now) const;
  // True when the key has no snapshot, or one at least 120 ms old.
  bool toca_refrescar(uint64_t key, Instant now) const;
  void store_live_exit_en(uint64_t key, Scene scene, float pivot_x, float pivot_y,
                          const AnimSpec& spec, Instant now);
  void store_live_exit(uint64_t key, Scene scene, float pivot_x, float pivot_y,
                       const AnimSpec& spec);
  // Draws the ghosts that are not underlays over the frame; true while any ghost exists.
  bool replay_ghosts(Scene& scene, Instant now, float width, float height) const;
  void clear_exits();

  std::vector<uint64_t> underlay_keys;
  KeyMap<AnimEntry> entries;
  KeyMap<LiveExit> live_exits;
  KeyMap<Ghost> ghosts;
  KeyMap<uint64_t> triggers;

 private:
  // The key lists of one reconciliation, kept for their storage.
  std::vector<uint64_t> present_;
  std::vector<uint64_t> keep_;
  std::vector<uint64_t> returning_;
};

struct SizeAnimEntry {
  std::array<float, 2> from{};
  std::array<float, 2> to{};
  Easing curve = settled_curve;
  Instant start{};
  Duration duration{};

  std::array<float, 2> value(Instant now) const;
  bool done(Instant now) const { return finished(start, duration, now); }
};

struct SizeAnimRegistry {
  bool is_animating(uint64_t key, Instant now) const;
  void clear() { entries.clear(); }

  KeyMap<SizeAnimEntry> entries;
  KeySet seen;  // scratch of one reconciliation
};

// Interpolates the fixed pixel width and height of every view with a size animation, before
// mounting; true while one runs. Views whose size is not fixed in pixels are left alone.
bool reconcile_size_anim(ViewNode& view, SizeAnimRegistry& registry, Instant now);

}  // namespace dravel_compositor::anim
