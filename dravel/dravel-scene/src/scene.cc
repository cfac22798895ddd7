/*
 * Records drawing calls into flat streams of path tags, path data, draw tags, draw data,
 * transforms and styles, with side tables for gradient stops, glyphs and glyph runs. A fill or
 * stroke writes its transform and style where they differ from those in force, then its path, then
 * its brush. Patches note the draw-data words or glyph runs that are to be completed later.
 * Transforms are also kept in double precision, in step with the float ones, so that append can
 * compose them before rounding. Append joins two recordings by copying the streams and shifting
 * every stored offset.
 */
#include "dravel_scene/scene.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dash.h"

namespace dravel_scene {
namespace {

// Keeps the bit pattern, not the value: 1.0f becomes 0x3f800000.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

}  // namespace

Style style_words(Fill rule) { return Style{static_cast<std::uint32_t>(rule), 0}; }

Style style_words(const Stroke& stroke) {
  // The top of the range is the largest value that still fits 16 bits after scaling by 256. A
  // limit that is not finite becomes 0.
  const double miter = std::clamp(std::isfinite(stroke.miter_limit) ? stroke.miter_limit : 0.0, 0.0,
                                  65535.0 / 256.0);
  // Fixed point with eight fractional bits: a limit of 4 is stored as 1024.
  const auto miter_fixed = static_cast<std::uint32_t>(std::lround(miter * 256.0));
  // The join starts at bit 4, the start cap at bit 6, the end cap at bit 8 and the miter limit at
  // bit 12. The join and the start cap have two bits each, so a fifth value of either would spill
  // into its neighbour.
  return Style{kStrokeStyle | (std::uint32_t(stroke.join) << 4) |
                   (std::uint32_t(stroke.start_cap) << 6) | (std::uint32_t(stroke.end_cap) << 8) |
                   (miter_fixed << 12),
               bits(static_cast<float>(stroke.width))};
}

namespace {

// Moves and closes alone leave nothing to draw. Fill and stroke ask this before they encode
// anything, so such a shape leaves the streams untouched.
bool draws_segment(std::span<const PathEl> elements) {
  return std::any_of(elements.begin(), elements.end(), [](const PathEl& e) {
    return std::holds_alternative<LineTo>(e) || std::holds_alternative<QuadTo>(e) ||
           std::holds_alternative<CurveTo>(e);
  });
}

void push_transform_words(std::vector<std::uint32_t>& data, const std::optional<Affine>& t) {
  // A missing transform is written as the identity, so the record has the same length either way.
  const Transform f = Transform::from_affine(t.value_or(Affine::identity()));
  for (float v : f.m) data.push_back(bits(v));
}

// Writes a path's segments into the tag and data streams as encoding.h lays them out.
class PathWriter {
 public:
  // One writer serves one path: element for each element in order, then finish once. It writes
  // straight into the encoding, so nothing else may add path tags in between.
  PathWriter(Encoding& encoding, bool is_fill) : e_(encoding), is_fill_(is_fill) {}

  void element(const PathEl& element) {
    std::visit(
        [&](const auto& el) {
          using E = std::decay_t<decltype(el)>;
          if constexpr (std::is_same_v<E, MoveTo>) {
            // A move writes no data. The start point goes out only when a segment follows, so
            // several moves in a row leave just the last one's effect.
            end_subpath(false);
            start_ = current_ = el.p;
          } else if constexpr (std::is_same_v<E, LineTo>) {
            segment(path_tag::kLine, {el.p});
          } else if constexpr (std::is_same_v<E, QuadTo>) {
            segment(path_tag::kQuad, {el.p1, el.p2});
          } else if constexpr (std::is_same_v<E, CurveTo>) {
            segment(path_tag::kCubic, {el.p1, el.p2, el.p3});
          } else {
            end_subpath(true);
          }
        },
        element);
  }

  // Ends the path; the number of segments it holds.
  std::uint32_t finish() {
    // The path tag is written even when there were no segments, which is how an empty clip still
    // counts as a path.
    end_subpath(is_fill_);
    e_.path_tags.push_back(path_tag::kPath);
    e_.n_paths += 1;
    e_.n_path_segments += segments_;
    return segments_;
  }

 private:
  void point(Point p) {
    e_.path_data.push_back(bits(static_cast<float>(p.x)));
    e_.path_data.push_back(bits(static_cast<float>(p.y)));
  }

  void segment(std::uint8_t tag, std::initializer_list<Point> points) {
    // The first segment of a subpath also writes its start point. A line that opens a subpath
    // therefore adds two points, and the next line one.
    if (!open_) {
      point(current_);
      start_ = current_;
      open_ = true;
    }
    for (Point p : points) point(p);
    e_.path_tags.push_back(tag);
    // Remembered so that end_subpath can add its marks to the last segment once it is known to be
    // the last.
    last_tag_ = e_.path_tags.size() - 1;
    current_ = *(points.end() - 1);
    ++segments_;
  }

  // Fills close every subpath; a stroke closes only what the path closes.
  void end_subpath(bool close) {
    // Without a segment there is no tag to mark, so a move followed at once by a close writes
    // nothing.
    if (!open_) return;
    if (close) {
      // The closing line is added only when the pen is away from the start; a subpath that already
      // returned there gets the mark alone. This call also moves last_tag_ to the new line.
      if (current_ != start_) segment(path_tag::kLine, {start_});
      e_.path_tags[last_tag_] |= path_tag::kClosed;
    }
    e_.path_tags[last_tag_] |= path_tag::kSubpathEnd;
    open_ = false;
    // Drawing that goes on after a close without a move starts from the closed subpath's start.
    current_ = start_;
  }

  Encoding& e_;
  bool is_fill_;
  bool open_ = false;
  Point start_;
  Point current_;
  std::size_t last_tag_ = 0;
  std::uint32_t segments_ = 0;
};

}  // namespace

Transform Transform::from_affine(const Affine& a) {
  Transform t;
  for (std::size_t i = 0; i < 6; ++i) t.m[i] = static_cast<float>(a.m[i]);
  return t;
}

// Clearing a vector keeps its storage, so a scene refilled for each frame soon stops allocating.
// The double-precision transforms have to go together with the float ones they match.
void Scene::reset() {
  encoding_.path_tags.clear();
  encoding_.path_data.clear();
  encoding_.draw_tags.clear();
  encoding_.draw_data.clear();
  encoding_.transforms.clear();
  encoding_.styles.clear();
  encoding_.resources.patches.clear();
  encoding_.resources.color_stops.clear();
  encoding_.resources.glyphs.clear();
  encoding_.resources.glyph_runs.clear();
  encoding_.resources.normalized_coords.clear();
  encoding_.n_paths = 0;
  encoding_.n_path_segments = 0;
  encoding_.n_clips = 0;
  encoding_.n_open_clips = 0;
  encoding_.flags = 0;
  transforms64_.clear();
  run_transforms64_.clear();
  // The last transform and style are no longer in the streams, so the next draw must write its
  // own.
  forget_state();
}

// After this the next draw writes both its transform and its style, even when they equal the
// previous ones.
void Scene::forget_state() {
  last_transform_.reset();
  last_style_.reset();
}

void Scene::encode_transform(const Affine& transform) {
  // Compared in double precision, before rounding, so two transforms that differ only beyond float
  // precision are both written.
  if (last_transform_ && *last_transform_ == transform) return;
  encoding_.path_tags.push_back(path_tag::kTransform);
  encoding_.transforms.push_back(Transform::from_affine(transform));
  // Pushed together with the float version; append relies on both lists having the same indices.
  transforms64_.push_back(transform);
  last_transform_ = transform;
}

void Scene::encode_style(Style style) {
  if (last_style_ && *last_style_ == style) return;
  encoding_.path_tags.push_back(path_tag::kStyle);
  encoding_.styles.push_back(style);
  last_style_ = style;
}

// The elements may live in scratch_, which the writer only reads.
void Scene::encode_path_elements(std::span<const PathEl> elements, bool is_fill) {
  PathWriter writer(encoding_, is_fill);
  for (const PathEl& element : elements) writer.element(element);
  writer.finish();
}

// Writes one draw tag and its data words. Gradients and images also leave a patch with the
// position of a word written as 0 for now. alpha multiplies the brush's own opacity: a colour
// alpha of 0.5 with alpha 0.5 gives 0.25.
void Scene::encode_brush(const Brush& brush, const std::optional<Affine>& brush_transform,
                         float alpha) {
  auto& tags = encoding_.draw_tags;
  auto& data = encoding_.draw_data;
  auto& resources = encoding_.resources;
  const auto solid = [&](Color c) {
    tags.push_back(draw_tag::kColor);
    for (float v : {c.r, c.g, c.b, c.a * alpha}) data.push_back(bits(v));
  };
  if (const Color* c = std::get_if<Color>(&brush)) {
    solid(*c);
    return;
  }
  if (const Gradient* g = std::get_if<Gradient>(&brush)) {
    // No stops paint nothing; one stop is its colour everywhere.
    if (g->stops.empty()) return solid(Color{});
    if (g->stops.size() == 1) return solid(g->stops.front().color);
    // Taken before any word of this brush is pushed, so it points at the placeholder 0 below.
    const auto offset = static_cast<std::uint32_t>(data.size());
    const auto stops_begin = static_cast<std::uint32_t>(resources.color_stops.size());
    for (ColorStop stop : g->stops) {
      // The loop works on a copy of each stop, so the caller's gradient keeps its own alpha.
      stop.color.a *= alpha;
      resources.color_stops.push_back(stop);
    }
    resources.patches.push_back(RampPatch{
        offset, stops_begin, static_cast<std::uint32_t>(resources.color_stops.size()), g->extend});
    data.push_back(0);
    data.push_back(std::uint32_t(g->interpolation) | (std::uint32_t(g->hue) << 8));
    const auto put = [&](double v) { data.push_back(bits(static_cast<float>(v))); };
    std::visit(
        [&](const auto& geometry) {
          using G = std::decay_t<decltype(geometry)>;
          if constexpr (std::is_same_v<G, LinearGeometry>) {
            tags.push_back(draw_tag::kLinear);
            put(geometry.start.x), put(geometry.start.y), put(geometry.end.x), put(geometry.end.y);
          } else if constexpr (std::is_same_v<G, RadialGeometry>) {
            tags.push_back(draw_tag::kRadial);
            put(geometry.start_centre.x), put(geometry.start_centre.y), put(geometry.start_radius);
            put(geometry.end_centre.x), put(geometry.end_centre.y), put(geometry.end_radius);
          } else {
            tags.push_back(draw_tag::kSweep);
            put(geometry.centre.x), put(geometry.centre.y), put(geometry.start_angle);
            put(geometry.end_angle);
          }
        },
        g->geometry);
    push_transform_words(data, brush_transform);
    return;
  }
  const ImageBrush& image = std::get<ImageBrush>(brush);
  // An image without pixels still writes a colour, so the path already encoded for this draw has a
  // brush to go with it.
  if (image.image.width == 0 || image.image.height == 0) return solid(Color{});
  resources.patches.push_back(ImagePatch{static_cast<std::uint32_t>(data.size()), image.image});
  tags.push_back(draw_tag::kImage);
  data.push_back(0);
  data.push_back(image.image.width);
  data.push_back(image.image.height);
  // The extend modes sit two bits apart, with the quality from bit 4 up.
  data.push_back(std::uint32_t(image.x_extend) | (std::uint32_t(image.y_extend) << 2) |
                 (std::uint32_t(image.quality) << 4));
  data.push_back(bits(image.alpha * alpha));
  push_transform_words(data, brush_transform);
}

// Opens a layer that lasts until the matching pop_layer. The clip goes out like a fill, with
// transform, style and path, but the draw record holds a mode word and an opacity in place of a
// brush.
void Scene::push_layer(LayerMode mode, float alpha, const Affine& transform, ShapeRef clip,
                       Fill fill_rule) {
  std::vector<PathEl>& elements = scratch_;
  // scratch_ is shared by the drawing calls, and append_to only adds, so it is emptied before each
  // use.
  elements.clear();
  clip.append_to(elements);
  encode_transform(transform);
  encode_style(style_words(fill_rule));
  // Encoded even when it has no segments: an empty clip hides the layer's whole content.
  encode_path_elements(elements, true);
  // A luminance mask has its own mode word and also raises a scene flag; a blend mode supplies its
  // code instead.
  std::uint32_t mode_word = kLuminanceMask;
  if (const BlendMode* blend = std::get_if<BlendMode>(&mode)) {
    mode_word = blend->code();
  } else {
    encoding_.flags |= scene_flag::kLuminanceMask;
  }
  encoding_.draw_tags.push_back(draw_tag::kBeginLayer);
  encoding_.draw_data.push_back(mode_word);
  // Not-a-number is caught first because clamp would hand it back unchanged; it becomes 0.
  encoding_.draw_data.push_back(bits(std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f)));
  encoding_.n_clips += 1;
  encoding_.n_open_clips += 1;
}

void Scene::pop_layer() {
  // A pop without an open layer is ignored, which keeps the unsigned count from wrapping round.
  if (encoding_.n_open_clips == 0) return;
  encoding_.draw_tags.push_back(draw_tag::kEndLayer);
  // Begin and end both count here, so a balanced layer adds 2, while n_open_clips returns to what
  // it was.
  encoding_.n_clips += 1;
  encoding_.n_open_clips -= 1;
}

// The emptiness check comes before any encoding. Returning later would leave a transform or path
// in the streams with no brush to go with it.
void Scene::fill(Fill rule, const Affine& transform, const Brush& brush,
                 const std::optional<Affine>& brush_transform, ShapeRef shape) {
  std::vector<PathEl>& elements = scratch_;
  elements.clear();
  shape.append_to(elements);
  if (!draws_segment(elements)) return;
  encode_transform(transform);
  encode_style(style_words(rule));
  encode_path_elements(elements, true);
  encode_brush(brush, brush_transform, 1.0f);
}

void Scene::stroke(const Stroke& style, const Affine& transform, const Brush& brush,
                   const std::optional<Affine>& brush_transform, ShapeRef shape) {
  // Written as a negated test so that a not-a-number width is refused along with zero, negative
  // and infinite ones.
  if (!(std::isfinite(style.width) && style.width > 0.0)) return;
  std::vector<PathEl>& elements = scratch_;
  elements.clear();
  shape.append_to(elements);
  if (dash_pattern_applies(style.dash_pattern)) {
    // The dashed outline replaces the original in the scratch buffer. The check for segments
    // follows, as it has to look at what will really be drawn.
    elements = dash(elements, style.dash_pattern, style.dash_offset);
  }
  if (!draws_segment(elements)) return;
  encode_transform(transform);
  encode_style(style_words(style));
  encode_path_elements(elements, false);
  encode_brush(brush, brush_transform, 1.0f);
}

// Encodes a plain rectangle as the area to paint and puts the blur's parameters in the draw data.
// The centre, width and height are those of the original rectangle, not the grown one.
void Scene::draw_blurred_rounded_rect(const Affine& transform, const Rect& rect, Color color,
                                      double radius, double std_dev) {
  const Rect r = rect.abs();
  // A deviation that is negative or not finite becomes 0, which leaves the rectangle ungrown.
  const double sigma = std::isfinite(std_dev) ? std::max(std_dev, 0.0) : 0.0;
  // The shape is the rectangle grown by three standard deviations, which holds all but a
  // thousandth of the blur.
  const double grow = 3.0 * sigma;
  std::vector<PathEl>& elements = scratch_;
  elements.clear();
  ShapeRef(r.inflate(grow, grow)).append_to(elements);
  encode_transform(transform);
  encode_style(style_words(Fill::NonZero));
  encode_path_elements(elements, true);
  auto& data = encoding_.draw_data;
  encoding_.draw_tags.push_back(draw_tag::kBlurRect);
  for (float v : {color.r, color.g, color.b, color.a}) data.push_back(bits(v));
  for (double v :
       {(r.x0 + r.x1) / 2.0, (r.y0 + r.y1) / 2.0, r.width(), r.height(), radius, sigma}) {
    data.push_back(bits(static_cast<float>(v)));
  }
  encoding_.flags |= scene_flag::kBlur;
}

// The image fills a rectangle of its own pixel size with a corner at the origin; position and
// scale come from the transform alone.
void Scene::draw_image(const ImageBrush& image, const Affine& transform) {
  if (image.image.width == 0 || image.image.height == 0) return;
  fill(Fill::NonZero, transform, image, std::nullopt,
       Rect{0.0, 0.0, static_cast<double>(image.image.width),
            static_cast<double>(image.image.height)});
}

// Stores the run and its glyphs in the side tables and marks its place in the streams. No outline
// is written here.
void Scene::draw_glyphs(const GlyphRunDesc& run, std::span<const Glyph> glyphs) {
  if (glyphs.empty()) return;
  auto& resources = encoding_.resources;
  EncodedGlyphRun encoded;
  encoded.font = run.font;
  encoded.font_size = run.font_size;
  encoded.hint = run.hint;
  encoded.embolden = run.embolden;
  encoded.transform = Transform::from_affine(run.transform);
  if (run.glyph_transform) encoded.glyph_transform = Transform::from_affine(*run.glyph_transform);
  if (run.brush_transform) encoded.brush_transform = Transform::from_affine(*run.brush_transform);
  encoded.style = run.style;
  // Runs share one glyph table and one coordinate table, each holding a begin and an end index.
  // With 40 glyphs stored, a run of 5 covers 40 up to 45.
  encoded.glyphs_begin = static_cast<std::uint32_t>(resources.glyphs.size());
  resources.glyphs.insert(resources.glyphs.end(), glyphs.begin(), glyphs.end());
  encoded.glyphs_end = static_cast<std::uint32_t>(resources.glyphs.size());
  encoded.coords_begin = static_cast<std::uint32_t>(resources.normalized_coords.size());
  resources.normalized_coords.insert(resources.normalized_coords.end(),
                                     run.normalized_coords.begin(), run.normalized_coords.end());
  encoded.coords_end = static_cast<std::uint32_t>(resources.normalized_coords.size());
  // Recorded before this run's draw tag and brush go in, so the offsets mark where the streams
  // stood when the run began.
  encoded.stream_offsets = {static_cast<std::uint32_t>(encoding_.path_tags.size()),
                            static_cast<std::uint32_t>(encoding_.path_data.size()),
                            static_cast<std::uint32_t>(encoding_.draw_tags.size()),
                            static_cast<std::uint32_t>(encoding_.draw_data.size()),
                            static_cast<std::uint32_t>(encoding_.transforms.size()),
                            static_cast<std::uint32_t>(encoding_.styles.size())};
  // The patch holds the index the run is about to get, so it has to be pushed before the run
  // itself.
  resources.patches.push_back(
      GlyphRunPatch{static_cast<std::uint32_t>(resources.glyph_runs.size())});
  resources.glyph_runs.push_back(std::move(encoded));
  // One entry per run; append reads it by the run's index.
  run_transforms64_.push_back(run.transform);
  encoding_.draw_tags.push_back(draw_tag::kGlyphRun);
  encode_brush(run.brush, run.brush_transform, run.brush_alpha);
  // The renderer puts the outlines here with transforms and styles of their own.
  forget_state();
}

// Adds the other scene after this one, with the optional transform applied on top of each of its
// transforms. The positions are taken first, then the streams copied, and patches and runs shifted
// to match.
void Scene::append(const Scene& other, const std::optional<Affine>& transform) {
  // Appending a scene to itself would insert from vectors that are growing at the same time, so a
  // copy serves as the source.
  if (&other == this) {
    const Scene copy = other;
    append(copy, transform);
    return;
  }
  const Encoding& o = other.encoding_;
  if (o.empty()) return;
  // The outer transform goes on the left, so it acts after the scene's own.
  const auto compose = [&](const Affine& t) { return transform ? *transform * t : t; };
  Encoding& e = encoding_;

  // The other scene opens with the transform and style of its first path; when they are the
  // ones in force here, drawing directly would not repeat them, so neither does appending.
  // A glyph run first needs them all the same, as its outlines come before.
  std::size_t skip_tags = 0;
  bool skip_transform = false;
  bool skip_style = false;
  if (!o.draw_tags.empty() && o.draw_tags.front() != draw_tag::kGlyphRun) {
    // At most two tags can be dropped, one transform and one style, and only from the front, as
    // what remains is copied in one block.
    for (std::size_t i = 0; i < o.path_tags.size() && i < 2; ++i) {
      const std::uint8_t tag = o.path_tags[i];
      // The comparison uses the composed transform, since that is the one that would be in force
      // after appending.
      if (tag == path_tag::kTransform && i == skip_tags && last_transform_ &&
          *last_transform_ == compose(other.transforms64_.front())) {
        skip_transform = true;
        ++skip_tags;
      } else if (tag == path_tag::kStyle && i == skip_tags && last_style_ &&
                 *last_style_ == o.styles.front()) {
        skip_style = true;
        ++skip_tags;
      } else {
        break;
      }
    }
  }
  // Lengths before anything is copied. Taken later, they would already include the other scene's
  // entries.
  const StreamOffsets base{static_cast<std::uint32_t>(e.path_tags.size()),
                           static_cast<std::uint32_t>(e.path_data.size()),
                           static_cast<std::uint32_t>(e.draw_tags.size()),
                           static_cast<std::uint32_t>(e.draw_data.size()),
                           static_cast<std::uint32_t>(e.transforms.size()),
                           static_cast<std::uint32_t>(e.styles.size())};
  e.path_tags.insert(e.path_tags.end(), o.path_tags.begin() + skip_tags, o.path_tags.end());
  e.path_data.insert(e.path_data.end(), o.path_data.begin(), o.path_data.end());
  e.draw_tags.insert(e.draw_tags.end(), o.draw_tags.begin(), o.draw_tags.end());
  e.draw_data.insert(e.draw_data.end(), o.draw_data.begin(), o.draw_data.end());
  // Composing the doubles and rounding once keeps nested appends from piling up float error. A
  // skipped transform tag drops its entry as well, or later tags would pair with the wrong
  // transform.
  for (std::size_t i = skip_transform ? 1 : 0; i < other.transforms64_.size(); ++i) {
    const Affine t = compose(other.transforms64_[i]);
    e.transforms.push_back(Transform::from_affine(t));
    transforms64_.push_back(t);
  }
  e.styles.insert(e.styles.end(), o.styles.begin() + (skip_style ? 1 : 0), o.styles.end());

  Resources& r = e.resources;
  const Resources& orr = o.resources;
  // The side tables need their old lengths too, read before the inserts further down.
  const auto stops_base = static_cast<std::uint32_t>(r.color_stops.size());
  const auto glyphs_base = static_cast<std::uint32_t>(r.glyphs.size());
  const auto runs_base = static_cast<std::uint32_t>(r.glyph_runs.size());
  const auto coords_base = static_cast<std::uint32_t>(r.normalized_coords.size());
  for (const Patch& patch : orr.patches) {
    std::visit(
        [&](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          // The patch is changed in a copy, as the other scene must stay as it is.
          P moved = p;
          if constexpr (std::is_same_v<P, RampPatch>) {
            moved.draw_data_offset += base.draw_data;
            moved.stops_begin += stops_base;
            moved.stops_end += stops_base;
          } else if constexpr (std::is_same_v<P, GlyphRunPatch>) {
            moved.index += runs_base;
          } else {
            // Image patches hold a single position, so only the draw-data offset moves.
            moved.draw_data_offset += base.draw_data;
          }
          r.patches.push_back(std::move(moved));
        },
        patch);
  }
  r.color_stops.insert(r.color_stops.end(), orr.color_stops.begin(), orr.color_stops.end());
  r.glyphs.insert(r.glyphs.end(), orr.glyphs.begin(), orr.glyphs.end());
  r.normalized_coords.insert(r.normalized_coords.end(), orr.normalized_coords.begin(),
                             orr.normalized_coords.end());
  for (std::size_t i = 0; i < orr.glyph_runs.size(); ++i) {
    EncodedGlyphRun run = orr.glyph_runs[i];
    // Only the run's own transform is composed; its glyph and brush transforms are copied
    // unchanged.
    const Affine t = compose(other.run_transforms64_[i]);
    run.transform = Transform::from_affine(t);
    run_transforms64_.push_back(t);
    run.glyphs_begin += glyphs_base;
    run.glyphs_end += glyphs_base;
    run.coords_begin += coords_base;
    run.coords_end += coords_base;
    // Runs come after the first path whenever something was skipped, so past the skipped
    // tags and entries.
    StreamOffsets& s = run.stream_offsets;
    // With 100 tags here, a run at tag 12 of the other scene and 2 tags skipped, the run lands at
    // 110.
    s.path_tags = base.path_tags + s.path_tags - static_cast<std::uint32_t>(skip_tags);
    // Path data, draw tags and draw data are copied whole, so these offsets move by the base
    // alone.
    s.path_data += base.path_data;
    s.draw_tags += base.draw_tags;
    s.draw_data += base.draw_data;
    s.transforms = base.transforms + s.transforms - (skip_transform ? 1 : 0);
    s.styles = base.styles + s.styles - (skip_style ? 1 : 0);
    r.glyph_runs.push_back(std::move(run));
  }
  e.n_paths += o.n_paths;
  e.n_path_segments += o.n_path_segments;
  e.n_clips += o.n_clips;
  // Layers the other scene left open stay open here, and a later pop_layer on this scene closes
  // them.
  e.n_open_clips += o.n_open_clips;
  e.flags |= o.flags;
  // The state in force is now the one the other scene ended with. If it ended with a glyph run it
  // has none, and the next draw writes its transform and style afresh.
  last_transform_.reset();
  if (other.last_transform_) last_transform_ = compose(*other.last_transform_);
  last_style_ = other.last_style_;
}

}  // namespace dravel_scene
