// Shaped runs checked against HarfBuzz's own command-line shaper run on the very bytes the
// library embeds, so that the expectation is independent of this library's code.
#include <ayllu_prueba/carpeta.h>
#include <dravel_shape/embedded_fonts.h>
#include <dravel_shape/layout.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "test_fonts.h"

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;

constexpr const char* kHbShape = "/usr/bin/hb-shape";

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  return quoted + "'";
}

std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

class ShapingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kHbShape, X_OK), 0)
        << kHbShape << " is missing: install the Debian package libharfbuzz-bin";
    fonts_ = testing::embedded_collection();
    for (EmbeddedFont font : kFonts) {
      const auto bytes = embedded_font(font);
      const fs::path path = directory_ / std::to_string(static_cast<int>(font));
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      paths_[bytes.data()] = path;
    }
  }

  static constexpr EmbeddedFont kFonts[] = {EmbeddedFont::InterRegular, EmbeddedFont::DejaVuSans,
                                            EmbeddedFont::LiberationMonoRegular,
                                            EmbeddedFont::Symbola};

  std::unique_ptr<FontCollection> fonts_;
  LayoutContext context_;
  const ayllu_prueba::Carpeta carpeta_;
  const fs::path directory_ = carpeta_.ruta();
  std::map<const std::uint8_t*, fs::path> paths_;
};

constexpr float kSize = 100.0f;

TEST_F(ShapingTest, RunsMatchHbShape) {
  constexpr auto kInter = EmbeddedFont::InterRegular;
  constexpr auto kDejaVu = EmbeddedFont::DejaVuSans;
  constexpr auto kMono = EmbeddedFont::LiberationMonoRegular;
  struct Case {
    std::string_view text;
    std::string_view family;
    std::string_view css_features;     // our syntax
    std::string_view hb_features;      // hb-shape's syntax
    std::vector<EmbeddedFont> listed;  // the embedded fonts the family list names
  };
  const Case cases[] = {
      {"Hello, world", "sans-serif", "", "", {kInter}},
      {"AVATAR Typography", "Inter", "", "", {kInter}},
      {"Ñandú café naïve", "sans-serif", "", "", {kInter}},
      {"e\u0301 a\u0308 o\u0328\u0301", "DejaVu Sans", "", "", {kDejaVu}},
      {"office affluent fi", "DejaVu Sans", "", "", {kDejaVu}},
      {"office affluent fi", "DejaVu Sans", "\"liga\" 0", "-liga", {kDejaVu}},
      {"office affluent fi", "DejaVu Sans", "\"liga\" off, \"kern\" 0", "-liga,-kern", {kDejaVu}},
      {"مرحبا بالعالم", "sans-serif", "", "", {kInter}},
      {"السلام عليكم", "DejaVu Sans", "\"liga\" 0", "-liga", {kDejaVu}},
      {"שָׁלוֹם עולם", "sans-serif", "", "", {kInter}},
      {"abc مرحبا def", "sans-serif", "", "", {kInter}},
      {"Hebrew עברית text", "Liberation Mono, DejaVu Sans", "", "", {kMono, kDejaVu}},
      {"Hebrew עברית text", "Liberation Mono", "", "", {kMono}},
      {"Liberation fl", "Liberation Mono", "", "", {kMono}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto builder = context_.ranged_builder(*fonts_, c.text, 1.0f, Quantise::Off);
    builder.push_default(style::FontSize{kSize});
    builder.push_default(style::Family{std::string(c.family)});
    builder.push_default(style::FontFeatures{std::string(c.css_features)});
    const Layout layout = builder.build({});
    ASSERT_EQ(layout.lines().size(), 1u);
    const auto runs = layout.runs(layout.lines()[0]);
    // Each character's font, by byte offset.
    std::u32string characters;
    std::vector<std::size_t> offsets;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(c.text.size());) {
      offsets.push_back(static_cast<std::size_t>(i));
      UChar32 character;
      U8_NEXT_UNSAFE(c.text.data(), i, character);
      characters.push_back(static_cast<char32_t>(character));
    }
    // The font each character should be set in, from the fonts' character maps; white
    // space keeps the font before it and is not checked.
    std::vector<std::optional<EmbeddedFont>> expected_font;
    std::optional<EmbeddedFont> before;
    for (char32_t character : characters) {
      expected_font.push_back(testing::expected_font(character, c.listed, before));
      if (!u_isUWhiteSpace(static_cast<UChar32>(character))) before = expected_font.back();
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const GlyphRun& run = runs[r];
      ASSERT_TRUE(run.font.data);
      const fs::path& path = paths_.at(run.font.data->bytes().data());
      for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] < run.text_start || offsets[i] >= run.text_end ||
            u_isUWhiteSpace(static_cast<UChar32>(characters[i])))
          continue;
        EXPECT_EQ(testing::embedded_font_of(run.font), expected_font[i])
            << "run " << r << ", character at byte " << offsets[i];
      }

      const std::string_view text = c.text.substr(run.text_start, run.text_end - run.text_start);
      std::string command = std::string(kHbShape) + " --no-glyph-names --output-format=json " +
                            "--utf8-clusters --direction=" + (run.is_rtl() ? "rtl" : "ltr");
      if (!c.hb_features.empty()) command += " --features=" + shell_quote(c.hb_features);
      if (run.text_start == 0) command += " --bot";
      if (run.text_end == c.text.size()) command += " --eot";
      if (run.text_start > 0)
        command += " --text-before=" + shell_quote(c.text.substr(0, run.text_start));
      if (run.text_end < c.text.size())
        command += " --text-after=" + shell_quote(c.text.substr(run.text_end));
      command += " " + shell_quote(path.string()) + " " + shell_quote(text) + " 2>/dev/null";
      const auto expected = nlohmann::json::parse(run_command(command));
      const auto glyphs = layout.glyphs(run);
      ASSERT_EQ(glyphs.size(), expected.size()) << command;
      const float units = run.metrics.units_per_em / run.font_size;
      float pen = run.offset;
      for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const auto& want = expected[g];
        EXPECT_EQ(glyphs[g].id, want["g"].get<std::uint32_t>()) << "glyph " << g;
        EXPECT_EQ(glyphs[g].cluster - run.text_start, want["cl"].get<std::size_t>());
        EXPECT_EQ(std::lround(glyphs[g].advance * units), want["ax"].get<long>()) << "glyph " << g;
        EXPECT_EQ(std::lround((glyphs[g].x - pen) * units), want["dx"].get<long>());
        EXPECT_EQ(std::lround((run.baseline - glyphs[g].y) * units), want["dy"].get<long>());
        pen += glyphs[g].advance;
      }
    }
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
