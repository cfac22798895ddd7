// The renderer's images are kept by identity: converted once, taken again when the bytes
// under the identity change or an announcement marks it, and let go when unused.
#include "pixels.h"

namespace dravel_scene_cairo {
namespace {

using namespace dravel_scene;

ImageBrush one_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ImageBrush(ImageData{Blob(std::vector<std::uint8_t>{r, g, b, 255}), ImageFormat::Rgba8,
                              ImageAlphaType::Alpha, 1, 1});
}

std::array<int, 4> draw(Renderer& renderer, const ImageBrush& brush) {
  Scene scene;
  scene.draw_image(brush, Affine::scale(4));
  auto out = renderer.render(scene, RenderParams{{}, 4, 4});
  EXPECT_TRUE(out.has_value());
  if (!out) return {};
  return {(*out)[20], (*out)[21], (*out)[22], (*out)[23]};
}

TEST(ImageCache, KeepsAnImageByIdentityAndSeesReplacedBytes) {
  Renderer renderer;
  ImageBrush brush = one_pixel(200, 10, 20);
  EXPECT_EQ(draw(renderer, brush), (std::array<int, 4>{200, 10, 20, 255}));
  EXPECT_EQ(draw(renderer, brush), (std::array<int, 4>{200, 10, 20, 255}));
  EXPECT_EQ(renderer.cached_images(), 1u);
  // New bytes under the same identity: shown at once, still one entry.
  brush.image.pixels = brush.image.pixels.replaced({5, 250, 60, 255});
  EXPECT_EQ(draw(renderer, brush), (std::array<int, 4>{5, 250, 60, 255}));
  EXPECT_EQ(renderer.cached_images(), 1u);
  // An announcement takes the pixels again; the frame is the same.
  renderer.mark_image_dirty(brush.image.pixels.id());
  EXPECT_EQ(draw(renderer, brush), (std::array<int, 4>{5, 250, 60, 255}));
  // A second image is a second entry; BGRA pixels come out in RGBA order.
  ImageBrush bgra = one_pixel(30, 40, 250);
  bgra.image.format = ImageFormat::Bgra8;
  EXPECT_EQ(draw(renderer, bgra), (std::array<int, 4>{250, 40, 30, 255}));
  EXPECT_EQ(renderer.cached_images(), 2u);
}

TEST(ImageCache, LetsGoOfImagesNoFrameShows) {
  Renderer renderer;
  draw(renderer, one_pixel(1, 2, 3));
  ASSERT_EQ(renderer.cached_images(), 1u);
  const Scene empty;
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(renderer.render(empty, RenderParams{{}, 1, 1}).has_value());
  EXPECT_EQ(renderer.cached_images(), 0u);
}

TEST(ImageCache, BytesTooShortForTheSizeDrawNothing) {
  Renderer renderer;
  ImageBrush brush(ImageData{Blob(std::vector<std::uint8_t>{1, 2, 3}), ImageFormat::Rgba8,
                             ImageAlphaType::Alpha, 1, 1});
  EXPECT_EQ(draw(renderer, brush), (std::array<int, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace dravel_scene_cairo
