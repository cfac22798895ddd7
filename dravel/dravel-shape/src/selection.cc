#include "dravel_shape/selection.h"

#include <base/texto.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace dravel_shape {

namespace {

// Two boxes closer than this on one line are one stretch: the pen positions they come from
// are sums of the same advances, and only rounding can part them.
constexpr float kContiguo = 1e-3f;

// Walks the clusters of a run in visual order: each with its byte range and its left and
// right edges. A cluster ends where the next of its run in logical order starts, else at the
// run's end; its glyphs lie together, and the pen moves by their advances.
template <typename F>
void por_cluster(const Layout& layout, const GlyphRun& run, std::vector<std::uint32_t>& inicios,
                 F&& f) {
  const std::span<const Glyph> glyphs = layout.glyphs(run);
  inicios.clear();
  for (const Glyph& g : glyphs) inicios.push_back(g.cluster);
  std::sort(inicios.begin(), inicios.end());
  inicios.erase(std::unique(inicios.begin(), inicios.end()), inicios.end());
  float pen = run.offset;
  for (std::size_t i = 0; i < glyphs.size();) {
    const std::uint32_t cluster = glyphs[i].cluster;
    float advance = 0.0f;
    for (; i < glyphs.size() && glyphs[i].cluster == cluster; ++i) advance += glyphs[i].advance;
    auto siguiente = std::upper_bound(inicios.begin(), inicios.end(), cluster);
    const std::size_t fin = siguiente == inicios.end() ? run.text_end : *siguiente;
    f(std::size_t{cluster}, fin, pen, pen + advance);
    pen += advance;
  }
}

}  // namespace

std::vector<SelectionBox> selection_geometry(const Layout& layout, std::string_view text,
                                             std::size_t anchor, std::size_t focus) {
  const std::size_t start = std::min(anchor, focus), end = std::max(anchor, focus);
  std::vector<SelectionBox> boxes;
  if (start == end || !base::texto::es_frontera(text, start) ||
      !base::texto::es_frontera(text, end))
    return boxes;
  std::vector<std::uint32_t> inicios;
  for (const Line& line : layout.lines()) {
    if (line.text_end <= start || line.text_start >= end) continue;
    const float top = line.top, bottom = line.top + line.height;
    std::optional<SelectionBox> abierta;
    auto cerrar = [&] {
      if (abierta && abierta->x1 > abierta->x0) boxes.push_back(*abierta);
      abierta.reset();
    };
    for (const GlyphRun& run : layout.runs(line)) {
      por_cluster(layout, run, inicios,
                  [&](std::size_t desde, std::size_t hasta, float x0, float x1) {
                    if (desde >= end || hasta <= start) {
                      cerrar();
                    } else if (abierta && std::abs(abierta->x1 - x0) < kContiguo) {
                      abierta->x1 = x1;
                    } else {
                      cerrar();
                      abierta = SelectionBox{x0, top, x1, bottom};
                    }
                  });
    }
    cerrar();
  }
  return boxes;
}

std::size_t cursor_from_point(const Layout& layout, std::string_view text, float x, float y) {
  const std::span<const Line> lines = layout.lines();
  if (lines.empty()) return 0;
  // The line under y, else the nearest one.
  const Line* line = y < lines.front().top ? &lines.front() : &lines.back();
  for (const Line& l : lines)
    if (y >= l.top && y < l.top + l.height) line = &l;
  // The cluster edge nearest to x, as the boundary it stands for: a left-to-right cluster
  // starts at its left edge, a right-to-left one at its right edge.
  std::size_t best = line->text_start;
  float best_d = std::numeric_limits<float>::infinity();
  std::vector<std::uint32_t> inicios;
  for (const GlyphRun& run : layout.runs(*line)) {
    const bool rtl = run.is_rtl();
    por_cluster(layout, run, inicios,
                [&](std::size_t desde, std::size_t hasta, float x0, float x1) {
                  for (const auto& [borde, offset] :
                       {std::pair{x0, rtl ? hasta : desde}, std::pair{x1, rtl ? desde : hasta}}) {
                    if (std::abs(x - borde) < best_d) {
                      best_d = std::abs(x - borde);
                      best = offset;
                    }
                  }
                });
  }
  // Never past the line's own break, nor outside the text.
  std::size_t end = std::min(line->text_end, text.size());
  if (end > line->text_start && text[end - 1] == '\n') --end;
  return std::clamp(best, line->text_start, std::max(line->text_start, end));
}

}  // namespace dravel_shape
