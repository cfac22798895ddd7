// The scene's text dump, read back from the encoded streams so that it shows what the
// renderer will see.
#include <fmt/format.h>

#include <bit>

#include "dravel_scene/scene.h"

namespace dravel_scene {
namespace {

// The streams hold floats as raw 32-bit words, so the bits are reinterpreted, not converted.
float as_float(std::uint32_t word) { return std::bit_cast<float>(word); }

const char* extend_name(std::uint32_t code) {
  switch (code) {
    case 0:
      return "pad";
    case 1:
      return "repeat";
    case 2:
      return "reflect";
    default:
      return "?";
  }
}

// The code is the index, so the table must stay in the order of the stored codes; a code past its
// end prints as "?".
const char* space_name(std::uint32_t code) {
  static constexpr const char* names[] = {"srgb", "linear-srgb", "lab",   "lch",        "hsl",
                                          "hwb",  "oklab",       "oklch", "display-p3", "xyz-d65"};
  return code < std::size(names) ? names[code] : "?";
}

const char* hue_name(std::uint32_t code) {
  static constexpr const char* names[] = {"shorter", "longer", "increasing", "decreasing"};
  return code < std::size(names) ? names[code] : "?";
}

const char* join_name(std::uint32_t code) {
  static constexpr const char* names[] = {"bevel", "miter", "round"};
  return code < std::size(names) ? names[code] : "?";
}

const char* cap_name(std::uint32_t code) {
  static constexpr const char* names[] = {"butt", "square", "round"};
  return code < std::size(names) ? names[code] : "?";
}

// Clip is stored as 128, far outside the table, and needs its own test. An unknown code keeps its
// number in the text: 20 prints as "mix20".
std::string mix_name(std::uint32_t code) {
  static constexpr const char* names[] = {"normal",     "multiply",   "screen",       "overlay",
                                          "darken",     "lighten",    "colour-dodge", "colour-burn",
                                          "hard-light", "soft-light", "difference",   "exclusion",
                                          "hue",        "saturation", "colour",       "luminosity"};
  if (code < std::size(names)) return names[code];
  if (code == 128) return "clip";
  return fmt::format("mix{}", code);
}

std::string compose_name(std::uint32_t code) {
  static constexpr const char* names[] = {
      "clear",   "copy",     "dest",     "src-over",  "dest-over", "src-in", "dest-in",
      "src-out", "dest-out", "src-atop", "dest-atop", "xor",       "plus",   "plus-lighter"};
  if (code < std::size(names)) return names[code];
  return fmt::format("compose{}", code);
}

// Unpacks the style flags. A fill uses bit 0 for the rule; a stroke has its join in bits 4-5, its
// caps in bits 6-7 and 8-9, and from bit 12 a 16-bit miter limit in 1/256 steps, so a stored 1024
// prints as 4. glyph_run cuts off the leading "style ", so that prefix must keep its six
// characters.
std::string style_text(const Style& style) {
  if ((style.flags & kStrokeStyle) == 0) {
    return fmt::format("style fill {}", (style.flags & 1) ? "even-odd" : "non-zero");
  }
  return fmt::format("style stroke {} join={} caps={},{} miter={}", as_float(style.line_width),
                     join_name((style.flags >> 4) & 3), cap_name((style.flags >> 6) & 3),
                     cap_name((style.flags >> 8) & 3), ((style.flags >> 12) & 0xffff) / 256.0);
}

std::string transform_text(const Transform& t) {
  return fmt::format("{} {} {} {} {} {}", t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5]);
}

// Replays an encoding in draw order. run steps through the draw tags, and the helpers it calls
// pull the matching entries from the path, transform, style and patch streams, where a cursor
// member remembers how far reading has come. An entry read too many or too few shifts what every
// later object shows. An instance is good for one run, which uses up the cursors and moves the
// text out.
class Dumper {
 public:
  explicit Dumper(const Encoding& e) : e_(e) {}

  std::string run() {
    std::size_t runs_seen = 0;
    std::size_t d = 0;  // draw-data cursor
    for (std::size_t i = 0; i < e_.draw_tags.size(); ++i) {
      const std::uint32_t tag = e_.draw_tags[i];
      const std::size_t words = draw_tag::data_words(tag);
      const std::uint32_t* w = e_.draw_data.data() + d;
      // Must come before w is read in the cases below. After a break the counts are still printed.
      if (d + words > e_.draw_data.size()) {
        line("draw data ends early");
        break;
      }
      switch (tag) {
        case draw_tag::kEndLayer:
          // Lowered before printing, so a pop lines up with its push; the test keeps an unmatched
          // pop from wrapping the unsigned depth.
          if (depth_ > 0) --depth_;
          line("pop layer");
          break;
        case draw_tag::kGlyphRun:
          glyph_run(runs_seen++);
          // The brush that follows paints the run's outlines, not an encoded path.
          skip_path_ = true;
          break;
        case draw_tag::kBeginLayer: {
          // The clip outline comes first and is printed at the outer depth; the indent grows after
          // the push line.
          path();
          // The mask value is compared whole before the word is split. Otherwise the mix lies
          // above the low byte: 0x0103 prints as "blend multiply/src-over".
          const std::uint32_t mode = w[0];
          const std::string how =
              mode == kLuminanceMask
                  ? std::string("luminance-mask")
                  : fmt::format("blend {}/{}", mix_name(mode >> 8), compose_name(mode & 0xff));
          line(fmt::format("push layer {} alpha {}", how, as_float(w[1])));
          ++depth_;
          break;
        }
        default:
          if (!skip_path_) path();
          // Cleared after one brush, so the next draw object reads its own path again.
          skip_path_ = false;
          brush(tag, w);
          break;
      }
      d += words;
    }
    // Layers still open would otherwise indent the counts line.
    depth_ = 0;
    line(fmt::format("counts paths={} segments={} clips={} open={} flags={}", e_.n_paths,
                     e_.n_path_segments, e_.n_clips, e_.n_open_clips, e_.flags));
    return std::move(out_);
  }

 private:
  void line(const std::string& text) {
    out_.append(2 * depth_, ' ');
    out_ += text;
    out_ += '\n';
  }

  // The path tags up to the next path end, with the transforms and styles they switch to.
  void path() {
    // Segments are collected and printed at the end, so transform and style lines appear above the
    // path they apply to.
    std::string segments;
    bool need_start = true;
    while (tag_ < e_.path_tags.size()) {
      const std::uint8_t tag = e_.path_tags[tag_++];
      if (tag == path_tag::kTransform) {
        if (transform_ < e_.transforms.size()) {
          line("transform " + transform_text(e_.transforms[transform_++]));
        }
        continue;
      }
      if (tag == path_tag::kStyle) {
        if (style_ < e_.styles.size()) line(style_text(e_.styles[style_++]));
        continue;
      }
      if (tag == path_tag::kPath) break;
      // Reads two words and advances. With fewer left it gives "?" and the cursor stays put.
      const auto point = [&] {
        if (data_ + 2 > e_.path_data.size()) return std::string("?");
        const std::string p =
            fmt::format("{} {}", as_float(e_.path_data[data_]), as_float(e_.path_data[data_ + 1]));
        data_ += 2;
        return p;
      };
      // The start point is stored once per subpath and later segments store just their remaining
      // points. A first line tag thus takes four words, "M 0 0 L 10 0", and a second one two.
      if (need_start) {
        segments += (segments.empty() ? "M " : " M ") + point();
        need_start = false;
      }
      switch (tag & path_tag::kSegmentMask) {
        case path_tag::kLine:
          segments += " L " + point();
          break;
        case path_tag::kQuad:
          // One read per statement: the points must leave the stream in order, and operands of +
          // in a single expression have no fixed order of evaluation.
          segments += " Q " + point();
          segments += " " + point();
          break;
        case path_tag::kCubic:
          segments += " C " + point();
          segments += " " + point();
          segments += " " + point();
          break;
        default:
          segments += " ?";
          break;
      }
      if (tag & path_tag::kClosed) segments += " Z";
      // The next segment tag will read a fresh start point and print another M.
      if (tag & path_tag::kSubpathEnd) need_start = true;
    }
    line(segments.empty() ? "path (empty)" : "path " + segments);
  }

  void brush(std::uint32_t tag, const std::uint32_t* w) {
    const auto f = [w](std::size_t i) { return as_float(w[i]); };
    // Takes six consecutive floats starting at word `at`, right after the geometry of the brush. A
    // default transform is left out of the text.
    const auto brush_transform = [&](std::size_t at) {
      Transform t;
      for (std::size_t i = 0; i < 6; ++i) t.m[i] = f(at + i);
      return t == Transform{} ? std::string() : " brush " + transform_text(t);
    };
    switch (tag) {
      case draw_tag::kColor:
        line(fmt::format("colour {} {} {} {}", f(0), f(1), f(2), f(3)));
        return;
      case draw_tag::kLinear:
        // Word 1 holds the colour space and the geometry starts at word 2. Among the arguments
        // ramp alone moves a cursor, so their evaluation order does not matter.
        line(fmt::format("linear {} {} to {} {}{}{}", f(2), f(3), f(4), f(5), ramp(w),
                         brush_transform(6)));
        return;
      case draw_tag::kRadial:
        line(fmt::format("radial {} {} r {} to {} {} r {}{}{}", f(2), f(3), f(4), f(5), f(6), f(7),
                         ramp(w), brush_transform(8)));
        return;
      case draw_tag::kSweep:
        line(fmt::format("sweep {} {} from {} to {}{}{}", f(2), f(3), f(4), f(5), ramp(w),
                         brush_transform(6)));
        return;
      case draw_tag::kImage: {
        // Pixel format and alpha type come from the patch, the size and sampling from the draw
        // words; without a patch the first two print as "?".
        const ImagePatch* patch = next_image();
        const char* format = "?";
        const char* alpha = "?";
        if (patch) {
          format = patch->image.format == ImageFormat::Rgba8 ? "rgba8" : "bgra8";
          alpha = patch->image.alpha_type == ImageAlphaType::Alpha ? "straight" : "premultiplied";
        }
        static constexpr const char* qualities[] = {"low", "medium", "high"};
        // Word 3 packs the extends in bits 0-1 and 2-3 and the quality in bits 4-5: 0x21 reads as
        // extend repeat,pad and quality high. The value 3 has no quality name.
        const std::uint32_t q = (w[3] >> 4) & 3;
        line(fmt::format("image {}x{} {} {} extend {},{} quality {} alpha {}{}", w[1], w[2], format,
                         alpha, extend_name(w[3] & 3), extend_name((w[3] >> 2) & 3),
                         q < 3 ? qualities[q] : "?", f(4), brush_transform(5)));
        return;
      }
      case draw_tag::kBlurRect:
        line(fmt::format("blurred colour {} {} {} {} centre {} {} size {}x{} radius {} std_dev {}",
                         f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9)));
        return;
      default:
        line(fmt::format("draw tag {:#x}", tag));
        return;
    }
  }

  // The stops and extend of the next gradient ramp, and its colour space.
  std::string ramp(const std::uint32_t* w) {
    // The low byte is the space and the bits above it the hue direction: 0x0107 prints as
    // "oklch/longer".
    std::string text = fmt::format(" space {}/{}", space_name(w[1] & 0xff), hue_name(w[1] >> 8));
    // Passes over patches of other kinds and stops just after the ramp. Nothing goes back to those
    // passed over, so patches must lie in draw order. If no ramp is left, the text ends after the
    // colour space.
    while (patch_ < e_.resources.patches.size()) {
      const Patch& p = e_.resources.patches[patch_++];
      if (const RampPatch* ramp = std::get_if<RampPatch>(&p)) {
        text += fmt::format(" extend {} stops", extend_name(std::uint32_t(ramp->extend)));
        for (std::uint32_t s = ramp->stops_begin;
             s < ramp->stops_end && s < e_.resources.color_stops.size(); ++s) {
          const ColorStop& stop = e_.resources.color_stops[s];
          text += fmt::format(" {}:{} {} {} {}", stop.offset, stop.color.r, stop.color.g,
                              stop.color.b, stop.color.a);
        }
        break;
      }
    }
    return text;
  }

  // Advances the same cursor as ramp, past the image it returns; null when no image patch remains.
  // The pointer refers into the encoding.
  const ImagePatch* next_image() {
    while (patch_ < e_.resources.patches.size()) {
      const Patch& p = e_.resources.patches[patch_++];
      if (const ImagePatch* image = std::get_if<ImagePatch>(&p)) return image;
    }
    return nullptr;
  }

  void glyph_run(std::size_t index) {
    // Run tags are matched to runs by count, so a surplus tag has no entry here.
    if (index >= e_.resources.glyph_runs.size()) {
      line("glyphs ?");
      return;
    }
    // The run's patch comes in order among the others; step past it.
    while (patch_ < e_.resources.patches.size()) {
      if (std::holds_alternative<GlyphRunPatch>(e_.resources.patches[patch_++])) break;
    }
    const EncodedGlyphRun& run = e_.resources.glyph_runs[index];
    std::string text = fmt::format("glyphs font {}B#{} size {} transform {}",
                                   run.font.data ? run.font.data->bytes().size() : 0,
                                   run.font.index, run.font_size, transform_text(run.transform));
    if (run.glyph_transform) text += " glyph_transform " + transform_text(*run.glyph_transform);
    if (run.hint) text += " hinted";
    if (run.embolden) text += " embolden";
    // Goes through the same style words as a path's style, then drops "style ": "style fill
    // even-odd" becomes "fill even-odd".
    text +=
        " " +
        std::visit([](const auto& s) { return style_text(style_words(s)); }, run.style).substr(6);
    // style_text prints no dashes, so they are taken from the stroke itself.
    if (const Stroke* stroke = std::get_if<Stroke>(&run.style);
        stroke && !stroke->dash_pattern.empty()) {
      text += " dashes";
      for (double d : stroke->dash_pattern) text += fmt::format(" {}", d);
      text += fmt::format(" offset {}", stroke->dash_offset);
    }
    // The range is half-open; an empty one prints nothing.
    if (run.coords_begin < run.coords_end) {
      text += " coords";
      for (std::uint32_t c = run.coords_begin; c < run.coords_end; ++c) {
        text += fmt::format(" {}", e_.resources.normalized_coords[c]);
      }
    }
    line(text);
    // Two extra spaces set the glyph list below its run line.
    std::string glyphs = "  ";
    for (std::uint32_t g = run.glyphs_begin; g < run.glyphs_end; ++g) {
      const Glyph& glyph = e_.resources.glyphs[g];
      glyphs +=
          fmt::format("{}{}@{},{}", g == run.glyphs_begin ? "" : " ", glyph.id, glyph.x, glyph.y);
    }
    line(glyphs);
  }

  // Borrowed, so the encoding must outlive the dumper.
  const Encoding& e_;
  std::string out_;
  std::size_t depth_ = 0;
  // Read positions in the path tags, path data, transforms, styles and patches; they move forward
  // and are not reset.
  std::size_t tag_ = 0;
  std::size_t data_ = 0;
  std::size_t transform_ = 0;
  std::size_t style_ = 0;
  std::size_t patch_ = 0;
  // Set by a glyph run for the brush after it.
  bool skip_path_ = false;
};

}  // namespace

// A fresh dumper per call starts the cursors at 0, so repeated dumps of an unchanged scene agree.
std::string Scene::dump() const { return Dumper(encoding_).run(); }

}  // namespace dravel_scene
