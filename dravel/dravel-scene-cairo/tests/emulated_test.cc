// What the renderer adds to Cairo, against values worked out by hand from the definitions:
// sweep angles, gradients in other colour spaces and hue directions, image extends that
// differ per axis, luminance masks, blurred rectangles and the blend codes.
#include <cmath>
#include <numbers>

#include "pixels.h"

namespace dravel_scene_cairo {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace dravel_scene;
using testing::expect_pixel;
using testing::render;

constexpr float kPi = std::numbers::pi_v<float>;
const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

TEST(Sweep, ColoursFollowTheAngleClockwiseFromThePositiveXAxis) {
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(),
             Gradient::sweep({32.5, 32.5}, 0.0f, 2 * kPi).with_stops({{0, kRed}, {1, kBlue}}),
             std::nullopt, Rect{0, 0, 64, 64});
  const auto p = render(scene, 64, 64);
  // Pixel centres straight right, below, left and above the centre: 0°, 90°, 180°, 270°.
  expect_pixel(p, 52, 32, {255, 0, 0, 255}, 1, "0°");
  expect_pixel(p, 32, 52, {191, 0, 64, 255}, 1, "90°");
  expect_pixel(p, 12, 32, {128, 0, 128, 255}, 1, "180°");
  expect_pixel(p, 32, 12, {64, 0, 191, 255}, 1, "270°");
}

TEST(Sweep, AnglesOutsideTheSweepFollowItsExtend) {
  struct Case {
    Extend extend;
    std::array<int, 4> at_60, at_135, at_300;
  };
  // Sweep from 90° to 180°: 135° is half way, 60° a third of a sweep before the start and
  // 300° a third of a sweep past the second end. The pixel centres near 60° and 300° are
  // half a degree off, less than a step of 255 in colour.
  const std::array<int, 4> third{170, 0, 85, 255}, two_thirds{85, 0, 170, 255};
  const Case cases[] = {
      {Extend::Pad, {255, 0, 0, 255}, {128, 0, 128, 255}, {0, 0, 255, 255}},
      {Extend::Repeat, two_thirds, {128, 0, 128, 255}, third},
      {Extend::Reflect, third, {128, 0, 128, 255}, third},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.fill(Fill::NonZero, Affine::identity(),
               Gradient::sweep({32.5, 32.5}, kPi / 2, kPi)
                   .with_stops({{0, kRed}, {1, kBlue}})
                   .with_extend(c.extend),
               std::nullopt, Rect{0, 0, 64, 64});
    const auto p = render(scene, 64, 64);
    expect_pixel(p, 42, 49, c.at_60, 3, "60°");
    expect_pixel(p, 18, 46, c.at_135, 2, "135°");
    expect_pixel(p, 42, 15, c.at_300, 3, "300°");
  }
}

TEST(Gradient, InterpolatesInTheColourSpaceAndHueDirectionAsked) {
  struct Case {
    const char* name;
    Color from, to;
    ColorSpace space;
    HueDirection hue;
    std::array<int, 4> middle;
  };
  const Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
  const Case cases[] = {
      // sRGB: the encoded values halve.
      {"srgb", black, white, ColorSpace::Srgb, HueDirection::Shorter, {128, 128, 128, 255}},
      // Linear light 0.5 encodes as 0.7354.
      {"linear", black, white, ColorSpace::LinearSrgb, HueDirection::Shorter, {188, 188, 188, 255}},
      // Oklab lightness 0.5 is linear light 0.125, encoded 0.3886.
      {"oklab", black, white, ColorSpace::Oklab, HueDirection::Shorter, {99, 99, 99, 255}},
      // Red (0°) to blue (240°): the short way passes magenta (300°), the long way green.
      {"hsl shorter", kRed, kBlue, ColorSpace::Hsl, HueDirection::Shorter, {255, 0, 255, 255}},
      {"hsl longer", kRed, kBlue, ColorSpace::Hsl, HueDirection::Longer, {0, 255, 0, 255}},
      {"hsl increasing", kRed, kBlue, ColorSpace::Hsl, HueDirection::Increasing, {0, 255, 0, 255}},
      {"hsl decreasing",
       kRed,
       kBlue,
       ColorSpace::Hsl,
       HueDirection::Decreasing,
       {255, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    Scene scene;
    // From x = 0.5 to x = 64.5, so that pixel 32's centre lies half way.
    scene.fill(Fill::NonZero, Affine::identity(),
               Gradient::linear({0.5, 0}, {64.5, 0})
                   .with_stops({{0, c.from}, {1, c.to}})
                   .with_interpolation(c.space, c.hue),
               std::nullopt, Rect{0, 0, 65, 4});
    const auto p = render(scene, 65, 4);
    expect_pixel(p, 32, 1, c.middle, 1, c.name);
    expect_pixel(p, 0, 1, {int(c.from.r * 255), int(c.from.g * 255), int(c.from.b * 255), 255}, 1,
                 c.name);
  }
}

TEST(Image, ExtendsEachAxisItsOwnWay) {
  // 2 × 2: red, green over blue, white; drawn 4 × larger, repeating across and padding down.
  std::vector<std::uint8_t> px{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ImageBrush brush(ImageData{Blob(px), ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 2});
  brush.x_extend = Extend::Repeat;
  brush.y_extend = Extend::Pad;
  brush.quality = ImageQuality::Low;
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), brush, Affine::scale(4), Rect{0, 0, 32, 32});
  const auto p = render(scene, 32, 32);
  expect_pixel(p, 1, 1, {255, 0, 0, 255}, 0, "inside");
  expect_pixel(p, 9, 2, {255, 0, 0, 255}, 0, "second repeat, red");
  expect_pixel(p, 13, 2, {0, 255, 0, 255}, 0, "second repeat, green");
  expect_pixel(p, 13, 30, {255, 255, 255, 255}, 0, "padded below, white");
  expect_pixel(p, 17, 30, {0, 0, 255, 255}, 0, "padded below, blue");
}

TEST(LuminanceMask, KeepsTheContentByTheMasksLuminanceAndHidesItOutsideTheMaskArea) {
  // White ground; a red content layer over the whole frame; its mask is opaque green (
  // luminance 0.7152) on the left half and nothing on the right, and the mask layer's own
  // area stops 4 pixels above the bottom.
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color{1, 1, 1, 1}, std::nullopt,
             Rect{0, 0, 16, 16});
  scene.push_layer(BlendMode{}, 1.0f, Affine::identity(), Rect{0, 0, 16, 16});
  scene.fill(Fill::NonZero, Affine::identity(), kRed, std::nullopt, Rect{0, 0, 16, 16});
  scene.push_layer(LuminanceMask{}, 1.0f, Affine::identity(), Rect{0, 0, 16, 12});
  scene.fill(Fill::NonZero, Affine::identity(), Color{0, 1, 0, 1}, std::nullopt, Rect{0, 0, 8, 16});
  scene.pop_layer();
  scene.pop_layer();
  const auto p = render(scene, 16, 16);
  // Red × 0.7152 = 182 over white: 182 + 255 − 182 = 255, and 255 − 182 = 73.
  expect_pixel(p, 3, 5, {255, 73, 73, 255}, 1, "masked by green");
  expect_pixel(p, 12, 5, {255, 255, 255, 255}, 0, "no mask");
  expect_pixel(p, 3, 14, {255, 255, 255, 255}, 0, "outside the mask area");
}

TEST(BlurredRect, CentreAndEdgesFollowTheGaussian) {
  // 200 × 200 from 19.5, σ = 4: pixel 19's centre lies on the edge (half the blur), pixel 15
  // one deviation outside (Φ(−1) = 0.1587, 40.5 of 255) and pixel 23 one inside (214.5).
  for (const double radius : {0.0, 30.0}) {
    Scene scene;
    scene.draw_blurred_rounded_rect(Affine::identity(), Rect{19.5, 19.5, 219.5, 219.5},
                                    Color{0, 0, 0, 1}, radius, 4.0);
    const auto p = render(scene, 240, 240);
    const std::string what = radius == 0.0 ? "square" : "rounded";
    expect_pixel(p, 119, 119, {0, 0, 0, 255}, 0, what + " centre");
    expect_pixel(p, 19, 119, {0, 0, 0, 128}, 1, what + " edge");
    expect_pixel(p, 119, 19, {0, 0, 0, 128}, 1, what + " top edge");
    expect_pixel(p, 15, 119, {0, 0, 0, 40}, 1, what + " one deviation out");
    expect_pixel(p, 23, 119, {0, 0, 0, 215}, 1, what + " one deviation in");
    // The corner point: a quarter of the blur for a square corner (Φ(0)²); a rounded corner
    // leaves it far outside the shape: 1 − the two half-planes and the disc's share.
    if (radius == 0.0) {
      expect_pixel(p, 19, 19, {0, 0, 0, 64}, 1, "square corner");
    } else {
      EXPECT_LT(p.at(19, 19)[3], 3) << "rounded corner";
      // On the diagonal, at the arc: the disc's edge, a little under half.
      const double at = 19.5 + 30.0 - 30.0 / std::numbers::sqrt2;
      const int a = p.at(int(at), int(at))[3];
      EXPECT_GT(a, 100);
      EXPECT_LT(a, 132);
    }
  }
}

// The backdrop (200, 100, 50) and the source (100, 150, 250), both opaque, by the formulas
// of W3C Compositing and Blending.
TEST(BlendCodes, EveryMixMode) {
  struct Case {
    Mix mix;
    std::array<int, 4> want;
  };
  const Case cases[] = {
      {Mix::Normal, {100, 150, 250, 255}},     {Mix::Multiply, {78, 59, 49, 255}},
      {Mix::Screen, {222, 191, 251, 255}},     {Mix::Overlay, {188, 118, 98, 255}},
      {Mix::Darken, {100, 100, 50, 255}},      {Mix::Lighten, {200, 150, 250, 255}},
      {Mix::ColorDodge, {255, 243, 255, 255}}, {Mix::ColorBurn, {115, 0, 46, 255}},
      {Mix::HardLight, {157, 127, 247, 255}},  {Mix::SoftLight, {191, 111, 111, 255}},
      {Mix::Difference, {100, 50, 200, 255}},  {Mix::Exclusion, {143, 132, 202, 255}},
      {Mix::Hue, {79, 129, 229, 255}},         {Mix::Saturation, {200, 100, 50, 255}},
      {Mix::Color, {79, 129, 229, 255}},       {Mix::Luminosity, {222, 122, 72, 255}},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(200, 100, 50), std::nullopt,
               Rect{0, 0, 8, 8});
    scene.push_layer(BlendMode{c.mix, Compose::SrcOver}, 1.0f, Affine::identity(),
                     Rect{0, 0, 8, 8});
    scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(100, 150, 250), std::nullopt,
               Rect{0, 0, 8, 8});
    scene.pop_layer();
    const auto p = render(scene, 8, 8);
    expect_pixel(p, 4, 4, c.want, 1, "mix " + std::to_string(int(c.mix)));
  }
}

// A layer clipped to the left half holds the source over its top half only: A is where the
// source is, B the rest of the layer, C outside the layer. Composing acts on the whole
// parent, so the operators that clear where the source is transparent clear C too.
TEST(BlendCodes, EveryCompositingOperator) {
  const std::array<int, 4> s{100, 150, 250, 255}, d{200, 100, 50, 255}, none{0, 0, 0, 0};
  struct Case {
    Compose compose;
    std::array<int, 4> a, b, c;
  };
  const Case cases[] = {
      {Compose::Clear, none, none, none},
      {Compose::Copy, s, none, none},
      {Compose::Dest, d, d, d},
      {Compose::SrcOver, s, d, d},
      {Compose::DestOver, d, d, d},
      {Compose::SrcIn, s, none, none},
      {Compose::DestIn, d, none, none},
      {Compose::SrcOut, none, none, none},
      {Compose::DestOut, none, d, d},
      {Compose::SrcAtop, s, d, d},
      {Compose::DestAtop, d, none, none},
      {Compose::Xor, none, d, d},
      {Compose::Plus, {255, 250, 255, 255}, d, d},
  };
  for (const bool clipped : {false, true}) {
    for (const Case& c : cases) {
      Scene scene;
      scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(200, 100, 50), std::nullopt,
                 Rect{0, 0, 16, 16});
      // Under a clip of the top 12 rows, the rows below keep the backdrop whatever happens.
      if (clipped)
        scene.push_layer(BlendMode{Mix::Clip}, 1.0f, Affine::identity(), Rect{0, 0, 16, 12});
      scene.push_layer(BlendMode{Mix::Normal, c.compose}, 1.0f, Affine::identity(),
                       Rect{0, 0, 8, 16});
      scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(100, 150, 250), std::nullopt,
                 Rect{0, 0, 16, 8});
      scene.pop_layer();
      if (clipped) scene.pop_layer();
      const auto p = render(scene, 16, 16);
      const std::string what =
          "compose " + std::to_string(int(c.compose)) + (clipped ? " clipped" : "");
      expect_pixel(p, 3, 3, c.a, 1, what + " A");
      expect_pixel(p, 3, 10, c.b, 1, what + " B");
      expect_pixel(p, 12, 10, c.c, 1, what + " C");
      if (clipped) expect_pixel(p, 12, 14, d, 0, what + " below the clip");
    }
  }
}

TEST(BlendCodes, ALayerWithoutAlphaShowsNothingYetStillClearsWhereItsOperatorDoes) {
  const std::array<int, 4> d{200, 100, 50, 255}, none{0, 0, 0, 0};
  for (const Compose compose : {Compose::SrcOver, Compose::SrcIn}) {
    Scene scene;
    scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(200, 100, 50), std::nullopt,
               Rect{0, 0, 8, 8});
    scene.push_layer(BlendMode{Mix::Normal, compose}, 0.0f, Affine::identity(), Rect{0, 0, 4, 8});
    scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(100, 150, 250), std::nullopt,
               Rect{0, 0, 8, 8});
    scene.pop_layer();
    const auto p = render(scene, 8, 8);
    const auto want = compose == Compose::SrcOver ? d : none;
    expect_pixel(p, 2, 2, want, 0, "inside, compose " + std::to_string(int(compose)));
    expect_pixel(p, 6, 2, want, 0, "outside, compose " + std::to_string(int(compose)));
  }
}

TEST(BlendCodes, GroupAlphaScalesTheSourceBeforeMixing) {
  // Multiply at alpha 0.5: half the backdrop, half the product.
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(200, 100, 50), std::nullopt,
             Rect{0, 0, 8, 8});
  scene.push_layer(BlendMode{Mix::Multiply, Compose::SrcOver}, 0.5f, Affine::identity(),
                   Rect{0, 0, 8, 8});
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(100, 150, 250), std::nullopt,
             Rect{0, 0, 8, 8});
  scene.pop_layer();
  const auto p = render(scene, 8, 8);
  expect_pixel(p, 4, 4, {139, 79, 50, 255}, 1, "multiply at half");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_scene_cairo
