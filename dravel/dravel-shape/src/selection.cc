#include "dravel_shape/selection.h"

#include <base/texto.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace dravel_shape {

namespace {

// Two boxes closer than this on one line are one stretch: the pen positions they come from
// are sums of the same advances, and only rounding can part them.
constexpr float kContiguo = 1e-3f;

// Where a cluster ends: the next cluster of its run in logical order, else the run's end.
std::size_t fin_de_cluster(const std::vector<std::uint32_t>& inicios, std::uint32_t inicio,
                           std::size_t fin_de_corrida) {
  auto siguiente = std::upper_bound(inicios.begin(), inicios.end(), inicio);
  return siguiente == inicios.end() ? fin_de_corrida : *siguiente;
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
      const std::span<const Glyph> glyphs = layout.glyphs(run);
      inicios.clear();
      for (const Glyph& g : glyphs) inicios.push_back(g.cluster);
      std::sort(inicios.begin(), inicios.end());
      inicios.erase(std::unique(inicios.begin(), inicios.end()), inicios.end());
      // The pen walks the run's clusters in visual order; a cluster's glyphs lie together.
      float pen = run.offset;
      for (std::size_t i = 0; i < glyphs.size();) {
        const std::uint32_t cluster = glyphs[i].cluster;
        float advance = 0.0f;
        for (; i < glyphs.size() && glyphs[i].cluster == cluster; ++i) advance += glyphs[i].advance;
        const bool tocado = cluster < end && fin_de_cluster(inicios, cluster, run.text_end) > start;
        if (!tocado) {
          cerrar();
        } else if (abierta && std::abs(abierta->x1 - pen) < kContiguo) {
          abierta->x1 = pen + advance;
        } else {
          cerrar();
          abierta = SelectionBox{pen, top, pen + advance, bottom};
        }
        pen += advance;
      }
    }
    cerrar();
  }
  return boxes;
}

}  // namespace dravel_shape
