// The renderer's images are kept by identity: converted once, taken again when the bytes
// under the identity change or an announcement marks it, and let go when unused. The scaled
// font a glyph run is drawn with is the cache's own, whatever band draws it, and while band
// threads draw the cache makes and lets go of fonts between frames.
#include <dravel_text/draw.h>
#include <dravel_text/typesetter.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "fonts.h"
#include "pixels.h"

namespace dravel_scene_cairo {
namespace AYLLU_ARCHIVO_PRUEBA {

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

// A band's context, at the run's transform on a surface offset down the frame, draws with the
// very font the cache holds: so a band thread finds it in Cairo's font map, and neither makes
// a font of its own nor lets one go, whatever the run's face, weight, slant or scale.
TEST(FontCache, ABandDrawsWithTheFontTheCacheHolds) {
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  struct Case {
    const char* name;
    std::string_view family;
    float size, weight;
    bool italic;
    Affine transform;
  };
  const Case cases[] = {
      {"Inter", "Inter", 15, 400, false, Affine::translate(4.0, 6.0)},
      {"synthetic bold", "Inter", 15, 700, false, Affine::translate(4.0, 300.0)},
      {"synthetic slant", "Inter", 13, 400, true, Affine::translate(10.5, 40.25)},
      {"mono, scaled", "Liberation Mono", 12, 400, false, Affine::scale(1.25)},
      {"turned", "DejaVu Sans", 20, 400, false, Affine::rotate(0.3)},
  };
  FontCache fonts;
  for (const Case& c : cases) {
    const auto layout = typesetter.layout("Asamblea 2026", c.size, std::nullopt, 0, 1.2f, c.italic,
                                          c.family, c.weight, false, false, 0.0f, 0.0f);
    Scene scene;
    dravel_text::draw_layout_xf(scene, layout, {1.0f, 1.0f, 1.0f, 1.0f}, c.transform);
    const Encoding& e = scene.encoding();
    ASSERT_FALSE(e.resources.glyph_runs.empty()) << c.name;
    for (const EncodedGlyphRun& run : e.resources.glyph_runs) {
      // The run's font and transform as the renderer decodes them.
      const auto g =
          run.glyph_transform ? run.glyph_transform->m : std::array<float, 6>{1, 0, 0, 1, 0, 0};
      cairo_matrix_t font_matrix, ctm;
      cairo_matrix_init(&font_matrix, g[0] * run.font_size, g[1] * run.font_size,
                        g[2] * run.font_size, g[3] * run.font_size, 0.0, 0.0);
      const auto& t = run.transform.m;
      cairo_matrix_init(&ctm, t[0], t[1], t[2], t[3], t[4], t[5]);
      const auto coords = std::span(e.resources.normalized_coords)
                              .subspan(run.coords_begin, run.coords_end - run.coords_begin);
      cairo_scaled_font_t* font = fonts.scaled_font(run, coords, font_matrix, ctm);
      ASSERT_NE(font, nullptr) << c.name;
      cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
      cairo_surface_set_device_offset(band, 0, -96.0);
      cairo_t* cr = cairo_create(band);
      cairo_set_matrix(cr, &ctm);
      cairo_set_scaled_font(cr, font);
      EXPECT_EQ(cairo_get_scaled_font(cr), font) << c.name;
      cairo_destroy(cr);
      cairo_surface_destroy(band);
    }
  }
}

// Band threads draw glyph runs with the cache's fonts, frame after frame, while between the
// frames the cache makes fonts for scales it has not drawn yet and lets go of those no frame
// drew lately, as the renderer's bands and its font cache go. Each band draws with the very
// font the cache holds, and so never makes, takes up again or lets go of a font of its own
// in Cairo's font map, which Cairo 1.16 does not do safely beside another thread: a font
// one band lets go while another takes it up again ends the process. Every band's pixels
// are those of the same band drawn by one thread alone.
TEST(FontCache, BandThreadsDrawWithTheCachesFontsWhileItMakesAndLetsGoOfThem) {
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  Scene texto;
  float y = 20.0f;
  for (const auto& [family, weight, italic] :
       {std::tuple{"Inter", 400.0f, false}, std::tuple{"Inter", 700.0f, false},
        std::tuple{"Inter", 400.0f, true}, std::tuple{"Liberation Mono", 400.0f, false},
        std::tuple{"DejaVu Sans", 400.0f, false}}) {
    const auto layout = typesetter.layout("Asamblea del ayllu 2026", 14, std::nullopt, 0, 1.2f,
                                          italic, family, weight, false, false, 0.0f, 0.0f);
    dravel_text::draw_layout_xf(texto, layout, {1.0f, 1.0f, 1.0f, 1.0f}, Affine::translate(4.0, y));
    y += 24.0f;
  }
  const Encoding& e = texto.encoding();
  ASSERT_FALSE(e.resources.glyph_runs.empty());

  constexpr int kCuadros = 48;
  constexpr int kBandas = 8;
  constexpr int kAncho = 320, kAlto = 16;  // a band's, each a strip further down the text
  constexpr std::uint64_t kGuardar = 3;    // frames a font no frame drew is kept
  FontCache fonts;
  std::atomic<int> propias{0};
  for (int cuadro = 0; cuadro < kCuadros; ++cuadro) {
    SCOPED_TRACE(cuadro);
    // A scale of its own every frame, back to the first after eight: fonts made, let go and
    // made again.
    const double escala = 0.9 + 0.05 * (cuadro % 8);
    struct Corrida {
      cairo_scaled_font_t* font = nullptr;
      cairo_matrix_t ctm;
      std::vector<cairo_glyph_t> glyphs;
    };
    std::vector<Corrida> corridas;
    for (const EncodedGlyphRun& run : e.resources.glyph_runs) {
      const auto g =
          run.glyph_transform ? run.glyph_transform->m : std::array<float, 6>{1, 0, 0, 1, 0, 0};
      cairo_matrix_t font_matrix;
      cairo_matrix_init(&font_matrix, g[0] * run.font_size, g[1] * run.font_size,
                        g[2] * run.font_size, g[3] * run.font_size, 0.0, 0.0);
      const auto& t = run.transform.m;
      Corrida c;
      cairo_matrix_init(&c.ctm, t[0] * escala, t[1] * escala, t[2] * escala, t[3] * escala,
                        t[4] * escala, t[5] * escala);
      const auto coords = std::span(e.resources.normalized_coords)
                              .subspan(run.coords_begin, run.coords_end - run.coords_begin);
      c.font = fonts.scaled_font(run, coords, font_matrix, c.ctm);
      ASSERT_NE(c.font, nullptr);
      for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
        const Glyph& glyph = e.resources.glyphs[i];
        c.glyphs.push_back({glyph.id, glyph.x, glyph.y});
      }
      corridas.push_back(std::move(c));
    }
    // Band `b` of the frame, drawn into `pixeles`; counts the runs drawn with another font.
    const auto banda = [&](int b, std::vector<std::uint8_t>& pixeles) {
      pixeles.assign(std::size_t{kAncho} * kAlto * 4, 0);
      cairo_surface_t* surface = cairo_image_surface_create_for_data(
          pixeles.data(), CAIRO_FORMAT_ARGB32, kAncho, kAlto, kAncho * 4);
      cairo_surface_set_device_offset(surface, 0, -double(b * kAlto));
      cairo_t* cr = cairo_create(surface);
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      for (const Corrida& c : corridas) {
        cairo_set_matrix(cr, &c.ctm);
        cairo_set_scaled_font(cr, c.font);
        cairo_show_glyphs(cr, c.glyphs.data(), static_cast<int>(c.glyphs.size()));
        if (cairo_get_scaled_font(cr) != c.font) ++propias;
      }
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
    };
    std::vector<std::vector<std::uint8_t>> pixeles(kBandas);
    {
      std::vector<std::thread> hilos;
      for (int b = 0; b < kBandas; ++b) hilos.emplace_back(banda, b, std::ref(pixeles[b]));
      for (std::thread& hilo : hilos) hilo.join();
    }
    // Now and then, each band against the same band drawn by this thread alone.
    if (cuadro % 16 == 0) {
      std::vector<std::uint8_t> sola;
      for (int b = 0; b < kBandas; ++b) {
        banda(b, sola);
        EXPECT_TRUE(sola == pixeles[b]) << "band " << b;
      }
    }
    fonts.end_frame(static_cast<std::uint64_t>(cuadro), kGuardar);
  }
  EXPECT_EQ(propias.load(), 0) << "runs a band drew with a font it resolved for itself";
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_scene_cairo
