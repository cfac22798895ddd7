// QR symbols: the modules of a symbol carrying a byte string, the symbol drawn as a PNG
// image (through a writer of any RGBA image), and the byte strings carried by the codes
// found in a PNG or greyscale image.
//
// Symbols are always made at error-correction level M with the data in byte mode, in the
// smallest version (1 to 40) that holds it; Micro QR is never used.
//
// Every function here is pure and may be called from any thread.
#pragma once

#include <base/bytes.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace qr {

// The modules of one symbol, row by row from the top-left corner: entry y * ancho + x is
// the module in row y, column x, true when dark. The quiet zone is not included.
struct QrMatriz {
  std::vector<bool> modulos;
  size_t ancho = 0;  // modules per side, 21 + 4 * (version - 1)

  bool oscuro(size_t fila, size_t columna) const { return modulos[fila * ancho + columna]; }
  friend bool operator==(const QrMatriz&, const QrMatriz&) = default;
};

// The symbol for `datos`, or "qr: no codifica (…) — N bytes, demasiado" when the data does
// not fit in a version-40 symbol at level M (2331 bytes).
std::expected<QrMatriz, std::string> matriz(base::ByteView datos);

// A square RGBA PNG: `modulo` pixels per module (0 counts as 1) and a white quiet zone of
// `margen` modules on every side; dark modules black, everything else white, all opaque.
std::expected<base::Bytes, std::string> png(const QrMatriz& matriz, size_t modulo, size_t margen);

// Any RGBA image of `ancho` × `alto` pixels (4 bytes each, row by row) as a PNG with its
// alpha channel; bytes beyond ancho × alto × 4 are ignored, fewer is an error.
std::expected<base::Bytes, std::string> png_rgba(size_t ancho, size_t alto, base::ByteView rgba);

// Why an image did not yield the data of its codes.
struct ErrorLectura {
  enum class Tipo { ImagenIlegible, SinCodigo, CodigoDanado };

  // What kept an image from being read at all, for `ImagenIlegible`; `Ninguna` otherwise.
  enum class Causa : uint8_t {
    Ninguna,
    Danada,       // the decoder refused the file: damaged, cut short, or no PNG at all
    Profundidad,  // a PNG of other than 8 bits per channel
    TipoDeColor,  // a PNG of indexed colour (a palette)
    Desmedida,    // a PNG whose declared size cannot even be computed
    Grande,       // pixels that would take more than the reader takes at once
    Medidas,      // a grey image whose pixels do not fill its width × height
  };

  // A PNG's colour type, as its header declares it.
  enum class Color : uint8_t { Gris, GrisConAlfa, Rgb, Rgba, Paleta, Otro };

  // What a PNG's header declares, kept whenever the header itself was read.
  struct Cabecera {
    uint32_t ancho = 0, alto = 0;
    uint8_t profundidad = 0;  // bits per channel, or per pixel for a palette
    Color color = Color::Otro;
    friend bool operator==(const Cabecera&, const Cabecera&) = default;
  };

  Tipo tipo;
  std::string detalle;  // empty for SinCodigo
  Causa causa = Causa::Ninguna;
  std::optional<Cabecera> cabecera;

  static ErrorLectura imagen_ilegible(std::string detalle, Causa causa = Causa::Danada,
                                      std::optional<Cabecera> cabecera = std::nullopt) {
    return {Tipo::ImagenIlegible, std::move(detalle), causa, cabecera};
  }
  static ErrorLectura sin_codigo() { return {Tipo::SinCodigo, {}}; }
  static ErrorLectura codigo_danado(std::string detalle) {
    return {Tipo::CodigoDanado, std::move(detalle)};
  }

  friend bool operator==(const ErrorLectura&, const ErrorLectura&) = default;
};

std::string display(const ErrorLectura& error);

using Lectura = std::expected<std::vector<base::Bytes>, ErrorLectura>;

// The most bytes the decoded pixels of a PNG may take: 64 MiB.
inline constexpr uint64_t kMemoriaMaxima = uint64_t{64} << 20;

// The data of every QR code in a PNG file with 8 bits per channel (greyscale, grey with
// alpha, RGB or RGBA; alpha is ignored). Images whose decoded pixels would take more than
// `kMemoriaMaxima` bytes are refused. A refused PNG's error says why as a `Causa`, with what
// its header declares once that was read.
Lectura leer_png(base::ByteView archivo);

// The data of every QR code in a greyscale image of `ancho` × `alto` pixels, one byte per
// pixel row by row (0 black, 255 white); bytes beyond ancho × alto are ignored.
//
// A code is looked for as a common reader looks for it in a screenshot that was scaled down
// before it was sent: the image as it is, the image taken as one clean symbol, and then, for
// an image small enough, the image enlarged two and three times, where modules of one or two
// pixels that a blur has merged stand apart again. The first look that reads every code it
// finds gives the data; a code found in some look and read in none is `CodigoDanado`.
Lectura leer_gris(size_t ancho, size_t alto, base::ByteView pixeles);

}  // namespace qr
