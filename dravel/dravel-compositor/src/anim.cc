/*
 * Carries node and size changes over time, by key. AnimRegistry::reconcile reads a node's freshly
 * built values as the target, compares them with the stored entry and overwrites the node with the
 * interpolated ones. Snapshots handed to store_live_exit wait in live_exits and become ghosts when
 * their node leaves or its trigger changes. A frame needs reconcile first, then prepare_underlays,
 * then replay_ghosts, because the last skips the keys that the second listed. The size functions
 * do the same kind of blending on the pixel sizes of a ViewNode tree.
 */
#include "dravel_compositor/anim.h"

#include <algorithm>
#include <chrono>

namespace dravel_compositor::anim {
namespace {

constexpr Duration kSnapshotAge = std::chrono::milliseconds(120);

float seconds(Duration d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  return float(whole.count()) + float((d - whole).count()) / 1e9f;
}

float lerp(float from, float to, float u) { return from + (to - from) * u; }

Affine lerp(const Affine& from, const Affine& to, double u) {
  Affine out;
  for (size_t i = 0; i < 6; ++i) out.m[i] = from.m[i] + (to.m[i] - from.m[i]) * u;
  return out;
}

// The eased progress, 1 for a zero duration whatever the curve.
float eased(Instant start, Duration duration, Easing curve, Instant now) {
  if (duration <= Duration::zero()) return 1.0f;
  return curve(progress(start, duration, now));
}

bool contains(const std::vector<uint64_t>& sorted, uint64_t key) {
  return std::binary_search(sorted.begin(), sorted.end(), key);
}

void sort_unique(std::vector<uint64_t>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

AnimValue current(const MountedNode& node) {
  return {node.transform, node.opacity, node.radius, node.fill};
}

}  // namespace

// A now before start counts as no time elapsed, so the result stays within 0 and 1: 50 ms into 200
// ms gives 0.25.
float progress(Instant start, Duration duration, Instant now) {
  if (duration <= Duration::zero()) return 1.0f;
  const Duration elapsed = now > start ? now - start : Duration::zero();
  return std::min(seconds(elapsed) / seconds(duration), 1.0f);
}

bool finished(Instant start, Duration duration, Instant now) {
  const Duration elapsed = now > start ? now - start : Duration::zero();
  return elapsed >= duration;
}

AnimValue AnimEntry::value(Instant now) const {
  const float u = eased(start, duration, curve, now);
  AnimValue out;
  if (from.fill && to.fill)
    out.fill = Color{lerp(from.fill->r, to.fill->r, u), lerp(from.fill->g, to.fill->g, u),
                     lerp(from.fill->b, to.fill->b, u), lerp(from.fill->a, to.fill->a, u)};
  else
    out.fill = to.fill;
  // An absent opacity counts as 1: from none to 0.4, halfway gives 0.7. With both ends absent it
  // stays absent.
  if (from.opacity)
    out.opacity = lerp(*from.opacity, to.opacity.value_or(1.0f), u);
  else if (to.opacity)
    out.opacity = lerp(1.0f, *to.opacity, u);
  if (from.transform || to.transform)
    out.transform = lerp(from.transform.value_or(Affine::identity()),
                         to.transform.value_or(Affine::identity()), u);
  out.radius = from.radius + (to.radius - from.radius) * u;
  return out;
}

std::optional<Affine> Ghost::xf(Instant now) const {
  if (!exit_transform) return std::nullopt;
  const Affine moved =
      lerp(Affine::identity(), *exit_transform, eased(start, duration, curve, now));
  // Moves the pivot to the origin, applies the blend and moves back, so a scale keeps the pivot
  // still: at 0.5 about (100, 50), the point (120, 50) lands on (110, 50).
  return Affine::translate(pivot[0], pivot[1]) * moved * Affine::translate(-pivot[0], -pivot[1]);
}

float Ghost::alpha(Instant now) const {
  if (hold) return done(now) ? 0.0f : 1.0f;
  return 1.0f - eased(start, duration, curve, now);
}

bool AnimRegistry::reconcile(Mounted& mounted, Instant now) {
  present_.clear();
  keep_.clear();
  returning_.clear();
  bool running = false;
  for (MountedNode& node : mounted.nodes) {
    if (!node.anim) continue;
    const AnimSpec& spec = *node.anim;
    const uint64_t k = spec.key;
    present_.push_back(k);
    bool restart = false;
    // With exit set the node takes back its key, so a ghost still playing for it is dropped below.
    // A trigger node keeps its ghost, which plays alongside it; the trigger is ignored when exit
    // is set too.
    if (spec.exit) {
      keep_.push_back(k);
      returning_.push_back(k);
    } else if (spec.trigger) {
      keep_.push_back(k);
      // The first sighting only records the trigger; a restart needs a later, different value.
      const auto [seen, inserted] = triggers.try_emplace(k, *spec.trigger);
      if (!inserted && seen->second != *spec.trigger) {
        seen->second = *spec.trigger;
        restart = true;
        if (auto live = live_exits.find(k); live != live_exits.end()) {
          Ghost ghost = std::move(live->second);
          live_exits.erase(live);
          // Until here start held the capture time; the ghost plays its full duration from now.
          ghost.start = now;
          ghosts.insert_or_assign(k, std::move(ghost));
        }
      }
    }

    // Read before the node is overwritten below: nodes must arrive with their target values, since
    // an interpolated value left from an earlier pass would be taken for a new target.
    const AnimValue target = current(node);
    auto found = entries.find(k);
    if (found == entries.end()) {
      AnimEntry entry;
      if (spec.enter) {
        entry = {{spec.enter_transform ? spec.enter_transform : target.transform, 0.0f,
                  target.radius, target.fill},
                 target,
                 now,
                 spec.duration,
                 spec.curve};
      } else {
        entry = {target, target, now, Duration::zero(), settled_curve};
      }
      found = entries.emplace(k, std::move(entry)).first;
    } else if (restart) {
      found->second = {{spec.enter_transform ? spec.enter_transform : target.transform,
                        spec.fade_on_trigger ? std::optional<float>(0.0f) : target.opacity,
                        target.radius, target.fill},
                       target,
                       now,
                       spec.duration,
                       spec.curve};
    } else if (found->second.to != target) {
      // Starts from the value shown right now, so a change midway does not jump: a linear fade
      // from 0 to 1 reversed at 0.5 runs from 0.5 back to 0, over the full duration.
      found->second = {found->second.value(now), target, now, spec.duration, spec.curve};
    }

    const AnimEntry& entry = found->second;
    const bool done = entry.done(now);
    // At the end the target itself is used, because value() fills an absent opacity or transform
    // with 1 or identity, and the node has to get the absence back.
    const AnimValue shown = done ? entry.to : entry.value(now);
    node.transform = shown.transform;
    node.opacity = shown.opacity;
    node.radius = shown.radius;
    node.fill = shown.fill;
    running = running || !done;
  }

  sort_unique(present_);
  sort_unique(keep_);
  sort_unique(returning_);
  std::erase_if(entries, [&](const auto& e) { return !contains(present_, e.first); });
  std::erase_if(triggers, [&](const auto& e) { return !contains(present_, e.first); });
  // A snapshot whose key has no exit or trigger node left turns into a ghost. The loop is written
  // out because the snapshot is moved away before its entry is erased.
  for (auto it = live_exits.begin(); it != live_exits.end();) {
    if (contains(keep_, it->first)) {
      ++it;
      continue;
    }
    Ghost ghost = std::move(it->second);
    ghost.start = now;
    ghosts.insert_or_assign(it->first, std::move(ghost));
    it = live_exits.erase(it);
  }
  for (uint64_t k : returning_) ghosts.erase(k);
  std::erase_if(ghosts, [&](const auto& g) { return g.second.done(now); });
  return running || !ghosts.empty();
}

// Replaces the cached scene of a trigger node with its ghost, already faded and moved, and lists
// the key so that replay_ghosts does not draw it a second time.
void AnimRegistry::prepare_underlays(Mounted& mounted, Instant now) {
  underlay_keys.clear();
  if (ghosts.empty()) return;
  for (MountedNode& node : mounted.nodes) {
    if (!node.anim || !node.anim->trigger) continue;
    const auto ghost = ghosts.find(node.anim->key);
    if (ghost == ghosts.end() || !ghost->second.underlay) continue;
    const float a = ghost->second.alpha(now);
    if (!(a > 0.0f)) continue;
    auto layer = std::make_shared<Scene>();
    layer->push_layer(BlendMode{}, std::min(a, 1.0f), Affine::identity(),
                      dravel_scene::Rect{-1e6, -1e6, 1e6, 1e6});
    layer->append(ghost->second.scene, ghost->second.xf(now));
    layer->pop_layer();
    node.cached_scene = std::move(layer);
    underlay_keys.push_back(node.anim->key);
  }
}

// Lists the nodes whose snapshot is missing or stale; a key stays listed until store_live_exit_en
// gives it a new capture time.
std::vector<LiveExitNode> AnimRegistry::live_exit_nodes(std::span<const MountedNode> nodes,
                                                        Instant now) const {
  std::vector<LiveExitNode> out;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto& spec = nodes[i].anim;
    if (spec && (spec->trigger || spec->exit) && toca_refrescar(spec->key, now))
      out.push_back({i, nodes[i].subtree_end, spec->key});
  }
  return out;
}

bool AnimRegistry::toca_refrescar(uint64_t key, Instant now) const {
  const auto live = live_exits.find(key);
  return live == live_exits.end() || finished(live->second.start, kSnapshotAge, now);
}

// Copies the exit settings out of the spec, since the ghost may play when the node is gone. The
// instant stored as start is the capture time that toca_refrescar measures from.
void AnimRegistry::store_live_exit_en(uint64_t key, Scene scene, float pivot_x, float pivot_y,
                                      const AnimSpec& spec, Instant now) {
  live_exits.insert_or_assign(key, LiveExit{spec.exit_transform,
                                            std::move(scene),
                                            now,
                                            spec.duration,
                                            spec.curve,
                                            {pivot_x, pivot_y},
                                            spec.underlay,
                                            spec.hold});
}

void AnimRegistry::store_live_exit(uint64_t key, Scene scene, float pivot_x, float pivot_y,
                                   const AnimSpec& spec) {
  store_live_exit_en(key, std::move(scene), pivot_x, pivot_y, spec,
                     std::chrono::steady_clock::now());
}

bool AnimRegistry::replay_ghosts(Scene& scene, Instant now, float width, float height) const {
  for (const auto& [key, ghost] : ghosts) {
    if (std::find(underlay_keys.begin(), underlay_keys.end(), key) != underlay_keys.end()) continue;
    float alpha = 1.0f;
    if (ghost.hold) {
      if (ghost.done(now)) continue;
    } else {
      alpha = 1.0f - eased(ghost.start, ghost.duration, ghost.curve, now);
      if (!(alpha > 0.0f)) continue;
    }
    scene.push_layer(BlendMode{}, std::clamp(alpha, 0.0f, 1.0f), Affine::identity(),
                     dravel_scene::Rect{0.0, 0.0, width, height});
    scene.append(ghost.scene, ghost.xf(now));
    scene.pop_layer();
  }
  return !ghosts.empty();
}

// Drops snapshots and ghosts without playing them; entries and triggers stay, so running node
// animations go on.
void AnimRegistry::clear_exits() {
  live_exits.clear();
  ghosts.clear();
}

std::array<float, 2> SizeAnimEntry::value(Instant now) const {
  const float u = eased(start, duration, curve, now);
  return {lerp(from[0], to[0], u), lerp(from[1], to[1], u)};
}

bool SizeAnimRegistry::is_animating(uint64_t key, Instant now) const {
  const auto found = entries.find(key);
  return found != entries.end() && !found->second.done(now);
}

namespace {

bool reconcile_size_rec(ViewNode& view, SizeAnimRegistry& registry, Instant now) {
  bool running = false;
  dravel_flex::Size<dravel_flex::Length>& size = view.style.size;
  // Only a size in pixels on both axes is blended. A node with another unit is not marked as seen,
  // so its entry is dropped after the walk.
  if (view.rare && view.rare->size_anim && size.width.unit == dravel_flex::Length::Unit::Px &&
      size.height.unit == dravel_flex::Length::Unit::Px) {
    const SizeAnimSpec& spec = *view.rare->size_anim;
    const std::array<float, 2> target{size.width.value, size.height.value};
    registry.seen.insert(spec.key);
    // A new key starts at its target with zero duration, so the first size is shown without
    // movement.
    auto [found, inserted] = registry.entries.try_emplace(
        spec.key, SizeAnimEntry{target, target, spec.curve, now, Duration::zero()});
    SizeAnimEntry& entry = found->second;
    // Compared so that a NaN counts as a change.
    if (!inserted && !(entry.to[0] == target[0] && entry.to[1] == target[1]))
      entry = {entry.value(now), target, spec.curve, now, spec.duration};
    const bool done = entry.done(now);
    const std::array<float, 2> shown = done ? entry.to : entry.value(now);
    size.width = dravel_flex::Length::px(shown[0]);
    size.height = dravel_flex::Length::px(shown[1]);
    running = !done;
  }
  // The recursive call stands left of the || on purpose; the other way round, a running node would
  // cut off the walk and the remaining children would lose their entries.
  for (ViewNode& child : view.children)
    running = reconcile_size_rec(child, registry, now) || running;
  return running;
}

}  // namespace

bool reconcile_size_anim(ViewNode& view, SizeAnimRegistry& registry, Instant now) {
  registry.seen.clear();
  const bool running = reconcile_size_rec(view, registry, now);
  std::erase_if(registry.entries, [&](const auto& e) { return !registry.seen.contains(e.first); });
  return running;
}

}  // namespace dravel_compositor::anim
