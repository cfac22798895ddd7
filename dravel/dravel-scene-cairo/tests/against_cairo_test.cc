// Each drawing rendered from a scene against the same drawing issued straight to Cairo.
#include <dravel_text/draw.h>
#include <dravel_text/typesetter.h>

#include <cmath>
#include <numbers>

#include "pixels.h"

namespace dravel_scene_cairo {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace dravel_scene;
using testing::cairo_reference;
using testing::compare;
using testing::render;

constexpr double kPi = std::numbers::pi;

// Adds the outline to the current path for the caller to fill. The new sub-path keeps Cairo from
// drawing a line from an earlier current point to the first arc.
void rounded_rect(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
  // The scene's rounded corners are cubic quarter arcs; Cairo's arcs are close enough to
  // stay within the comparison's tolerance.
  cairo_new_sub_path(cr);
  // With y pointing down, Cairo's angles grow clockwise: the arcs run top right, bottom right,
  // bottom left, top left, and Cairo joins the end of each to the start of the next with the
  // straight side between them.
  cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
  cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
  cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// RGBA8 straight-alpha test image: a 4 × 3 pattern of distinct colours.
ImageData test_image() {
  // Rows from the top, four bytes a pixel. The last column is half transparent, so that a missing
  // or doubled premultiplication shows: the pixel at x = 3, y = 2 is 190, 220, 80 with alpha 128.
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      px.insert(px.end(), {std::uint8_t(60 * x + 10), std::uint8_t(100 * y + 20),
                           std::uint8_t(200 - 40 * x), std::uint8_t(x == 3 ? 128 : 255)});
    }
  }
  // Marked as straight alpha, which sends the image through the cache's premultiplying conversion
  // instead of being used as it stands.
  return ImageData{Blob(std::move(px)), ImageFormat::Rgba8, ImageAlphaType::Alpha, 4, 3};
}

// The same pixels as a Cairo surface (premultiplied native ARGB).
cairo_surface_t* test_image_surface() {
  // Built from `test_image` itself, so the two sides cannot drift apart when the pattern changes.
  // The caller owns the surface and must destroy it.
  const ImageData image = test_image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3);
  cairo_surface_flush(s);
  std::uint8_t* data = cairo_image_surface_get_data(s);
  const auto bytes = image.pixels.data();
  for (int i = 0; i < 12; ++i) {
    const std::uint8_t* p = &bytes[std::size_t(i) * 4];
    // Premultiplies independently of the renderer's integer arithmetic, by rounding in floating
    // point: 190 at alpha 128 becomes 95.
    const auto mul = [&](int c) { return std::uint32_t(std::lround(c * p[3] / 255.0)); };
    const std::uint32_t v =
        (std::uint32_t(p[3]) << 24) | (mul(p[0]) << 16) | (mul(p[1]) << 8) | mul(p[2]);
    // The pixel is composed as a 32-bit number with alpha in the top byte, and copied whole, so
    // its byte order in memory is the machine's own, as Cairo expects. Rows are stepped by the
    // surface's stride, which Cairo chooses.
    std::memcpy(data + (i / 4) * cairo_image_surface_get_stride(s) + (i % 4) * 4, &v, 4);
  }
  // Cairo must be told that the pixels were written behind its back, just as it was flushed before
  // the data pointer was taken.
  cairo_surface_mark_dirty(s);
  return s;
}

// One drawing described twice, as scene calls and as Cairo calls; both must describe the same
// geometry and colours. `tolerance` is the largest difference the comparison may find, and is
// raised to 2 for some cases with curved outlines.
struct Case {
  const char* name;
  std::function<void(Scene&)> scene;
  std::function<void(cairo_t*)> cairo;
  int tolerance = 1;
};

// One colour is opaque and the other is not, so the cases cover both plain replacement and
// blending over what lies beneath.
const Color kTeal{0.1f, 0.6f, 0.5f, 1.0f};
const Color kRose{0.9f, 0.3f, 0.4f, 0.75f};

// Builds the table without drawing anything. The closures run after this function has returned, so
// those that need its loop variables or `star` capture them by value; a capture by reference would
// dangle.
std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"rectangle at fractional edges",
               [](Scene& s) {
                 s.fill(Fill::NonZero, Affine::identity(), kTeal, std::nullopt,
                        Rect{3.25, 4.5, 40.75, 30.125});
               },
               [](cairo_t* cr) {
                 // The scene takes two corners where Cairo takes a corner and a size: 40.75 - 3.25
                 // = 37.5 wide and 30.125 - 4.5 = 25.625 high. The fractions leave partly covered
                 // pixels along the edges.
                 cairo_rectangle(cr, 3.25, 4.5, 37.5, 25.625);
                 cairo_set_source_rgba(cr, kTeal.r, kTeal.g, kTeal.b, kTeal.a);
                 cairo_fill(cr);
               }});
  c.push_back({"rounded rectangle under a rotation",
               [](Scene& s) {
                 // The rightmost factor applies first: the box turns about its own centre at the
                 // origin and is then moved to (32, 32). Cairo reaches the same matrix by
                 // translating before it rotates.
                 s.fill(Fill::NonZero, Affine::translate(32, 32) * Affine::rotate(0.5), kRose,
                        std::nullopt, RoundedRect::from_rect(Rect{-20, -12, 20, 12}, 6));
               },
               [](cairo_t* cr) {
                 cairo_translate(cr, 32, 32);
                 cairo_rotate(cr, 0.5);
                 rounded_rect(cr, -20, -12, 20, 12, 6);
                 cairo_set_source_rgba(cr, kRose.r, kRose.g, kRose.b, kRose.a);
                 cairo_fill(cr);
               },
               2});
  // Visits the five points of a star so that its edges cross. The middle is wound twice, so the
  // non-zero rule fills it and the even-odd rule leaves a hole. Taking the move and line steps as
  // callables gives both sides the same vertices.
  const auto star = [](auto&& move, auto&& line) {
    move(32, 4);
    line(48, 58);
    line(4, 24);
    line(60, 24);
    line(16, 58);
  };
  for (const Fill rule : {Fill::NonZero, Fill::EvenOdd}) {
    c.push_back({rule == Fill::NonZero ? "star, non-zero" : "star, even-odd",
                 [=](Scene& s) {
                   BezPath p;
                   star(
                       [&](double x, double y) {
                         p.move_to({x, y});
                       },
                       [&](double x, double y) {
                         p.line_to({x, y});
                       });
                   p.close_path();
                   s.fill(rule, Affine::identity(), kTeal, std::nullopt, p);
                 },
                 [=](cairo_t* cr) {
                   star([&](double x, double y) { cairo_move_to(cr, x, y); },
                        [&](double x, double y) { cairo_line_to(cr, x, y); });
                   cairo_close_path(cr);
                   cairo_set_fill_rule(cr, rule == Fill::NonZero ? CAIRO_FILL_RULE_WINDING
                                                                 : CAIRO_FILL_RULE_EVEN_ODD);
                   cairo_set_source_rgba(cr, kTeal.r, kTeal.g, kTeal.b, kTeal.a);
                   cairo_fill(cr);
                 }});
  }
  c.push_back({"quadratic and cubic curves",
               [](Scene& s) {
                 BezPath p;
                 p.move_to({4, 60});
                 p.quad_to({20, 0}, {36, 40});
                 p.curve_to({44, 10}, {60, 70}, {60, 20});
                 p.close_path();
                 s.fill(Fill::NonZero, Affine::identity(), kRose, std::nullopt, p);
               },
               [](cairo_t* cr) {
                 cairo_move_to(cr, 4, 60);
                 // Cairo has no quadratic curves, so this one is raised to a cubic: each control
                 // point lies two thirds of the way from an end to the quadratic's control point
                 // (20, 0). From (4, 60) that gives about (14.67, 20), and from (36, 40) about
                 // (25.33, 13.33).
                 cairo_curve_to(cr, 4 + 2.0 / 3 * 16, 60 - 2.0 / 3 * 60, 36 + 2.0 / 3 * -16,
                                40 + 2.0 / 3 * -40, 36, 40);
                 cairo_curve_to(cr, 44, 10, 60, 70, 60, 20);
                 cairo_close_path(cr);
                 cairo_set_source_rgba(cr, kRose.r, kRose.g, kRose.b, kRose.a);
                 cairo_fill(cr);
               }});
  for (const Join join : {Join::Miter, Join::Bevel, Join::Round}) {
    c.push_back({"open polyline stroke, each join",
                 [=](Scene& s) {
                   BezPath p;
                   p.move_to({6, 50});
                   p.line_to({20, 10});
                   p.line_to({34, 50});
                   p.line_to({58, 30});
                   Stroke st;
                   st.width = 5;
                   st.join = join;
                   st.start_cap = st.end_cap = Cap::Square;
                   s.stroke(st, Affine::identity(), kTeal, std::nullopt, p);
                 },
                 [=](cairo_t* cr) {
                   cairo_move_to(cr, 6, 50);
                   cairo_line_to(cr, 20, 10);
                   cairo_line_to(cr, 34, 50);
                   cairo_line_to(cr, 58, 30);
                   cairo_set_line_width(cr, 5);
                   cairo_set_line_join(cr, join == Join::Miter   ? CAIRO_LINE_JOIN_MITER
                                           : join == Join::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                 : CAIRO_LINE_JOIN_ROUND);
                   // Cairo's own default limit is 10, so it is set here. The sharper corner, at
                   // (20, 10), has a miter about 3.0 times the line width, which is below 4, so it
                   // is drawn as a point and not cut to a bevel.
                   cairo_set_miter_limit(cr, 4);
                   cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
                   cairo_set_source_rgba(cr, kTeal.r, kTeal.g, kTeal.b, kTeal.a);
                   cairo_stroke(cr);
                 }});
  }
  c.push_back({"hairline stroke of a closed rectangle",
               [](Scene& s) {
                 Stroke st;
                 st.width = 1;
                 // With edges on half pixels and a width of 1, each side covers exactly one row or
                 // column: the left one runs from x = 8 to x = 9. A shift of a fraction of a pixel
                 // would spread it over two and fail the comparison.
                 s.stroke(st, Affine::identity(), kRose, std::nullopt, Rect{8.5, 8.5, 50.5, 40.5});
               },
               [](cairo_t* cr) {
                 cairo_rectangle(cr, 8.5, 8.5, 42, 32);
                 cairo_set_line_width(cr, 1);
                 // Cairo starts with miter joins, so the round join must be asked for.
                 cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                 cairo_set_source_rgba(cr, kRose.r, kRose.g, kRose.b, kRose.a);
                 cairo_stroke(cr);
               }});
  for (const Extend extend : {Extend::Pad, Extend::Repeat, Extend::Reflect}) {
    c.push_back({"linear gradient, three stops, each extend",
                 [=](Scene& s) {
                   // The ramp runs only from (16, 8) to (40, 20) while the rectangle covers the
                   // whole frame, so the extend mode decides the colours on both sides of it.
                   Gradient g =
                       Gradient::linear({16, 8}, {40, 20})
                           .with_stops({{0.0f, kTeal}, {0.4f, kRose}, {1.0f, Color{1, 1, 0, 1}}})
                           .with_extend(extend);
                   s.fill(Fill::NonZero, Affine::identity(), g, std::nullopt, Rect{0, 0, 64, 64});
                 },
                 [=](cairo_t* cr) {
                   cairo_pattern_t* p = cairo_pattern_create_linear(16, 8, 40, 20);
                   cairo_pattern_add_color_stop_rgba(p, 0, kTeal.r, kTeal.g, kTeal.b, kTeal.a);
                   // The offset stays a float literal so that it widens to the same double as the
                   // scene's float stop.
                   cairo_pattern_add_color_stop_rgba(p, 0.4f, kRose.r, kRose.g, kRose.b, kRose.a);
                   cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 0, 1);
                   cairo_pattern_set_extend(p, extend == Extend::Pad      ? CAIRO_EXTEND_PAD
                                               : extend == Extend::Repeat ? CAIRO_EXTEND_REPEAT
                                                                          : CAIRO_EXTEND_REFLECT);
                   cairo_set_source(cr, p);
                   // The context holds its own reference to the pattern from here on, so dropping
                   // ours does not free it.
                   cairo_pattern_destroy(p);
                   cairo_rectangle(cr, 0, 0, 64, 64);
                   cairo_fill(cr);
                 }});
  }
  c.push_back({"two-point radial gradient under a brush transform",
               [](Scene& s) {
                 Gradient g = Gradient::two_point_radial({0, 0}, 2, {4, 2}, 20)
                                  .with_stops({{0.0f, kRose}, {1.0f, kTeal}});
                 s.fill(Fill::NonZero, Affine::identity(), g,
                        Affine::translate(30, 30) * Affine::scale(1.0, 0.5),
                        Ellipse{{32, 32}, 28, 20});
               },
               [](cairo_t* cr) {
                 cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 2, 4, 2, 20);
                 cairo_pattern_add_color_stop_rgba(p, 0, kRose.r, kRose.g, kRose.b, kRose.a);
                 cairo_pattern_add_color_stop_rgba(p, 1, kTeal.r, kTeal.g, kTeal.b, kTeal.a);
                 cairo_matrix_t m;
                 cairo_matrix_init(&m, 1, 0, 0, 0.5, 30, 30);
                 // A brush transform maps the brush to the shape, while a Cairo pattern matrix
                 // maps user space to the pattern, hence the inversion. Before it, `m` takes the
                 // end circle's centre (4, 2) to (34, 31), as the scene's translate and scale do.
                 cairo_matrix_invert(&m);
                 cairo_pattern_set_matrix(p, &m);
                 cairo_set_source(cr, p);
                 cairo_pattern_destroy(p);
                 // The source was set before this scale, and Cairo fixes a pattern to the user
                 // space of that moment, so only the unit circle is stretched into an ellipse. The
                 // path is not part of the saved state and survives the restore.
                 cairo_save(cr);
                 cairo_translate(cr, 32, 32);
                 cairo_scale(cr, 28, 20);
                 cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
                 cairo_restore(cr);
                 cairo_fill(cr);
               },
               2});
  c.push_back(
      {"clip layer shaped as an ellipse",
       [](Scene& s) {
         // The ellipse spans x from 8 to 52 and y from 20 to 48, so both rectangles stick out of
         // it and must be cut. They also overlap from x = 30 to x = 40, where the translucent one
         // blends over the other.
         s.push_layer(BlendMode{Mix::Clip}, 1.0f, Affine::identity(), Ellipse{{30, 34}, 22, 14});
         s.fill(Fill::NonZero, Affine::identity(), kTeal, std::nullopt, Rect{0, 0, 40, 64});
         s.fill(Fill::NonZero, Affine::identity(), kRose, std::nullopt, Rect{30, 0, 64, 64});
         s.pop_layer();
       },
       [](cairo_t* cr) {
         cairo_save(cr);
         cairo_translate(cr, 30, 34);
         cairo_scale(cr, 22, 14);
         cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
         cairo_restore(cr);
         // Clipping also clears the path, so the rectangles that follow start afresh.
         cairo_clip(cr);
         cairo_rectangle(cr, 0, 0, 40, 64);
         cairo_set_source_rgba(cr, kTeal.r, kTeal.g, kTeal.b, kTeal.a);
         cairo_fill(cr);
         cairo_rectangle(cr, 30, 0, 34, 64);
         cairo_set_source_rgba(cr, kRose.r, kRose.g, kRose.b, kRose.a);
         cairo_fill(cr);
       },
       2});
  c.push_back(
      {"group opacity over overlapping shapes",
       [](Scene& s) {
         s.fill(Fill::NonZero, Affine::identity(), Color{0, 0, 1, 1}, std::nullopt,
                Rect{0, 40, 64, 64});
         // The layer's opacity applies once to its finished contents. Where the two shapes overlap
         // they blend with each other at full strength first, and only the result is halved over
         // the blue; halving each shape by itself would give other colours.
         s.push_layer(BlendMode{}, 0.5f, Affine::identity(), Rect{4, 4, 60, 60});
         s.fill(Fill::NonZero, Affine::identity(), kTeal, std::nullopt, Rect{0, 0, 40, 50});
         s.fill(Fill::NonZero, Affine::identity(), kRose, std::nullopt, Rect{20, 20, 64, 64});
         s.pop_layer();
       },
       [](cairo_t* cr) {
         cairo_rectangle(cr, 0, 40, 64, 24);
         cairo_set_source_rgba(cr, 0, 0, 1, 1);
         cairo_fill(cr);
         cairo_rectangle(cr, 4, 4, 56, 56);
         cairo_clip(cr);
         // The clip is set before the group opens, so it still holds when the group is painted
         // back and limits that paint to the layer's box.
         cairo_push_group(cr);
         cairo_rectangle(cr, 0, 0, 40, 50);
         cairo_set_source_rgba(cr, kTeal.r, kTeal.g, kTeal.b, kTeal.a);
         cairo_fill(cr);
         cairo_rectangle(cr, 20, 20, 44, 44);
         cairo_set_source_rgba(cr, kRose.r, kRose.g, kRose.b, kRose.a);
         cairo_fill(cr);
         cairo_pop_group_to_source(cr);
         cairo_paint_with_alpha(cr, 0.5);
       }});
  for (const ImageQuality quality : {ImageQuality::Low, ImageQuality::Medium}) {
    c.push_back({"image scaled, nearest and bilinear",
                 [=](Scene& s) {
                   ImageBrush brush(test_image());
                   brush.quality = quality;
                   s.draw_image(brush, Affine::translate(6, 10) * Affine::scale(12.5, 11));
                 },
                 [=](cairo_t* cr) {
                   cairo_surface_t* img = test_image_surface();
                   cairo_translate(cr, 6, 10);
                   cairo_scale(cr, 12.5, 11);
                   // Set after the scale, since the source is fixed to the user space of this
                   // call: the 4 × 3 image covers 50 × 33 pixels from (6, 10).
                   cairo_set_source_surface(cr, img, 0, 0);
                   // Both settings act on the pattern the previous call made, so they must follow
                   // it. Without padding, bilinear samples at the border would mix in the
                   // transparency outside the image.
                   cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                   cairo_pattern_set_filter(cairo_get_source(cr), quality == ImageQuality::Low
                                                                      ? CAIRO_FILTER_NEAREST
                                                                      : CAIRO_FILTER_BILINEAR);
                   cairo_rectangle(cr, 0, 0, 4, 3);
                   cairo_fill(cr);
                   cairo_surface_destroy(img);
                 }});
  }
  c.push_back({"image with brush alpha",
               [](Scene& s) {
                 ImageBrush brush(test_image());
                 brush.alpha = 0.5f;
                 s.draw_image(brush, Affine::scale(16, 16));
               },
               [](cairo_t* cr) {
                 cairo_surface_t* img = test_image_surface();
                 cairo_scale(cr, 16, 16);
                 cairo_set_source_surface(cr, img, 0, 0);
                 cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                 cairo_rectangle(cr, 0, 0, 4, 3);
                 // Cairo's fill takes no separate opacity, so the image's box becomes a clip and
                 // the source is painted through it at half strength.
                 cairo_clip(cr);
                 cairo_paint_with_alpha(cr, 0.5);
                 cairo_surface_destroy(img);
               }});
  return c;
}

// Draws each case both ways at 64 × 64 and reports the worst pixel. The check does not stop the
// loop, so one run names each case that fails.
TEST(AgainstCairo, EachDrawingMatchesCairoDrawingItDirectly) {
  for (const Case& c : cases()) {
    Scene scene;
    c.scene(scene);
    const auto ours = render(scene, 64, 64);
    const auto theirs = cairo_reference(64, 64, c.cairo);
    const auto d = compare(ours, theirs);
    EXPECT_LE(d.max, c.tolerance) << c.name << ": at " << d.x << "," << d.y << " ours "
                                  << testing::text(ours.at(d.x, d.y)) << " cairo "
                                  << testing::text(theirs.at(d.x, d.y));
  }
}

// Cairo has one cap for both ends of a line; a line 8 wide from x = 10 to x = 40 along
// y = 16 reaches back to 6 with a round or square start and on to 44 with such an end.
TEST(AgainstCairo, EachEndOfALineTakesItsOwnCap) {
  struct Case {
    Cap start, end;
    bool before, after;  // whether x = 7 and x = 42 are covered
  };
  const Case cases[] = {
      {Cap::Butt, Cap::Square, false, true},
      {Cap::Round, Cap::Butt, true, false},
      {Cap::Square, Cap::Round, true, true},
  };
  for (const Case& c : cases) {
    Scene scene;
    BezPath line;
    line.move_to({10, 16});
    line.line_to({40, 16});
    Stroke st;
    st.width = 8;
    st.start_cap = c.start;
    st.end_cap = c.end;
    scene.stroke(st, Affine::identity(), Color{0, 0, 0, 0.5f}, std::nullopt, line);
    const auto p = render(scene, 64, 32);
    const std::string what = std::to_string(int(c.start)) + "/" + std::to_string(int(c.end));
    // Half the line's width is 4. Seen from the end at (10, 16), the farthest corner of this pixel
    // is (7, 15), about 3.16 away, so a round cap covers it entirely, as a square one does. Its
    // alpha is then exactly 0.5 · 255 rounded, 128, with no partial coverage; the pixel at x = 42
    // mirrors it.
    EXPECT_EQ(p.at(7, 15)[3], c.before ? 128 : 0) << what;
    EXPECT_EQ(p.at(42, 15)[3], c.after ? 128 : 0) << what;
    // The caps overlap the line without darkening it: the colour's alpha throughout.
    EXPECT_EQ(p.at(11, 15)[3], 128) << what;
    EXPECT_EQ(p.at(39, 15)[3], 128) << what;
    EXPECT_EQ(p.at(25, 15)[3], 128) << what;
  }
}

// The shape covers only the left half, so the frame shows the base both bare and blended: red is
// 51 on the right and (51 + 255) / 2 = 153 on the left.
TEST(AgainstCairo, BaseColourLiesUnderTheScene) {
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color{1, 1, 1, 0.5f}, std::nullopt,
             Rect{0, 0, 8, 16});
  const auto ours = render(scene, 16, 16, Color{0.2f, 0.4f, 0.6f, 1.0f});
  const auto theirs = cairo_reference(16, 16, [](cairo_t* cr) {
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1.0);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, 8, 16);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_fill(cr);
  });
  EXPECT_LE(compare(ours, theirs).max, 1);
}

// Bands drawn on several threads meet without seams: the frame is the one a single band
// gives, with shapes, layers, gradients, blurs and text crossing the bands' edges.
TEST(AgainstCairo, BandsOnThreadsGiveTheSingleBandFrame) {
  Scene scene;
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  // Each box is 30 high and starts 9.7 below the last, so neighbours overlap and blend, and edges
  // fall at varying fractions of a row. Several boxes straddle a band's edge, such as the one from
  // 77.6 to 107.6.
  for (int i = 0; i < 40; ++i) {
    const double y = i * 9.7;
    scene.fill(Fill::NonZero, Affine::identity(), Color{0.02f * i, 0.5f, 0.3f, 0.8f}, std::nullopt,
               RoundedRect::from_rect(Rect{5.0 + i, y, 90.0 + i, y + 30}, 7));
  }
  // The ellipse runs from y = 50 to y = 350, so this blended layer is present in all four bands
  // and has to be composed in each.
  scene.push_layer(BlendMode{Mix::Multiply}, 0.8f, Affine::identity(), Ellipse{{60, 200}, 50, 150});
  scene.fill(Fill::NonZero, Affine::identity(),
             Gradient::sweep({60, 200}, 0.0f, 6.0f).with_stops({{0, kTeal}, {1, kRose}}),
             std::nullopt, Rect{0, 0, 128, 400});
  scene.pop_layer();
  // Its top and bottom lie on y = 100 and y = 300, right where bands meet, so the blur fades
  // across those edges.
  scene.draw_blurred_rounded_rect(Affine::identity(), Rect{20, 100, 100, 300}, kRose, 10, 6);
  // Bands of 100 rows: lines of text across y = 100 and y = 200.
  for (const double y : {88.0, 190.5}) {
    const auto layout = typesetter.layout("Acta ñ 12", 18.0f, std::nullopt, 0, 1.2f, false, {},
                                          400.0f, false, false, 0.0f, 0.0f);
    dravel_text::draw_layout_xf(scene, layout, {0, 0, 0, 1}, Affine::translate(8, y));
  }
  const auto one = render(scene, 128, 400, Color{1, 1, 1, 1}, 1);
  // The renderer allows 400 / 48 = 8 bands by height and holds them to its four threads, which
  // makes four bands of 100 rows.
  const auto many = render(scene, 128, 400, Color{1, 1, 1, 1}, 4);
  const auto d = compare(one, many);
  // No tolerance here: both frames come from the same renderer, so where the bands are cut must
  // not change a single value.
  EXPECT_EQ(d.max, 0) << "at " << d.x << "," << d.y;
  // A frame asked of a renderer of four threads on two, or on its caller alone.
  for (const unsigned threads : {1u, 2u}) {
    // A frame limited to two threads has two bands of 200 rows; limited to one, it has a single
    // band drawn without the thread pool.
    const auto d2 = compare(one, render(scene, 128, 400, Color{1, 1, 1, 1}, 4, threads));
    EXPECT_EQ(d2.max, 0) << threads << " at " << d2.x << "," << d2.y;
  }
}

TEST(AgainstCairo, ATargetThatCannotHoldTheFrameIsAnError) {
  Renderer renderer;
  std::vector<std::uint8_t> small(10 * 10 * 4);
  Scene scene;
  // Eleven rows of 40 bytes need 440 and the buffer has 400.
  auto r = renderer.render(scene, RenderParams{{}, 10, 11}, PixelTarget{small, 40});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, RenderError::Kind::Target);
  // A stride of 39 is shorter than a row of ten pixels and no multiple of four, so it is refused
  // although the height now fits.
  r = renderer.render(scene, RenderParams{{}, 10, 10}, PixelTarget{small, 39});
  ASSERT_FALSE(r.has_value());
  // The exact fit is accepted: nine strides of 40 and a last row of 40 make 400 bytes.
  EXPECT_TRUE(renderer.render(scene, RenderParams{{}, 10, 10}, PixelTarget{small, 40}).has_value());
}

TEST(AgainstCairo, StreamsThatContradictEachOtherAreAnErrorNotACrash) {
  // A valid scene that each damage starts from, so every failure comes from one fault alone.
  Scene good;
  good.fill(Fill::NonZero, Affine::identity(), kTeal, std::nullopt, Rect{0, 0, 4, 4});
  struct Broken {
    const char* name;
    std::function<void(Encoding&)> damage;
  };
  const Broken broken[] = {
      {"path data cut short", [](Encoding& e) { e.path_data.resize(3); }},
      {"draw data cut short", [](Encoding& e) { e.draw_data.resize(2); }},
      {"no transforms", [](Encoding& e) { e.transforms.clear(); }},
      {"unknown draw tag", [](Encoding& e) { e.draw_tags[0] = 0x7f; }},
      {"path tags cut short", [](Encoding& e) { e.path_tags.resize(2); }},
  };
  for (const Broken& b : broken) {
    Scene scene = good;
    // The scene gives out its streams read-only. `scene` itself is not const, so the cast may be
    // used to write to them.
    b.damage(const_cast<Encoding&>(scene.encoding()));
    Renderer renderer;
    const auto r = renderer.render(scene, RenderParams{{}, 8, 8});
    // Must stop the test on failure, because asking a result that holds a value for its error is
    // undefined.
    ASSERT_FALSE(r.has_value()) << b.name;
    EXPECT_EQ(r.error().kind, RenderError::Kind::Encoding) << b.name;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_scene_cairo
