// The texture atlas on lavapipe, read back by sampling it into an RGBA target.
#include "dravel_raster/gpu_atlas.h"

#include <gtest/gtest.h>

#include "dravel_hal/overlay.h"
#include "gpu_prueba.h"

namespace dravel_raster::gpu_atlas {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace dravel_hal;

// Checks that the atlas takes exactly the part of an image that fits inside it, and nothing from
// an image that is too short. The owner class supplies the bind group layout and sampler that an
// atlas is built with, a texture at binding 0 and a sampler at 1. Each test creates an atlas,
// uploads with `subir`, then reads it through `texels`, which composites it onto a target of equal
// size so that one pixel stands for one texel.
class Propietario : public PipelineAtlas {
 public:
  explicit Propietario(const Device& device)
      : layout_(device.create_bind_group_layout(
            {"prueba-atlas-bgl",
             {{0, ShaderStage::Fragment, TextureBindingLayout{}},
              {1, ShaderStage::Fragment, SamplerBindingLayout{}}}})),
        sampler_(device.create_sampler({.label = "prueba-atlas-sampler"})) {}
  const BindGroupLayout& bind_group_layout() const override { return layout_; }
  const Sampler& sampler() const override { return sampler_; }

 private:
  BindGroupLayout layout_;
  Sampler sampler_;
};

class AtlasTest : public prueba::GpuTest {
 protected:
  // The atlas's texels: each a red channel drawn by the overlay compositor's nearest sampler.
  std::vector<uint8_t> texels(const AtlasTextura& atlas) {
    Texture target = objetivo(atlas.size(), atlas.size());
    OverlayCompositor overlay(device(), MezclaOverlay::Premultiplicada);
    CommandEncoder encoder = device().create_command_encoder("prueba-atlas");
    overlay.composite(device(), queue(), encoder, target.create_view(), atlas.view());
    // The composite has to be submitted before `leer`, or the target would be read without it.
    enviar(encoder);
    std::vector<uint8_t> rgba = leer(target);
    std::vector<uint8_t> out;
    // Steps over four bytes per pixel and keeps the first, so an 8 × 8 atlas gives 256 bytes read
    // and 64 returned.
    for (size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i]);
    return out;
  }
};

std::vector<uint8_t> imagen(uint32_t size) {
  std::vector<uint8_t> out(size * size);
  // Values start at 1, so for size 8 they run from 1 to 64 and a 0 read back can only mean an
  // untouched texel. From size 16 on the cast wraps: index 255 gives 0.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i + 1);
  return out;
}

TEST_F(AtlasTest, SizeZeroMakesOneTexel) {
  Propietario owner(device());
  AtlasTextura atlas(device(), owner, 0);
  EXPECT_EQ(atlas.size(), 1u);
  EXPECT_EQ(atlas.texture().width(), 1u);
  EXPECT_EQ(atlas.texture().height(), 1u);
  EXPECT_TRUE(atlas.bind_group().valid());
  // The 5 × 5 request is cut to the single texel, so one byte of image is enough.
  ASSERT_TRUE(atlas.subir(queue(), std::vector<uint8_t>{200}, 0, 0, 5, 5).has_value());
  EXPECT_EQ(texels(atlas), std::vector<uint8_t>{200});
}

TEST_F(AtlasTest, UploadsTheClippedRectangleOnly) {
  Propietario owner(device());
  const uint32_t size = 8;
  const std::vector<uint8_t> image = imagen(size);
  struct Case {
    uint32_t x, y, width, height;
    uint32_t x1, y1;  // the uploaded region ends here
  };
  // The second row asks for columns 5 to 14 and rows 6 to 15, and keeps columns 5 to 7 and rows 6
  // to 7: six texels. In the last row x + width is 8000000000, which does not fit in 32 bits.
  const Case cases[] = {
      {2, 3, 3, 2, 5, 5}, {5, 6, 10, 10, 8, 8},  // past the right and bottom edges
      {0, 0, 8, 8, 8, 8}, {0, 0, 0, 4, 0, 0},    // zero width
      {3, 3, 4, 0, 3, 3},                        // zero height
      {8, 0, 2, 2, 8, 0},                        // starts outside
      {0, 9, 2, 2, 0, 9}, {4000000000u, 0, 4000000000u, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // A new atlas per row, since texels left by an earlier upload would break the expected zeros.
    AtlasTextura atlas(device(), owner, size);
    ASSERT_TRUE(atlas.subir(queue(), image, c.x, c.y, c.width, c.height).has_value());
    std::vector<uint8_t> expected(size * size, 0);
    for (uint32_t y = c.y; y < c.y1; ++y)
      for (uint32_t x = c.x; x < c.x1; ++x) expected[y * size + x] = image[y * size + x];
    EXPECT_EQ(texels(atlas), expected) << c.x << "," << c.y << " " << c.width << "×" << c.height;
  }
}

TEST_F(AtlasTest, RefusesAShortImage) {
  Propietario owner(device());
  AtlasTextura atlas(device(), owner, 8);
  std::vector<uint8_t> image = imagen(8);
  // Leaves 63 bytes where 8 × 8 needs 64.
  image.pop_back();
  auto result = atlas.subir(queue(), image, 0, 0, 8, 8);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), AtlasError::ImagenCorta);
  // The refusal comes before any write: even the rows that were complete stay at zero.
  EXPECT_EQ(texels(atlas), std::vector<uint8_t>(64, 0));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_raster::gpu_atlas
