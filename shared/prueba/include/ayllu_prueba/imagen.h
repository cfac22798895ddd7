// Grey pictures as the tests of image readers need them: blocks painted in, and the whole
// picture scaled down as a person's tools scale a screenshot before sending it, each new
// pixel the average of the area of the old ones it covers (a box filter).
#pragma once

#include <base/bytes.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ayllu_prueba {

// A grey picture, one byte a pixel, row by row; 0 is black.
struct Gris {
  size_t ancho = 0, alto = 0;
  std::vector<uint8_t> pixeles;

  Gris() = default;
  Gris(size_t w, size_t h, uint8_t fondo) : ancho(w), alto(h), pixeles(w * h, fondo) {}

  uint8_t& en(size_t x, size_t y) { return pixeles[y * ancho + x]; }
  uint8_t en(size_t x, size_t y) const { return pixeles[y * ancho + x]; }

  // Paints the rectangle, cut to the picture.
  void rellenar(size_t x, size_t y, size_t w, size_t h, uint8_t tono) {
    for (size_t yy = y; yy < std::min(alto, y + h); ++yy)
      for (size_t xx = x; xx < std::min(ancho, x + w); ++xx) en(xx, yy) = tono;
  }

  // The picture as RGBA, grey in every channel and opaque, as a PNG writer takes it.
  base::Bytes rgba() const {
    base::Bytes out;
    out.reserve(pixeles.size() * 4);
    for (uint8_t p : pixeles) out.insert(out.end(), {p, p, p, 255});
    return out;
  }
};

// The picture scaled to `w` × `h` (not larger than it is) by averaging: each new pixel is the
// mean of the old pixels under it, each weighed by how much of it lies under, rounded.
inline Gris reducida(const Gris& imagen, size_t w, size_t h) {
  Gris out(w, h, 0);
  // Positions in units of 1 / (w · h · ancho · alto) would be exact; the picture's own
  // coordinates times the new size are enough: a new pixel x covers old [x·ancho, (x+1)·ancho)
  // in units of 1 / w.
  for (size_t y = 0; y < h; ++y) {
    const size_t y0 = y * imagen.alto, y1 = (y + 1) * imagen.alto;  // in units of 1 / h
    for (size_t x = 0; x < w; ++x) {
      const size_t x0 = x * imagen.ancho, x1 = (x + 1) * imagen.ancho;  // in units of 1 / w
      uint64_t suma = 0, area = 0;
      for (size_t sy = y0 / h; sy * h < y1; ++sy) {
        const uint64_t alto_bajo = std::min((sy + 1) * h, y1) - std::max(sy * h, y0);
        for (size_t sx = x0 / w; sx * w < x1; ++sx) {
          const uint64_t ancho_bajo = std::min((sx + 1) * w, x1) - std::max(sx * w, x0);
          suma += alto_bajo * ancho_bajo * imagen.en(sx, sy);
          area += alto_bajo * ancho_bajo;
        }
      }
      out.en(x, y) = static_cast<uint8_t>((suma + area / 2) / area);
    }
  }
  return out;
}

}  // namespace ayllu_prueba
