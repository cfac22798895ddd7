// Scene fingerprints: one change per row, the whole fingerprint and the streams that moved.
#include "dravel_raster/huella.h"

#include <dravel_scene/scene.h>
#include <dravel_text/draw.h>
#include <dravel_text/typesetter.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace dravel_raster::huella {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace dravel_scene;

// Checks which edits to a scene alter its fingerprint, and in which stream the change shows. A
// `Dibujo` holds the inputs, `dibujar` turns them into a scene, and the table test edits one input
// at a time and compares the result with an unedited reference. The other tests build scenes or
// encodings directly to cover empty streams, stream boundaries and path coordinates. One
// typesetter, made on first use without the system fonts, serves every drawing, so equal text is
// laid out from the same font set.
dravel_text::Typesetter& typesetter() {
  static dravel_text::Typesetter held(dravel_shape::SystemFonts::Skip);
  return held;
}

// What the base scene is drawn from; each row changes one thing.
struct Dibujo {
  double box_x = 10.0;
  Color colour = Color::rgb8(200, 40, 40);
  Affine transform = Affine::translate(5, 5);
  std::string text = "ayllu";
  float size = 14.0f;
  ImageData image;
};

// Two pixels in one row, so `pixels` must hold 8 bytes. Each call makes a new `Blob` with an
// identity of its own, even for equal bytes.
ImageData imagen(std::vector<std::uint8_t> pixels) {
  ImageData data;
  data.pixels = Blob(std::move(pixels));
  data.width = 2;
  data.height = 1;
  return data;
}

// Every part is drawn in a fixed order with fixed positions, so two calls with equal inputs, the
// image identity included, give equal fingerprints.
Scene dibujar(const Dibujo& d) {
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(20, 20, 20), std::nullopt,
             Rect{0, 0, 100, 60});
  scene.fill(Fill::NonZero, d.transform, d.colour, std::nullopt,
             RoundedRect::from_rect(Rect::from_origin_size(d.box_x, 10, 30, 20), 4));
  dravel_text::draw_layout_xf(scene,
                              typesetter().layout(d.text, d.size, std::nullopt, 0, 1.2f, false,
                                                  std::nullopt, 400.0f, false, false, 0.0f, 0.0f),
                              {1, 1, 1, 1}, Affine::translate(4, 40));
  scene.draw_image(ImageBrush(d.image), Affine::translate(50, 50));
  return scene;
}

TEST(HuellaTest, OneChangePerRow) {
  const ImageData image = imagen({1, 2, 3, 255, 4, 5, 6, 255});
  Dibujo base;
  // Copies of `base` share this image's identity; without that, the row that changes nothing would
  // differ in its resources.
  base.image = image;
  const Scene reference = dibujar(base);
  struct Case {
    const char* change;
    std::function<void(Dibujo&)> apply;
    bool whole_changes;
    std::set<std::string_view> streams;
  };
  // The edits are small on purpose of the comparison: blue goes from 40 to 41, y from 5 to 6, and
  // "aylla" keeps the length of "ayllu" so that only its last letter differs.
  const Case cases[] = {
      {"nothing, drawn again", [](Dibujo&) {}, false, {}},
      {"a path moved 0.25 px", [](Dibujo& d) { d.box_x += 0.25; }, true, {"path_data"}},
      {"a colour", [](Dibujo& d) { d.colour = Color::rgb8(200, 40, 41); }, true, {"draw_data"}},
      {"a transform",
       [](Dibujo& d) { d.transform = Affine::translate(5, 6); },
       true,
       {"transforms"}},
      {"a glyph", [](Dibujo& d) { d.text = "aylla"; }, true, {"resources"}},
      {"a font size", [](Dibujo& d) { d.size = 15.0f; }, true, {"resources"}},
      {"an image identity",
       [&](Dibujo& d) {
         // The same bytes in a new `Blob`: the fingerprint follows the identity, not the content.
         d.image = imagen({1, 2, 3, 255, 4, 5, 6, 255});
       },
       true,
       {"resources"}},
      {"new pixels under one identity",
       [&](Dibujo& d) {
         // `replaced` keeps the identity, so the fingerprint does not show the new pixels. Code
         // that skips work on an equal fingerprint has to detect replaced pixels by other means.
         d.image.pixels = image.pixels.replaced({9, 9, 9, 255, 9, 9, 9, 255});
       },
       false,
       {}},
  };
  const PorTramo before = huella_por_tramo(reference);
  for (const Case& c : cases) {
    Dibujo changed = base;
    c.apply(changed);
    const Scene scene = dibujar(changed);
    EXPECT_EQ(huella_escena(scene) != huella_escena(reference), c.whole_changes) << c.change;
    const PorTramo after = huella_por_tramo(scene);
    std::set<std::string_view> moved;
    for (std::size_t i = 0; i < after.size(); ++i) {
      // Streams are paired by index, which holds only while both lists name them in the same
      // order.
      EXPECT_EQ(after[i].first, before[i].first);
      if (after[i].second != before[i].second) moved.insert(after[i].first);
    }
    // Compares whole sets, so a stream that moved unexpectedly fails the row just as a missing one
    // does.
    EXPECT_EQ(moved, c.streams) << c.change;
  }
}

TEST(HuellaTest, EmptyScenesAndStreamBoundaries) {
  // Every empty scene has the one fingerprint of no content, a reset one included.
  Scene used = dibujar({});
  used.reset();
  EXPECT_EQ(huella_escena(Scene()), huella_escena(used));
  // Two results without a value would also compare equal above, so the presence of one is checked
  // separately.
  EXPECT_TRUE(huella_escena(Scene()).has_value());
  // An empty stream gives the hasher's untouched state: the five plain streams alike; the
  // resources carry their inner counts.
  const PorTramo empty = huella_por_tramo(Scene());
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(empty[i].second, empty[0].second) << empty[i].first;
  EXPECT_NE(empty[5].second, empty[0].second);

  // The same words in other streams: only the lengths tell them apart.
  Encoding a, b;
  // Joined end to end, both encodings read 1, 2, 3, 4; the split is 3 + 1 here and 2 + 2 in `b`.
  a.path_data = {1, 2, 3};
  a.draw_data = {4};
  b.path_data = {1, 2};
  b.draw_data = {3, 4};
  EXPECT_NE(huella_escena(a), huella_escena(b));
  // Styles and scalars take part in the whole fingerprint only.
  Encoding styled = a;
  styled.styles = {Style{1, 0}};
  styled.n_paths = 1;
  EXPECT_NE(huella_escena(styled), huella_escena(a));
  EXPECT_EQ(huella_por_tramo(styled), huella_por_tramo(a));
}

TEST(HuellaTest, PathCoordinatesAsFloats) {
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(1, 2, 3), std::nullopt,
             Rect{1.5, 2.25, 10, 20});
  const std::vector<float> coords = coords_de_paths(scene);
  ASSERT_EQ(coords.size(), scene.encoding().path_data.size());
  ASSERT_GE(coords.size(), 2u);
  // The rectangle's first corner. 1.5 and 2.25 are exact in a float, so plain equality holds.
  EXPECT_EQ(coords[0], 1.5f);
  EXPECT_EQ(coords[1], 2.25f);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_raster::huella
