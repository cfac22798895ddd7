/*
 * Checks the theme module by comparing its results with fixed expected values: palettes, lookup by
 * name, the order of cycling, hue turns, the sunken background, contrast and the published
 * gradient and screen span. Most checks are pure and can run in any order. The publication test
 * differs, because what it publishes stays in force until it is replaced or withdrawn, so its
 * steps depend on one another. Many colour checks use exact equality, so a change in the order or
 * kind of float arithmetic can fail them even when the colour looks the same.
 */
#include "dravel_theme/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace dravel_theme {
namespace AYLLU_ARCHIVO_PRUEBA {

// Splits 0xRRGGBB into its bytes: 0x6e8cdc gives 0x6e, 0x8c and 0xdc. Red is not masked, so the
// value must fit in 24 bits.
Color hex(uint32_t rgb) { return Color::rgb8(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff); }

TEST(Theme, DarkIsTheDefaultWithItsSixteenColours) {
  // The application's palette, slot by slot.
  const uint32_t expected[16] = {0x0e1016, 0x161a24, 0x12161e, 0x10141c, 0x141a26, 0x242a38,
                                 0x364056, 0x3a4e80, 0x242c3c, 0xd6dee8, 0x8c98aa, 0x5f697a,
                                 0xdc6e6e, 0x2e3646, 0x6e8cdc, 0x6e8cdc};
  const Theme dark = Theme::default_theme();
  EXPECT_EQ(dark.name, "Dark");
  const auto slots = dark.slots();
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(slots[i], hex(expected[i])) << "slot " << i;
  // Ties named fields to the table above. The accent value stands in both slot 14 and slot 15, so
  // this check alone cannot tell those two apart.
  EXPECT_EQ(dark.bg_app, hex(0x0e1016));
  EXPECT_EQ(dark.accent, hex(0x6e8cdc));
}

TEST(Theme, ListsSevenThemesInOrder) {
  std::string names;
  // Joining the names lets one comparison catch a missing, extra, repeated or misplaced theme.
  for (const Theme& theme : Theme::all()) names += std::string(theme.name) + ",";
  EXPECT_EQ(names, "Velune,Velune Light,Velk,Dark,Light,Aurora,Sunset,");
  // One colour of each column, read straight from the palette tables.
  const auto all = Theme::all();
  EXPECT_EQ(all[0].bg_row_hover, hex(0x372e08));
  EXPECT_EQ(all[6].border_focus, hex(0xe88c46));
}

TEST(Theme, LooksThemesUpByTheirExactName) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> found;
  };
  // Win3.1 and CDE are found here although Theme::all() does not list them, so lookup covers more
  // themes than the list does. Case and trailing spaces count.
  const Case cases[] = {
      {"Dark", "Dark"},
      {"dark", std::nullopt},
      {"Dark ", std::nullopt},
      {"Win3.1", "Win3.1"},
      {"CDE", "CDE"},
      {"", std::nullopt},
      {"Velune Light", "Velune Light"},
  };
  for (const Case& c : cases) {
    const auto theme = Theme::by_name(c.name);
    // Must be an ASSERT: it ends the test on a mismatch, so the dereference of c.found below never
    // meets an empty optional.
    ASSERT_EQ(theme.has_value(), c.found.has_value()) << c.name;
    if (theme) {
      EXPECT_EQ(theme->name, *c.found);
    }
  }
  EXPECT_EQ(*Theme::by_name("Dark"), Theme::default_theme());
  // The extra themes' colours, an alpha below 1 among them.
  const Theme macos = *Theme::by_name("macOS");
  EXPECT_EQ(macos.bg_panel_alt, (Color{242 / 255.0f, 242 / 255.0f, 245 / 255.0f, 235 / 255.0f}));
  EXPECT_EQ(Theme::by_name("Win3.1")->bg_app, hex(0x008080));
}

TEST(Theme, CyclesThroughTheListedThemesOnly) {
  // Sunset is last and wraps to the first theme. A name outside the list also leads to the first,
  // so "dark" gives Velune where "Dark" gives Light.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Sunset", "Velune"}, {"Velune", "Velune Light"}, {"Dark", "Light"}, {"Print", "Velune"},
      {"", "Velune"},       {"dark", "Velune"},
  };
  for (const auto& [name, next] : cases) EXPECT_EQ(Theme::next_after(name).name, next) << name;
}

TEST(HueTurn, LeavesBlackGreysAndNearGreysAsTheyAre) {
  // In the fourth colour the spread over the largest component is 0.005 / 0.505, about 0.0099,
  // which is under the limit.
  const Color cases[] = {
      {0.0f, 0.0f, 0.0f, 1.0f},    {1.0f, 1.0f, 1.0f, 1.0f},
      {0.5f, 0.5f, 0.5f, 0.3f},    {0.5f, 0.5f, 0.505f, 1.0f},  // saturation below 0.02
      {-0.5f, -0.2f, 0.0f, 1.0f},                               // largest component 0
      {-0.5f, -0.2f, -0.1f, 0.7f},
  };
  for (const Color& c : cases)
    for (float degrees : {0.0f, 45.0f, 180.0f, -90.0f, 720.0f}) {
      const Color turned = girar_matiz(c, degrees);
      // Exact equality means these inputs come back untouched, not converted and converted back. A
      // saturated colour does change slightly even at 0 degrees, as the reference cases below
      // show.
      EXPECT_EQ(turned, c) << c.r << "," << c.g << "," << c.b << " by " << degrees;
    }
}

// Expected values from tests/oracle/hue_turn.py, which follows the same steps in numpy
// 32-bit floats.
TEST(HueTurn, MatchesThe32BitReference) {
  struct Case {
    std::string_view label;
    float degrees;
    Color input;
    Color expected;
  };
  // The turn keeps relative luminance, and saturation where it can. #6e8cdc by 180 has saturation
  // 0.5 and luminance about 0.272 before and after. For #ffff80 the luminance stays near 0.943,
  // but saturation falls from about 0.5 to 0.03, with blue almost at 1.
  const Case cases[] = {
      {"#6e8cdc",
       180.0f,
       {0.431372553f, 0.549019635f, 0.862745106f, 1.0f},
       {0.63779974f, 0.550827026f, 0.31889987f, 1.0f}},
      // Too luminous for any blue at full value: the saturation bisection runs first.
      {"#ffff80",
       180.0f,
       {1.0f, 1.0f, 0.501960814f, 1.0f},
       {0.972682774f, 0.972682774f, 0.999999523f, 1.0f}},
      {"#6e8cdc",
       0.0f,
       {0.431372553f, 0.549019635f, 0.862745106f, 1.0f},
       {0.431372404f, 0.549019396f, 0.862744808f, 1.0f}},
      {"#6e8cdc",
       360.0f,
       {0.431372553f, 0.549019635f, 0.862745106f, 1.0f},
       {0.431372404f, 0.549019516f, 0.862744808f, 1.0f}},
      {"#dc6e6e",
       90.0f,
       {0.862745106f, 0.431372553f, 0.431372553f, 1.0f},
       {0.454207063f, 0.605609417f, 0.302804708f, 1.0f}},
      {"#3a4e80",
       -45.0f,
       {0.227450982f, 0.305882365f, 0.501960814f, 1.0f},
       {0.154501811f, 0.340969563f, 0.334310025f, 1.0f}},
      {"#50c8c8",
       720.5f,
       {0.313725501f, 0.784313738f, 0.784313738f, 1.0f},
       {0.315108716f, 0.783832788f, 0.787771702f, 1.0f}},
      {"#e88c46",
       300.0f,
       {0.909803927f, 0.549019635f, 0.274509817f, 1.0f},
       {0.999999523f, 0.433389843f, 0.75516808f, 1.0f}},
      // Alpha is carried through.
      {"#1d5dcc / 128",
       200.0f,
       {0.113725491f, 0.36470589f, 0.800000012f, 0.501960814f},
       {0.410095692f, 0.398704052f, 0.0582979023f, 0.501960814f}},
  };
  for (const Case& c : cases) {
    const Color turned = girar_matiz(c.input, c.degrees);
    // A few units in the last place for the power function's rounding.
    EXPECT_NEAR(turned.r, c.expected.r, 2e-6f) << c.label << " by " << c.degrees;
    EXPECT_NEAR(turned.g, c.expected.g, 2e-6f) << c.label << " by " << c.degrees;
    EXPECT_NEAR(turned.b, c.expected.b, 2e-6f) << c.label << " by " << c.degrees;
    EXPECT_EQ(turned.a, c.expected.a) << c.label;
  }
}

TEST(HueTurn, ThemeTurnKeepsTheDangerColourAndTheName) {
  const Theme dark = Theme::default_theme();
  for (float degrees : {0.0f, 137.0f, -200.0f}) {
    const Theme turned = dark.girado(degrees);
    EXPECT_EQ(turned.name, "Dark");
    EXPECT_EQ(turned.fg_destructive, dark.fg_destructive);
    const auto before = dark.slots();
    const auto after = turned.slots();
    // Slot 12 is left out because it holds the danger colour, 0xdc6e6e in Dark, which does not
    // turn.
    for (size_t i = 0; i < 16; ++i)
      if (i != 12) {
        EXPECT_EQ(after[i], girar_matiz(before[i], degrees)) << "slot " << i;
      }
  }
}

// Dark's background 0x0e1016 is 14, 16, 22, and half of that is 7, 8, 11, or 0x07080b.
TEST(Theme, SunkenBackgroundIsRoundedTo8Bits) {
  // From tests/oracle/hue_turn.py: #07080b for Dark (half), #e3e5e9 for Light (93 %).
  EXPECT_EQ(Theme::default_theme().sunken(),
            (Color{0.0274509825f, 0.0313725509f, 0.0431372561f, 1.0f}));
  EXPECT_EQ(Theme::by_name("Light")->sunken(),
            (Color{0.890196145f, 0.898039281f, 0.913725555f, 1.0f}));
  // Multiplied by the float 1/255, not divided by 255: a unit in the last place apart.
  EXPECT_NE(Theme::default_theme().sunken(), hex(0x07080b));
}

// The publications are process-wide, so one test walks them in order.
// Ratios as the WCAG contrast checkers give them (#767676 on white is the lightest grey that
// passes 4.5 : 1; #777777 is the first that does not).
TEST(Contrast, GivesTheCheckersRatiosAndPicksAPaletteColourThatReachesOne) {
  const auto gris = [](int v) { return Color{v / 255.0f, v / 255.0f, v / 255.0f, 1.0f}; };
  const Color blanco{1, 1, 1, 1}, negro{0, 0, 0, 1};
  const struct {
    Color a, b;
    double ratio;
  } casos[] = {
      {negro, blanco, 21.0},
      {blanco, blanco, 1.0},
      {gris(0x76), blanco, 4.54},
      {gris(0x77), blanco, 4.48},
  };
  for (const auto& c : casos) {
    // The expected ratios carry two decimals, hence the tolerance. Black on white is (1 + 0.05) /
    // (0 + 0.05) = 21, the highest ratio there is.
    EXPECT_NEAR(contraste(c.a, c.b), c.ratio, 0.005);
    EXPECT_DOUBLE_EQ(contraste(c.a, c.b), contraste(c.b, c.a));
  }
  // Half-transparent black over white shows as mid grey.
  const Color medio = sobre(Color{0, 0, 0, 0.5f}, blanco);
  EXPECT_FLOAT_EQ(medio.r, 0.5f);
  EXPECT_FLOAT_EQ(medio.a, 1.0f);

  const Theme t = Theme::default_theme();
  // A colour that reaches the ratio stays; one that does not gives way to a palette colour that
  // does, or to the one that stands out most.
  EXPECT_EQ(que_contraste(t.fg_text, t.bg_app, 4.5, t), t.fg_text);
  // A colour against itself has ratio 1, so a replacement is forced.
  const Color dada = que_contraste(t.bg_app, t.bg_app, 4.5, t);
  EXPECT_NE(dada, t.bg_app);
  EXPECT_GE(contraste(dada, t.bg_app), 4.5);
  // No pair can reach 22, so this takes the fallback to the colour that stands out most.
  const Color mejor = que_contraste(t.bg_app, t.bg_app, 22.0, t);
  EXPECT_GT(contraste(mejor, t.bg_app), contraste(t.fg_muted, t.bg_app));
}

TEST(Publications, PublishWithdrawAndRead) {
  // These checks need a process where nothing is published yet. The test ends with both
  // publications withdrawn, so it can be repeated.
  EXPECT_FALSE(acento_gradiente_vigente());
  EXPECT_FALSE(relleno_activo(hex(0x102030)));
  EXPECT_FALSE(puntas_en_superficie());

  // The first stop leaves the 0 to 1 range on both sides and the last has alpha 2, to exercise
  // clamping. Its 0.5 becomes 127.5 of 255, stored as 128.
  const Color five[5] = {{1.5f, -0.2f, 0.5f, 1.0f},
                         hex(0x112233),
                         hex(0x445566),
                         hex(0x778899),
                         {0.0f, 0.0f, 0.0f, 2.0f}};
  publicar_acento_gradiente(std::span<const Color>(five));
  auto stops = acento_gradiente_vigente();
  ASSERT_TRUE(stops);
  EXPECT_EQ((*stops)[0], (Color{1.0f, 0.0f, 128 / 255.0f, 1.0f}));  // clamped, 8 bits
  EXPECT_EQ((*stops)[1], hex(0x112233));
  EXPECT_EQ((*stops)[4], (Color{0.0f, 0.0f, 0.0f, 1.0f}));

  const auto blended = relleno_activo(Color{0.0f, 1.0f, 0.0f, 0.25f});
  ASSERT_TRUE(blended);
  // Each channel is the plain average of stop and fill: green is (0.133 + 1) / 2, about 0.567. The
  // fill's alpha is passed on and does not weight the mix.
  EXPECT_EQ((*blended)[1], (Color{(0x11 / 255.0f) / 2.0f, (0x22 / 255.0f + 1.0f) / 2.0f,
                                  (0x33 / 255.0f) / 2.0f, 0.25f}));

  // Any count but five withdraws the gradient. Publishing a valid one first shows that the bad
  // call removes it and is not merely ignored.
  for (size_t count : {size_t{4}, size_t{6}}) {
    publicar_acento_gradiente(std::span<const Color>(five));
    const Color six[6] = {};
    publicar_acento_gradiente(std::span<const Color>(six, count));
    EXPECT_FALSE(acento_gradiente_vigente()) << count;
  }
  publicar_acento_gradiente(std::span<const Color>(five));
  publicar_acento_gradiente(std::nullopt);
  EXPECT_FALSE(relleno_activo(hex(0)));

  // The pair is an offset and a width: the ends are 0 - 100 = -100 and 1000 - 100 = 900.
  fijar_tramo_de_pantalla(std::pair{100.0f, 1000.0f});
  auto ends = puntas_en_superficie();
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->first, (dravel_scene::Point{-100.0, 0.0}));
  EXPECT_EQ(ends->second, (dravel_scene::Point{900.0, 0.0}));
  // NaN fails every ordered comparison, so a test for width <= 0 alone would let it through. The
  // valid span set first proves that a bad width withdraws it.
  for (float width : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    fijar_tramo_de_pantalla(std::pair{100.0f, 1000.0f});
    fijar_tramo_de_pantalla(std::pair{100.0f, width});
    EXPECT_FALSE(puntas_en_superficie()) << width;
  }
  fijar_tramo_de_pantalla(std::pair{10.0f, 20.0f});
  fijar_tramo_de_pantalla(std::nullopt);
  EXPECT_FALSE(puntas_en_superficie());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_theme
