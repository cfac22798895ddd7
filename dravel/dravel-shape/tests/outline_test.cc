/*
 * Checks glyph outlines against an independent measure. For three embedded families a short text
 * is laid out, its glyphs are outlined at the run's font size, and the box of their on-curve
 * points is compared with the extents HarfBuzz reports for the same font data and face index. A
 * last check asks for the outline of Inter's space, which must be empty.
 */
#include <dravel_shape/embedded_fonts.h>
#include <dravel_shape/layout.h>
#include <dravel_shape/outline.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "test_fonts.h"

namespace dravel_shape {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(Outline, GlyphBoundsMatchHarfBuzzExtents) {
  auto fonts = testing::embedded_collection();
  LayoutContext context;
  GlyphOutliner outliner;
  for (std::string_view family : {"Inter", "DejaVu Sans", "Liberation Mono"}) {
    SCOPED_TRACE(family);
    const std::string_view text = "Hag\u00E9";
    auto builder = context.ranged_builder(*fonts, text, 1.0f, Quantise::Off);
    builder.push_default(style::Family{std::string(family)});
    builder.push_default(style::FontSize{64.0f});
    const Layout layout = builder.build({});
    // The loop below measures runs()[0] alone, so the whole text has to sit in that one run.
    ASSERT_EQ(layout.runs().size(), 1u);
    const GlyphRun& run = layout.runs()[0];
    hb_face_t* face = hb_face_create(run.font.data->blob(), run.font.index);
    hb_font_t* font = hb_font_create(face);
    // The HarfBuzz font keeps its default scale and answers in font units. This factor turns them
    // into pixels: with 2048 units per em and a size of 64 it is 1/32.
    const float scale = run.font_size / static_cast<float>(hb_face_get_upem(face));
    for (const Glyph& glyph : layout.glyphs(run)) {
      const auto path = outliner.outline(run.font, glyph.id, run.font_size);
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.front().verb, PathElement::Verb::MoveTo);
      EXPECT_EQ(path.back().verb, PathElement::Verb::Close);
      // The box starts inside out, so the first point replaces all four sides.
      float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
      for (const PathElement& element : path) {
        const int points = element.verb == PathElement::Verb::MoveTo    ? 1
                           : element.verb == PathElement::Verb::LineTo  ? 1
                           : element.verb == PathElement::Verb::QuadTo  ? 2
                           : element.verb == PathElement::Verb::CubicTo ? 3
                                                                        : 0;
        // Only on-curve points bound the glyph exactly; the end point is always on it.
        if (points == 0) continue;
        // Coordinates are stored as x, y pairs with the end point last: a QuadTo's end is at
        // indices 2 and 3, a CubicTo's at 4 and 5.
        const float x = element.points[2 * points - 2], y = element.points[2 * points - 1];
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
      hb_glyph_extents_t extents;
      ASSERT_TRUE(hb_font_get_glyph_extents(font, glyph.id, &extents));
      // The extents are those of the control box, so on-curve points lie within it and
      // reach it for these glyphs' straight and extreme-point contours up to a pixel.
      EXPECT_NEAR(left, extents.x_bearing * scale, 1.0f);
      EXPECT_NEAR(right, (extents.x_bearing + extents.width) * scale, 1.0f);
      // HarfBuzz's y grows upwards and the outline's downwards, hence the minus signs. Its height
      // is negative, so y_bearing + height is the bottom edge.
      EXPECT_NEAR(top, -extents.y_bearing * scale, 1.0f);
      EXPECT_NEAR(bottom, -(extents.y_bearing + extents.height) * scale, 1.0f);
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
  }
  // A space has no outline.
  const Font inter{FontData::from_static(embedded_font(EmbeddedFont::InterRegular)), 0};
  hb_face_t* face = hb_face_create(inter.data->blob(), 0);
  hb_font_t* font = hb_font_create(face);
  hb_codepoint_t space = 0;
  // The font must map the space to a glyph, or the empty path would say nothing about a space.
  ASSERT_TRUE(hb_font_get_nominal_glyph(font, ' ', &space));
  EXPECT_TRUE(outliner.outline(inter, space, 16.0f).empty());
  hb_font_destroy(font);
  hb_face_destroy(face);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_shape
