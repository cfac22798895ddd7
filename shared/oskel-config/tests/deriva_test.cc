/*
 * Checks accent colours, theme names and the slow drift of the theme. Pure functions are tested
 * with tables: hex parsing, the gradient angle at a given time, and the step within a drift
 * period. The fixtures then put those together with a scratch folder for power supplies and
 * settings and with clocks moved by hand, so that no test waits or depends on the machine. The
 * current step comes from the gradient angle while the accent follows the gradient, otherwise from
 * the time of day, and there is none on battery or with drift switched off.
 */
#include "oskel_config/deriva.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

// Outer whitespace goes first, then every leading '#', so " ##6E8CDC\t" is accepted but "# 6E8CDC"
// keeps an inner space and is refused. Three digits are doubled: "#abc" reads as AABBCC, which is
// 170, 187, 204. Other lengths give no colour.
TEST(AccentTest, ParseHexRgb) {
  struct Case {
    const char* text;
    std::optional<Rgb> colour;
  };
  const Case cases[] = {
      {"#6E8CDC", Rgb{110, 140, 220}},
      {"#6e8cdc", Rgb{110, 140, 220}},
      {"6E8CDC", Rgb{110, 140, 220}},
      {" ##6E8CDC\t", Rgb{110, 140, 220}},
      {"#abc", Rgb{170, 187, 204}},
      {"#ABCD", std::nullopt},
      {"#ABCDE", std::nullopt},
      {"#6E8CDG", std::nullopt},
      {"# 6E8CDC", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_hex_rgb(c.text), c.colour) << c.text;
}

// Names are trimmed but case-sensitive. "default" and "gradient" are valid settings without a
// fixed colour, so callers must handle the empty result. Hex output is in upper case and always
// six digits: "fa0" becomes "#FFAA00".
TEST(AccentTest, NamedAccentsAndWords) {
  EXPECT_EQ(accent_rgb(" merivan "), (Rgb{110, 140, 220}));
  EXPECT_EQ(accent_rgb("Merivan"), std::nullopt);
  for (const char* word : {"default", "gradient", " default ", "\tgradient\n"})
    EXPECT_EQ(accent_rgb(word), std::nullopt);
  EXPECT_EQ(accent_rgb("#B9C9E8"), (Rgb{185, 201, 232}));
  EXPECT_EQ(accent_hex("selvor"), "#B9C9E8");
  EXPECT_EQ(accent_hex("#0a0b0c"), "#0A0B0C");
  EXPECT_EQ(accent_hex("fa0"), "#FFAA00");
  EXPECT_EQ(accent_hex("gradient"), std::nullopt);
  // The named accents and the default accent list are paired by index, so reordering one requires
  // reordering the other.
  for (size_t i = 0; i < kNamedAccents.size(); ++i) {
    EXPECT_EQ(accent_hex(kNamedAccents[i].name), default_accents()[i]);
  }
}

TEST(AccentTest, Validation) {
  for (const char* accepted : {"gradient", " default ", "#abc", "dolvane", "123456"}) {
    EXPECT_TRUE(validate_accent(accepted)) << accepted;
  }
  // The refusal quotes the trimmed word, and the text is compared whole: adding a named accent
  // changes this message.
  auto refused = validate_accent(" Gradient ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "accent inválido: Gradient (usar default|merivan|selvor|pindre|harnel|dolvane|gradient "
            "o un hex #RRGGBB)");
}

TEST(AccentTest, GradientPaletteSlotsAndThemes) {
  EXPECT_TRUE(accent_is_gradient(" gradient "));
  EXPECT_FALSE(accent_is_gradient("Gradient"));
  OskelConfig record;
  EXPECT_TRUE(sigue_al_gradiente(record));
  // An accent entry in the palette overrides the gradient even though the accent setting itself is
  // unchanged.
  record.palette["accent"] = "#000";
  EXPECT_FALSE(sigue_al_gradiente(record));

  EXPECT_TRUE(is_palette_slot(" accent "));
  EXPECT_FALSE(is_palette_slot("Accent"));
  EXPECT_FALSE(is_palette_slot("bg"));
  EXPECT_EQ(kPaletteSlots.size(), 16u);

  // Theme lookup ignores case but doesn't trim, unlike the slot lookup above. It takes the
  // hyphenated key and returns the display name; the display name "Velune Light" is not itself a
  // valid key.
  EXPECT_EQ(canonical_theme_name("DARK"), "Dark");
  EXPECT_EQ(canonical_theme_name("VeLuNe-LiGhT"), "Velune Light");
  EXPECT_EQ(canonical_theme_name(" dark"), std::nullopt);
  EXPECT_EQ(canonical_theme_name("Velune Light"), std::nullopt);
  EXPECT_EQ(canonical_theme_name("sunset"), "Sunset");
}

TEST(DerivaTest, GradientAngle) {
  // Known answers computed independently in 64-bit floats (python3), then narrowed.
  struct Case {
    double t;
    float continuous;
    float rounded;
  };
  // The second angle is the first rounded to the nearest half: 2.259 doubled is 4.518, rounds to 5
  // and halves to 2.5. Negative times are valid input.
  const Case cases[] = {
      {0, 4.669583797454834f, 4.5f},         {100, 11.154483795166016f, 11.0f},
      {545.5, -14.114420890808105f, -14.0f}, {12345.6, 15.925822257995605f, 16.0f},
      {-500, -0.6321975588798523f, -0.5f},   {1.7e9, 2.2592976093292236f, 2.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(giro_continuo(c.t), c.continuous) << c.t;
    EXPECT_EQ(giro_del_gradiente(c.t), c.rounded) << c.t;
  }
  for (double t = 0; t < 20000; t += 7.3) EXPECT_LE(std::fabs(giro_continuo(t)), 35.8f);
}

// A period of the given hours is cut into 720 steps: seconds modulo the period, times 720, divided
// by the period, rounded down. With 24 hours a step lasts 120 s, so 119 gives 0 and 120 gives 1.
// Zero hours count as one, which avoids a division by zero. The last row needs 64-bit arithmetic,
// since 4294967295 hours in seconds exceed 32 bits.
TEST(DerivaTest, TimeOfDayStep) {
  struct Case {
    uint64_t seconds;
    uint32_t hours;
    uint64_t step;
  };
  const Case cases[] = {
      {0, 24, 0},
      {119, 24, 0},
      {120, 24, 1},
      {86399, 24, 719},
      {86400, 24, 0},
      {7, 0, 1},
      {7, 1, 1},
      {3599, 1, 719},
      {1'700'000'000, 24, 666},
      {UINT64_MAX, 4294967295u, 339},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paso_de_deriva(c.seconds, c.hours), c.step) << c.seconds << " " << c.hours;
}

class PowerTest : public testing::Scratch {
 public:
  // Without the online argument no such file is written, which is how a mains entry with
  // unreadable state is laid out.
  void supply(const char* name, const char* type, const char* online = nullptr) {
    write(power_ / name / "type", type);
    if (online) write(power_ / name / "online", online);
  }
};

// The answer is false only when a battery is present and no mains entry reports 1. A desktop
// without a battery therefore counts as powered even if its mains entry says 0. Type words are
// trimmed but case-sensitive.
TEST_F(PowerTest, MainsUnlessABatteryRunsAlone) {
  struct Case {
    const char* name;
    void (*lay_out)(PowerTest&);
    bool mains;
  };
  const Case cases[] = {
      {"no folder", [](PowerTest&) {}, true},
      {"battery and mains offline",
       [](PowerTest& t) { t.supply("BAT0", "Battery\n"), t.supply("AC", "Mains\n", "0\n"); },
       false},
      {"battery and mains online",
       [](PowerTest& t) { t.supply("BAT0", "Battery\n"), t.supply("AC", "Mains\n", "1\n"); }, true},
      {"mains only, offline", [](PowerTest& t) { t.supply("AC", "Mains", "0"); }, true},
      {"battery alone", [](PowerTest& t) { t.supply("BAT0", " Battery "); }, false},
      {"battery and unreadable mains",
       [](PowerTest& t) { t.supply("BAT0", "Battery"), t.supply("AC", "Mains"); }, false},
      {"other types are ignored",
       [](PowerTest& t) { t.supply("BAT0", "Battery"), t.supply("USB", "USB", "1"); }, false},
      {"a mains entry spelt otherwise",
       [](PowerTest& t) { t.supply("BAT0", "Battery"), t.supply("AC", "mains", "1"); }, false},
  };
  for (const Case& c : cases) {
    // Supplies from the previous case would otherwise stay in the folder and change the answer.
    std::filesystem::remove_all(power_);
    c.lay_out(*this);
    EXPECT_EQ(en_corriente_en(power_), c.mains) << c.name;
    EXPECT_EQ(en_corriente_ahora(), c.mains) << c.name;
  }
}

// The first call stores "mains" before the battery exists. One nanosecond short of ten seconds the
// stored answer still holds; at exactly ten seconds the folder is read again.
TEST_F(PowerTest, CachedForTenSeconds) {
  EXPECT_TRUE(en_corriente());
  supply("BAT0", "Battery");
  clocks_->steady_nanoseconds += 9'999'999'999;
  EXPECT_TRUE(en_corriente());
  clocks_->steady_nanoseconds += 1;
  EXPECT_FALSE(en_corriente());
}

class DriftStepTest : public testing::Scratch {};

TEST_F(DriftStepTest, CurrentStep) {
  // The injected system clock stands at 1 700 000 000 s; with no clock file the gradient time
  // is that times the desktop speed.
  OskelConfig record;
  // Gradient steps are 100000 plus twice the rounded angle: 2.5 gives 100005, and 4.5 at gradient
  // time 0 gives 100009. The offset keeps them apart from the time-of-day steps, which stay below
  // 720.
  EXPECT_EQ(paso_de_deriva_ahora(record), 100005u);
  record.accent_gradient_speed = 0;
  EXPECT_EQ(paso_de_deriva_ahora(record), 100009u);  // gradient time 0
  record.accent_gradient_speed = 100;
  record.palette["accent"] = "#123456";
  // A fixed accent switches to the time of day: 1 700 000 000 modulo 86400 is 80000, and 80000 *
  // 720 / 86400 rounds down to 666.
  EXPECT_EQ(paso_de_deriva_ahora(record), 666u);
  record.theme_drift_hours = 1;
  EXPECT_EQ(paso_de_deriva_ahora(record), 1'700'000'000ull % 3600 * 720 / 3600);
  record.theme_drift = false;
  EXPECT_EQ(paso_de_deriva_ahora(record), std::nullopt);

  write(power_ / "BAT0" / "type", "Battery");
  // The power answer is cached for ten seconds and the clock hasn't moved, so the environment is
  // installed afresh for the new battery to be noticed.
  install({});
  EXPECT_EQ(paso_de_deriva_ahora(OskelConfig{}), std::nullopt);
}

// Five seconds before the epoch the gradient route gives the same step as gradient time 0, while
// the time-of-day route has no step to offer.
TEST_F(DriftStepTest, BeforeTheEpoch) {
  clocks_->system_nanoseconds = -5'000'000'000;
  OskelConfig record;
  EXPECT_EQ(paso_de_deriva_ahora(record), 100009u);
  record.palette["accent"] = "#123456";
  EXPECT_EQ(paso_de_deriva_ahora(record), std::nullopt);
}

TEST_F(DriftStepTest, NewStep) {
  OskelConfig record;
  record.palette["accent"] = "#123456";
  // The first call has nothing to compare with, so it only remembers the step and reports no
  // change. Each later change is reported once.
  EXPECT_FALSE(deriva_paso_nuevo(record));
  EXPECT_FALSE(deriva_paso_nuevo(record));
  clocks_->system_nanoseconds += 30'000'000'000;
  EXPECT_FALSE(deriva_paso_nuevo(record));  // still step 666
  // The clock is now 90 s past the start: 80090 * 720 / 86400 rounds down to 667.
  clocks_->system_nanoseconds += 60'000'000'000;
  EXPECT_TRUE(deriva_paso_nuevo(record));
  EXPECT_FALSE(deriva_paso_nuevo(record));
  record.theme_drift = false;
  EXPECT_FALSE(deriva_paso_nuevo(record));
}

// Speed 0 in the file holds the gradient at time 0, where the angle is 4.5. The variants that take
// a record use that record alone, so the default one still gives 2.5.
TEST_F(DriftStepTest, AngleNowReadsTheEffectiveSettings) {
  write(config_folder() / "config.json", R"({"accent_gradient_speed": 0})");
  EXPECT_EQ(giro_del_gradiente_ahora(), 4.5f);
  EXPECT_EQ(giro_del_gradiente_con(OskelConfig{}), 2.5f);
  EXPECT_FLOAT_EQ(giro_continuo_con(OskelConfig::load()), 4.669583797454834f);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
