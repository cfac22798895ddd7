// The blur compositor on lavapipe, against a CPU reference of the two passes.
#include "dravel_hal/blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gpu_prueba.h"

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

class BlurTest : public prueba::GpuTest {
 protected:
  void blur(BlurCompositor& compositor, const Texture& target, float x, float y, float w, float h,
            float sigma) {
    CommandEncoder encoder = device().create_command_encoder("prueba-blur");
    compositor.blur(device(), queue(), encoder, target.create_view(), target.width(),
                    target.height(), x, y, w, h, sigma);
    enviar(encoder);
  }
};

std::vector<uint8_t> uniforme(uint32_t width, uint32_t height, std::array<uint8_t, 4> colour) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < width * height; ++i) out.insert(out.end(), colour.begin(), colour.end());
  return out;
}

// The weights w(i) = exp(-i² / 2σ²), worked out here from the formula, not by the shader.
std::vector<double> pesos(double sigma, int radius) {
  std::vector<double> out;
  for (int i = -radius; i <= radius; ++i) out.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
  return out;
}

TEST_F(BlurTest, KeepsAUniformRegion) {
  BlurCompositor compositor(device());
  Texture target = objetivo(32, 24);
  const std::vector<uint8_t> texels = uniforme(32, 24, {10, 200, 30, 255});
  escribir(target, texels);
  blur(compositor, target, 4, 4, 24, 16, 3.0f);
  std::vector<uint8_t> out = leer(target);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], texels[i], 1) << "byte " << i;
}

// One white texel in transparent black, σ 1 (radius 3): the horizontal pass stores
// round(255 · w(dx) / Σw) in the 8-bit scratch, the vertical pass spreads that by w(dy) / Σw.
TEST_F(BlurTest, SpreadsOneTexelByTheGaussianWeights) {
  BlurCompositor compositor(device());
  const uint32_t size = 17, centre = 8;
  Texture target = objetivo(size, size);
  std::vector<uint8_t> texels(size * size * 4, 0);
  std::fill_n(texels.begin() + (centre * size + centre) * 4, 4, 255);
  escribir(target, texels);
  blur(compositor, target, 0, 0, size, size, 1.0f);
  std::vector<uint8_t> out = leer(target);

  const std::vector<double> w = pesos(1.0, 3);
  double total = 0;
  for (double v : w) total += v;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const int dx = static_cast<int>(x) - static_cast<int>(centre);
      const int dy = static_cast<int>(y) - static_cast<int>(centre);
      double expected = 0;
      if (std::abs(dx) <= 3 && std::abs(dy) <= 3) {
        const double row = std::round(255 * w[dx + 3] / total);
        expected = std::round(row * w[dy + 3] / total);
      }
      for (int channel = 0; channel < 4; ++channel)
        ASSERT_NEAR(out[(y * size + x) * 4 + channel], expected, 1) << x << "," << y;
    }
  }
}

TEST_F(BlurTest, LeavesTexelsOutsideTheRectangleUntouched) {
  BlurCompositor compositor(device());
  const uint32_t width = 24, height = 20;
  Texture target = objetivo(width, height);
  std::vector<uint8_t> texels(width * height * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>((i * 37) % 251);
  escribir(target, texels);
  blur(compositor, target, 6.5f, 5, 8, 7, 2.0f);  // x0 = 6, x1 = 14, y0 = 5, y1 = 12
  std::vector<uint8_t> out = leer(target);
  size_t changed = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const bool inside = x >= 6 && x < 14 && y >= 5 && y < 12;
      for (int c = 0; c < 4; ++c) {
        const size_t i = (y * width + x) * 4 + c;
        if (!inside)
          ASSERT_EQ(out[i], texels[i]) << x << "," << y;
        else
          changed += out[i] != texels[i];
      }
    }
  EXPECT_GT(changed, 0u);
}

// The scratch keeps an earlier blur's texels. The vertical pass reads up to the radius above
// and below the rectangle, so those rows must come from this blur's horizontal pass: a
// uniform blue rectangle blurred after a red one stays exactly blue.
TEST_F(BlurTest, ShowsNoTraceOfTheScratchsEarlierContent) {
  BlurCompositor compositor(device());
  Texture target = objetivo(32, 32);
  escribir(target, uniforme(32, 32, {255, 0, 0, 255}));
  blur(compositor, target, 0, 0, 32, 32, 2.0f);
  const std::vector<uint8_t> blue = uniforme(32, 32, {0, 0, 255, 255});
  escribir(target, blue);
  blur(compositor, target, 8, 8, 16, 16, 2.0f);
  EXPECT_EQ(leer(target), blue);
}

TEST_F(BlurTest, ReusesTheScratchAtOneSizeAndRemakesItAtAnother) {
  BlurCompositor compositor(device());
  EXPECT_FALSE(compositor.scratch().has_value());
  Texture large = objetivo(32, 16);
  blur(compositor, large, 0, 0, 8, 8, 1.0f);
  ASSERT_TRUE(compositor.scratch().has_value());
  const Texture first = compositor.scratch()->texture;
  EXPECT_EQ(first.width(), 32u);
  EXPECT_EQ(first.height(), 16u);
  blur(compositor, objetivo(32, 16), 4, 4, 8, 8, 2.0f);
  EXPECT_EQ(compositor.scratch()->texture.state(), first.state());
  Texture small = objetivo(16, 16);
  blur(compositor, small, 0, 0, 8, 8, 1.0f);
  EXPECT_NE(compositor.scratch()->texture.state(), first.state());
  EXPECT_EQ(compositor.scratch()->texture.width(), 16u);
}

// Nothing is recorded: no scratch is made and the target keeps its texels.
TEST_F(BlurTest, DrawsNothingForABadSigmaOrAnEmptyRectangle) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y, w, h, sigma;
  };
  const Case cases[] = {
      {0, 0, 8, 8, 0.0f},    {0, 0, 8, 8, -1.0f}, {0, 0, 8, 8, nan},
      {-10, 0, 10, 8, 2.0f},  // wholly left of the target
      {2, 2, 0, 8, 2.0f},    {0, 20, 8, 8, 2.0f}, {4, 4, 8, -8, 2.0f},
  };
  Texture target = objetivo(16, 16);
  std::vector<uint8_t> texels(16 * 16 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7);
  escribir(target, texels);
  for (const Case& c : cases) {
    BlurCompositor compositor(device());
    blur(compositor, target, c.x, c.y, c.w, c.h, c.sigma);
    EXPECT_FALSE(compositor.scratch().has_value()) << c.x << " " << c.w << " σ " << c.sigma;
  }
  EXPECT_EQ(leer(target), texels);
}

TEST(BlurRadiusTest, IsThreeSigmaRoundedUpAndCappedAt32) {
  struct Case {
    float sigma;
    uint32_t radius;
  };
  for (const Case& c : {Case{1.0f, 3}, Case{0.2f, 1}, Case{8.0f, 24}, Case{20.0f, 32},
                        Case{std::numeric_limits<float>::infinity(), 32}, Case{0.0f, 0},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}})
    EXPECT_EQ(radio_blur(c.sigma), c.radius) << c.sigma;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
