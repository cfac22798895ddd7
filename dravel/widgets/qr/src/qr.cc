#include "dravel_widget_qr/qr.h"

#include <cmath>

namespace dravel_widget_qr {
namespace {

using dravel_compositor::Affine;
using dravel_compositor::Color;
using dravel_scene::Fill;

constexpr Color kLight{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kDark{0.0f, 0.0f, 0.0f, 1.0f};
// How far each dark module reaches into its right and bottom neighbours.
constexpr double kOverlap = 0.5;

void fill(dravel_compositor::Scene& scene, Color colour, double x0, double y0, double x1,
          double y1) {
  scene.fill(Fill::NonZero, Affine::identity(), colour, std::nullopt,
             dravel_scene::Rect{x0, y0, x1, y1});
}

}  // namespace

void paint_qr(dravel_compositor::Scene& scene, dravel_compositor::PaintRect rect,
              const QrModules& symbol) {
  const size_t width = symbol.width;
  if (width == 0 || symbol.modules.size() / width < width) return;
  const double w = rect.width, h = rect.height;
  double side = std::min(w, h);
  if (std::isnan(w)) side = h;
  if (std::isnan(h)) side = w;
  const double ox = rect.x + (w - side) * 0.5;
  const double oy = rect.y + (h - side) * 0.5;
  fill(scene, kLight, ox, oy, ox + side, oy + side);
  const double q = double(symbol.quiet);
  const double fit = side / (double(width) + 2 * q);
  // Whole pixels per module, on whole pixels, when a module gets at least one: edges that
  // fall inside pixels blur into grey and a dense symbol no longer scans. The symbol is then
  // centred in the white square, its quiet zone wider by what the rounding left over.
  const double m = fit >= 1.0 ? std::floor(fit) : fit;
  const double inset = (side - m * (double(width) + 2 * q)) * 0.5;
  const double sx = fit >= 1.0 ? std::round(ox + inset) : ox;
  const double sy = fit >= 1.0 ? std::round(oy + inset) : oy;
  if (fit < 1.0) {
    for (size_t r = 0; r < width; ++r)
      for (size_t c = 0; c < width; ++c)
        if (symbol.modules[r * width + c])
          fill(scene, kDark, sx + (double(c) + q) * m, sy + (double(r) + q) * m,
               sx + (double(c) + q + 1) * m + kOverlap, sy + (double(r) + q + 1) * m + kOverlap);
    return;
  }
  // On whole pixels the modules of a row's dark run cover exactly the run's rectangle: one
  // path of every run, filled once, paints what a fill per module paints.
  dravel_scene::BezPath runs;
  for (size_t r = 0; r < width; ++r) {
    const double y0 = sy + (double(r) + q) * m;
    const double y1 = y0 + m;
    for (size_t c = 0; c < width;) {
      if (!symbol.modules[r * width + c]) {
        ++c;
        continue;
      }
      size_t end = c;
      while (end < width && symbol.modules[r * width + end]) ++end;
      const double x0 = sx + (double(c) + q) * m;
      const double x1 = sx + (double(end) + q) * m;
      runs.move_to({x0, y0});
      runs.line_to({x1, y0});
      runs.line_to({x1, y1});
      runs.line_to({x0, y1});
      runs.close_path();
      c = end;
    }
  }
  if (!runs.elements().empty())
    scene.fill(Fill::NonZero, Affine::identity(), kDark, std::nullopt, runs);
}

float qr_side(size_t width, size_t quiet, float size, float scale) {
  if (!(scale > 0.0f)) scale = 1.0f;
  const double modules = double(width) + 2.0 * double(quiet);
  const double needed = std::ceil(modules * kMinPixelsPerModule / scale);
  return needed > size ? float(needed) : size;
}

namespace detail {

void make_qr_view(dravel_compositor::ViewNode& view, size_t width, const std::vector<bool>& modules,
                  float size, size_t quiet) {
  view.style.size = {dravel_flex::Length::percent(1.0f),
                     dravel_flex::Length::px(qr_side(width, quiet, size))};
  // The engine's default shrink is CSS's 1; a code squeezed by its siblings would not scan.
  view.style.flex_shrink = 0.0f;
  view.semantics.emplace().role = dravel_compositor::kRoleImage;
  auto symbol = std::make_shared<const QrModules>(QrModules{modules, width, quiet});
  view.painter = std::make_shared<const dravel_compositor::Painter::element_type>(
      [symbol = std::move(symbol)](dravel_compositor::Scene& scene, dravel_text::Typesetter&,
                                   dravel_compositor::PaintRect rect) {
        paint_qr(scene, rect, *symbol);
      });
}

}  // namespace detail
}  // namespace dravel_widget_qr
