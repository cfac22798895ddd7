#include <png.h>
#include <qr/qr.h>

#include <cstring>

namespace qr {

std::expected<base::Bytes, std::string> png(const QrMatriz& matriz, size_t modulo, size_t margen) {
  const size_t s = modulo == 0 ? 1 : modulo;
  const size_t n = matriz.ancho;
  if (matriz.modulos.size() != n * n)
    return std::unexpected(std::string("la matriz no tiene ancho × ancho módulos"));
  // The side must fit libpng's 31-bit dimensions; check without overflowing.
  constexpr size_t kLadoMaximo = 0x7fffffff;
  if (n > kLadoMaximo || margen > kLadoMaximo || n + 2 * margen > kLadoMaximo / s)
    return std::unexpected(std::string("la imagen sería demasiado grande"));
  const size_t lado = s * (n + 2 * margen);
  if (lado == 0) return std::unexpected(std::string("la imagen no tendría píxeles"));
  // The largest symbol at a generous module size stays far below this; anything larger is
  // a caller's mistake that would otherwise end in a failed allocation.
  constexpr size_t kPixelesMaximos = size_t{64} << 20;
  if (lado > kPixelesMaximos / lado)
    return std::unexpected(std::string("la imagen sería demasiado grande"));

  std::vector<uint8_t> pixeles(lado * lado * 4, 255);
  for (size_t fila = 0; fila < n; ++fila) {
    for (size_t columna = 0; columna < n; ++columna) {
      if (!matriz.oscuro(fila, columna)) continue;
      const size_t x0 = (margen + columna) * s;
      const size_t y0 = (margen + fila) * s;
      for (size_t y = y0; y < y0 + s; ++y) {
        uint8_t* p = &pixeles[(y * lado + x0) * 4];
        for (size_t x = 0; x < s; ++x, p += 4) {
          p[0] = p[1] = p[2] = 0;
          p[3] = 255;
        }
      }
    }
  }

  return png_rgba(lado, lado, pixeles);
}

std::expected<base::Bytes, std::string> png_rgba(size_t ancho, size_t alto, base::ByteView rgba) {
  constexpr size_t kLadoMaximo = 0x7fffffff;
  if (ancho == 0 || alto == 0) return std::unexpected(std::string("la imagen no tendría píxeles"));
  if (ancho > kLadoMaximo || alto > kLadoMaximo || rgba.size() / 4 / ancho < alto)
    return std::unexpected(std::string("faltan píxeles para ancho × alto"));
  png_image imagen;
  std::memset(&imagen, 0, sizeof imagen);
  imagen.version = PNG_IMAGE_VERSION;
  imagen.width = static_cast<png_uint_32>(ancho);
  imagen.height = static_cast<png_uint_32>(alto);
  imagen.format = PNG_FORMAT_RGBA;
  png_alloc_size_t tamano = 0;
  if (!png_image_write_to_memory(&imagen, nullptr, &tamano, 0, rgba.data(), 0, nullptr))
    return std::unexpected(std::string(imagen.message));
  base::Bytes out(tamano);
  if (!png_image_write_to_memory(&imagen, out.data(), &tamano, 0, rgba.data(), 0, nullptr))
    return std::unexpected(std::string(imagen.message));
  out.resize(tamano);
  return out;
}

}  // namespace qr
