/*
 * Mounts a view onto a layout tree and keeps the previous frame's layout nodes when the shape is
 * the same. The shape is the list of child counts in visiting order; if it matches, the old node
 * ids are used again and only nodes whose measurement signature changed are marked dirty,
 * otherwise the tree is cleared and mounted from nothing. What the next frame needs to compare
 * against travels in the retained state, which the caller hands back in. Its buffers change places
 * with the new ones, so their memory serves again.
 */
#include "dravel_compositor/render/retenido.h"

#include <base/fatal.h>

#include <span>
#include <string>
#include <utility>

#include "dravel_compositor/render/montaje.h"
#include "render/hasher.h"

namespace dravel_compositor::render::retenido {
namespace {

using Signature = FrameHasher;

// The flag goes in before the values, so that an absent size and one of zero by zero feed the hash
// differently.
void add_intrinsic(Signature& sig, const std::optional<IntrinsicSize>& intrinsic) {
  sig.boolean(intrinsic.has_value());
  if (intrinsic) {
    sig.number(intrinsic->width);
    sig.number(intrinsic->height);
  }
}

std::optional<IntrinsicSize> intrinsic_of(const Mounted& mounted, const MountedNode& node) {
  const auto found = mounted.intrinsic.find(node.layout_node);
  if (found == mounted.intrinsic.end()) return std::nullopt;
  return found->second;
}

[[noreturn]] void engine_failed(const dravel_flex::Error& error) {
  base::fatal("layout node: " +
              dravel_layout::debug_string(dravel_layout::LayoutError{
                  dravel_layout::LayoutError::Kind::Engine, dravel_flex::display(error)}));
}

}  // namespace

// An empty result means the node cannot be compared and counts as changed on every frame, as for
// text with spans. Zero means there is nothing to measure. Text by runs is not measured here, so
// it is signed only through an intrinsic size.
std::optional<uint64_t> measure_sig_of(const MountedNode& node,
                                       const std::optional<IntrinsicSize>& intrinsic) {
  const bool measured_text = node.text && !node.text->runs;
  if (measured_text && node.text->spans) return std::nullopt;
  // Without a measured text the node's size comes from its style and, for a leaf, from its
  // intrinsic size: a leaf whose intrinsic size changes must be laid out again.
  if (!measured_text && !intrinsic) return 0;

  Signature sig;
  add_intrinsic(sig, intrinsic);
  if (measured_text) {
    // Whatever can alter the measured size has to be fed in here, or a change to it would leave
    // the old layout standing. Colour, underline and strikethrough are left out, so changing them
    // alone causes no new layout. Optional fields carry a flag, which tells no line limit from a
    // limit of 0.
    const TextSpec& t = *node.text;
    sig.text(t.content);
    sig.number(t.size);
    sig.number(t.weight);
    sig.number(t.line_height);
    sig.value(uint8_t{t.italic});
    sig.value(t.align);
    sig.value(uint8_t{t.max_lines.has_value()});
    sig.value(uint64_t{t.max_lines.value_or(0)});
    sig.value(uint8_t{t.family.has_value()});
    if (t.family) sig.text(*t.family);
    sig.value(uint8_t{t.ellipsis});
    sig.number(t.letter_spacing);
    sig.number(t.word_spacing);
    sig.value(uint8_t{t.no_wrap});
    sig.value(uint8_t{t.break_anywhere});
    sig.text(t.features);
    sig.text(t.variations);
    sig.number(t.stretch);
  }
  return sig.digest();
}

// Parents come before their children, which makes the list enough to tell two shapes apart. A root
// with two children, the first of which has one child, gives 2, 1, 0, 0. A memo node counts as a
// leaf and is not entered.
void view_child_counts(const ViewNode& view, std::vector<size_t>& out) {
  if (view.rare && view.rare->memo) {
    out.push_back(0);
    return;
  }
  out.push_back(view.children.size());
  for (const ViewNode& child : view.children) view_child_counts(child, out);
}

// The state takes the new lists and keeps the old ones as spares for the next frame. The arguments
// are left empty, ready to be filled again.
void intercambiar_retenido(RetainedLayout& retained, std::vector<size_t>& counts,
                           std::vector<std::optional<uint64_t>>& sigs) {
  retained.spare_counts = std::exchange(retained.child_counts, std::move(counts));
  retained.spare_sigs = std::exchange(retained.sigs, std::move(sigs));
  counts.clear();
  sigs.clear();
}

RetainedMount mount_incremental_reciclando(dravel_layout::LayoutTree& tree, ViewNode view,
                                           std::optional<RetainedLayout> retained,
                                           std::optional<Mounted> recycled) {
  const bool had_state = retained.has_value();
  RetainedMount out;
  out.retained = retained ? std::move(*retained) : RetainedLayout{};
  RetainedLayout& state = out.retained;

  // The counting has to happen before the view is moved into the mount below.
  std::vector<size_t> counts = std::move(state.spare_counts);
  counts.clear();
  view_child_counts(view, counts);
  const bool same_shape = had_state && state.child_counts == counts;

  // The containers are emptied instead of replaced, so the node list keeps its capacity.
  if (recycled) {
    out.mounted = std::move(*recycled);
    out.mounted.nodes.clear();
    out.mounted.text_measures.clear();
    out.mounted.intrinsic.clear();
  }
  Mounted& mounted = out.mounted;
  std::vector<std::optional<uint64_t>> sigs = std::move(state.spare_sigs);
  sigs.clear();
  std::vector<LayoutNodeId> stack = std::move(state.stack);
  stack.clear();

  if (same_shape) {
    // The old ids are matched to the new nodes by position, which is sound only because the child
    // counts are equal.
    mounted.root = montaje::mount_recursive(tree, std::move(view), mounted.nodes,
                                            mounted.text_measures, mounted.intrinsic,
                                            std::span<const LayoutNodeId>(state.ids), stack);
    sigs.reserve(mounted.nodes.size());
    for (size_t j = 0; j < mounted.nodes.size(); ++j) {
      const MountedNode& node = mounted.nodes[j];
      const auto sig = measure_sig_of(node, intrinsic_of(mounted, node));
      // A signature missing on either side counts as a change, never as a match.
      const bool changed =
          j >= state.sigs.size() || !sig || !state.sigs[j] || *sig != *state.sigs[j];
      if (changed)
        if (auto marked = tree.engine().mark_dirty(node.layout_node); !marked)
          engine_failed(marked.error());
      sigs.push_back(sig);
    }
    out.reused = true;
  } else {
    // The old ids mean nothing after this, so the list is built again below in mounting order, the
    // order the next reuse relies on.
    tree.clear();
    mounted.root =
        montaje::mount_recursive(tree, std::move(view), mounted.nodes, mounted.text_measures,
                                 mounted.intrinsic, std::nullopt, stack);
    state.ids.clear();
    state.ids.reserve(mounted.nodes.size());
    sigs.reserve(mounted.nodes.size());
    for (const MountedNode& node : mounted.nodes) {
      state.ids.push_back(node.layout_node);
      sigs.push_back(measure_sig_of(node, intrinsic_of(mounted, node)));
    }
    out.reused = false;
  }

  // Runs last, since the comparison above still needs the previous signatures.
  intercambiar_retenido(state, counts, sigs);
  state.stack = std::move(stack);
  state.root = mounted.root;
  return out;
}

}  // namespace dravel_compositor::render::retenido
