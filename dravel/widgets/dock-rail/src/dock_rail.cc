/*
 * Turns an item and the palette into the styles, colours and painters of a rail's row, and draws
 * the shapes that plain fills cannot give. The style functions fix the layout, while
 * paint_active_row and paint_bar set fills and attach painters that run later, when the scene is
 * drawn. A painter holds copies of the values it needs, so it does not depend on the palette or
 * item outliving the call. No state is kept here between calls: the glint's position comes only
 * from the time passed in.
 */
#include "dravel_widget_dock_rail/dock_rail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravel_widget_dock_rail {
namespace {

using dravel_compositor::ViewNode;
using dravel_flex::Length;
using dravel_scene::Fill;
using dravel_scene::Point;
using dravel_scene::RoundedRect;
using dravel_scene::RoundedRectRadii;

constexpr float kGlassAlpha = 0.55f;
// Serves twice: as the share of highlight mixed into an attention glyph, and as the opacity factor
// of an attention bar.
constexpr float kAttentionMix = 0.42f;
constexpr float kTrackAlpha = 0.16f;
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Adapts a two-argument draw function to the compositor's painter type, dropping the typesetter
// because these shapes contain no text.
dravel_compositor::Painter painter(std::function<void(Scene&, PaintRect)> draw) {
  return std::make_shared<const dravel_compositor::Painter::element_type>(
      [draw = std::move(draw)](Scene& scene, dravel_text::Typesetter&, PaintRect rect) {
        draw(scene, rect);
      });
}

dravel_scene::Rect rect_of(double x, double y, double w, double h) {
  return dravel_scene::Rect::from_origin_size(x, y, w, h);
}

// A capsule: corners of the smaller of half the width and half the shorter side.
void fill_capsule(Scene& scene, double x, double y, double w, double h, Color colour) {
  const double radius = std::min(0.5 * std::abs(w), 0.5 * std::min(w, h));
  scene.fill(Fill::NonZero, dravel_compositor::Affine::identity(), colour, std::nullopt,
             RoundedRect::from_rect(rect_of(x, y, w, h), radius));
}

}  // namespace

// Each step can be undone modulo 2^64 (adding a constant, xor with a right shift, multiplying by
// an odd number), so two different ids never share a key. Changing a constant changes the key of
// every row.
uint64_t focus_key_of(uint64_t id) {
  // SplitMix64's finaliser over the id under a constant of the rail's own.
  uint64_t z = id + 0xD0C4'7A11'0000'0000ull + 0x9E37'79B9'7F4A'7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBull;
  return z ^ (z >> 31);
}

// Leaves glint_time, idle_fill and glass_blur at their defaults, so a themed palette has no glint,
// no idle background and an opaque rail until the caller sets them.
DockRailPalette DockRailPalette::from_theme(const dravel_theme::Theme& theme) {
  DockRailPalette palette;
  palette.panel = theme.bg_panel_alt;
  palette.selected = theme.bg_selected;
  palette.hover = theme.bg_row_hover;
  palette.highlight = theme.accent;
  palette.muted = theme.fg_muted;
  palette.active_gradient = dravel_theme::relleno_activo(theme.bg_selected);
  return palette;
}

void barra_del_borde(Scene& scene, PaintRect rect, float level, Color colour) {
  const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  // Written as a negated test so that a NaN size is rejected too.
  if (!(w > 0.0 && h > 0.0)) return;
  fill_capsule(scene, x, y, w, h, colour.multiply_alpha(kTrackAlpha));
  // With h 40, level 0.5 fills 20 and level 0 still fills 2. The outer min keeps that minimum
  // inside a bar less than 2 high.
  const double filled = std::min(std::max(2.0, h * std::clamp(double(level), 0.0, 1.0)), h);
  fill_capsule(scene, x, y + h - filled, w, filled, colour);
}

void paint_brillo(Scene& scene, PaintRect rect, double time, std::array<double, 4> radii) {
  const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  if (!(w > 0.0 && h > 0.0)) return;
  double cycle = std::fmod(time, 6.0);
  // fmod keeps the sign of the time, so -1 s gives -1, moved here to 5 s into the cycle.
  if (cycle < 0.0) cycle += 6.0;
  const double p = cycle / 0.9;
  // At 0.45 s p is 0.5 and the glint is near its peak alpha of 70 out of 255; from 0.9 s until the
  // next cycle nothing is drawn. A NaN time also ends here.
  if (!(p < 1.0)) return;
  const double sine = std::clamp(std::sin(std::numbers::pi * p), 0.0, 1.0);
  const int alpha = static_cast<int>(std::clamp(70.0 * sine, 0.0, 255.0));
  if (alpha == 0) return;

  // The band's centre runs diagonally from l before the top-left corner to l past the bottom-right
  // one, so it enters and leaves outside the row. For a 48 by 42 row l is 49.5, and the centre's x
  // goes from -49.5 to 97.5 relative to the row.
  const double l = 0.55 * (w + h);
  const Point travel{w + 2.0 * l, h + 2.0 * l};
  const Point centre{x - l + p * travel.x, y - l + p * travel.y};
  const double length = std::max(std::hypot(travel.x, travel.y), 1.0);
  // Dividing by the path's length makes d a vector of length 0.275 * (w + h) along the path: 24.75
  // each side of the centre for a 48 by 42 row.
  const double half = 0.275 * (w + h) / length;
  const Point d{travel.x * half, travel.y * half};
  dravel_scene::Gradient glint = dravel_scene::Gradient::linear({centre.x - d.x, centre.y - d.y},
                                                                {centre.x + d.x, centre.y + d.y})
                                     .with_stops({{0.0f, kWhite.with_alpha(0.0f)},
                                                  {0.5f, kWhite.with_alpha(float(alpha) / 255.0f)},
                                                  {1.0f, kWhite.with_alpha(0.0f)}});
  // Keeps each corner within half the shorter side: a radius of 8 stays 8 in a row 42 high but
  // becomes 5 in one 10 high.
  const double limit = 0.5 * std::min(w, h);
  const RoundedRectRadii corners{std::min(radii[0], limit), std::min(radii[1], limit),
                                 std::min(radii[2], limit), std::min(radii[3], limit)};
  scene.fill(Fill::NonZero, dravel_compositor::Affine::identity(), glint, std::nullopt,
             RoundedRect::from_rect(rect_of(x, y, w, h), corners));
}

void paint_chevron(Scene& scene, PaintRect rect, bool down, Color colour) {
  if (!(rect.width > 0.0f && rect.height > 0.0f)) return;
  // The triangle has a fixed size, 6.8 by 4.76 when pointing down, and the rectangle only places
  // it; a smaller rectangle does not shrink it.
  const double cx = rect.x + rect.width / 2.0, cy = rect.y + rect.height / 2.0;
  dravel_scene::BezPath path;
  if (down) {
    path.move_to({cx - 3.4, cy - 1.87});
    path.line_to({cx + 3.4, cy - 1.87});
    path.line_to({cx, cy + 2.89});
  } else {
    path.move_to({cx - 1.87, cy - 3.4});
    path.line_to({cx + 2.89, cy});
    path.line_to({cx - 1.87, cy + 3.4});
  }
  path.close_path();
  scene.fill(Fill::NonZero, dravel_compositor::Affine::identity(), colour, std::nullopt, path);
}

std::vector<uint64_t> mover_grupo(std::vector<uint64_t> order, uint64_t moving, uint64_t target) {
  if (moving == target) return order;
  const auto from = std::find(order.begin(), order.end(), moving);
  const auto to = std::find(order.begin(), order.end(), target);
  if (from == order.end() || to == order.end()) return order;
  // Taken before the erase, which invalidates the iterators, and deliberately not adjusted after
  // it. In A B C D, moving A onto C inserts at 2 and gives B C A D; moving D onto B inserts at 1
  // and gives A D B C. The index is at most the shortened size, so the insert stays in range.
  const auto index = to - order.begin();
  order.erase(from);
  order.insert(order.begin() + index, moving);
  return order;
}

namespace detail {

Color glyph_colour(const DockRailItem& item, const DockRailPalette& palette) {
  if (item.active) return palette.highlight;
  if (!item.attention) return palette.muted;
  const Color& m = palette.muted;
  const Color& h = palette.highlight;
  // Each channel moves 0.42 of the way from muted to highlight, so 0.5 towards 1.0 gives 0.71; the
  // alpha stays that of muted.
  return {m.r + kAttentionMix * (h.r - m.r), m.g + kAttentionMix * (h.g - m.g),
          m.b + kAttentionMix * (h.b - m.b), m.a};
}

std::array<double, 4> one_sided_radii(bool right_edge) {
  // Top-left, top-right, bottom-right, bottom-left: rounded away from the docked edge.
  if (right_edge) return {8.0, 0.0, 0.0, 8.0};
  return {0.0, 8.0, 8.0, 0.0};
}

void style_row(ViewNode& row) {
  row.style.flex_direction = dravel_flex::FlexDirection::Row;
  row.style.size = {Length::percent(1.0f), Length::px(kRowHeight)};
  row.style.align_items = dravel_flex::AlignItems::Center;
}

// Also sizes the empty spacer opposite the bar, which keeps the glyph centred in the row whichever
// edge is docked.
void style_bar(ViewNode& bar) { bar.style.size = {Length::px(kBarWidth), Length::px(kBarHeight)}; }

void style_glyph_cell(ViewNode& cell, ViewNode& glyph) {
  // Starting from zero width and growing, the cell takes what the bar and spacer leave: 42 of a
  // rail 48 wide.
  cell.style.size = {Length::percent(0.0f), Length::px(kRowHeight)};
  cell.style.flex_grow = 1.0f;
  cell.style.flex_shrink = 1.0f;
  cell.style.align_items = dravel_flex::AlignItems::Center;
  cell.style.justify_content = dravel_flex::AlignContent::Center;
  glyph.style.size = {Length::px(kGlyphBox), Length::px(kGlyphBox)};
  glyph.style.align_items = dravel_flex::AlignItems::Center;
  glyph.style.justify_content = dravel_flex::AlignContent::Center;
}

void style_rail(ViewNode& rail, float width) {
  rail.style.flex_direction = dravel_flex::FlexDirection::Column;
  rail.style.size = {Length::px(width), Length::automatic()};
}

// The same radii go to the row's corners and to the glint, so the glint stays within the rounded
// shape. With glass on, both the fill and the gradient stops are made translucent, since an opaque
// one would hide the blur behind the row.
void paint_active_row(ViewNode& row, const DockRailPalette& palette, bool right_edge) {
  const bool glass = palette.glass_blur > 0.0f;
  const float factor = glass ? kGlassAlpha : 1.0f;
  const std::array<double, 4> radii = one_sided_radii(right_edge);
  dravel_compositor::ViewRare& rare = row.raro();
  rare.corner_radii = radii;
  row.fill = palette.selected.multiply_alpha(factor);
  if (glass) rare.backdrop_blur = palette.glass_blur;
  if (palette.active_gradient) {
    std::vector<dravel_scene::ColorStop> stops;
    // Five colours evenly spaced at 0, 0.25, 0.5, 0.75 and 1.
    for (size_t i = 0; i < 5; ++i)
      stops.push_back({0.25f * float(i), (*palette.active_gradient)[i].multiply_alpha(factor)});
    if (const auto ends = dravel_theme::puntas_en_superficie()) {
      rare.fill_gradient =
          dravel_scene::Gradient::linear(ends->first, ends->second).with_stops(std::move(stops));
      // Set only with endpoints supplied by the theme; the fallback's endpoints, 0 to 1, are left
      // without this flag.
      rare.gradient_on_surface = true;
    } else {
      rare.fill_gradient =
          dravel_scene::Gradient::linear({0.0, 0.0}, {1.0, 0.0}).with_stops(std::move(stops));
    }
  }
  // The time is captured by value, so repainting the same view draws the same frame of the glint;
  // moving it takes a view built with a new glint_time.
  if (palette.glint_time)
    row.painter = painter([time = *palette.glint_time, radii](Scene& scene, PaintRect rect) {
      paint_brillo(scene, rect, time, radii);
    });
}

void paint_bar(ViewNode& bar, const DockRailItem& item, const DockRailPalette& palette) {
  if (item.active) {
    bar.fill = palette.highlight;
    bar.radius = 2.0;
  } else if (item.attention) {
    bar.fill = palette.highlight.multiply_alpha(kAttentionMix);
    bar.radius = 2.0;
  }
  // Independent of the branches above: a meter appears on active, attention and idle rows alike,
  // in the level's own colour. An idle row without a level gets neither fill nor painter.
  if (item.level)
    bar.painter = painter([level = *item.level](Scene& scene, PaintRect rect) {
      barra_del_borde(scene, rect, level.first, level.second);
    });
}

}  // namespace detail
}  // namespace dravel_widget_dock_rail
