#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <fmt/format.h>
#include <png.h>
#include <qr/qr.h>

#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace qr {
namespace {

// What the PNG decoder left behind. It is a plain structure because libpng reports errors
// by a long jump out of the decoding function, which must not skip any destructor; the
// buffers are malloc'd and freed by `liberar`.
struct Decodificado {
  enum class Estado { Bien, ErrorDecodificador, Profundidad, TipoDeColor, Desmedido };

  Estado estado = Estado::Bien;
  char mensaje[256] = {};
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
  d->estado = Decodificado::Estado::ErrorDecodificador;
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
    d->estado = Decodificado::Estado::ErrorDecodificador;
    std::snprintf(d->mensaje, sizeof d->mensaje, "no se pudo crear el decodificador");
    return;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    d->estado = Decodificado::Estado::ErrorDecodificador;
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
  if (d->profundidad != 8) {
    d->estado = Decodificado::Estado::Profundidad;
  } else if (d->tipo_color == PNG_COLOR_TYPE_PALETTE) {
    d->estado = Decodificado::Estado::TipoDeColor;
  } else {
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    d->bytes_por_fila = png_get_rowbytes(png, info);
    const uint64_t filas = d->alto;
    const uint64_t por_fila = d->bytes_por_fila;
    if (filas != 0 && por_fila > UINT64_MAX / filas) {
      d->estado = Decodificado::Estado::Desmedido;
    } else if (por_fila * filas > kMemoriaMaxima || filas > SIZE_MAX / sizeof(png_bytep)) {
      d->estado = Decodificado::Estado::ErrorDecodificador;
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
        fmt::format("{}×{} no cierra con {} bytes", ancho, alto, pixeles.size())));
  }
  // The detector indexes pixels with int; larger images cannot be handed to it.
  if (ancho > INT_MAX || alto > INT_MAX || ancho * alto > static_cast<size_t>(INT_MAX)) {
    return std::unexpected(ErrorLectura::imagen_ilegible(
        fmt::format("{}×{} es demasiado grande para el detector", ancho, alto)));
  }
  ZXing::DecodeHints pistas;
  pistas.setFormats(ZXing::BarcodeFormat::QRCode);
  pistas.setTryHarder(true);
  pistas.setReturnErrors(true);
  ZXing::Results resultados;
  // The detector reports its own failures as values, but it is a C++ library that may
  // throw; nothing it throws is let out of this library.
  try {
    const ZXing::ImageView imagen(pixeles.data(), static_cast<int>(ancho), static_cast<int>(alto),
                                  ZXing::ImageFormat::Lum);
    resultados = ZXing::ReadBarcodes(imagen, pistas);
    if (resultados.empty()) {
      // The general detector drops symbols whose data does not decode. A second look that
      // takes the image as one clean symbol still finds such a code, so that a damaged
      // code is reported as damaged rather than as absent.
      pistas.setIsPure(true);
      ZXing::Result puro = ZXing::ReadBarcode(imagen, pistas);
      if (puro.isValid() || puro.error()) resultados.push_back(std::move(puro));
    }
  } catch (const std::exception& error) {
    return std::unexpected(ErrorLectura::codigo_danado(error.what()));
  }
  if (resultados.empty()) return std::unexpected(ErrorLectura::sin_codigo());

  std::vector<base::Bytes> datos;
  datos.reserve(resultados.size());
  for (const ZXing::Result& resultado : resultados) {
    if (!resultado.isValid())
      return std::unexpected(ErrorLectura::codigo_danado(nombre_de_error(resultado.error())));
    const ZXing::ByteArray& bytes = resultado.bytes();
    datos.emplace_back(bytes.begin(), bytes.end());
  }
  return datos;
}

Lectura leer_png(base::ByteView archivo) {
  Fuente fuente{archivo.data(), archivo.size(), 0};
  Decodificado d;
  decodificar(&fuente, &d);
  switch (d.estado) {
    case Decodificado::Estado::Bien:
      break;
    case Decodificado::Estado::ErrorDecodificador:
      return std::unexpected(ErrorLectura::imagen_ilegible(d.mensaje));
    case Decodificado::Estado::Desmedido:
      return std::unexpected(
          ErrorLectura::imagen_ilegible("la imagen declara un tamaño que no entra en memoria"));
    case Decodificado::Estado::Profundidad:
      return std::unexpected(ErrorLectura::imagen_ilegible(
          fmt::format("profundidad {} bits: sólo 8 bits por canal", d.profundidad)));
    case Decodificado::Estado::TipoDeColor:
      return std::unexpected(ErrorLectura::imagen_ilegible("tipo de color no soportado: " +
                                                           nombre_de_tipo(d.tipo_color)));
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
      return std::unexpected(ErrorLectura::imagen_ilegible("tipo de color no soportado: " +
                                                           nombre_de_tipo(d.tipo_color)));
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
