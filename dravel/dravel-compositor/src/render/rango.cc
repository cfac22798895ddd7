/*
 * Paints a run of consecutive mounted nodes into a scene in one forward pass, parents before their
 * children. Instead of recursing, the walk keeps stacks of open layers, transforms and viewports,
 * where every entry carries the index at which its subtree ends; before a node is handled, entries
 * that end at or before it are undone. The current transform belongs to the caller and is changed
 * in place, so the painting steps all read the same value. The text functions after the walk turn
 * a node's box and text into a laid out text with a position. Running the walk must be followed by
 * finishing it, which reports the layer counts and closes the layers still open.
 */
#include "dravel_compositor/render/rango.h"

#include <dravel_text/draw.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "dravel_compositor/render/geometria.h"
#include "dravel_compositor/render/pintado.h"

namespace dravel_compositor::render::rango {

namespace {

using dravel_scene::Fill;
using dravel_scene::Rect;
using LayoutRect = dravel_layout::Rect;

// Holds for clips alone: open_clip refuses a further clip at this depth, and paint_image then
// draws without a layer of its own. The budget in layer_limit_ is a separate one that governs
// blend and opacity.
constexpr size_t kMaxClips = 3;

// What closing a mask layer needs, recorded when it was opened.
struct MaskRecord {
  ImageBrush image;
  std::vector<std::pair<ImageBrush, MaskCompose>> masks;
  Rect box;
  Affine transform;
  std::optional<MaskPlacement> placement;
};

// A layer that stays open while the node's descendants are painted. The end is the first index
// past the subtree, so a node at 5 with end 9 has its layer closed just before node 9 is painted.
struct LayerEntry {
  size_t end = 0;
  std::optional<MaskRecord> mask;
  bool clip = false;  // counts towards the open clips
};

// Holds the transform that was in force before the push, so undoing it is a plain copy. No inverse
// is computed, and a transform that cannot be inverted, such as a scale by zero, is undone just as
// well.
struct TransformEntry {
  size_t end = 0;
  Affine saved;
};

// The layout rectangle of a clipping node. The innermost open one is what a sticky descendant is
// held against.
struct ViewportEntry {
  size_t end = 0;
  LayoutRect rect;
};

class Walk {
 public:
  Walk(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
       dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
       std::optional<size_t> drop_target, Affine& transform, bool probing)
      : scene_(scene),
        nodes_(mounted.nodes),
        layout_(layout),
        typesetter_(typesetter),
        hover_(hover),
        drop_target_(drop_target),
        t_(transform),
        layer_limit_(medicion::max_capas()),
        probing_(probing) {}

  // The order inside the loop matters: finished entries are undone first, even for a node that is
  // then skipped, so nothing opened by an earlier subtree reaches the next node painted.
  void run(size_t start, size_t end) {
    for (size_t j = start; j < end; ++j) {
      close_finished(j);
      const MountedNode& node = nodes_[j];
      // The first node is exempt, so a range that begins on an over-layer node paints it instead
      // of skipping itself. For a node at 5 whose subtree ends at 9, j becomes 8 and the loop goes
      // on at 9; the max keeps j from going backwards should subtree_end not lie past j.
      if (j != start && node.over_layer) {
        // The over-layer paints this subtree on its own; go on after it.
        j = std::max(j + 1, node.subtree_end) - 1;
        continue;
      }
      // Only this node is passed over when it has no rectangle; its descendants are still visited
      // one by one.
      const std::optional<LayoutRect> rect = layout_.get(node.layout_node);
      if (!rect) continue;
      paint_node(j, node, *rect);
      // Sampled while the node's own layers are still open, since they are closed only when a
      // later node is reached.
      peak_ = std::max(peak_, layers_.size());
    }
  }

  // The layers are closed whether or not the probe is on, as each push on the scene needs its pop.
  // The node count is guarded because the end has been clamped and may lie before the start, where
  // an unsigned subtraction would wrap to a huge number.
  void finish(size_t start, size_t end, medicion::SondaCapas& probe) {
    if (probing_) probe.reportar(peak_, images_, image_nodes_, end > start ? end - start : 0);
    while (!layers_.empty()) pop_layer();
  }

 private:
  // Steps 1 to 3: what ended before node j.
  void close_finished(size_t j) {
    while (!layers_.empty() && layers_.back().end <= j) pop_layer();
    // One node can push two transforms, its sticky offset and its own, both with the same end.
    // They come off in reverse, so the last copy leaves the value from before the first push.
    while (!transforms_.empty() && transforms_.back().end <= j) {
      t_ = transforms_.back().saved;
      transforms_.pop_back();
    }
    while (!viewports_.empty() && viewports_.back().end <= j) viewports_.pop_back();
  }

  // A mask has to be painted while its layer is still open, hence before the scene's pop. It uses
  // the recorded transform because layers are closed before transforms are restored, and t_ may
  // still be that of a descendant.
  void pop_layer() {
    LayerEntry& top = layers_.back();
    if (top.mask) {
      const MaskRecord& m = *top.mask;
      pintado::paint_mask_close(scene_, m.image, m.masks, m.box, m.transform, m.placement);
    }
    scene_.pop_layer();
    if (top.clip && clip_depth_ > 0) --clip_depth_;
    layers_.pop_back();
  }

  // The new transform goes on the right, so it acts on the node's layout coordinates first and the
  // inherited transform acts on the result.
  void push_transform(size_t end, const Affine& then) {
    transforms_.push_back({end, t_});
    t_ = t_ * then;
  }

  // Paints one node and leaves open what its descendants need. Transforms come first because every
  // layer and shape below is placed with t_, and the node's clip comes last so that it cuts the
  // descendants but not the node's own shadows, border or text.
  void paint_node(size_t j, const MountedNode& node, const LayoutRect& rect) {
    const size_t end = node.subtree_end;
    // Appended before the node's sticky offset and own transform are pushed, so only the inherited
    // transform applies to it.
    if (node.cached_scene) scene_.append(*node.cached_scene, t_);

    if (node.sticky) {
      // Read before the node's own rectangle is pushed below, so a sticky node that also clips is
      // held against the viewport around it and not against itself.
      const std::optional<LayoutRect> viewport =
          viewports_.empty() ? std::nullopt : std::optional(viewports_.back().rect);
      const auto [dx, dy] = pintado::sticky_offset(*node.sticky, rect, viewport);
      if (dx != 0.0 || dy != 0.0) push_transform(end, Affine::translate(dx, dy));
    }
    // The viewport is the untransformed layout rectangle: sticky offsets are in layout space.
    if (node.clip) viewports_.push_back({end, rect});
    if (auto own = pintado::resolve_node_transform(node.transform, node.translate_fraction,
                                                   node.transform_origin, rect))
      push_transform(end, *own);

    // Opened outside the mask layer, so blend and opacity act on the already masked result.
    open_group_layers(node, rect);
    const Rect box = Rect::from_origin_size(rect.x, rect.y, rect.w, rect.h);
    // The record is made now because the mask is composed only when the subtree has ended. This
    // layer is opened whatever the budget says, but it is counted in layers_ and so leaves less of
    // the budget to the descendants.
    if (node.mask_image) {
      scene_.push_layer(BlendMode{}, 1.0f, t_, box);
      layers_.push_back(
          {end, MaskRecord{*node.mask_image, node.masks, box, t_, node.mask_placement}, false});
    }

    pintado::paint_shadows(scene_, node, rect, t_);
    const dravel_scene::RoundedRect rrect =
        geometria::node_rrect(box.x0, box.y0, box.x1, box.y1, node.radius, node.corner_radii, 0.0);
    paint_background(j, node, rect, rrect);
    paint_border(node, rect, box);
    if (node.image) paint_image(node, rect, rrect);
    if (node.painter) paint_custom(*node.painter, rect);
    if (node.text) paint_text(*node.text, caja_de_texto(node, rect));
    if (node.clip) open_clip(node, rect);
  }

  // Steps 10 and 11: blend, then opacity, while the budget allows. Their clip is the box
  // grown by what the node's own shadows cover, which they would otherwise cut away.
  void open_group_layers(const MountedNode& node, const LayoutRect& rect) {
    if (!node.blend && !node.opacity) return;
    const Rect extent = pintado::shadow_extent(node, rect);
    // The budget is tested again for the opacity, after the blend may have used it. With a limit
    // of 4 and 3 layers open, the blend takes the fourth and the opacity is dropped, so the node
    // is painted at full strength.
    if (node.blend && layers_.size() < layer_limit_) {
      scene_.push_layer(*node.blend, 1.0f, t_, extent);
      layers_.push_back({node.subtree_end, std::nullopt, false});
    }
    if (node.opacity && layers_.size() < layer_limit_) {
      // Written so that a not-a-number opacity becomes 0.
      const float alpha = std::min(std::max(*node.opacity, 0.0f), 1.0f);
      // std::max and std::min give back their first argument when it is not a number, so such an
      // opacity gets this far and is turned into 0 here.
      scene_.push_layer(BlendMode{}, std::isnan(alpha) ? 0.0f : alpha, t_, extent);
      layers_.push_back({node.subtree_end, std::nullopt, false});
    }
  }

  void paint_background(size_t j, const MountedNode& node, const LayoutRect& rect,
                        const dravel_scene::RoundedRect& rrect) {
    // Being the drop target wins over being hovered, and a colour found here replaces the gradient
    // too. When none of the fallbacks is set it stays empty and the usual order applies: gradient,
    // then plain fill. An empty hover or drop target equals no index.
    std::optional<Color> state;
    if (drop_target_ == j)
      state = node.drop_hover_fill ? node.drop_hover_fill
              : node.hover_fill    ? node.hover_fill
                                   : node.fill;
    else if (hover_ == j)
      state = node.hover_fill ? node.hover_fill : node.fill;
    if (state) {
      scene_.fill(Fill::NonZero, t_, *state, std::nullopt, rrect);
    } else if (node.fill_gradient) {
      // Stretches a gradient given in unit coordinates over the node: with a rectangle at (10, 20)
      // of 200 by 100, the point (0.5, 0.5) lands on (110, 70). It is left out when
      // gradient_on_surface is set.
      std::optional<Affine> unit_box;
      if (!node.gradient_on_surface)
        unit_box = Affine::translate(rect.x, rect.y) * Affine::scale(rect.w, rect.h);
      scene_.fill(Fill::NonZero, t_, *node.fill_gradient, unit_box, rrect);
    } else if (node.fill) {
      scene_.fill(Fill::NonZero, t_, *node.fill, std::nullopt, rrect);
    }
  }

  void paint_border(const MountedNode& node, const LayoutRect& rect, const Rect& box) {
    if (!node.border) return;
    const Border& border = *node.border;
    // The comparisons are negated so that a width or size that is not a number also ends here.
    if (!(border.width > 0.0) || !(rect.w > 0.0f) || !(rect.h > 0.0f) || !border.colour.visible())
      return;
    dravel_scene::Stroke stroke;
    stroke.width = border.width;
    stroke.join = dravel_scene::Join::Round;
    stroke.start_cap = stroke.end_cap = dravel_scene::Cap::Round;
    stroke.miter_limit = 4.0;
    // Inset by half the width, the stroke lies wholly inside the box.
    const dravel_scene::RoundedRect inner = geometria::node_rrect(
        box.x0, box.y0, box.x1, box.y1, node.radius, node.corner_radii, border.width / 2.0);
    scene_.stroke(stroke, t_, border.colour, std::nullopt, inner);
  }

  void paint_image(const MountedNode& node, const LayoutRect& rect,
                   const dravel_scene::RoundedRect& rrect) {
    // Counted before the early return, while images_ is counted after the drawing, so the two
    // differ by the image nodes that drew nothing.
    ++image_nodes_;
    const ImageBrush& image = *node.image;
    const double iw = image.image.width;
    const double ih = image.image.height;
    // Must precede the divisions by the image's width and height.
    if (iw == 0.0 || ih == 0.0 || !(rect.w > 0.0f) || !(rect.h > 0.0f)) return;
    const double w = rect.w;
    const double h = rect.h;
    const double sx = w / iw;
    const double sy = h / ih;
    double ox = rect.x;
    double oy = rect.y;
    Affine scale = Affine::identity();
    switch (node.image_fit) {
      // The larger factor fills the box on both axes and the excess is shared between two sides.
      // An image of 100 by 50 in a box of 200 by 200 gets factor 4, becomes 400 by 200 and starts
      // 100 left of the box.
      case 1: {  // cover
        const double s = std::max(sx, sy);
        scale = Affine::scale(s);
        ox += (w - s * iw) / 2.0;
        oy += (h - s * ih) / 2.0;
        break;
      }
      case 2:  // stretch
        scale = Affine::scale(sx, sy);
        break;
      // Nothing is scaled, so an image larger than the box gets a negative shift and sticks out
      // equally on both sides.
      case 3:  // natural size, centred
        ox += (w - iw) / 2.0;
        oy += (h - ih) / 2.0;
        break;
      // Any value other than 1, 2 and 3 lands here. The same 100 by 50 image in a 200 by 200 box
      // gets factor 2, becomes 200 by 100 and is moved down by 50.
      default: {  // contain
        const double s = std::min(sx, sy);
        scale = Affine::scale(s);
        ox += (w - s * iw) / 2.0;
        oy += (h - s * ih) / 2.0;
        break;
      }
    }
    // This layer rounds the corners and cuts what sticks out of the box. At the clip limit the
    // image is drawn without it, bounded only by the clips already open.
    const bool clipped = clip_depth_ < kMaxClips;
    if (clipped) scene_.push_layer(BlendMode{}, 1.0f, t_, rrect);
    scene_.draw_image(image, t_ * Affine::translate(ox, oy) * scale);
    if (clipped) scene_.pop_layer();
    ++images_;
    // The image's layer is opened and closed here without an entry in layers_, so it is added by
    // hand.
    peak_ = std::max(peak_, layers_.size() + (clipped ? 1 : 0));
  }

  // A painter draws in layout coordinates. Under a transform (a node's, an animation's, the
  // over-layer's origin) it draws into a scene of its own that is appended under it, so that
  // it lands where the rest of its node does.
  void paint_custom(const Painter::element_type& painter, const LayoutRect& rect) {
    const PaintRect paint_rect{rect.x, rect.y, rect.w, rect.h};
    if (t_ == Affine::identity()) {
      painter(scene_, typesetter_, paint_rect);
      return;
    }
    if (!painter_scene_) painter_scene_.emplace();
    // The scene is kept from one painter to the next; without the reset, what the previous painter
    // drew would be appended again.
    painter_scene_->reset();
    painter(*painter_scene_, typesetter_, paint_rect);
    scene_.append(*painter_scene_, t_);
  }

  void paint_text(const TextSpec& text, const LayoutRect& rect) {
    const TextoDispuesto dispuesto = disponer_texto(typesetter_, text, rect);
    const Affine origen = t_ * Affine::translate(dispuesto.x, dispuesto.y);
    // Has to agree with the choice in disponer_texto, where an empty span list counts as plain
    // text as well. Plain text takes its colour in the drawing call below.
    if ((text.spans && !text.spans->empty()) || text.runs) {
      dravel_text::draw_layout_runs_xf(scene_, dispuesto.layout, origen);
    } else {
      dravel_text::draw_layout_xf(scene_, dispuesto.layout, text.colour.to_array(), origen);
    }
  }

  void open_clip(const MountedNode& node, const LayoutRect& rect) {
    // A refused clip leaves no entry, so nothing is popped for it later. The node's descendants
    // are then simply not cut by it, though its rectangle still serves as a viewport.
    if (clip_depth_ >= kMaxClips) return;
    const std::optional<pintado::ClipShape> clip = pintado::clip_shape(node, rect);
    if (!clip) return;
    std::visit(
        [&](const auto& shape) {
          scene_.push_layer(BlendMode{}, 1.0f, t_, dravel_scene::ShapeRef(shape), clip->rule);
        },
        clip->shape);
    // The flag makes pop_layer lower clip_depth_ again; the two must change together or later
    // clips would be refused.
    layers_.push_back({node.subtree_end, std::nullopt, true});
    ++clip_depth_;
  }

  Scene& scene_;
  const std::vector<MountedNode>& nodes_;
  const dravel_layout::ComputedLayout& layout_;
  dravel_text::Typesetter& typesetter_;
  const std::optional<size_t> hover_;
  const std::optional<size_t> drop_target_;
  // The caller's own transform. What it holds on entry is the base for the whole range.
  Affine& t_;
  const size_t layer_limit_;
  const bool probing_;

  // Its size is what layer_limit_ is compared with, so open masks and clips count as well as
  // blends and opacities.
  std::vector<LayerEntry> layers_;
  std::vector<TransformEntry> transforms_;
  std::vector<ViewportEntry> viewports_;
  size_t clip_depth_ = 0;
  size_t peak_ = 0;
  size_t images_ = 0;
  size_t image_nodes_ = 0;
  std::optional<Scene> painter_scene_;
};

}  // namespace

// A box 120 wide wraps at 121, so a line may run one unit past the box before it is broken.
float ancho_de_texto(const dravel_layout::Rect& rect) { return rect.w + 1.0f; }

// The position moves by the whole inset, but the size stops at zero: a box 100 wide with 60 on the
// left and 50 on the right is 0 wide and not -10.
dravel_layout::Rect caja_de_texto(const MountedNode& node, const dravel_layout::Rect& rect) {
  const auto& [izquierda, arriba, derecha, abajo] = node.text_inset;
  return {rect.x + izquierda, rect.y + arriba, std::max(0.0f, rect.w - izquierda - derecha),
          std::max(0.0f, rect.h - arriba - abajo)};
}

// A text taller than its box stays at the top and overflows below. In a box 40 high, a text of 30
// starts 5 down and one of 60 starts at 0.
double arriba_de_texto(const TextSpec& text, const dravel_layout::Rect& rect, double altura) {
  double y = rect.y;
  if (text.align == kAlignCentre) y += std::max((static_cast<double>(rect.h) - altura) / 2.0, 0.0);
  return y;
}

// Spans go before runs, and runs before plain text. Line limit, ellipsis, spacing and no_wrap are
// passed on for plain text alone.
TextoDispuesto disponer_texto(dravel_text::Typesetter& typesetter, const TextSpec& text,
                              const dravel_layout::Rect& caja) {
  const std::optional<std::string_view> family =
      text.family ? std::optional<std::string_view>(*text.family) : std::nullopt;
  const float wrap = ancho_de_texto(caja);
  // A text by spans or plain is centred vertically when it is centred; one by runs is drawn
  // from the box's top.
  const auto en = [&](dravel_text::Layout laid, bool centre) {
    // The height is read here because the layout is moved away in the next statement.
    const double y = centre ? arriba_de_texto(text, caja, laid.height()) : caja.y;
    return TextoDispuesto{std::move(laid), caja.x, y};
  };
  if (text.spans && !text.spans->empty()) {
    return en(typesetter.layout_spans(text.content, text.size, text.colour.to_array(), text.weight,
                                      text.line_height, text.italic, family, text.underline,
                                      text.strikethrough, *text.spans, wrap, text.align),
              true);
  }
  if (text.runs) {
    return en(typesetter.layout_runs(text.content, text.size, text.colour.to_array(), *text.runs,
                                     text.align, text.line_height, text.weight, text.underline,
                                     text.strikethrough, family),
              false);
  }
  // Clamped before narrowing, as a plain cast would wrap: a limit of 4294967296 lines would turn
  // into 0.
  std::optional<uint32_t> max_lines;
  if (text.max_lines)
    max_lines = static_cast<uint32_t>(
        std::min<size_t>(*text.max_lines, std::numeric_limits<uint32_t>::max()));
  return en(typesetter.layout_clamped(text.content, text.size,
                                      text.no_wrap ? std::nullopt : std::optional(wrap), text.align,
                                      text.line_height, text.italic, family, text.weight, max_lines,
                                      text.ellipsis, text.underline, text.strikethrough,
                                      text.letter_spacing, text.word_spacing, text.break_anywhere,
                                      text.features, text.variations, text.stretch),
            true);
}

void paint_range(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                 dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                 std::optional<size_t> drop_target, size_t start, size_t end, Affine& transform,
                 medicion::SondaCapas& probe) {
  // Only the end is clamped; a start at or past it paints nothing. The probe is asked once, when
  // the walk is built, so a range is either counted whole or not at all.
  end = std::min(end, mounted.nodes.size());
  Walk walk(scene, mounted, layout, typesetter, hover, drop_target, transform, probe.activa());
  walk.run(start, end);
  walk.finish(start, end, probe);
}

void paint_range(Scene& scene, const Mounted& mounted, const dravel_layout::ComputedLayout& layout,
                 dravel_text::Typesetter& typesetter, std::optional<size_t> hover,
                 std::optional<size_t> drop_target, size_t start, size_t end, Affine& transform) {
  paint_range(scene, mounted, layout, typesetter, hover, drop_target, start, end, transform,
              medicion::sonda_del_proceso());
}

}  // namespace dravel_compositor::render::rango
