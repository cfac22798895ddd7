#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <fmt/format.h>
#include <png.h>
#include <qr/qr.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace qr {
namespace {

// What the PNG decoder left behind. It is a plain structure because libpng reports errors
// by a long jump out of the decoding function, which must not skip any destructor; the
// buffers are malloc'd and freed by `liberar`.
struct Decodificado {
  using Causa = ErrorLectura::Causa;

  Causa causa = Causa::Ninguna;  // `Ninguna` once the pixels were decoded
  char mensaje[256] = {};
  bool con_cabecera = false;  // the header was read: the fields below hold what it declares
  png_uint_32 ancho = 0;
  png_uint_32 alto = 0;
  int profundidad = 0;
  int tipo_color = 0;
  size_t bytes_por_fila = 0;
  uint8_t* pixeles = nullptr;
  png_bytep* filas = nullptr;
};

struct Fuente {
  const uint8_t* datos;
  size_t tamano;
  size_t posicion;
};

void liberar(Decodificado& d) {
  std::free(d.pixeles);
  std::free(d.filas);
  d.pixeles = nullptr;
  d.filas = nullptr;
}

void al_fallar(png_structp png, png_const_charp mensaje) {
  auto* d = static_cast<Decodificado*>(png_get_error_ptr(png));
  d->causa = Decodificado::Causa::Danada;
  std::snprintf(d->mensaje, sizeof d->mensaje, "%s", mensaje ? mensaje : "error del decodificador");
  png_longjmp(png, 1);
}

void al_advertir(png_structp, png_const_charp) {}

void leer_bytes(png_structp png, png_bytep destino, size_t cuantos) {
  auto* fuente = static_cast<Fuente*>(png_get_io_ptr(png));
  if (cuantos > fuente->tamano - fuente->posicion)
    png_error(png, "el archivo PNG termina antes de tiempo");
  std::memcpy(destino, fuente->datos + fuente->posicion, cuantos);
  fuente->posicion += cuantos;
}

// Decodes the first image of a PNG file without any transformation of its pixels.
void decodificar(Fuente* fuente, Decodificado* d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, al_fallar, al_advertir);
  if (png == nullptr) {
    d->causa = Decodificado::Causa::Danada;
    std::snprintf(d->mensaje, sizeof d->mensaje, "no se pudo crear el decodificador");
    return;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    d->causa = Decodificado::Causa::Danada;
    std::snprintf(d->mensaje, sizeof d->mensaje, "no se pudo crear el decodificador");
    return;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    liberar(*d);
    return;
  }
  png_set_read_fn(png, fuente, leer_bytes);
  png_set_chunk_malloc_max(png, kMemoriaMaxima);
  png_read_info(png, info);

  d->ancho = png_get_image_width(png, info);
  d->alto = png_get_image_height(png, info);
  d->profundidad = png_get_bit_depth(png, info);
  d->tipo_color = png_get_color_type(png, info);
  d->con_cabecera = true;
  if (d->profundidad != 8) {
    d->causa = Decodificado::Causa::Profundidad;
  } else if (d->tipo_color == PNG_COLOR_TYPE_PALETTE) {
    d->causa = Decodificado::Causa::TipoDeColor;
  } else {
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    d->bytes_por_fila = png_get_rowbytes(png, info);
    const uint64_t filas = d->alto;
    const uint64_t por_fila = d->bytes_por_fila;
    if (filas != 0 && por_fila > UINT64_MAX / filas) {
      d->causa = Decodificado::Causa::Desmedida;
    } else if (por_fila * filas > kMemoriaMaxima || filas > SIZE_MAX / sizeof(png_bytep)) {
      d->causa = Decodificado::Causa::Grande;
      std::snprintf(d->mensaje, sizeof d->mensaje,
                    "la imagen necesita más de 64 MiB de memoria al decodificarse");
    } else {
      d->pixeles = static_cast<uint8_t*>(std::malloc(por_fila * filas));
      d->filas = static_cast<png_bytep*>(std::malloc(filas * sizeof(png_bytep)));
      if (d->pixeles == nullptr || d->filas == nullptr) png_error(png, "sin memoria");
      for (uint64_t y = 0; y < filas; ++y) d->filas[y] = d->pixeles + y * por_fila;
      png_read_image(png, d->filas);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
}

std::string nombre_de_tipo(int tipo_color) {
  switch (tipo_color) {
    case PNG_COLOR_TYPE_GRAY:
      return "gris";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "gris con alfa";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "RGBA";
    case PNG_COLOR_TYPE_PALETTE:
      return "indexado (paleta)";
    default:
      return fmt::format("tipo {}", tipo_color);
  }
}

ErrorLectura::Color color_de(int tipo_color) {
  switch (tipo_color) {
    case PNG_COLOR_TYPE_GRAY:
      return ErrorLectura::Color::Gris;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return ErrorLectura::Color::GrisConAlfa;
    case PNG_COLOR_TYPE_RGB:
      return ErrorLectura::Color::Rgb;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return ErrorLectura::Color::Rgba;
    case PNG_COLOR_TYPE_PALETTE:
      return ErrorLectura::Color::Paleta;
    default:
      return ErrorLectura::Color::Otro;
  }
}

std::string nombre_de_error(const ZXing::Error& error) {
  std::string nombre;
  switch (error.type()) {
    case ZXing::Error::Type::Format:
      nombre = "error de formato";
      break;
    case ZXing::Error::Type::Checksum:
      nombre = "error de corrección";
      break;
    case ZXing::Error::Type::Unsupported:
      nombre = "no soportado";
      break;
    case ZXing::Error::Type::None:
      nombre = "símbolo no válido";
      break;
  }
  if (!error.msg().empty()) nombre += " (" + error.msg() + ")";
  return nombre;
}

// The look a general reader takes: every code anywhere in the image, at any angle, also in
// the image reduced, binarised by the local average.
ZXing::DecodeHints pistas_generales() {
  ZXing::DecodeHints pistas;
  pistas.setFormats(ZXing::BarcodeFormat::QRCode);
  pistas.setTryHarder(true);
  pistas.setReturnErrors(true);
  return pistas;
}

// The image `factor` times larger, each pixel interpolated between its neighbours.
std::vector<uint8_t> ampliada(size_t ancho, size_t alto, base::ByteView pixeles, size_t factor) {
  const size_t w = ancho * factor;
  std::vector<uint8_t> out(w * alto * factor);
  // The source coordinate of each pixel's centre, in 256ths, and the two neighbours it falls
  // between, for one axis.
  struct Paso {
    size_t antes, despues;
    uint32_t peso;  // of `despues`, out of 256
  };
  const auto pasos = [factor](size_t lado) {
    std::vector<Paso> out(lado * factor);
    for (size_t i = 0; i < out.size(); ++i) {
      const int64_t centro =
          (static_cast<int64_t>(2 * i + 1) * 256) / static_cast<int64_t>(2 * factor) - 128;
      const int64_t antes = std::max<int64_t>(centro, 0) / 256;
      const size_t despues = std::min<size_t>(static_cast<size_t>(antes) + 1, lado - 1);
      const uint32_t peso = static_cast<uint32_t>(std::max<int64_t>(centro - antes * 256, 0));
      out[i] = {static_cast<size_t>(antes), despues, peso};
    }
    return out;
  };
  const std::vector<Paso> xs = pasos(ancho), ys = pasos(alto);
  for (size_t y = 0; y < ys.size(); ++y) {
    const uint8_t* arriba = pixeles.data() + ys[y].antes * ancho;
    const uint8_t* abajo = pixeles.data() + ys[y].despues * ancho;
    const uint32_t py = ys[y].peso;
    for (size_t x = 0; x < xs.size(); ++x) {
      const Paso& px = xs[x];
      const uint32_t fila_arriba =
          arriba[px.antes] * (256 - px.peso) + arriba[px.despues] * px.peso;
      const uint32_t fila_abajo = abajo[px.antes] * (256 - px.peso) + abajo[px.despues] * px.peso;
      out[y * w + x] =
          static_cast<uint8_t>((fila_arriba * (256 - py) + fila_abajo * py + 32768) >> 16);
    }
  }
  return out;
}

// The most pixels an enlarged image may have: a window's screenshot scaled to a third, made
// three times larger, and no photograph.
constexpr size_t kPixelesAmpliados = size_t{4096} * 4096;

// What one look found: the data of every code, or the first code seen and not read.
struct Vistazo {
  std::vector<base::Bytes> datos;
  std::optional<ZXing::Error> danado;
  bool algo() const { return !datos.empty() || danado.has_value(); }
};

Vistazo mirar(const ZXing::Results& resultados) {
  Vistazo v;
  for (const ZXing::Result& resultado : resultados) {
    // A look that found nothing still answers with a result, without an error.
    if (!resultado.isValid() && !resultado.error()) continue;
    if (!resultado.isValid()) {
      v.danado = resultado.error();
      v.datos.clear();
      return v;
    }
    const ZXing::ByteArray& bytes = resultado.bytes();
    v.datos.emplace_back(bytes.begin(), bytes.end());
  }
  return v;
}

// The looks, from the cheapest on, until one reads every code it sees.
Lectura buscar(size_t ancho, size_t alto, base::ByteView pixeles) {
  std::optional<ZXing::Error> danado;
  // Whether this look ends the search; a code it saw and could not read is remembered.
  const auto basta = [&](const Vistazo& v) {
    if (v.danado && !danado) danado = v.danado;
    return !v.datos.empty();
  };
  const ZXing::ImageView imagen(pixeles.data(), static_cast<int>(ancho), static_cast<int>(alto),
                                ZXing::ImageFormat::Lum);
  ZXing::DecodeHints pistas = pistas_generales();
  if (Vistazo v = mirar(ZXing::ReadBarcodes(imagen, pistas)); basta(v)) return std::move(v.datos);
  // The general detector drops symbols whose data does not decode. A look that takes the
  // image as one clean symbol still finds such a code, so that a damaged code is reported as
  // damaged rather than as absent.
  ZXing::DecodeHints puro = pistas;
  puro.setIsPure(true);
  if (Vistazo v = mirar({ZXing::ReadBarcode(imagen, puro)}); basta(v)) return std::move(v.datos);
  // A screenshot scaled down leaves one or two pixels a module, blurred into their
  // neighbours: enlarged, the modules stand apart again for the local-average binariser, and
  // a fixed threshold keeps the modules a local average takes for flat.
  for (const size_t factor : {size_t{2}, size_t{3}}) {
    if (ancho * alto > kPixelesAmpliados / (factor * factor)) break;
    const std::vector<uint8_t> grande = ampliada(ancho, alto, pixeles, factor);
    const ZXing::ImageView vista(grande.data(), static_cast<int>(ancho * factor),
                                 static_cast<int>(alto * factor), ZXing::ImageFormat::Lum);
    for (const ZXing::Binarizer binarizador :
         {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::FixedThreshold}) {
      ZXing::DecodeHints ampliadas = pistas;
      ampliadas.setTryDownscale(false);
      ampliadas.setBinarizer(binarizador);
      if (Vistazo v = mirar(ZXing::ReadBarcodes(vista, ampliadas)); basta(v))
        return std::move(v.datos);
    }
  }
  if (danado) return std::unexpected(ErrorLectura::codigo_danado(nombre_de_error(*danado)));
  return std::unexpected(ErrorLectura::sin_codigo());
}

}  // namespace

std::string display(const ErrorLectura& error) {
  switch (error.tipo) {
    case ErrorLectura::Tipo::ImagenIlegible:
      return "no se pudo abrir la imagen: " + error.detalle;
    case ErrorLectura::Tipo::SinCodigo:
      return "no hay ningún código en esta imagen";
    case ErrorLectura::Tipo::CodigoDanado:
      return "hay un código pero está dañado y no se pudo leer: " + error.detalle;
  }
  return {};
}

Lectura leer_gris(size_t ancho, size_t alto, base::ByteView pixeles) {
  const bool sin_desborde = ancho == 0 || alto <= SIZE_MAX / ancho;
  if (ancho == 0 || alto == 0 || !sin_desborde || pixeles.size() < ancho * alto) {
    return std::unexpected(ErrorLectura::imagen_ilegible(
        fmt::format("{}×{} no cierra con {} bytes", ancho, alto, pixeles.size()),
        ErrorLectura::Causa::Medidas));
  }
  // The detector indexes pixels with int; larger images cannot be handed to it.
  if (ancho > INT_MAX || alto > INT_MAX || ancho * alto > static_cast<size_t>(INT_MAX)) {
    return std::unexpected(ErrorLectura::imagen_ilegible(
        fmt::format("{}×{} es demasiado grande para el detector", ancho, alto),
        ErrorLectura::Causa::Grande));
  }
  // The detector reports its own failures as values, but it is a C++ library that may
  // throw; nothing it throws is let out of this library.
  try {
    return buscar(ancho, alto, pixeles);
  } catch (const std::exception& error) {
    return std::unexpected(ErrorLectura::codigo_danado(error.what()));
  }
}

Lectura leer_png(base::ByteView archivo) {
  Fuente fuente{archivo.data(), archivo.size(), 0};
  Decodificado d;
  decodificar(&fuente, &d);
  std::optional<ErrorLectura::Cabecera> cabecera;
  if (d.con_cabecera)
    cabecera = ErrorLectura::Cabecera{d.ancho, d.alto, static_cast<uint8_t>(d.profundidad),
                                      color_de(d.tipo_color)};
  const auto ilegible = [&](std::string detalle) {
    return std::unexpected(ErrorLectura::imagen_ilegible(std::move(detalle), d.causa, cabecera));
  };
  switch (d.causa) {
    case Decodificado::Causa::Ninguna:
      break;
    case Decodificado::Causa::Danada:
    case Decodificado::Causa::Grande:
    case Decodificado::Causa::Medidas:
      return ilegible(d.mensaje);
    case Decodificado::Causa::Desmedida:
      return ilegible("la imagen declara un tamaño que no entra en memoria");
    case Decodificado::Causa::Profundidad:
      return ilegible(fmt::format("profundidad {} bits: sólo 8 bits por canal", d.profundidad));
    case Decodificado::Causa::TipoDeColor:
      return ilegible("tipo de color no soportado: " + nombre_de_tipo(d.tipo_color));
  }

  size_t canales = 0;
  switch (d.tipo_color) {
    case PNG_COLOR_TYPE_GRAY:
      canales = 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      canales = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
      canales = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      canales = 4;
      break;
    default:
      liberar(d);
      return std::unexpected(ErrorLectura::imagen_ilegible(
          "tipo de color no soportado: " + nombre_de_tipo(d.tipo_color),
          ErrorLectura::Causa::TipoDeColor, cabecera));
  }
  const size_t ancho = d.ancho;
  const size_t alto = d.alto;
  base::Bytes gris(ancho * alto);
  for (size_t y = 0; y < alto; ++y) {
    const uint8_t* fila = d.pixeles + y * d.bytes_por_fila;
    for (size_t x = 0; x < ancho; ++x) {
      const uint8_t* p = fila + x * canales;
      gris[y * ancho + x] =
          canales >= 3 ? static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u)
                       : p[0];
    }
  }
  liberar(d);
  return leer_gris(ancho, alto, gris);
}

}  // namespace qr
