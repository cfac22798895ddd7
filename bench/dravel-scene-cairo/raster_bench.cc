// Rasterising the reference scene (reference_scene.h) with the scene renderer, at 1× and
// 2×, beside the same drawing issued straight to Cairo on one thread.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <dravel_scene_cairo/renderer.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <numbers>
#include <vector>

#include "reference_scene.h"

namespace {

using dravel_scene_cairo::PixelTarget;
using dravel_scene_cairo::Renderer;
using dravel_scene_cairo::RendererOptions;
using dravel_scene_cairo::RenderParams;

void raster(benchmark::State& state, double scale) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  const dravel_scene::Scene scene = reference_scene::encode(scale);
  const auto w = static_cast<std::uint32_t>(reference_scene::kWidth * scale);
  const auto h = static_cast<std::uint32_t>(reference_scene::kHeight * scale);
  std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
  Renderer renderer(RendererOptions{threads});
  const RenderParams params{{1, 1, 1, 1}, w, h};
  // The first frame fills the glyph caches, as the first frame of a window does.
  if (!renderer.render(scene, params, PixelTarget{pixels, std::size_t(w) * 4})) std::abort();
  for (auto _ : state) {
    if (!renderer.render(scene, params, PixelTarget{pixels, std::size_t(w) * 4})) std::abort();
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(threads == 1 ? "one thread" : threads == 0 ? "bands on threads" : "bands");
}

// The drawing issued straight to Cairo: the same rounded rectangles, fill and stroke, and
// the same glyphs from faces made once outside the loop.
void plain_cairo(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  const auto& content = reference_scene::content();
  const int w = static_cast<int>(reference_scene::kWidth * scale);
  const int h = static_cast<int>(reference_scene::kHeight * scale);
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) std::abort();
  struct Run {
    cairo_scaled_font_t* font;
    cairo_matrix_t transform;
    std::vector<cairo_glyph_t> glyphs;
  };
  std::vector<Run> runs;
  std::vector<cairo_font_face_t*> faces;
  const auto& e = content.text.encoding();
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  for (const auto& run : e.resources.glyph_runs) {
    FT_Face face;
    const auto bytes = run.font.data->bytes();
    if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), FT_Long(run.font.index),
                           &face) != 0) {
      std::abort();
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    faces.push_back(cf);
    cairo_matrix_t fm, ctm;
    cairo_matrix_init_scale(&fm, run.font_size, run.font_size);
    const auto& t = run.transform.m;
    cairo_matrix_init(&ctm, t[0] * scale, t[1] * scale, t[2] * scale, t[3] * scale, t[4] * scale,
                      t[5] * scale);
    cairo_matrix_t linear = ctm;
    linear.x0 = linear.y0 = 0;
    Run r{cairo_scaled_font_create(cf, &fm, &linear, options), ctm, {}};
    for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
      const auto& g = e.resources.glyphs[i];
      r.glyphs.push_back({g.id, g.x, g.y});
    }
    runs.push_back(std::move(r));
  }
  cairo_font_options_destroy(options);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const auto draw = [&] {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    constexpr double pi = std::numbers::pi;
    for (const auto& box : content.boxes) {
      const auto& r = box.shape.rect;
      const double rad = box.shape.radii.top_left;
      cairo_new_sub_path(cr);
      cairo_arc(cr, r.x1 - rad, r.y0 + rad, rad, -pi / 2, 0);
      cairo_arc(cr, r.x1 - rad, r.y1 - rad, rad, 0, pi / 2);
      cairo_arc(cr, r.x0 + rad, r.y1 - rad, rad, pi / 2, pi);
      cairo_arc(cr, r.x0 + rad, r.y0 + rad, rad, pi, 3 * pi / 2);
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, box.fill.r, box.fill.g, box.fill.b, box.fill.a);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, box.stroke.r, box.stroke.g, box.stroke.b, box.stroke.a);
      cairo_stroke(cr);
    }
    cairo_set_source_rgba(cr, 0.08, 0.1, 0.15, 1.0);
    for (const Run& run : runs) {
      cairo_set_matrix(cr, &run.transform);
      cairo_set_scaled_font(cr, run.font);
      cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  };
  draw();
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
  for (const Run& run : runs) cairo_scaled_font_destroy(run.font);
  for (cairo_font_face_t* f : faces) cairo_font_face_destroy(f);
  state.SetLabel(scale == 1.0 ? "1040 x 680" : "2080 x 1360");
}

}  // namespace

static void BM_RasterReferenceScene(benchmark::State& state) { raster(state, 1.0); }
static void BM_RasterReferenceScene2x(benchmark::State& state) { raster(state, 2.0); }
static void BM_RasterReferenceScenePlainCairo(benchmark::State& state) { plain_cairo(state); }

// The argument is the renderer's thread count: 0 lets it choose, 1 keeps one thread.
BENCHMARK(BM_RasterReferenceScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RasterReferenceScene2x)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The argument is the scale: 1 for the 1040 × 680 frame, 2 for 2080 × 1360.
BENCHMARK(BM_RasterReferenceScenePlainCairo)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
