// Drawing a decoded program into one band of the frame. The band and every isolated layer
// are Cairo image surfaces whose device offset puts frame pixels at user coordinates, so
// that every command draws with its own transform whatever surface it lands on. Colours go
// to Cairo with red and blue exchanged: its native pixels are then RGBA in memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "blend.h"
#include "blur.h"
#include "program.h"

namespace dravel_scene_cairo {
namespace {

using dravel_scene::Extend;

struct IntRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// Turns a fractional box into the whole pixels it touches, cut to `within`. With `within` spanning
// 0 to 100, a box from 10.2 to 20.7 becomes 10 to 21. A box that is empty or lies outside gives
// the zero rect, so callers need just `empty()` to skip work.
IntRect round_out(const Box& b, const IntRect& within) {
  // A non-finite edge falls back to the limit on that side, so an unbounded box covers the whole
  // of `within`.
  const auto lo = [](double v, int limit) {
    return std::isfinite(v) ? static_cast<int>(std::max<double>(std::floor(v), limit)) : limit;
  };
  const auto hi = [](double v, int limit) {
    return std::isfinite(v) ? static_cast<int>(std::min<double>(std::ceil(v), limit)) : limit;
  };
  IntRect r{lo(b.x0, within.x0), lo(b.y0, within.y0), hi(b.x1, within.x1), hi(b.y1, within.y1)};
  if (b.empty() || b.x1 < within.x0 || b.y1 < within.y0 || b.x0 > within.x1 ||
      b.y0 > within.y1) {
    return {};
  }
  return r;
}

// A surface drawn into: the band itself or an isolated layer.
struct Target {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  IntRect rect;   // in frame pixels
  int clips = 0;  // clips in force on `cr`
  Box box() const { return {double(rect.x0), double(rect.y0), double(rect.x1), double(rect.y1)}; }
  // `y` is a frame row and must lie inside `rect`, as nothing here checks it. Raw access bypasses
  // Cairo, so the surface has to be flushed before the pixels are touched and marked dirty after
  // they are written.
  std::uint8_t* row(int y) {
    return cairo_image_surface_get_data(surface) +
           std::size_t(y - rect.y0) * std::size_t(cairo_image_surface_get_stride(surface));
  }
};

void set_rgba(cairo_t* cr, const std::array<float, 4>& c) {
  cairo_set_source_rgba(cr, c[2], c[1], c[0], c[3]);
}

// Folds a gradient parameter into 0..1. For t = -0.25, Pad gives 0, Repeat gives 0.75, and Reflect
// first gets m = 1.75 and then mirrors it to 0.25.
double extend_t(double t, Extend extend) {
  switch (extend) {
    case Extend::Pad:
      return std::clamp(t, 0.0, 1.0);
    case Extend::Repeat:
      return t - std::floor(t);
    case Extend::Reflect: {
      const double m = t - 2.0 * std::floor(t / 2.0);
      return m > 1.0 ? 2.0 - m : m;
    }
  }
  return t;
}

// The integer counterpart of `extend_t` for texel indices; `n` must be positive, since the modulo
// would otherwise divide by zero.
int extend_index(int i, int n, Extend extend) {
  switch (extend) {
    case Extend::Pad:
      return std::clamp(i, 0, n - 1);
    case Extend::Repeat: {
      const int m = i % n;
      // The C++ remainder keeps the sign of `i`, so with n = 4 index -1 gives m = -1 and has to be
      // moved up to 3.
      return m < 0 ? m + n : m;
    }
    case Extend::Reflect: {
      const int period = 2 * n;
      int m = i % period;
      if (m < 0) m += period;
      // The edge texel is repeated at the mirror. With n = 4, index 4 maps to 7 - 4 = 3, and index
      // -1 becomes 7 and then 0.
      return m < n ? m : period - 1 - m;
    }
  }
  return 0;
}

cairo_extend_t cairo_extend(Extend extend) {
  switch (extend) {
    case Extend::Repeat:
      return CAIRO_EXTEND_REPEAT;
    case Extend::Reflect:
      return CAIRO_EXTEND_REFLECT;
    case Extend::Pad:
      break;
  }
  return CAIRO_EXTEND_PAD;
}

// Runs the commands against a stack of targets: the band at the bottom, then one surface for each
// open isolated layer. Drawing goes to the top target, and closing a layer composes it onto the
// one below. Clip-only layers get no surface; they live as a saved state on the current target's
// context.
class BandPainter {
 public:
  BandPainter(const Program& program, cairo_surface_t* surface, Box band)
      : p_(program) {
    Target t;
    t.surface = surface;
    t.cr = cairo_create(surface);
    t.rect = {int(band.x0), int(band.y0), int(band.x1), int(band.y1)};
    targets_.push_back(t);
  }
  ~BandPainter() {
    for (Target& t : targets_) {
      cairo_destroy(t.cr);
      // The band's surface belongs to the caller, so the first target gives up its context alone.
      // Any further target is a layer whose surface was created in `push`.
      if (&t != &targets_.front()) cairo_surface_destroy(t.surface);
    }
    for (auto& [image, surface] : image_surfaces_) cairo_surface_destroy(surface);
  }

  std::expected<void, RenderError> paint(const dravel_scene::Color& base) {
    cairo_t* cr = targets_.front().cr;
    // SOURCE replaces whatever the surface held, so a translucent base colour does not mix with
    // old pixels. OVER has to be put back, because the drawing commands rely on it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_rgba(cr, {base.r, base.g, base.b, base.a});
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const auto& commands = p_.commands;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const Command& c = commands[i];
      Target& t = targets_.back();
      switch (c.op) {
        case Command::Op::Fill:
        case Command::Op::Stroke:
        case Command::Op::Glyphs:
        case Command::Op::BlurRect:
          // Commands that miss the current target are dropped here, before any paint is built.
          // Inside a layer the test is against the layer's own rectangle, which may be smaller
          // than the band.
          if (c.bounds.intersects(t.box())) draw(c, t);
          break;
        case Command::Op::PushLayer:
          // A skipped layer returns its `end` index and the loop's increment then steps past it.
          // The skipped range has to take in the layer's PopLayer, since no entry was opened for
          // it to close.
          i = push(c, i);
          break;
        case Command::Op::PopLayer:
          pop();
          break;
      }
    }
    while (!open_.empty()) pop();
    // A Cairo context keeps its first error and ignores later drawing, so one check at the end
    // also catches failures from earlier calls on the band's context.
    if (const cairo_status_t status = cairo_status(targets_.front().cr);
        status != CAIRO_STATUS_SUCCESS) {
      return std::unexpected(
          RenderError{RenderError::Kind::Rasteriser, cairo_status_to_string(status)});
    }
    return {};
  }

 private:
  // One entry per open layer, telling `pop` which way to undo it: restore the saved state, or
  // compose the top target using the parameters at `layer`.
  struct Open {
    bool isolated = false;
    std::uint32_t layer = 0;
  };

  // Replaces the current path with the command's slice of the shared path data. The points are
  // transformed by the matrix in force now, so callers set the matrix first. An empty slice leaves
  // an empty path, and clipping to that hides everything.
  void append(cairo_t* cr, const Command& c) {
    cairo_new_path(cr);
    if (c.path_size == 0) return;
    // A view onto the program's data, not a copy. Cairo just reads it while appending, which is
    // why the const_cast does no harm.
    cairo_path_t path{CAIRO_STATUS_SUCCESS,
                      const_cast<cairo_path_data_t*>(&p_.path[c.path_begin]),
                      static_cast<int>(c.path_size)};
    cairo_append_path(cr, &path);
  }

  // Opens the layer; the index to go on from (past the layer when nothing of it shows).
  std::size_t push(const Command& c, std::size_t i) {
    const LayerParams& layer = p_.layers[c.extra];
    Target& parent = targets_.back();
    const bool clip = clip_only(layer);
    const bool bounded = clip || mode_is_bounded(layer.mode);
    // Limiting the layer to its parent's rectangle keeps its surface small, and lets `compose`
    // index parent rows with the child's coordinates.
    const IntRect rect = round_out(c.bounds, parent.rect);
    if (rect.empty()) {
      // An empty layer still acts on its parent when a transparent source does.
      if (!bounded) compose(nullptr, layer, parent);
      return layer.end;
    }
    if (clip) {
      // The saved state is what removes the clip again: `pop` restores it. Drawing in between goes
      // straight to the parent, so a clip costs no extra surface.
      cairo_save(parent.cr);
      cairo_set_matrix(parent.cr, &c.transform);
      append(parent.cr, c);
      cairo_set_fill_rule(parent.cr, c.rule);
      cairo_clip(parent.cr);
      parent.clips += 1;
      open_.push_back({false, c.extra});
      return i;
    }
    Target child;
    child.rect = rect;
    child.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width(), rect.height());
    // With this offset frame pixel (x0, y0) lands on the surface's first pixel, so commands inside
    // the layer use their transforms unchanged.
    cairo_surface_set_device_offset(child.surface, -rect.x0, -rect.y0);
    child.cr = cairo_create(child.surface);
    cairo_set_matrix(child.cr, &c.transform);
    append(child.cr, c);
    cairo_set_fill_rule(child.cr, c.rule);
    cairo_clip(child.cr);
    // The layer's own clip counts too, so a blended layer nested in this one is composed through
    // the scratch path in `compose`.
    child.clips = 1;
    // This may reallocate the vector and leave `parent` dangling, so the parent must not be used
    // from here on.
    targets_.push_back(child);
    open_.push_back({true, c.extra});
    return i;
  }

  // Closes the innermost open layer. A PopLayer with nothing open is ignored.
  void pop() {
    if (open_.empty()) return;
    const Open o = open_.back();
    open_.pop_back();
    if (!o.isolated) {
      Target& t = targets_.back();
      cairo_restore(t.cr);
      t.clips -= 1;
      return;
    }
    // The target is copied out and removed before composing, so that `targets_.back()` is the
    // parent. Its context and surface are released afterwards, once their pixels have been used.
    Target child = targets_.back();
    targets_.pop_back();
    compose(&child, p_.layers[o.layer], targets_.back());
    cairo_destroy(child.cr);
    cairo_surface_destroy(child.surface);
  }

  // Puts an isolated layer (null: an empty one) onto its parent.
  void compose(Target* child, const LayerParams& layer, Target& parent) {
    // The default blend mode is left to Cairo, which also honours the parent's clip. An empty
    // layer changes nothing in this mode.
    if (layer.mode == dravel_scene::BlendMode{}.code()) {
      if (!child) return;
      cairo_save(parent.cr);
      cairo_identity_matrix(parent.cr);
      // The child's device offset places it, so the origin is (0, 0) in frame coordinates under
      // the identity matrix.
      cairo_set_source_surface(parent.cr, child->surface, 0, 0);
      cairo_paint_with_alpha(parent.cr, layer.alpha);
      cairo_restore(parent.cr);
      return;
    }
    // The rows below are read and written directly, so pending Cairo drawing has to reach memory
    // first.
    if (child) cairo_surface_flush(child->surface);
    cairo_surface_flush(parent.surface);
    // A bounded mode leaves the parent alone where the source is transparent, so the child's
    // rectangle is enough. Other modes also change pixels outside it and need the whole parent.
    const IntRect region =
        mode_is_bounded(layer.mode) && child ? child->rect : parent.rect;
    if (region.empty()) return;
    // Under a clip the result goes through Cairo, so that the clip holds.
    cairo_surface_t* scratch = nullptr;
    if (parent.clips > 0) {
      scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, region.width(), region.height());
      cairo_surface_flush(scratch);
    }
    const int scratch_stride = scratch ? cairo_image_surface_get_stride(scratch) : 0;
    for (int y = region.y0; y < region.y1; ++y) {
      std::uint8_t* dst = parent.row(y) + std::size_t(region.x0 - parent.rect.x0) * 4;
      if (scratch) {
        std::uint8_t* s = cairo_image_surface_get_data(scratch) +
                          std::size_t(y - region.y0) * std::size_t(scratch_stride);
        // The scratch row starts as a copy of the parent's pixels and the blend runs on the copy.
        // The parent stays untouched until the clipped fill at the end.
        std::memcpy(s, dst, std::size_t(region.width()) * 4);
        dst = s;
      }
      const bool in_child = child && y >= child->rect.y0 && y < child->rect.y1;
      // Splits the row into the part before the child, the child, and the part after. With a
      // region of 0 to 100 and a child of 30 to 60, the spans are 30, 30 and 40 pixels, the outer
      // two composed with a null source. On a row outside the child both bounds equal `region.x1`,
      // so the first span takes the whole row.
      const int cx0 = in_child ? std::clamp(child->rect.x0, region.x0, region.x1) : region.x1;
      const int cx1 = in_child ? std::clamp(child->rect.x1, cx0, region.x1) : region.x1;
      compose_row(dst, nullptr, std::size_t(cx0 - region.x0), layer.mode, layer.alpha);
      if (cx1 > cx0) {
        const std::uint8_t* src = child->row(y) + std::size_t(cx0 - child->rect.x0) * 4;
        compose_row(dst + std::size_t(cx0 - region.x0) * 4, src, std::size_t(cx1 - cx0),
                    layer.mode, layer.alpha);
      }
      compose_row(dst + std::size_t(cx1 - region.x0) * 4, nullptr, std::size_t(region.x1 - cx1),
                  layer.mode, layer.alpha);
    }
    if (!scratch) {
      cairo_surface_mark_dirty_rectangle(parent.surface, region.x0 - parent.rect.x0,
                                         region.y0 - parent.rect.y0, region.width(),
                                         region.height());
      return;
    }
    cairo_surface_mark_dirty(scratch);
    cairo_save(parent.cr);
    cairo_identity_matrix(parent.cr);
    // The scratch already holds the parent blended with the layer. SOURCE puts that result in
    // place, where OVER would mix it with the parent a second time.
    cairo_set_operator(parent.cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(parent.cr, scratch, region.x0, region.y0);
    cairo_rectangle(parent.cr, region.x0, region.y0, region.width(), region.height());
    cairo_fill(parent.cr);
    cairo_restore(parent.cr);
    cairo_surface_destroy(scratch);
  }

  // Wraps a decoded image for Cairo once and reuses the wrapper for later commands. The pixels are
  // not copied, so they must outlive this painter, and rows must be tightly packed at four bytes
  // per pixel.
  cairo_surface_t* image_surface(const CachedImage* image) {
    auto [it, inserted] = image_surfaces_.try_emplace(image, nullptr);
    if (inserted) {
      it->second = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(image->pixels),
                                                       CAIRO_FORMAT_ARGB32, image->width,
                                                       image->height, image->width * 4);
    }
    return it->second;
  }

  // A paint Cairo has no pattern for, computed pixel by pixel over `rect` of the frame.
  cairo_surface_t* device_paint(const Paint& paint, const cairo_matrix_t& transform,
                                const IntRect& rect) {
    cairo_matrix_t to_frame;
    // The brush applies first and the command's transform second, giving paint space to frame. The
    // inversion works in place, so `inv` below names the same matrix, now running from frame to
    // paint space.
    cairo_matrix_multiply(&to_frame, &paint.brush, &transform);
    if (cairo_matrix_invert(&to_frame) != CAIRO_STATUS_SUCCESS) return nullptr;
    const cairo_matrix_t& inv = to_frame;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width(), rect.height());
    cairo_surface_flush(s);
    std::uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = rect.y0; y < rect.y1; ++y) {
      std::uint8_t* out = data + std::size_t(y - rect.y0) * std::size_t(stride);
      for (int x = rect.x0; x < rect.x1; ++x, out += 4) {
        // Sampling happens at the pixel's centre, hence the half.
        double u = x + 0.5, v = y + 0.5;
        cairo_matrix_transform_point(&inv, &u, &v);
        if (paint.kind == Paint::Kind::Sweep) {
          sweep_pixel(paint, u, v, out);
        } else {
          image_pixel(paint, u, v, out);
        }
      }
    }
    cairo_surface_mark_dirty(s);
    // Set after the pixels are written, so the surface can be used as a source at (0, 0) in frame
    // coordinates.
    cairo_surface_set_device_offset(s, -rect.x0, -rect.y0);
    return s;
  }

  // Finds the pixel's angle around the centre, scales it to the ramp's parameter and copies the
  // nearest table entry. `atan2` returns -π to π, so negative angles move up a full turn: -π/2
  // becomes 3π/2. With angles from 0 to π that gives t = 1.5, which Pad turns into 1 and Repeat
  // into 0.5.
  void sweep_pixel(const Paint& paint, double u, double v, std::uint8_t* out) const {
    const Ramp& ramp = p_.ramps[paint.ramp];
    double angle = std::atan2(v - paint.geometry[1], u - paint.geometry[0]);
    if (angle < 0.0) angle += 2.0 * std::numbers::pi;
    const double a0 = paint.geometry[2];
    const double a1 = paint.geometry[3];
    // When both angles coincide there is no range to divide by, so the ramp becomes a hard step at
    // that angle.
    double t = a1 != a0 ? (angle - a0) / (a1 - a0) : (angle < a0 ? 0.0 : 1.0);
    t = extend_t(t, ramp.extend);
    const auto index = static_cast<std::size_t>(std::lround(t * (kRampTable - 1)));
    std::memcpy(out, ramp.table[std::min<std::size_t>(index, kRampTable - 1)].data(), 4);
  }

  // Samples the image at (u, v) in texel units, applying a separate extend mode on each axis. Low
  // quality takes the texel that contains the point; any other quality blends the four nearest.
  void image_pixel(const Paint& paint, double u, double v, std::uint8_t* out) const {
    const CachedImage& image = *paint.image;
    const auto texel = [&](int x, int y) {
      return image.pixels + (std::size_t(extend_index(y, image.height, paint.y_extend)) *
                                 std::size_t(image.width) +
                             std::size_t(extend_index(x, image.width, paint.x_extend))) *
                                4;
    };
    if (paint.quality == dravel_scene::ImageQuality::Low) {
      const std::uint8_t* t = texel(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
      for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(std::lround(t[c] * paint.alpha));
      return;
    }
    // Texel centres sit at half units. For u = 2.25, `fu` is 1.75, so `x0` is 1 and `ax` 0.75: a
    // quarter of texel 1 and three quarters of texel 2. Neighbours past an edge go through
    // `extend_index`, so a repeated image blends across its seam.
    const double fu = u - 0.5, fv = v - 0.5;
    const int x0 = static_cast<int>(std::floor(fu)), y0 = static_cast<int>(std::floor(fv));
    const double ax = fu - x0, ay = fv - y0;
    const std::uint8_t* t00 = texel(x0, y0);
    const std::uint8_t* t10 = texel(x0 + 1, y0);
    const std::uint8_t* t01 = texel(x0, y0 + 1);
    const std::uint8_t* t11 = texel(x0 + 1, y0 + 1);
    for (int c = 0; c < 4; ++c) {
      const double top = t00[c] + (t10[c] - t00[c]) * ax;
      const double bottom = t01[c] + (t11[c] - t01[c]) * ax;
      out[c] = static_cast<std::uint8_t>(std::lround((top + (bottom - top) * ay) * paint.alpha));
    }
  }

  // Sets the paint as the source and runs `act` with the command's transform in force.
  template <typename Act>
  void with_paint(Target& t, const Command& c, const Paint& paint, Act act) {
    cairo_t* cr = t.cr;
    switch (paint.kind) {
      case Paint::Kind::Solid:
        cairo_set_matrix(cr, &c.transform);
        set_rgba(cr, paint.rgba);
        act();
        return;
      case Paint::Kind::Linear:
      case Paint::Kind::Radial: {
        // Cairo's pattern matrix runs from user space to pattern space, the opposite of the brush,
        // so the brush is inverted.
        cairo_matrix_t inv = paint.brush;
        if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
        const auto& g = paint.geometry;
        cairo_pattern_t* pattern =
            paint.kind == Paint::Kind::Linear
                ? cairo_pattern_create_linear(g[0], g[1], g[2], g[3])
                : cairo_pattern_create_radial(g[0], g[1], g[2], g[3], g[4], g[5]);
        const Ramp& ramp = p_.ramps[paint.ramp];
        for (const auto& stop : ramp.stops) {
          cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.offset, 0.0f, 1.0f),
                                            stop.color.b, stop.color.g, stop.color.r,
                                            stop.color.a);
        }
        cairo_pattern_set_extend(pattern, cairo_extend(ramp.extend));
        cairo_pattern_set_matrix(pattern, &inv);
        cairo_set_matrix(cr, &c.transform);
        cairo_set_source(cr, pattern);
        // The context holds its own reference once the source is set, so ours can go before
        // drawing.
        cairo_pattern_destroy(pattern);
        act();
        return;
      }
      case Paint::Kind::Sweep:
      case Paint::Kind::Image: {
        if (paint.kind == Paint::Kind::Image && !paint.image) return;
        // A Cairo pattern has a single extend mode for both axes and no sweep type, so these cases
        // are rendered to a surface first. That surface covers just the command's bounds within
        // the target, and it is transparent beyond them.
        if (paint.kind == Paint::Kind::Sweep || paint.x_extend != paint.y_extend) {
          const IntRect rect = round_out(c.bounds, t.rect);
          if (rect.empty()) return;
          cairo_surface_t* s = device_paint(paint, c.transform, rect);
          if (!s) return;
          // The surface is in frame pixels, so it is set under the identity matrix. Switching to
          // the command's transform afterwards moves the shape but leaves the source where it is.
          cairo_identity_matrix(cr);
          cairo_set_source_surface(cr, s, 0, 0);
          cairo_surface_destroy(s);
          cairo_set_matrix(cr, &c.transform);
          act();
          return;
        }
        cairo_matrix_t inv = paint.brush;
        if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image_surface(paint.image));
        cairo_pattern_set_extend(pattern, cairo_extend(paint.x_extend));
        cairo_pattern_set_filter(pattern, paint.quality == dravel_scene::ImageQuality::Low
                                              ? CAIRO_FILTER_NEAREST
                                          : paint.quality == dravel_scene::ImageQuality::High
                                              ? CAIRO_FILTER_GOOD
                                              : CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_matrix(pattern, &inv);
        cairo_set_matrix(cr, &c.transform);
        // A surface pattern carries no opacity of its own. The shape is drawn at full strength
        // into a group, which is then painted with the alpha; an opaque image avoids the extra
        // surface.
        if (paint.alpha < 1.0f) cairo_push_group(cr);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
        act();
        if (paint.alpha < 1.0f) {
          cairo_pop_group_to_source(cr);
          cairo_paint_with_alpha(cr, paint.alpha);
        }
        return;
      }
    }
  }

  // Width and dashes are measured in user space when the stroke is drawn, so the command's
  // transform scales them. An empty dash list switches off dashes left by an earlier stroke.
  void set_stroke(cairo_t* cr, const StrokeParams& s) {
    cairo_set_line_width(cr, s.width);
    cairo_set_line_join(cr, s.join);
    cairo_set_line_cap(cr, s.cap);
    cairo_set_miter_limit(cr, s.miter_limit);
    cairo_set_dash(cr, s.dashes.data(), static_cast<int>(s.dashes.size()), s.dash_offset);
  }

  void draw(const Command& c, Target& t) {
    cairo_t* cr = t.cr;
    switch (c.op) {
      case Command::Op::Fill:
        // The path is appended inside the callback because `with_paint` sets the transform just
        // before calling it.
        with_paint(t, c, p_.paints[c.paint], [&] {
          append(cr, c);
          cairo_set_fill_rule(cr, c.rule);
          cairo_fill(cr);
        });
        return;
      case Command::Op::Stroke:
        with_paint(t, c, p_.paints[c.paint], [&] {
          append(cr, c);
          set_stroke(cr, p_.strokes[c.extra]);
          cairo_stroke(cr);
        });
        return;
      case Command::Op::Glyphs: {
        const GlyphParams& run = p_.runs[c.extra];
        // Returning on an empty run also keeps the glyph address below from being taken past the
        // end of the array.
        if (!run.font || run.glyphs_end == run.glyphs_begin) return;
        with_paint(t, c, p_.paints[c.paint], [&] {
          // The scaled font carries its own matrix, so it must have been made for this command's
          // transform, apart from translation.
          cairo_set_scaled_font(cr, run.font);
          const cairo_glyph_t* glyphs = &p_.glyphs[run.glyphs_begin];
          const int count = static_cast<int>(run.glyphs_end - run.glyphs_begin);
          // `cairo_show_glyphs` can neither stroke nor take a fill rule, so those runs are turned
          // into outlines. Other runs use Cairo's glyph rendering.
          if (run.stroke || c.rule == CAIRO_FILL_RULE_EVEN_ODD) {
            cairo_new_path(cr);
            cairo_glyph_path(cr, glyphs, count);
            if (run.stroke) {
              set_stroke(cr, p_.strokes[run.stroke_params]);
              cairo_stroke(cr);
            } else {
              cairo_set_fill_rule(cr, c.rule);
              cairo_fill(cr);
            }
          } else {
            cairo_show_glyphs(cr, glyphs, count);
          }
        });
        return;
      }
      case Command::Op::BlurRect:
        blur(c, t);
        return;
      default:
        return;
    }
  }

  // Draws a rounded rectangle, centred on (cx, cy), with blurred edges. The coverage is computed
  // for each pixel in the shape's own space, so rotation and scaling apply to the blur as well.
  void blur(const Command& c, Target& t) {
    const BlurParams& b = p_.blurs[c.extra];
    cairo_t* cr = t.cr;
    const double w = std::abs(b.width), h = std::abs(b.height);
    // The radius cannot exceed half the shorter side: a 40 by 20 rectangle with radius 15 gets 10.
    // A non-finite radius counts as zero.
    const double radius = std::clamp(std::isfinite(b.radius) ? b.radius : 0.0, 0.0, std::min(w, h) / 2.0);
    // Written as a negation so that a NaN sigma also takes the sharp branch.
    if (!(b.sigma > 0.25)) {
      // Too little blur to see: the sharp shape, antialiased.
      const double x0 = b.cx - w / 2, y0 = b.cy - h / 2, x1 = b.cx + w / 2, y1 = b.cy + h / 2;
      cairo_set_matrix(cr, &c.transform);
      cairo_new_path(cr);
      cairo_new_sub_path(cr);
      const double pi = std::numbers::pi;
      // The arcs run from the top right corner round to the top left, and Cairo joins them with
      // the straight sides.
      cairo_arc(cr, x1 - radius, y0 + radius, radius, -pi / 2, 0);
      cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, pi / 2);
      cairo_arc(cr, x0 + radius, y1 - radius, radius, pi / 2, pi);
      cairo_arc(cr, x0 + radius, y0 + radius, radius, pi, 3 * pi / 2);
      cairo_close_path(cr);
      set_rgba(cr, b.rgba);
      // The outline does not cross itself, so a fill rule left by an earlier command makes no
      // difference.
      cairo_fill(cr);
      return;
    }
    const IntRect rect = round_out(c.bounds, t.rect);
    if (rect.empty()) return;
    cairo_matrix_t inv = c.transform;
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
    const BlurredRect shape{w / 2, h / 2, radius, b.sigma};
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, rect.width(), rect.height());
    cairo_surface_flush(mask);
    std::uint8_t* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = rect.y0; y < rect.y1; ++y) {
      std::uint8_t* out = data + std::size_t(y - rect.y0) * std::size_t(stride);
      for (int x = rect.x0; x < rect.x1; ++x) {
        double u = x + 0.5, v = y + 0.5;
        // Pixel centres go back through the inverse transform, and subtracting the centre gives
        // the offset `blurred_coverage` is called with.
        cairo_matrix_transform_point(&inv, &u, &v);
        out[x - rect.x0] = static_cast<std::uint8_t>(
            std::lround(blurred_coverage(shape, u - b.cx, v - b.cy) * 255.0));
      }
    }
    cairo_surface_mark_dirty(mask);
    // The mask is laid out in frame pixels, so the command's transform must not apply again. It
    // need not be put back, as later commands set their own matrix.
    cairo_identity_matrix(cr);
    set_rgba(cr, b.rgba);
    cairo_mask_surface(cr, mask, rect.x0, rect.y0);
    cairo_surface_destroy(mask);
  }

  const Program& p_;
  // Holds at least the band while painting: front is the band, back is where commands draw.
  std::vector<Target> targets_;
  // Innermost layer last. Its isolated entries match the targets above the band, in the same
  // order.
  std::vector<Open> open_;
  std::unordered_map<const CachedImage*, cairo_surface_t*> image_surfaces_;
};

}  // namespace

// The surface must already have the device offset that puts the band's frame pixels at user
// coordinates, and it stays the caller's. The band's edges are cut to integers, so they should be
// whole pixels. Leaving this function releases the contexts and image wrappers.
std::expected<void, RenderError> draw_band(const Program& program, cairo_surface_t* surface,
                                           Box band, const dravel_scene::Color& base) {
  BandPainter painter(program, surface, band);
  return painter.paint(base);
}

}  // namespace dravel_scene_cairo
