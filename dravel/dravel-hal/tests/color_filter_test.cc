// The colour-filter compositor on lavapipe, against the matrix worked on the CPU.
#include "dravel_hal/color_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gpu_prueba.h"

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

// Runs the colour-filter compositor on a small patterned texture and compares the bytes read back
// with the same matrix worked in doubles by filtrar. aplicar is the whole round trip: upload the
// texels, record the filter, submit, read back. The compositor stays in the fixture after aplicar
// returns, so a test can ask whether a scratch was made. The last test needs no GPU and only
// checks how a matrix is split into parameters.
class ColorFilterTest : public prueba::GpuTest {
 protected:
  std::vector<uint8_t> patron(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out(width * height * 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i * 53 + i / 7) % 256);
    return out;
  }
  std::vector<uint8_t> aplicar(const std::vector<uint8_t>& texels, uint32_t width, uint32_t height,
                               float x, float y, float w, float h, const MatrizColor& matrix) {
    Texture target = objetivo(width, height);
    escribir(target, texels);
    CommandEncoder encoder = device().create_command_encoder("prueba-filtro");
    // A new compositor on each call, so a scratch left by an earlier call cannot answer the
    // has_value checks made after this one.
    compositor_.emplace(device());
    compositor_->apply(device(), queue(), encoder, target.create_view(), width, height, x, y, w, h,
                       matrix);
    enviar(encoder);
    return leer(target);
  }
  std::optional<ColorFilterCompositor> compositor_;
};

// The filtered texel of the CPU reference: each channel its row's dot product plus the bias,
// clamped to 0..1, over the texel's bytes as fractions of 255.
std::array<double, 4> filtrar(const uint8_t* texel, const MatrizColor& m) {
  std::array<double, 4> out;
  for (int row = 0; row < 4; ++row) {
    // A row is five floats, the bias last. With a bias of 2 and no coefficients the sum is 2,
    // clamped to 1, giving 255; a row of -1 times red ends at 0.
    double sum = m[row * 5 + 4];
    for (int c = 0; c < 4; ++c) sum += m[row * 5 + c] * (texel[c] / 255.0);
    out[row] = std::clamp(sum, 0.0, 1.0) * 255.0;
  }
  return out;
}

TEST_F(ColorFilterTest, TheIdentityLeavesTheRectangleExactlyAsItWas) {
  const std::vector<uint8_t> texels = patron(16, 12);
  EXPECT_EQ(aplicar(texels, 16, 12, 0, 0, 16, 12, matriz_identidad()), texels);
}

TEST_F(ColorFilterTest, MatricesChangeOnlyTheRectangle) {
  struct Case {
    const char* name;
    MatrizColor matrix;
  };
  const float r = 0.2126f, g = 0.7152f, b = 0.0722f;
  const Case cases[] = {
      {"greyscale", {r, g, b, 0, 0, r, g, b, 0, 0, r, g, b, 0, 0, 0, 0, 0, 1, 0}},
      {"red at full intensity", {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
      {"a bias of 2 clamped", {0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
      {"negative results clamped",
       {-1, 0, 0, 0, 0, 0, 1, 0, 0, -0.5f, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
  };
  const uint32_t width = 12, height = 10;
  const std::vector<uint8_t> texels = patron(width, height);
  for (const Case& c : cases) {
    std::vector<uint8_t> out = aplicar(texels, width, height, 2, 3, 7.5f, 20, c.matrix);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const size_t at = (y * width + x) * 4;
        const bool inside = x >= 2 && x < 9 && y >= 3;  // x1 = 9.5 truncated, y1 clipped to 10
        if (!inside) {
          for (int k = 0; k < 4; ++k)
            ASSERT_EQ(out[at + k], texels[at + k]) << c.name << " " << x << "," << y;
          continue;
        }
        std::array<double, 4> expected = filtrar(&texels[at], c.matrix);
        // The expected value is not rounded, so a correctly stored byte may already be half a step
        // away; 1.0 also leaves room for the GPU's own arithmetic.
        for (int k = 0; k < 4; ++k)
          ASSERT_NEAR(out[at + k], expected[k], 1.0) << c.name << " " << x << "," << y;
      }
    // The greyscale row: three equal channels, alpha kept.
    if (c.name == std::string("greyscale")) {
      const size_t at = (5 * width + 4) * 4;
      EXPECT_EQ(out[at], out[at + 1]);
      EXPECT_EQ(out[at + 1], out[at + 2]);
      EXPECT_EQ(out[at + 3], texels[at + 3]);
    }
  }
}

// x = 8 starts at the right edge of an 8-wide target, and -4 + 4 = 0 ends at its left edge, so
// both rectangles are empty once clipped. The matrix zeroes alpha too, so a touched texel would
// show.
TEST_F(ColorFilterTest, RecordsNothingOutsideTheTarget) {
  const std::vector<uint8_t> texels = patron(8, 8);
  const MatrizColor black{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(aplicar(texels, 8, 8, 8, 0, 4, 4, black), texels);
  EXPECT_FALSE(compositor_->scratch().has_value());
  EXPECT_EQ(aplicar(texels, 8, 8, -4, -4, 4, 100, black), texels);
  EXPECT_FALSE(compositor_->scratch().has_value());
}

TEST(ColorParamsTest, SplitsTheRowsAndTheBiases) {
  MatrizColor m;
  // Each entry holds its own index, so a misplaced one is visible: row 0 is 0 to 3 with bias 4,
  // the alpha row 15 to 18 with bias 19.
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<float>(i);
  ColorParams p = color_params(m);
  EXPECT_EQ(p.r, (std::array<float, 4>{0, 1, 2, 3}));
  EXPECT_EQ(p.a, (std::array<float, 4>{15, 16, 17, 18}));
  EXPECT_EQ(p.bias, (std::array<float, 4>{4, 9, 14, 19}));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
