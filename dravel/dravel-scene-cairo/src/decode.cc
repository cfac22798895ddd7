// Reading the streams as encoding.h lays them out: every draw object but a layer's end and
// a glyph run takes the path before it; the transform and style tags inside a path change
// what is in force from there on.
#include <base/try.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "color_space.h"
#include "program.h"

namespace dravel_scene_cairo {
namespace {

namespace path_tag = dravel_scene::path_tag;
namespace draw_tag = dravel_scene::draw_tag;
using dravel_scene::ColorSpace;
using dravel_scene::Encoding;
using dravel_scene::Extend;
using dravel_scene::HueDirection;
using dravel_scene::ImageQuality;

// Returned as std::unexpected so that it converts to each of the result types used by the readers
// here.
std::unexpected<RenderError> malformed(std::string detail) {
  return std::unexpected(RenderError{RenderError::Kind::Encoding, std::move(detail)});
}

// Reinterprets the bits of the word; a numeric conversion would destroy the value.
float as_float(std::uint32_t word) { return std::bit_cast<float>(word); }

// The six numbers are in Cairo's order: x becomes m[0]·x + m[2]·y + m[4], and y becomes m[1]·x +
// m[3]·y + m[5].
cairo_matrix_t to_cairo(const std::array<float, 6>& m) {
  cairo_matrix_t t;
  cairo_matrix_init(&t, m[0], m[1], m[2], m[3], m[4], m[5]);
  return t;
}

// Takes all four corners, since under a rotation or skew any of them can become an extreme. The
// box starts inside out so that the first corner sets every side.
Box transformed_box(const Box& b, const cairo_matrix_t& t) {
  Box out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& [x, y] : {std::pair{b.x0, b.y0}, std::pair{b.x1, b.y0}, std::pair{b.x0, b.y1},
                             std::pair{b.x1, b.y1}}) {
    double px = x, py = y;
    cairo_matrix_transform_point(&t, &px, &py);
    out = {std::min(out.x0, px), std::min(out.y0, py), std::max(out.x1, px), std::max(out.y1, py)};
  }
  return out;
}

Box inflate(Box b, double d) { return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d}; }

// The longer of the two transformed unit axes; a scale of 2 by 3 gives 3.
double max_scale(const cairo_matrix_t& t) {
  return std::max(std::hypot(t.xx, t.yx), std::hypot(t.xy, t.yy));
}

// A two-bit field can also hold 3, which falls back to Pad.
Extend extend_of(std::uint32_t code) { return code <= 2 ? Extend(code) : Extend::Pad; }

// Walks the draw tags once and appends to the program. Each stream has its own cursor that only
// moves forward, so every reader must consume exactly what its tag owns or all later objects are
// misread. The transform and style carry over from one path to the next. Commands refer to paints,
// strokes, layers and runs by index, which stays valid while those lists grow. An instance serves
// one run, because nothing resets the cursors.
class Decoder {
 public:
  Decoder(const Encoding& e, FontCache& fonts, ImageCache& images, std::uint64_t frame, Program& p)
      : e_(e), fonts_(fonts), images_(images), frame_(frame), p_(p) {}

  std::expected<void, RenderError> run() {
    // Ramps and images are found by the offset of their draw data, so this index has to be
    // complete before the first paint is read.
    for (std::size_t index = 0; index < e_.resources.patches.size(); ++index) {
      const dravel_scene::Patch& patch = e_.resources.patches[index];
      if (const auto* ramp = std::get_if<dravel_scene::RampPatch>(&patch)) {
        patch_at_[ramp->draw_data_offset] = static_cast<std::uint32_t>(index);
      } else if (const auto* image = std::get_if<dravel_scene::ImagePatch>(&patch)) {
        patch_at_[image->draw_data_offset] = static_cast<std::uint32_t>(index);
      }
    }
    const auto& tags = e_.draw_tags;
    for (std::size_t dt = 0; dt < tags.size(); ++dt) {
      const std::uint32_t tag = tags[dt];
      const std::uint32_t words = draw_tag::data_words(tag);
      // Checked once for the whole object, so the code below can index its words freely. The
      // cursor stays on the first of them until the end of the loop body.
      if (dd_ + words > e_.draw_data.size()) return malformed("los datos de dibujo acaban antes");
      switch (tag) {
        case draw_tag::kColor:
        case draw_tag::kLinear:
        case draw_tag::kRadial:
        case draw_tag::kSweep:
        case draw_tag::kImage: {
          Command cmd;
          TRY(read_path(cmd));
          cmd.paint = TRY(read_paint(tag));
          // Tested only after read_path, because a style tag inside that path may have just
          // changed it.
          if (style_.flags & dravel_scene::kStrokeStyle) {
            cmd.op = Command::Op::Stroke;
            cmd.extra = stroke_params(style_);
            const StrokeParams& s = p_.strokes[cmd.extra];
            // The corner of a square cap lies √2 half widths from the end of the line, so that is
            // the least reach: width 4 with miter limit 1 gives about 2.83. Longer miters go by
            // their limit.
            const double reach = s.width / 2.0 * std::max(s.miter_limit, std::numbers::sqrt2);
            // The width is in the path's own units while the bounds are in frame pixels, hence the
            // scale.
            cmd.bounds = inflate(cmd.bounds, reach * max_scale(cmd.transform));
          } else {
            cmd.op = Command::Op::Fill;
          }
          p_.commands.push_back(cmd);
          break;
        }
        case draw_tag::kBlurRect: {
          Command cmd;
          TRY(read_path(cmd));
          cmd.op = Command::Op::BlurRect;
          // Ten words: four of colour, then centre, size, radius and sigma. The transform and
          // bounds come from the path read just before.
          const std::uint32_t* d = &e_.draw_data[dd_];
          BlurParams b;
          for (int i = 0; i < 4; ++i) b.rgba[i] = as_float(d[i]);
          b.cx = as_float(d[4]), b.cy = as_float(d[5]), b.width = as_float(d[6]);
          b.height = as_float(d[7]), b.radius = as_float(d[8]), b.sigma = as_float(d[9]);
          cmd.extra = static_cast<std::uint32_t>(p_.blurs.size());
          p_.blurs.push_back(b);
          p_.commands.push_back(cmd);
          break;
        }
        case draw_tag::kBeginLayer: {
          Command cmd;
          TRY(read_path(cmd));
          cmd.op = Command::Op::PushLayer;
          LayerParams layer;
          layer.mode = e_.draw_data[dd_];
          const float alpha = as_float(e_.draw_data[dd_ + 1]);
          // clamp lets not-a-number through, so it is turned into full transparency first.
          layer.alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
          cmd.extra = static_cast<std::uint32_t>(p_.layers.size());
          p_.layers.push_back(layer);
          // A blend inside a plain layer blends with that layer's content alone.
          if (!clip_only(layer)) isolate_parent();
          // Pushed after isolate_parent, whose search would otherwise start at this layer and not
          // at the one around it.
          open_.push_back(cmd.extra);
          p_.commands.push_back(cmd);
          break;
        }
        case draw_tag::kEndLayer:
          // An end with no open layer is ignored, so no pop is ever emitted without its push.
          if (!open_.empty()) close_layer();
          break;
        case draw_tag::kGlyphRun: {
          if (dt + 1 >= tags.size()) return malformed("una tirada de glifos sin pincel");
          // A run is followed by the tag of its brush. Taking it here keeps the loop from treating
          // the brush as a draw object with a path of its own.
          const std::uint32_t brush = tags[++dt];
          if (dd_ + draw_tag::data_words(brush) > e_.draw_data.size()) {
            return malformed("los datos de dibujo acaban antes");
          }
          TRY(read_glyph_run(brush));
          // The count at the bottom of the loop belongs to the run's tag, so the brush's words are
          // skipped separately.
          dd_ += draw_tag::data_words(brush);
          break;
        }
        default:
          return malformed("etiqueta de dibujo desconocida");
      }
      dd_ += words;
    }
    while (!open_.empty()) close_layer();
    return {};
  }

 private:
  // Goes outwards from the innermost open layer and marks the first one that is not a clip. Clip
  // layers are passed over and layers further out are left alone; if all are clips, nothing is
  // marked.
  void isolate_parent() {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      LayerParams& parent = p_.layers[*it];
      if (((parent.mode >> 8) & 0xff) == std::uint32_t(dravel_scene::Mix::Clip)) continue;
      parent.isolate = true;
      return;
    }
  }

  void close_layer() {
    // Taken before the pop is appended, so it is the index of the pop command itself.
    p_.layers[open_.back()].end = static_cast<std::uint32_t>(p_.commands.size());
    open_.pop_back();
    Command cmd;
    cmd.op = Command::Op::PopLayer;
    p_.commands.push_back(cmd);
  }

  // Unpacks the style flags: join in bits 4–5, start cap in 6–7, end cap in 8–9, and the miter
  // limit in the 16 bits from 12 up, in 256ths, so 1024 means 4. Dashes are not in these words;
  // read_glyph_run adds them to the returned entry.
  std::uint32_t stroke_params(const dravel_scene::Style& style) {
    const std::uint32_t f = style.flags;
    StrokeParams s;
    s.width = as_float(style.line_width);
    // Both tables fill their fourth slot, so any two-bit value is a valid index.
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER,
                                                   CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_ROUND};
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE,
                                                 CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_ROUND};
    s.join = kJoins[(f >> 4) & 3];
    s.cap = kCaps[(f >> 6) & 3];
    s.end_cap = kCaps[(f >> 8) & 3];
    s.miter_limit = static_cast<double>((f >> 12) & 0xffff) / 256.0;
    p_.strokes.push_back(std::move(s));
    return static_cast<std::uint32_t>(p_.strokes.size() - 1);
  }

  // The next path into the program's path data, with the transform and fill rule in force
  // at its end and its bounds in frame pixels.
  std::expected<void, RenderError> read_path(Command& cmd) {
    const auto& tags = e_.path_tags;
    const auto& data = e_.path_data;
    const std::size_t begin = p_.path.size();
    // Says whether the current subpath has its starting point. Only the first segment stores one;
    // later segments start where the previous one ended.
    bool open = false;
    double cx = 0.0, cy = 0.0;
    const auto point = [&](double& x, double& y) -> bool {
      if (pd_ + 2 > data.size()) return false;
      x = as_float(data[pd_]);
      y = as_float(data[pd_ + 1]);
      pd_ += 2;
      return true;
    };
    const auto push = [&](cairo_path_data_type_t type, std::initializer_list<double> xy) {
      cairo_path_data_t header;
      header.header.type = type;
      // Cairo counts the header in the length: a curve has 1 + 6 / 2 = 4 entries, and a closing
      // element has 1.
      header.header.length = static_cast<int>(1 + xy.size() / 2);
      p_.path.push_back(header);
      for (auto it = xy.begin(); it != xy.end(); it += 2) {
        cairo_path_data_t pt;
        pt.point.x = *it;
        pt.point.y = *(it + 1);
        p_.path.push_back(pt);
      }
    };
    for (;;) {
      if (pt_ >= tags.size())
        return malformed("las etiquetas de trazado acaban dentro de un trazado");
      const std::uint8_t tag = tags[pt_++];
      if (tag & path_tag::kTransform) {
        if (ti_ >= e_.transforms.size()) return malformed("faltan transformaciones");
        // Points are stored untransformed, so a later transform in the same path applies to the
        // points before it as well.
        transform_ = to_cairo(e_.transforms[ti_++].m);
        continue;
      }
      if (tag & path_tag::kStyle) {
        if (si_ >= e_.styles.size()) return malformed("faltan estilos");
        style_ = e_.styles[si_++];
        continue;
      }
      if (tag & path_tag::kPath) break;
      const std::uint8_t kind = tag & path_tag::kSegmentMask;
      if (kind == 0) return malformed("segmento sin tipo");
      if (!open) {
        if (!point(cx, cy)) return malformed("los datos de trazado acaban antes");
        push(CAIRO_PATH_MOVE_TO, {cx, cy});
        open = true;
      }
      double x[3], y[3];
      // The kind is also the number of points that follow, which makes the end point the one at
      // kind − 1.
      for (int i = 0; i < kind; ++i) {
        if (!point(x[i], y[i])) return malformed("los datos de trazado acaban antes");
      }
      if (kind == path_tag::kLine) {
        push(CAIRO_PATH_LINE_TO, {x[0], y[0]});
      } else if (kind == path_tag::kQuad) {
        // Cairo has only cubic curves, so the control points go two thirds of the way towards the
        // quadratic one: with start 0, control 3 and end 6 they are 2 and 4.
        push(CAIRO_PATH_CURVE_TO,
             {cx + 2.0 / 3.0 * (x[0] - cx), cy + 2.0 / 3.0 * (y[0] - cy),
              x[1] + 2.0 / 3.0 * (x[0] - x[1]), y[1] + 2.0 / 3.0 * (y[0] - y[1]), x[1], y[1]});
      } else {
        push(CAIRO_PATH_CURVE_TO, {x[0], y[0], x[1], y[1], x[2], y[2]});
      }
      cx = x[kind - 1];
      cy = y[kind - 1];
      if (tag & path_tag::kSubpathEnd) {
        if (tag & path_tag::kClosed) push(CAIRO_PATH_CLOSE_PATH, {});
        // Makes the next segment read a new starting point, whether or not this subpath was
        // closed.
        open = false;
      }
    }
    cmd.path_begin = static_cast<std::uint32_t>(begin);
    cmd.path_size = static_cast<std::uint32_t>(p_.path.size() - begin);
    cmd.transform = transform_;
    // The lowest flag bit selects even-odd for fills only; with a stroke style it is ignored.
    cmd.rule = (style_.flags & dravel_scene::kStrokeStyle) == 0 && (style_.flags & 1)
                   ? CAIRO_FILL_RULE_EVEN_ODD
                   : CAIRO_FILL_RULE_WINDING;
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    // Steps from header to header by their length, and the inner loop starts at 1 to skip the
    // header. Control points are included: a curve stays within their hull, so the box may be too
    // large but never cuts it.
    for (std::size_t i = begin; i < p_.path.size(); i += p_.path[i].header.length) {
      for (int k = 1; k < p_.path[i].header.length; ++k) {
        double px = p_.path[i + k].point.x, py = p_.path[i + k].point.y;
        cairo_matrix_transform_point(&transform_, &px, &py);
        b = {std::min(b.x0, px), std::min(b.y0, py), std::max(b.x1, px), std::max(b.y1, py)};
      }
    }
    // A pixel more for the antialiasing.
    cmd.bounds = b.x0 <= b.x1 ? inflate(b, 1.0) : Box{};
    return {};
  }

  std::expected<std::uint32_t, RenderError> read_ramp(std::uint32_t at) {
    const auto it = patch_at_.find(at);
    const auto* patch =
        it == patch_at_.end()
            ? nullptr
            : std::get_if<dravel_scene::RampPatch>(&e_.resources.patches[it->second]);
    // subspan does not check its range, so the patch has to be verified before it is used.
    if (!patch || patch->stops_begin > patch->stops_end ||
        patch->stops_end > e_.resources.color_stops.size()) {
      return malformed("un degradado sin su rampa");
    }
    const std::uint32_t interpolation = e_.draw_data[at + 1];
    const auto space = static_cast<ColorSpace>(interpolation & 0xff);
    const auto hue = static_cast<HueDirection>((interpolation >> 8) & 0xff);
    // The low byte names the space and the next one the hue direction: 0x0105 is space 5,
    // direction 1. A code past the last enumerator makes both fall back, to sRGB and the shorter
    // way.
    const bool known = (interpolation & 0xff) <= std::uint32_t(ColorSpace::XyzD65) &&
                       ((interpolation >> 8) & 0xff) <= std::uint32_t(HueDirection::Decreasing);
    Ramp ramp;
    ramp.stops = ramp_stops(std::span(e_.resources.color_stops)
                                .subspan(patch->stops_begin, patch->stops_end - patch->stops_begin),
                            known ? space : ColorSpace::Srgb, known ? hue : HueDirection::Shorter);
    ramp.extend = patch->extend;
    p_.ramps.push_back(std::move(ramp));
    return static_cast<std::uint32_t>(p_.ramps.size() - 1);
  }

  // Reads the brush whose words start at dd_ without moving the cursor. The caller has already
  // checked that they are all there and advances past them afterwards.
  std::expected<std::uint32_t, RenderError> read_paint(std::uint32_t tag) {
    const std::uint32_t* d = &e_.draw_data[dd_];
    Paint paint;
    const auto brush = [&](std::size_t first) {
      cairo_matrix_init(&paint.brush, as_float(d[first]), as_float(d[first + 1]),
                        as_float(d[first + 2]), as_float(d[first + 3]), as_float(d[first + 4]),
                        as_float(d[first + 5]));
    };
    const auto geometry = [&](std::size_t first, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) paint.geometry[i] = as_float(d[first + i]);
    };
    switch (tag) {
      case draw_tag::kColor:
        paint.kind = Paint::Kind::Solid;
        for (int i = 0; i < 4; ++i) paint.rgba[i] = as_float(d[i]);
        break;
      case draw_tag::kLinear:
      case draw_tag::kRadial:
      case draw_tag::kSweep: {
        paint.ramp = TRY(read_ramp(static_cast<std::uint32_t>(dd_)));
        if (tag == draw_tag::kLinear) {
          paint.kind = Paint::Kind::Linear;
          // Words 0 and 1 belong to the ramp, so the geometry starts at 2 and the brush matrix
          // follows it: at 6 after four numbers, at 8 after the radial gradient's six.
          geometry(2, 4);
          brush(6);
        } else if (tag == draw_tag::kRadial) {
          paint.kind = Paint::Kind::Radial;
          geometry(2, 6);
          brush(8);
        } else {
          paint.kind = Paint::Kind::Sweep;
          geometry(2, 4);
          brush(6);
          // Cairo has no sweep gradient, so this kind alone gets its colours as a table.
          build_table(p_.ramps[paint.ramp]);
        }
        break;
      }
      case draw_tag::kImage: {
        const auto it = patch_at_.find(static_cast<std::uint32_t>(dd_));
        const auto* patch =
            it == patch_at_.end()
                ? nullptr
                : std::get_if<dravel_scene::ImagePatch>(&e_.resources.patches[it->second]);
        if (!patch) return malformed("una imagen sin su parche");
        paint.kind = Paint::Kind::Image;
        paint.image = images_.get(patch->image, frame_);
        // Two bits each for the horizontal extend, the vertical extend and the quality: 0x16 gives
        // 2, 1 and 1. A quality of 3 is lowered to 2.
        const std::uint32_t sampling = d[3];
        paint.x_extend = extend_of(sampling & 3);
        paint.y_extend = extend_of((sampling >> 2) & 3);
        paint.quality = static_cast<ImageQuality>(std::min<std::uint32_t>((sampling >> 4) & 3, 2));
        const float alpha = as_float(d[4]);
        paint.alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
        brush(5);
        break;
      }
      default:
        return malformed("un pincel desconocido");
    }
    p_.paints.push_back(paint);
    return static_cast<std::uint32_t>(p_.paints.size() - 1);
  }

  // The sweep's colours, straight-alpha interpolation between the stops as Cairo does for
  // its own gradients, then premultiplied.
  static void build_table(Ramp& ramp) {
    ramp.table.resize(kRampTable);
    const auto& stops = ramp.stops;
    std::size_t next = 0;
    for (int k = 0; k < kRampTable; ++k) {
      // Dividing by one less than the size makes the last entry land exactly on 1. The position in
      // the stops only moves forward, which relies on ramp_stops having sorted them; of several
      // stops at one offset, the last takes over from there on.
      const float t = static_cast<float>(k) / (kRampTable - 1);
      while (next < stops.size() && stops[next].offset <= t) ++next;
      dravel_scene::Color c;
      // Before the first stop and after the last the end colours are held; the extend mode plays
      // no part in the table.
      if (next == 0) {
        c = stops.front().color;
      } else if (next == stops.size()) {
        c = stops.back().color;
      } else {
        const auto& a = stops[next - 1];
        const auto& b = stops[next];
        const float span = b.offset - a.offset;
        const float u = span > 0.0f ? (t - a.offset) / span : 1.0f;
        c = {a.color.r + (b.color.r - a.color.r) * u, a.color.g + (b.color.g - a.color.g) * u,
             a.color.b + (b.color.b - a.color.b) * u, a.color.a + (b.color.a - a.color.a) * u};
      }
      const auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      };
      const float a = std::clamp(c.a, 0.0f, 1.0f);
      ramp.table[k] = {byte(c.r * a), byte(c.g * a), byte(c.b * a), byte(a)};
    }
  }

  std::expected<void, RenderError> read_glyph_run(std::uint32_t brush_tag) {
    if (run_ >= e_.resources.glyph_runs.size()) return malformed("faltan tiradas de glifos");
    const dravel_scene::EncodedGlyphRun& run = e_.resources.glyph_runs[run_++];
    // Both ranges are checked before use, because the glyph loop and subspan index without checks.
    if (run.glyphs_begin > run.glyphs_end || run.glyphs_end > e_.resources.glyphs.size() ||
        run.coords_begin > run.coords_end ||
        run.coords_end > e_.resources.normalized_coords.size()) {
      return malformed("una tirada de glifos fuera de sus recursos");
    }
    const auto paint = TRY(read_paint(brush_tag));
    Command cmd;
    cmd.op = Command::Op::Glyphs;
    cmd.paint = paint;
    cmd.transform = to_cairo(run.transform.m);
    const std::array<float, 6> g =
        run.glyph_transform ? run.glyph_transform->m : std::array<float, 6>{1, 0, 0, 1, 0, 0};
    cairo_matrix_t font_matrix;
    // The font matrix takes only the linear part of the glyph transform, scaled by the size. Its
    // translation is added to each glyph's origin in the loop below.
    cairo_matrix_init(&font_matrix, g[0] * run.font_size, g[1] * run.font_size,
                      g[2] * run.font_size, g[3] * run.font_size, 0.0, 0.0);
    GlyphParams params;
    const auto coords = std::span(e_.resources.normalized_coords)
                            .subspan(run.coords_begin, run.coords_end - run.coords_begin);
    // Zero, negative, infinite or not-a-number sizes ask for no font, and the run keeps the
    // default one in its parameters.
    if (run.font_size > 0.0f && std::isfinite(run.font_size)) {
      params.font = fonts_.scaled_font(run, coords, font_matrix, cmd.transform);
    }
    params.glyphs_begin = static_cast<std::uint32_t>(p_.glyphs.size());
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
      const dravel_scene::Glyph& glyph = e_.resources.glyphs[i];
      cairo_glyph_t cg;
      cg.index = glyph.id;
      cg.x = static_cast<double>(glyph.x) + g[4];
      cg.y = static_cast<double>(glyph.y) + g[5];
      p_.glyphs.push_back(cg);
      b = {std::min(b.x0, cg.x), std::min(b.y0, cg.y), std::max(b.x1, cg.x), std::max(b.y1, cg.y)};
    }
    params.glyphs_end = static_cast<std::uint32_t>(p_.glyphs.size());
    if (const auto* stroke = std::get_if<dravel_scene::Stroke>(&run.style)) {
      params.stroke = true;
      // The stroke is packed into style words so that paths and glyphs share one unpacking; the
      // dash pattern and offset are then set on the stored entry.
      params.stroke_params = stroke_params(dravel_scene::style_words(*stroke));
      p_.strokes[params.stroke_params].dashes = stroke->dash_pattern;
      p_.strokes[params.stroke_params].dash_offset = stroke->dash_offset;
    } else {
      cmd.rule = std::get<dravel_scene::Fill>(run.style) == dravel_scene::Fill::EvenOdd
                     ? CAIRO_FILL_RULE_EVEN_ODD
                     : CAIRO_FILL_RULE_WINDING;
    }
    // Glyphs reach about an em from their origin, further when slanted, bold or stroked.
    const double em = std::abs(run.font_size) *
                      (1.5 + std::abs(g[2]) + std::abs(g[1]) + (run.embolden ? 0.1 : 0.0));
    // An upright run of size 20 gets 20 · 1.5 = 30, and a stroke of width 4 makes it 34.
    const double pad = em + (params.stroke ? p_.strokes[params.stroke_params].width : 0.0);
    // The padding is in the run's units and goes on before the transform; the antialiasing pixel
    // is in frame pixels and goes on after it.
    cmd.bounds =
        b.x0 <= b.x1 ? inflate(transformed_box(inflate(b, pad), cmd.transform), 1.0) : Box{};
    cmd.extra = static_cast<std::uint32_t>(p_.runs.size());
    p_.runs.push_back(params);
    p_.commands.push_back(cmd);
    return {};
  }

  const Encoding& e_;
  FontCache& fonts_;
  ImageCache& images_;
  std::uint64_t frame_;
  Program& p_;
  // Cursors into the path tags, path data, draw data, transforms, styles and glyph runs, in that
  // order.
  std::size_t pt_ = 0, pd_ = 0, dd_ = 0, ti_ = 0, si_ = 0, run_ = 0;
  // In force until the next transform tag, so a path without one inherits it from the path before.
  cairo_matrix_t transform_{1, 0, 0, 1, 0, 0};
  dravel_scene::Style style_;
  // From the offset of a brush's first draw data word to the index of its patch.
  std::unordered_map<std::uint32_t, std::uint32_t> patch_at_;
  // Indices into the program's layers, innermost last.
  std::vector<std::uint32_t> open_;
};

}  // namespace

// The lists are emptied together because the commands hold indices into the others.
void Program::clear() {
  path.clear();
  commands.clear();
  paints.clear();
  ramps.clear();
  strokes.clear();
  layers.clear();
  blurs.clear();
  runs.clear();
  glyphs.clear();
}

std::expected<void, RenderError> decode(const Encoding& encoding, FontCache& fonts,
                                        ImageCache& images, std::uint64_t frame, Program& program) {
  program.clear();
  // On an error the program keeps what was read up to that point, possibly with layers still open,
  // so the result has to be checked before the program is used.
  return Decoder(encoding, fonts, images, frame, program).run();
}

}  // namespace dravel_scene_cairo
