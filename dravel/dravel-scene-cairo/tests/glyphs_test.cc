// Glyph runs from the embedded fonts, laid out by the typesetter, against the same glyphs
// shown straight through cairo-ft; with the synthetic bold and slant the text engine asks
// for when the face lacks the weight or the italic.
#include <cairo-ft.h>
#include <dravel_text/draw.h>
#include <dravel_text/typesetter.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "pixels.h"

namespace dravel_scene_cairo {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace dravel_scene;
using testing::cairo_reference;
using testing::compare;
using testing::render;

constexpr int kWidth = 220;
constexpr int kHeight = 40;

dravel_text::Typesetter& typesetter() {
  static dravel_text::Typesetter t(dravel_shape::SystemFonts::Skip);
  return t;
}

Scene text_scene(std::string_view text, float weight, bool italic, std::string_view family) {
  const auto layout = typesetter().layout(text, 20.0f, std::nullopt, 0, 1.2f, italic, family,
                                          weight, false, false, 0.0f, 0.0f);
  Scene scene;
  dravel_text::draw_layout_xf(scene, layout, {0.1f, 0.2f, 0.6f, 1.0f}, Affine::translate(4.0, 6.0));
  return scene;
}

// Every run of the scene shown with a cairo-ft face made here from the run's bytes.
testing::Pixels straight(const Scene& scene) {
  return cairo_reference(kWidth, kHeight, [&](cairo_t* cr) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const Encoding& e = scene.encoding();
    for (const EncodedGlyphRun& run : e.resources.glyph_runs) {
      FT_Face face;
      const auto bytes = run.font.data->bytes();
      ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()),
                                   FT_Long(run.font.index), &face),
                0);
      cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
      if (run.embolden) cairo_ft_font_face_set_synthesize(cf, CAIRO_FT_SYNTHESIZE_BOLD);
      cairo_save(cr);
      const auto& t = run.transform.m;
      cairo_matrix_t ctm;
      cairo_matrix_init(&ctm, t[0], t[1], t[2], t[3], t[4], t[5]);
      cairo_set_matrix(cr, &ctm);
      cairo_set_font_face(cr, cf);
      const auto g =
          run.glyph_transform ? run.glyph_transform->m : std::array<float, 6>{1, 0, 0, 1, 0, 0};
      cairo_matrix_t fm;
      cairo_matrix_init(&fm, g[0] * run.font_size, g[1] * run.font_size, g[2] * run.font_size,
                        g[3] * run.font_size, 0, 0);
      cairo_set_font_matrix(cr, &fm);
      cairo_font_options_t* o = cairo_font_options_create();
      cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
      cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
      cairo_set_font_options(cr, o);
      cairo_font_options_destroy(o);
      cairo_set_source_rgba(cr, 0.1, 0.2, 0.6, 1.0);
      std::vector<cairo_glyph_t> glyphs;
      for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
        const Glyph& gl = e.resources.glyphs[i];
        glyphs.push_back({gl.id, gl.x + g[4], gl.y + g[5]});
      }
      cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
      cairo_restore(cr);
      cairo_font_face_destroy(cf);
      // Cairo may still hold the face in its font caches; it is left to the process.
    }
  });
}

long ink(const testing::Pixels& p) {
  long sum = 0;
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) sum += p.rgba[i];
  return sum;
}

TEST(Glyphs, RunsMatchTheSameGlyphsShownThroughCairoFt) {
  struct Case {
    const char* name;
    std::string_view family;
    float weight;
    bool italic;
    bool embolden, slant;  // what the text engine is expected to ask for
  };
  const Case cases[] = {
      {"Inter", "Inter", 400, false, false, false},
      {"DejaVu Sans", "DejaVu Sans", 400, false, false, false},
      {"Liberation Mono Bold", "Liberation Mono", 700, false, false, false},
      {"synthetic bold", "Inter", 700, false, true, false},
      {"synthetic slant", "Inter", 400, true, false, true},
  };
  for (const Case& c : cases) {
    const Scene scene = text_scene("Asamblea 2026 ¿ñandú?", c.weight, c.italic, c.family);
    const auto& runs = scene.encoding().resources.glyph_runs;
    ASSERT_FALSE(runs.empty()) << c.name;
    EXPECT_EQ(runs.front().embolden, c.embolden) << c.name;
    EXPECT_EQ(runs.front().glyph_transform.has_value(), c.slant) << c.name;
    const auto ours = render(scene, kWidth, kHeight);
    const auto theirs = straight(scene);
    const auto d = compare(ours, theirs);
    EXPECT_LE(d.max, 1) << c.name << " at " << d.x << "," << d.y;
    EXPECT_GT(ink(ours), 20 * 255) << c.name << ": no text drawn";
  }
}

TEST(Glyphs, SyntheticBoldThickensAndSlantLeansRight) {
  const auto regular = render(text_scene("lllll", 400, false, "Inter"), kWidth, kHeight);
  const auto bold = render(text_scene("lllll", 700, false, "Inter"), kWidth, kHeight);
  EXPECT_GT(ink(bold), ink(regular) * 11 / 10);
  const auto upright = render(text_scene("l", 400, false, "Inter"), kWidth, kHeight);
  const auto slanted = render(text_scene("l", 400, true, "Inter"), kWidth, kHeight);
  // A stem's ink: its mean column near the top lies right of the one near the foot.
  const auto mean_x = [](const testing::Pixels& p, int y) {
    long weight = 0, sum = 0;
    for (int x = 0; x < 20; ++x) {
      weight += p.at(x, y)[3];
      sum += long(p.at(x, y)[3]) * x;
    }
    return weight ? double(sum) / double(weight) : -1.0;
  };
  // The stem's rows, from its first inked row to its last, two rows in from either end.
  int first = -1, last = -1;
  for (int y = 0; y < kHeight; ++y) {
    if (mean_x(upright, y) >= 0.0) {
      if (first < 0) first = y;
      last = y;
    }
  }
  ASSERT_GT(last - first, 10);
  const int high = first + 2, low = last - 2;
  EXPECT_NEAR(mean_x(upright, high), mean_x(upright, low), 0.3);
  // Slanted by 14°: the top stands tan 14° per row further right.
  EXPECT_NEAR(mean_x(slanted, high) - mean_x(slanted, low),
              (low - high) * std::tan(14.0 * std::numbers::pi / 180.0), 1.0);
}

TEST(Glyphs, FacesAreKeptFromFrameToFrame) {
  Renderer renderer;
  const Scene scene = text_scene("Acta", 400, false, "Inter");
  ASSERT_TRUE(renderer.render(scene, RenderParams{{}, kWidth, kHeight}).has_value());
  ASSERT_TRUE(renderer.render(scene, RenderParams{{}, kWidth, kHeight}).has_value());
  EXPECT_EQ(renderer.cached_faces(), 1u);
  const Scene bold = text_scene("Acta", 700, false, "Inter");
  ASSERT_TRUE(renderer.render(bold, RenderParams{{}, kWidth, kHeight}).has_value());
  EXPECT_EQ(renderer.cached_faces(), 2u) << "the synthetic bold is a face of its own";
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_scene_cairo
