// The scene's encoding, seen through its text dump, and appending under a transform.
#include "dravel_scene/scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace dravel_scene {
namespace AYLLU_ARCHIVO_PRUEBA {

// Checks what a scene records for a sequence of draws, by comparing its text dump or its encoding
// with an expected one. The golden cases fix the exact text for small scenes, including when a
// transform or style is written again and when a draw leaves no trace. The append tests draw the
// same content directly under an outer transform and through append, and require equal encodings,
// which makes order and rounding matter. The font and image helpers hand out shared objects so
// that separately drawn scenes refer to the same data, and the closing test fixes how blob
// identity behaves.
const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

// Both locals are static, so repeated calls return the same data object and the bytes outlive
// every scene. The scene only has to record the font here; the golden text shows it as 4B#0, four
// bytes and index 0.
dravel_shape::Font tiny_font() {
  static const std::array<std::uint8_t, 4> bytes{0, 1, 0, 0};
  static const auto data = dravel_shape::FontData::from_static(bytes);
  return {data, 0};
}

// One image, so that every draw of it names the same pixels.
const ImageBrush& two_by_one() {
  // Two pixels by one at four bytes each make the 8 bytes. A new Blob gets a new id even for equal
  // bytes, so building the image on each call would give scenes that differ.
  static const ImageBrush image(ImageData{Blob(std::vector<std::uint8_t>(8, 255)),
                                          ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 1});
  return image;
}

TEST(SceneDump, GoldenScenes) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> draw;
    // The complete dump, compared character by character; indentation marks content inside an open
    // layer.
    const char* expected;
  };
  const Case cases[] = {
      {"a filled rectangle closes its subpath",
       [](Scene& s) {
         // The rectangle's last side is written out as a line back to 0 0 before the Z, so it
         // counts 4 segments and the close itself counts none.
         s.fill(Fill::NonZero, Affine::translate(5, 5), kRed, {}, Rect{0, 0, 10, 20});
       },
       "transform 1 0 0 1 5 5\n"
       "style fill non-zero\n"
       "path M 0 0 L 10 0 L 10 20 L 0 20 L 0 0 Z\n"
       "colour 1 0 0 1\n"
       "counts paths=1 segments=4 clips=0 open=0 flags=0\n"},
      {"a stroke keeps its path open",
       [](Scene& s) {
         // Fields left alone keep their defaults, which is where miter=4 in the dump comes from.
         Stroke stroke;
         stroke.width = 2;
         stroke.start_cap = stroke.end_cap = Cap::Butt;
         stroke.join = Join::Miter;
         s.stroke(stroke, Affine::identity(), kBlue, {}, *BezPath::from_svg("M0 0L10 0L10 5"));
       },
       "transform 1 0 0 1 0 0\n"
       "style stroke 2 join=miter caps=butt,butt miter=4\n"
       "path M 0 0 L 10 0 L 10 5\n"
       "colour 0 0 1 1\n"
       "counts paths=1 segments=2 clips=0 open=0 flags=0\n"},
      {"a layer clips its content and repeats only what changes",
       [](Scene& s) {
         // The clip's even-odd rule becomes the style in force, so the non-zero fill inside must
         // restate its style, while the unchanged identity transform is not repeated. The push and
         // its matching pop each count as a clip, giving clips=2.
         s.push_layer(BlendMode{Mix::Multiply, Compose::SrcOver}, 0.5f, Affine::identity(),
                      Rect{0, 0, 4, 4}, Fill::EvenOdd);
         s.fill(Fill::NonZero, Affine::identity(), kBlue, {}, Rect{1, 1, 2, 2});
         s.pop_layer();
         s.pop_layer();  // nothing open: nothing happens
       },
       "transform 1 0 0 1 0 0\n"
       "style fill even-odd\n"
       "path M 0 0 L 4 0 L 4 4 L 0 4 L 0 0 Z\n"
       "push layer blend multiply/src-over alpha 0.5\n"
       "  style fill non-zero\n"
       "  path M 1 1 L 2 1 L 2 2 L 1 2 L 1 1 Z\n"
       "  colour 0 0 1 1\n"
       "pop layer\n"
       "counts paths=2 segments=8 clips=2 open=0 flags=0\n"},
      {"an empty clip is encoded, and hides the layer's content",
       [](Scene& s) {
         // An alpha of 2 is recorded as 1. The empty path still counts as a path, with no
         // segments, and since the layer is never popped the counts end with clips=1 open=1.
         s.push_layer(BlendMode{}, 2.0f, Affine::identity(), BezPath{});
         s.fill(Fill::NonZero, Affine::identity(), kBlue, {}, Rect{1, 1, 2, 2});
       },
       "transform 1 0 0 1 0 0\n"
       "style fill non-zero\n"
       "path (empty)\n"
       "push layer blend normal/src-over alpha 1\n"
       "  path M 1 1 L 2 1 L 2 2 L 1 2 L 1 1 Z\n"
       "  colour 0 0 1 1\n"
       "counts paths=2 segments=4 clips=1 open=1 flags=0\n"},
      {"a luminance mask and a blurred rectangle set their flags",
       [](Scene& s) {
         // Either feature alone would leave a smaller flags value; flags=3 needs both the mask's
         // bit and the blur's bit.
         s.push_layer(LuminanceMask{}, 1.0f, Affine::identity(), Rect{0, 0, 1, 1});
         // The path drawn is the rectangle grown by 6 on each side, 10 to 4 and 30 to 36, to leave
         // room for the blur. The blur record keeps the original centre 20 15 and size 20x10.
         s.draw_blurred_rounded_rect(Affine::identity(), Rect{10, 10, 30, 20}, {0, 0, 0, 0.5f}, 4,
                                     2);
         s.pop_layer();
       },
       "transform 1 0 0 1 0 0\n"
       "style fill non-zero\n"
       "path M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z\n"
       "push layer luminance-mask alpha 1\n"
       "  path M 4 4 L 36 4 L 36 26 L 4 26 L 4 4 Z\n"
       "  blurred colour 0 0 0 0.5 centre 20 15 size 20x10 radius 4 std_dev 2\n"
       "pop layer\n"
       "counts paths=2 segments=8 clips=2 open=0 flags=3\n"},
      {"gradients carry their ramp, space and brush transform",
       [](Scene& s) {
         // The brush transform is kept apart from the shape's: the path stays 0 to 10 under the
         // identity, and the gradient line from 0 to 1 carries its own scale of 10.
         s.fill(Fill::NonZero, Affine::identity(),
                Gradient::linear({0, 0}, {1, 0}).with_stops({{0, kRed}, {1, kBlue}}),
                Affine::scale(10), Rect{0, 0, 10, 10});
         s.fill(Fill::NonZero, Affine::identity(),
                Gradient::sweep({5, 5}, 0, 3)
                    .with_stops({{0, kRed}, {0.5f, kBlue}, {1, kRed}})
                    .with_extend(Extend::Reflect)
                    .with_interpolation(ColorSpace::Oklch, HueDirection::Longer),
                {}, Rect{0, 0, 10, 10});
         // A single stop is its colour; no stops paint nothing.
         s.fill(Fill::NonZero, Affine::identity(),
                Gradient::radial({0, 0}, 1).with_stops({{0.3f, kBlue}}), {}, Rect{0, 0, 1, 1});
         // The path is still encoded, with a fully transparent colour, so it counts among the 4
         // paths.
         s.fill(Fill::NonZero, Affine::identity(), Gradient::radial({0, 0}, 1), {},
                Rect{0, 0, 1, 1});
       },
       "transform 1 0 0 1 0 0\n"
       "style fill non-zero\n"
       "path M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z\n"
       "linear 0 0 to 1 0 space srgb/shorter extend pad stops 0:1 0 0 1 1:0 0 1 1 brush 10 0 0 10 "
       "0 0\n"
       "path M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z\n"
       "sweep 5 5 from 0 to 3 space oklch/longer extend reflect stops 0:1 0 0 1 0.5:0 0 1 1 1:1 0 "
       "0 1\n"
       "path M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z\n"
       "colour 0 0 1 1\n"
       "path M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z\n"
       "colour 0 0 0 0\n"
       "counts paths=4 segments=16 clips=0 open=0 flags=0\n"},
      {"an image fills its pixel rectangle under its transform",
       [](Scene& s) {
         // The path is the image's size in pixels, 2 by 1, at the origin; only the transform
         // places it at 3 4.
         s.draw_image(two_by_one(), Affine::translate(3, 4));
         // One zero dimension is enough to make the image empty, whatever the other is. Had it
         // been drawn, an identity transform would follow in the dump.
         ImageData empty{Blob(), ImageFormat::Rgba8, ImageAlphaType::Alpha, 0, 7};
         s.draw_image(ImageBrush(empty), Affine::identity());  // nothing to draw
       },
       "transform 1 0 0 1 3 4\n"
       "style fill non-zero\n"
       "path M 0 0 L 2 0 L 2 1 L 0 1 L 0 0 Z\n"
       "image 2x1 rgba8 straight extend pad,pad quality medium alpha 1\n"
       "counts paths=1 segments=4 clips=0 open=0 flags=0\n"},
      {"a glyph run names its font and glyphs, and the next path restates its state",
       [](Scene& s) {
         s.fill(Fill::NonZero, Affine::identity(), kRed, {}, Rect{0, 0, 1, 1});
         const std::int16_t coords[] = {-16384};
         const Glyph glyphs[] = {{3, 0, 12}, {7, 8.5f, 12}};
         GlyphRunDesc run;
         run.font = tiny_font();
         run.font_size = 16;
         // A run carries its transform and fill style in its own record, so they appear on the
         // glyphs line rather than as separate transform and style lines.
         run.transform = Affine::translate(2, 0);
         run.normalized_coords = coords;
         run.brush = kBlue;
         s.draw_glyphs(run, glyphs);
         s.draw_glyphs(run, {});  // no glyphs: nothing
         // This repeats the first fill exactly, yet transform and style are written again because
         // a run came between. Runs do not count as paths, hence paths=2.
         s.fill(Fill::NonZero, Affine::identity(), kRed, {}, Rect{0, 0, 1, 1});
       },
       "transform 1 0 0 1 0 0\n"
       "style fill non-zero\n"
       "path M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z\n"
       "colour 1 0 0 1\n"
       "glyphs font 4B#0 size 16 transform 1 0 0 1 2 0 fill non-zero coords -16384\n"
       "  3@0,12 7@8.5,12\n"
       "colour 0 0 1 1\n"
       "transform 1 0 0 1 0 0\n"
       "style fill non-zero\n"
       "path M 0 0 L 1 0 L 1 1 L 0 1 L 0 0 Z\n"
       "colour 1 0 0 1\n"
       "counts paths=2 segments=8 clips=0 open=0 flags=0\n"},
      {"strokes of no width and shapes without segments draw nothing",
       [](Scene& s) {
         Stroke none;
         none.width = 0;
         s.stroke(none, Affine::identity(), kRed, {}, Rect{0, 0, 1, 1});
         // The path has moves and a close but no segment. Unlike an empty clip it leaves nothing
         // behind, not even its transform or style.
         s.fill(Fill::NonZero, Affine::identity(), kRed, {}, *BezPath::from_svg("M1 1Z M2 2"));
       },
       "counts paths=0 segments=0 clips=0 open=0 flags=0\n"},
      {"dashes cut a stroke into pieces, restarting per subpath",
       [](Scene& s) {
         Stroke dashed;
         // Offset 1 starts halfway through the first dash of 2, leaving 0 to 1; after a gap of 3
         // come 4 to 6 and then 9 to 11, cut at 10. The second subpath starts over from the same
         // offset, so it gives 0 to 1 and ends inside the gap.
         dashed.dash_pattern = {2, 3};
         dashed.dash_offset = 1;
         s.stroke(dashed, Affine::identity(), kRed, {}, *BezPath::from_svg("M0 0H10M0 5H3"));
       },
       "transform 1 0 0 1 0 0\n"
       "style stroke 1 join=round caps=round,round miter=4\n"
       "path M 0 0 L 1 0 M 4 0 L 6 0 M 9 0 L 10 0 M 0 5 L 1 5\n"
       "colour 1 0 0 1\n"
       "counts paths=1 segments=4 clips=0 open=0 flags=0\n"},
  };
  for (const Case& c : cases) {
    Scene scene;
    c.draw(scene);
    EXPECT_EQ(scene.dump(), c.expected) << c.name;
  }
}

TEST(SceneStroke, HostileDashPatternsFinishWithBoundedOutput) {
  struct Case {
    std::vector<double> pattern;
    // An upper limit, except that 1 means the stroke must come out solid, as exactly one segment.
    std::uint32_t most_segments;
  };
  const Case cases[] = {
      {{1e-300, 1e-300}, 1 << 16},  // far more dashes than a path can hold
      {{0, 1e-300}, 0},             // dashes of no length: nothing to draw
      {{0, 0}, 1},                  // adds up to nothing: solid
      {{-1, 2}, 1},                 // negative: solid
      {{NAN, 2}, 1},
      {{INFINITY}, 1},
  };
  for (const Case& c : cases) {
    Stroke stroke;
    stroke.dash_pattern = c.pattern;
    Scene scene;
    // The line is 1e300 long, so dividing it by a period near 1e-300 overflows a double; a dash
    // count worked out that way is infinite.
    scene.stroke(stroke, Affine::identity(), kRed, {}, *BezPath::from_svg("M0 0H1e300"));
    EXPECT_LE(scene.encoding().n_path_segments, c.most_segments) << c.pattern[0];
    // The limit above would also accept a stroke that vanished, so solid cases are checked for the
    // exact count.
    if (c.most_segments == 1) {
      EXPECT_EQ(scene.encoding().n_path_segments, 1u);
    }
  }
}

TEST(SceneDump, ResetForgetsEverything) {
  Scene scene;
  // The layer is left open on purpose, so the reset has to clear the open layer and the mask's
  // flag as well as the encoded data.
  scene.push_layer(LuminanceMask{}, 1, Affine::identity(), Rect{0, 0, 1, 1});
  scene.draw_image(two_by_one(), Affine::identity());
  scene.reset();
  EXPECT_EQ(scene, Scene{});
  // The transform and style are restated after a reset.
  scene.fill(Fill::NonZero, Affine::identity(), kRed, {}, Rect{0, 0, 1, 1});
  // The identity and non-zero fill were already in force before the reset. If the scene still
  // remembered them, this fill would skip both and the streams would stay empty.
  EXPECT_EQ(scene.encoding().transforms.size(), 1u);
  EXPECT_EQ(scene.encoding().styles.size(), 1u);
}

// Draws a bit of everything, each under outer · its own transform.
void draw_everything(Scene& s, const Affine& outer) {
  // The append test repeats this product to build its matching first state, so change both
  // together.
  const Affine t1 = Affine::translate(3.25, -1) * Affine::rotate(0.3);
  const Affine t2 = Affine::scale(1.5, 0.75);
  s.fill(Fill::NonZero, outer * t1, kRed, {}, RoundedRect::from_rect(Rect{0, 0, 30, 20}, 4));
  // The brush transform is relative to the shape, so it is passed without the outer transform; the
  // same goes for the run's glyph_transform below.
  s.fill(Fill::EvenOdd, outer * t1, Gradient::radial({5, 5}, 4).with_stops({{0, kRed}, {1, kBlue}}),
         Affine::rotate(0.1), Ellipse{{5, 5}, 4, 3});
  s.push_layer(BlendMode{Mix::Screen, Compose::SrcOver}, 0.8f, outer * t2, Rect{0, 0, 9, 9});
  Stroke stroke;
  stroke.width = 1.5;
  s.stroke(stroke, outer * t2, kBlue, {}, *BezPath::from_svg("M0 0C1 2 3 4 5 6"));
  const Glyph glyphs[] = {{1, 0, 10}, {2, 6, 10}};
  GlyphRunDesc run;
  run.font = tiny_font();
  run.transform = outer * t1;
  run.glyph_transform = Affine{{1, 0, -0.2, 1, 0, 0}};
  run.brush = Gradient::linear({0, 0}, {1, 1}).with_stops({{0, kBlue}, {1, kRed}});
  s.draw_glyphs(run, glyphs);
  s.pop_layer();
  s.draw_image(two_by_one(), outer * t2);
  s.draw_blurred_rounded_rect(outer * t1, Rect{1, 2, 11, 7}, {0, 0, 0, 0.3f}, 2, 1.5);
}

TEST(SceneAppend, EqualsDrawingUnderTheTransform) {
  const Affine outer = Affine::translate(100.5, 7) * Affine::scale(0.5) * Affine::rotate(-1.1);
  // The inner product is grouped as in draw_everything. Multiplying from left to right could round
  // differently, and the state would then not match the first draw exactly.
  const Affine first = outer * (Affine::translate(3.25, -1) * Affine::rotate(0.3));
  struct Case {
    const char* name;
    std::function<void(Scene&)> before;
  };
  const Case cases[] = {
      {"into an empty scene", [](Scene&) {}},
      // The transform and style in force are those the appended scene starts with.
      {"after a draw in the same state",
       [&](Scene& s) {
         // The content's first fill needs neither a transform nor a style after this one, so
         // append must leave out the pair that the content recorded at its start.
         s.fill(Fill::NonZero, first, kBlue, {}, Rect{0, 0, 1, 1});
       }},
      {"after a draw in another state",
       [&](Scene& s) {
         s.fill(Fill::EvenOdd, outer, kBlue, {}, Rect{0, 0, 1, 1});
       }},
      {"after a glyph run",
       [&](Scene& s) {
         // After a run the next path restates its state, so here append must keep the content's
         // opening transform and style.
         const Glyph glyph{5, 0, 0};
         GlyphRunDesc run;
         run.font = tiny_font();
         s.draw_glyphs(run, {&glyph, 1});
       }},
  };
  Scene content;
  draw_everything(content, Affine::identity());
  for (const Case& c : cases) {
    Scene direct;
    c.before(direct);
    draw_everything(direct, outer);
    Scene appended;
    c.before(appended);
    appended.append(content, outer);
    EXPECT_EQ(appended.dump(), direct.dump()) << c.name;
    // Comparing the encodings also catches differences that the dump's text does not show.
    EXPECT_TRUE(appended.encoding() == direct.encoding()) << c.name;
    // Drawing on afterwards continues from the same state.
    direct.fill(Fill::NonZero, outer * Affine::scale(1.5, 0.75), kRed, {}, Rect{0, 0, 1, 1});
    appended.fill(Fill::NonZero, outer * Affine::scale(1.5, 0.75), kRed, {}, Rect{0, 0, 1, 1});
    EXPECT_TRUE(appended.encoding() == direct.encoding()) << c.name;
  }
  // Without a transform an appended scene is its own copy.
  Scene copy;
  copy.append(content);
  EXPECT_EQ(copy, content);
  // A scene appended to itself reads its content before it grows.
  Scene twice = content;
  // The reference is built from a separate source object, so it does not depend on the self-append
  // it is compared with.
  twice.append(content, outer);
  Scene self = content;
  self.append(self, outer);
  EXPECT_EQ(self, twice);
}

TEST(Blob, CopiesShareTheIdentityNewBlobsDoNot) {
  const Blob a(std::vector<std::uint8_t>{1, 2, 3});
  const Blob b = a;
  const Blob c(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(a.id(), b.id());
  // Equal pointers show that a copy shares the bytes rather than duplicating them.
  EXPECT_EQ(a.data().data(), b.data().data());
  EXPECT_NE(a.id(), c.id());
  EXPECT_NE(Blob().id(), Blob().id());
  // The replacement keeps the id but has its own bytes, and the original is unchanged. Equal ids
  // therefore do not imply equal contents.
  const Blob d = a.replaced({9});
  EXPECT_EQ(d.id(), a.id());
  EXPECT_EQ(d.data()[0], 9);
  EXPECT_EQ(a.data()[0], 1);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_scene
