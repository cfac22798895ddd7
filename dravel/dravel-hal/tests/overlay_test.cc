// The overlay compositor on lavapipe: its two blend tables chosen by DRAVEL_OVERLAY_BLEND, and
// the placement of a source in pixels.
#include "dravel_hal/overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gpu_prueba.h"

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

class OverlayTest : public prueba::GpuTest {};

uint8_t a_byte(double value) { return static_cast<uint8_t>(std::lround(value * 255.0)); }

// A half-transparent premultiplied red texel over opaque white. The expected pixels come from
// the blend equations worked by hand: premultiplied, out = src + dst × (1 − αs); straight,
// out = src × αs + dst × (1 − αs); alpha = αs + αd × (1 − αs) in both.
TEST_F(OverlayTest, BlendsBySourceAlphaAsTheVariableSays) {
  struct Case {
    const char* value;  // nullptr: unset
    MezclaOverlay mezcla;
  };
  const Case cases[] = {
      {nullptr, MezclaOverlay::Premultiplicada},
      {"premultiplied", MezclaOverlay::Premultiplicada},
      {"straight", MezclaOverlay::Directa},
      {"  STRAIGHT\t", MezclaOverlay::Directa},
      {"\xC2\xA0StraiGht\xE3\x80\x80", MezclaOverlay::Directa},  // no-break and ideographic spaces
      {"straightx", MezclaOverlay::Premultiplicada},
      {"", MezclaOverlay::Premultiplicada},
      {"straight\xFF", MezclaOverlay::Premultiplicada},  // not Unicode
  };
  const double src_r = 128 / 255.0, src_a = 128 / 255.0;
  for (const Case& c : cases) {
    if (c.value)
      setenv("DRAVEL_OVERLAY_BLEND", c.value, 1);
    else
      unsetenv("DRAVEL_OVERLAY_BLEND");
    OverlayCompositor overlay(device());
    unsetenv("DRAVEL_OVERLAY_BLEND");
    EXPECT_EQ(overlay.mezcla(), c.mezcla) << (c.value ? c.value : "(unset)");

    Texture target = objetivo(3, 2);
    escribir(target, std::vector<uint8_t>(3 * 2 * 4, 255));
    Texture source = objetivo(1, 1);
    escribir(source, std::vector<uint8_t>{128, 0, 0, 128});
    CommandEncoder encoder = device().create_command_encoder("prueba-overlay");
    overlay.composite(device(), queue(), encoder, target.create_view(), source.create_view());
    enviar(encoder);

    const bool straight = c.mezcla == MezclaOverlay::Directa;
    const double r = (straight ? src_r * src_a : src_r) + (1 - src_a);
    const double g = 1 - src_a;
    const std::vector<uint8_t> pixel{a_byte(r), a_byte(g), a_byte(g), 255};
    std::vector<uint8_t> pixels = leer(target);
    ASSERT_EQ(pixels.size(), 24u);
    for (size_t i = 0; i < pixels.size(); ++i)
      EXPECT_NEAR(pixels[i], pixel[i % 4], 1) << (c.value ? c.value : "(unset)") << " byte " << i;
  }
  EXPECT_EQ(tabla_de_mezcla(MezclaOverlay::Premultiplicada).color.src_factor, BlendFactor::One);
  EXPECT_EQ(tabla_de_mezcla(MezclaOverlay::Directa).color.src_factor, BlendFactor::SrcAlpha);
}

// A 2 × 2 source of four opaque colours lands on exactly four texels, top-left texel at the
// rectangle's top-left: a flip in either axis would swap them.
TEST_F(OverlayTest, CompositeRectPlacesASourceExactly) {
  const std::vector<uint8_t> source_texels{255, 0, 0,   255, 0,   255, 0,   255,  // top: red, green
                                           0,   0, 255, 255, 255, 255, 255, 255};  // blue, white
  struct Case {
    float x, y;
    uint32_t width, height;
  };
  for (const Case& c : {Case{3, 2, 8, 6}, Case{0, 0, 2, 2}, Case{6, 4, 8, 6}}) {
    OverlayCompositor overlay(device(), MezclaOverlay::Premultiplicada);
    Texture target = objetivo(c.width, c.height);
    Texture source = objetivo(2, 2);
    escribir(source, source_texels);
    CommandEncoder encoder = device().create_command_encoder("prueba-rect");
    overlay.composite_rect(device(), queue(), encoder, target.create_view(), source.create_view(),
                           c.x, c.y, 2, 2, c.width, c.height);
    enviar(encoder);
    std::vector<uint8_t> expected(c.width * c.height * 4, 0);
    for (uint32_t row = 0; row < 2; ++row)
      for (uint32_t column = 0; column < 2; ++column)
        std::copy_n(source_texels.begin() + (row * 2 + column) * 4, 4,
                    expected.begin() + ((static_cast<uint32_t>(c.y) + row) * c.width +
                                        static_cast<uint32_t>(c.x) + column) *
                                           4);
    EXPECT_EQ(leer(target), expected) << c.x << "," << c.y;
  }
}

TEST(OverlayRectTest, PixelsBecomeClipSpaceWithYUp) {
  struct Case {
    float x, y, w, h;
    uint32_t tw, th;
    std::array<float, 4> ndc;
  };
  const Case cases[] = {
      {0, 0, 1040, 680, 1040, 680, {-1, 1, 1, -1}},  // the whole target, as `composite`
      {260, 170, 520, 340, 1040, 680, {-0.5f, 0.5f, 0.5f, -0.5f}},
      {0, 0, 1, 1, 0, 0, {-1, 1, 1, -1}},  // a zero target counts as 1 × 1
      {0.5f, 0, 0.5f, 2, 0, 4, {0, 1, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(rect_a_ndc(c.x, c.y, c.w, c.h, c.tw, c.th), c.ndc);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
