// The renderer on lavapipe with the validation layer: its adapter line, image announcements
// over scene sequences, pixels that reach the target as the CPU raster has them, and the
// unchanged scene that is neither rasterised nor uploaded again.
#include "dravel_raster/renderer.h"

#include <dravel_hal/readback.h>
#include <dravel_scene_cairo/renderer.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hal_prueba.h"

namespace dravel_raster {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace dravel_scene;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Drives the renderer through sequences of scenes on one device and checks its log line, its list
// of announced images, its counters and the target's pixels. The fixture sets up the device before
// each test and afterwards turns every validation message into a failure. The sequence tests keep
// one renderer and one target throughout, so each step's expected result depends on the steps
// before it and rows cannot be reordered freely.
ImageData imagen(std::uint8_t shade) {
  ImageData data;
  // One pixel with `shade` in red and one with it in green, both opaque, so swapped channels or
  // pixels would be visible.
  data.pixels = Blob(std::vector<std::uint8_t>{shade, 0, 0, 255, 0, shade, 0, 255});
  data.width = 2;
  data.height = 1;
  return data;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the `Hal` is created, so that the device is made on lavapipe with the layer on.
    auto ready = dravel_hal::prueba::preparar_lavapipe_con_capa();
    ASSERT_TRUE(ready) << ready.error();
    auto hal = dravel_hal::Hal::new_con_display(
        std::make_shared<dravel_hal::prueba::VentanaFalsa>(dravel_hal::TamanoFisico{8, 8}));
    ASSERT_TRUE(hal) << dravel_hal::display(hal.error());
    hal_.emplace(std::move(*hal));
  }
  void TearDown() override {
    // Waits for pending work so that messages it raises are collected below. `hal_` is empty if
    // `SetUp` stopped early, as `TearDown` still runs then.
    if (hal_) hal_->device.wait_idle();
    for (const auto& message : dravel_hal::prueba::tomar_mensajes_de_capa())
      ADD_FAILURE() << "validation layer: " << message.id << ": " << message.text;
  }
  dravel_hal::Texture objetivo(std::uint32_t width, std::uint32_t height) const {
    dravel_hal::TextureDescriptor d;
    d.label = "objetivo";
    d.size = {width, height, 1};
    // The tests write to this texture with `write_texture` and read it back with `read_texture`,
    // hence both copy usages.
    d.usage = dravel_hal::TextureUsage::CopyDst | dravel_hal::TextureUsage::CopySrc |
              dravel_hal::TextureUsage::TextureBinding;
    return hal_->device.create_texture(d);
  }
  Renderer crear() {
    // Creation writes the adapter line to stderr; capturing and dropping it keeps it out of the
    // test output.
    CaptureStderr();
    auto made = Renderer::crear(*hal_);
    GetCapturedStderr();
    EXPECT_TRUE(made);
    return std::move(*made);
  }
  std::optional<dravel_hal::Hal> hal_;
};

TEST_F(RendererTest, WritesTheAdapterLineAtEachCreation) {
  for (int i = 0; i < 2; ++i) {
    CaptureStderr();
    ASSERT_TRUE(Renderer::crear(*hal_));
    const std::string line = GetCapturedStderr();
    // `rfind` with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("dravel-raster: dravel-scene-cairo (cpu) sobre Vulkan · llvmpipe", 0), 0u)
        << line;
    // The suffix is 7 bytes long: a space, five characters for the bracketed word and the newline.
    EXPECT_EQ(line.substr(line.size() - 7), " (Cpu)\n") << line;
  }
  EXPECT_EQ(display(RasterError{RasterError::Kind::Init, "x"}), "dravel-scene-cairo init: x");
  EXPECT_EQ(display(RasterError{RasterError::Kind::Render, "y"}), "dravel-scene-cairo render: y");
  EXPECT_EQ(depuracion(RasterError{RasterError::Kind::Render, "y"}), "Render(y)");
}

TEST_F(RendererTest, AnnouncesEachImageOnceUntilASceneWithoutResources) {
  const ImageData x = imagen(100), y = imagen(200);
  // Builds a scene from images placed 2 apart, with an optional gradient, which counts as a
  // resource too. With neither, a solid fill gives a scene that has content but no resources.
  auto con = [](std::vector<ImageData> images, bool gradient) {
    Scene scene;
    double at = 0;
    for (const ImageData& image : images)
      scene.draw_image(ImageBrush(image), Affine::translate(at += 2, 0));
    if (gradient)
      scene.fill(Fill::NonZero, Affine::identity(),
                 Gradient::linear({0, 0}, {8, 0})
                     .with_stops({{0, Color::rgb8(0, 0, 0)}, {1, Color::rgb8(255, 255, 255)}}),
                 std::nullopt, Rect{0, 4, 8, 8});
    if (images.empty() && !gradient)
      scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(9, 9, 9), std::nullopt,
                 Rect{0, 0, 4, 4});
    return scene;
  };
  struct Step {
    const char* scene;
    Scene drawn;
    std::vector<std::uint64_t> announced;
  };
  // The list carries over from step to step. Drawing y before x still gives x, y, because x was
  // already announced; the gradient keeps both; the scene without resources empties the list, so
  // the last step starts again with y alone.
  const Step steps[] = {
      {"x twice", con({x, x}, false), {x.pixels.id()}},
      {"x again", con({x}, false), {x.pixels.id()}},
      {"x and y", con({y, x}, false), {x.pixels.id(), y.pixels.id()}},
      {"a gradient only", con({}, true), {x.pixels.id(), y.pixels.id()}},
      {"no resources", con({}, false), {}},
      {"y afresh", con({y}, true), {y.pixels.id()}},
  };
  Renderer renderer = crear();
  dravel_hal::Texture target = objetivo(8, 8);
  for (const Step& step : steps) {
    ASSERT_TRUE(renderer.render_to_view(*hal_, step.drawn, target.create_view(), 8, 8,
                                        Color::rgba(0, 0, 0, 1)))
        << step.scene;
    EXPECT_EQ(renderer.anunciadas(), step.announced) << step.scene;
  }
  // A failed render keeps what its announcements did.
  auto failed = renderer.render_to_view(*hal_, con({x}, false), target.create_view(), 9, 8,
                                        Color::rgba(0, 0, 0, 1));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, RasterError::Kind::Render);
  // y remained from the last step and x was appended before the failure.
  EXPECT_EQ(renderer.anunciadas(), (std::vector<std::uint64_t>{y.pixels.id(), x.pixels.id()}));
}

// The half-transparent stroke crosses the edge of the filled shape, so the comparison covers
// blending both over the fill and over the base colour.
Scene escena(const ImageData& image) {
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(30, 60, 90), std::nullopt,
             RoundedRect::from_rect(Rect{3, 2, 40, 20}, 5));
  scene.stroke(Stroke{}, Affine::identity(), Color::rgba(1, 0.5f, 0, 0.5f), std::nullopt,
               Rect{10, 10, 30, 28});
  scene.draw_image(ImageBrush(image), Affine::translate(2, 25));
  return scene;
}

TEST_F(RendererTest, TheTargetHoldsTheCpuRasterAndAnUnchangedSceneIsNotRedone) {
  const std::uint32_t w = 48, h = 32;
  const Color base = Color::rgba(0, 0, 0, 1);
  ImageData image = imagen(120);
  Renderer renderer = crear();
  dravel_hal::Texture target = objetivo(w, h);
  // One thread, so it draws on the calling thread. It has its own caches and shares nothing with
  // the renderer under test.
  dravel_scene_cairo::Renderer cpu({1});
  auto leer = [&] {
    auto bytes = dravel_hal::read_texture(hal_->device, hal_->queue, target);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::vector<std::uint8_t>();
  };

  ASSERT_TRUE(renderer.render_to_view(*hal_, escena(image), target.create_view(), w, h, base));
  // Byte for byte, 48 · 32 · 4 = 6144 bytes, with no tolerance.
  EXPECT_EQ(leer(), *cpu.render(escena(image), {base, w, h}));
  EXPECT_EQ(renderer.rasterizados(), 1u);
  EXPECT_EQ(renderer.subidas(), 1u);

  struct Case {
    const char* change;
    std::function<void(Scene&, Color&)> apply;
    bool redone;
  };
  // Each row is judged against the frame the previous one left. Returning to the first base colour
  // edits nothing, yet is redone because the row before it drew over blue. With the first frame,
  // the five redone rows bring the count to 6.
  const Case cases[] = {
      {"the same scene again", [](Scene&, Color&) {}, false},
      {"once more", [](Scene&, Color&) {}, false},
      {"another base colour", [](Scene&, Color& c) { c = Color::rgba(0, 0, 1, 1); }, true},
      {"the first base colour again", [](Scene&, Color&) {}, true},
      {"written by someone else",
       [&](Scene&, Color&) {
         // Scene and base colour are unchanged here, so only noticing the foreign write to the
         // target makes the renderer draw again; otherwise the zeros would stay.
         std::vector<std::uint8_t> zeros(std::size_t{w} * h * 4);
         hal_->queue.write_texture({target, 0, {}}, zeros, {0, w * 4, h}, {w, h, 1});
       },
       true},
      {"new pixels under the image's identity",
       [&](Scene& s, Color&) {
         // Changes the outer `image`, so later rows draw the new pixels too. The scene passed in
         // was built from the old ones and has to be rebuilt.
         image.pixels = image.pixels.replaced({255, 255, 255, 255, 0, 0, 0, 255});
         s = escena(image);
       },
       true},
      {"a moved path",
       [&](Scene& s, Color&) {
         // Adds a 1 × 1 rectangle on top, which puts more path data in the scene.
         s.fill(Fill::NonZero, Affine::identity(), Color::rgb8(1, 1, 1), std::nullopt,
                Rect{0, 0, 1, 1});
       },
       true},
  };
  for (const Case& c : cases) {
    Scene scene = escena(image);
    Color colour = base;
    c.apply(scene, colour);
    // The counter runs over the renderer's whole life, so each row looks at the difference.
    const std::uint64_t before = renderer.rasterizados();
    ASSERT_TRUE(renderer.render_to_view(*hal_, scene, target.create_view(), w, h, colour));
    EXPECT_EQ(renderer.rasterizados() - before, c.redone ? 1u : 0u) << c.change;
    // Totals must agree after every row: each raster is uploaded once, and a skipped raster
    // uploads nothing.
    EXPECT_EQ(renderer.subidas(), renderer.rasterizados()) << c.change;
    // Checked for skipped rows as well, where the target must still hold the right pixels from
    // before.
    EXPECT_EQ(leer(), *cpu.render(scene, {colour, w, h})) << c.change;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_raster
