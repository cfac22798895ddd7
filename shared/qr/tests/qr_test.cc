#include <ayllu_prueba/imagen.h>
#include <gtest/gtest.h>
#include <png.h>
#include <qr/qr.h>

#include <cstring>
#include <string>

namespace AYLLU_ARCHIVO_PRUEBA {

base::Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Writes pixels with libpng's own simplified writer, so the reader is tested on files it
// did not make itself.
base::Bytes escribir_png(uint32_t ancho, uint32_t alto, uint32_t formato, const void* pixeles,
                         const void* paleta = nullptr, int colores = 0) {
  png_image imagen;
  std::memset(&imagen, 0, sizeof imagen);
  imagen.version = PNG_IMAGE_VERSION;
  imagen.width = ancho;
  imagen.height = alto;
  imagen.format = formato;
  imagen.colormap_entries = static_cast<png_uint_32>(colores);
  png_alloc_size_t tamano = 0;
  EXPECT_TRUE(png_image_write_to_memory(&imagen, nullptr, &tamano, 0, pixeles, 0, paleta));
  base::Bytes out(tamano);
  EXPECT_TRUE(png_image_write_to_memory(&imagen, out.data(), &tamano, 0, pixeles, 0, paleta));
  out.resize(tamano);
  return out;
}

// A greyscale PNG of `bits` bits per pixel, from its packed rows, with libpng's full writer
// (its simplified one writes 8 bits at least).
base::Bytes escribir_png_de_bits(uint32_t ancho, uint32_t alto, int bits, const uint8_t* filas) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  base::Bytes out;
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep datos, size_t largo) {
        auto* destino = static_cast<base::Bytes*>(png_get_io_ptr(p));
        destino->insert(destino->end(), datos, datos + largo);
      },
      nullptr);
  png_set_IHDR(png, info, ancho, alto, bits, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t por_fila = (size_t{ancho} * static_cast<size_t>(bits) + 7) / 8;
  for (uint32_t y = 0; y < alto; ++y) png_write_row(png, filas + y * por_fila);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

uint32_t crc32(const uint8_t* datos, size_t largo) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < largo; ++i) {
    crc ^= datos[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG made of its signature, a header chunk declaring the given size, an empty data
// chunk and an end chunk:
// enough for a reader to decide whether it would hold the pixels.
base::Bytes solo_cabecera(uint32_t ancho, uint32_t alto) {
  base::Bytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  auto trozo = [&](const char* tipo, const std::vector<uint8_t>& datos) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(datos.size() >> (8 * i)));
    std::vector<uint8_t> cuerpo(tipo, tipo + 4);
    cuerpo.insert(cuerpo.end(), datos.begin(), datos.end());
    out.insert(out.end(), cuerpo.begin(), cuerpo.end());
    const uint32_t crc = crc32(cuerpo.data(), cuerpo.size());
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  };
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {ancho, alto})
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<uint8_t>(v >> (8 * i)));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8 bits, greyscale, no interlace
  trozo("IHDR", ihdr);
  trozo("IDAT", {});
  trozo("IEND", {});
  return out;
}

struct Rgba {
  uint32_t ancho = 0;
  uint32_t alto = 0;
  std::vector<uint8_t> pixeles;
};

Rgba decodificar_rgba(const base::Bytes& archivo) {
  png_image imagen;
  std::memset(&imagen, 0, sizeof imagen);
  imagen.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&imagen, archivo.data(), archivo.size()));
  imagen.format = PNG_FORMAT_RGBA;
  Rgba out{imagen.width, imagen.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(imagen))};
  EXPECT_TRUE(png_image_finish_read(&imagen, nullptr, out.pixeles.data(), 0, nullptr));
  return out;
}

TEST(QrMatriz, EmptyDataIsVersionOne) {
  auto m = qr::matriz({});
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->ancho, 21u);
  EXPECT_EQ(m->modulos.size(), 441u);
}

TEST(QrMatriz, LargestByteModeSymbolAndOneByteTooMany) {
  const base::Bytes cabe(2331, 0xff);
  auto m = qr::matriz(cabe);
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->ancho, 177u);

  const base::Bytes no_cabe(2332, 0xff);
  auto error = qr::matriz(no_cabe);
  ASSERT_FALSE(error.has_value());
  EXPECT_TRUE(error.error().starts_with("qr: no codifica (")) << error.error();
  EXPECT_TRUE(error.error().ends_with(") — 2332 bytes, demasiado")) << error.error();
}

TEST(QrMatriz, FinderPatternsSitInThreeCorners) {
  auto m = qr::matriz(bytes_of("constancia"));
  ASSERT_TRUE(m.has_value());
  const size_t n = m->ancho;
  const size_t esquinas[3][2] = {{0, 0}, {0, n - 7}, {n - 7, 0}};
  for (const auto& esquina : esquinas) {
    for (size_t y = 0; y < 7; ++y) {
      for (size_t x = 0; x < 7; ++x) {
        const size_t anillo = std::min(std::min(y, x), std::min(6 - y, 6 - x));
        const bool esperado = anillo != 1;  // dark ring, light ring, dark 3 × 3 centre
        EXPECT_EQ(m->oscuro(esquina[0] + y, esquina[1] + x), esperado)
            << "corner " << esquina[0] << "," << esquina[1] << " at " << y << "," << x;
      }
    }
  }
  // The separator beside the top-left pattern is light.
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_FALSE(m->oscuro(7, i));
    EXPECT_FALSE(m->oscuro(i, 7));
  }
}

TEST(QrPng, GeometryBorderAndColours) {
  auto m = qr::matriz(bytes_of("hola"));
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->ancho, 21u);
  auto archivo = qr::png(*m, 4, 4);
  ASSERT_TRUE(archivo.has_value()) << archivo.error();
  const uint8_t firma[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  ASSERT_GE(archivo->size(), 8u);
  EXPECT_EQ(std::memcmp(archivo->data(), firma, 8), 0);
  // IHDR: width, height, depth 8, colour type 6, no interlace.
  EXPECT_EQ((*archivo)[24], 8);
  EXPECT_EQ((*archivo)[25], 6);
  EXPECT_EQ((*archivo)[28], 0);

  const Rgba imagen = decodificar_rgba(*archivo);
  ASSERT_EQ(imagen.ancho, 116u);
  ASSERT_EQ(imagen.alto, 116u);
  auto pixel = [&](size_t x, size_t y) { return &imagen.pixeles[(y * 116 + x) * 4]; };
  for (size_t y = 0; y < 116; ++y) {
    for (size_t x = 0; x < 116; ++x) {
      const uint8_t* p = pixel(x, y);
      ASSERT_EQ(p[3], 255);
      const bool borde = x < 16 || y < 16 || x >= 100 || y >= 100;
      const bool oscuro = !borde && m->oscuro((y - 16) / 4, (x - 16) / 4);
      const uint8_t esperado = oscuro ? 0 : 255;
      ASSERT_TRUE(p[0] == esperado && p[1] == esperado && p[2] == esperado) << x << "," << y;
    }
  }
  EXPECT_EQ(pixel(16, 16)[0], 0);
  EXPECT_EQ(pixel(15, 16)[0], 255);

  EXPECT_EQ(qr::png(*m, 0, 2), qr::png(*m, 1, 2));
}

TEST(QrPng, AnyRgbaImageKeepsItsPixelsAndShortBuffersAreRefused) {
  const std::vector<uint8_t> pixeles{10,  20,  30,  255, 40, 50, 60, 128, 0, 0, 0, 0,
                                     255, 255, 255, 255, 1,  2,  3,  4,   5, 6, 7, 8};
  const auto archivo = qr::png_rgba(3, 2, pixeles);
  ASSERT_TRUE(archivo) << archivo.error();
  const Rgba imagen = decodificar_rgba(*archivo);
  EXPECT_EQ(imagen.ancho, 3u);
  EXPECT_EQ(imagen.alto, 2u);
  EXPECT_EQ(imagen.pixeles, pixeles);

  struct Case {
    size_t ancho, alto, bytes;
  };
  for (const Case& c : {Case{3, 2, 23}, Case{0, 2, 24}, Case{3, 0, 24}, Case{1, 1, 0}})
    EXPECT_FALSE(qr::png_rgba(c.ancho, c.alto, std::span(pixeles).first(c.bytes)))
        << c.ancho << "x" << c.alto << " from " << c.bytes;
}

TEST(QrLectura, PngRoundTripCarriesExactBytes) {
  base::Bytes datos = bytes_of("a\0b\xff\x01 constancia");
  datos.push_back(0);
  auto m = qr::matriz(datos);
  ASSERT_TRUE(m.has_value());
  auto archivo = qr::png(*m, 3, 4);
  ASSERT_TRUE(archivo.has_value());
  auto leidos = qr::leer_png(*archivo);
  ASSERT_TRUE(leidos.has_value()) << qr::display(leidos.error());
  ASSERT_EQ(leidos->size(), 1u);
  EXPECT_EQ((*leidos)[0], datos);
}

TEST(QrLectura, AlphaIsIgnored) {
  const auto datos = bytes_of("transparente");
  auto m = qr::matriz(datos);
  ASSERT_TRUE(m.has_value());
  Rgba imagen = decodificar_rgba(*qr::png(*m, 4, 4));
  // Dark modules become fully transparent black: read as black all the same.
  for (size_t i = 0; i < imagen.pixeles.size(); i += 4) {
    if (imagen.pixeles[i] == 0) imagen.pixeles[i + 3] = 0;
  }
  auto leidos =
      qr::leer_png(escribir_png(imagen.ancho, imagen.alto, PNG_FORMAT_RGBA, imagen.pixeles.data()));
  ASSERT_TRUE(leidos.has_value()) << qr::display(leidos.error());
  EXPECT_EQ(leidos->at(0), datos);
}

TEST(QrLectura, GreyAndGreyAlphaImages) {
  const auto datos = bytes_of("gris");
  auto m = qr::matriz(datos);
  ASSERT_TRUE(m.has_value());
  const Rgba imagen = decodificar_rgba(*qr::png(*m, 4, 4));
  std::vector<uint8_t> gris, gris_alfa;
  for (size_t i = 0; i < imagen.pixeles.size(); i += 4) {
    gris.push_back(imagen.pixeles[i]);
    gris_alfa.push_back(imagen.pixeles[i]);
    gris_alfa.push_back(0);
  }
  for (auto [formato, pixeles] : {std::pair{uint32_t{PNG_FORMAT_GRAY}, &gris},
                                  std::pair{uint32_t{PNG_FORMAT_GA}, &gris_alfa}}) {
    auto leidos = qr::leer_png(escribir_png(imagen.ancho, imagen.alto, formato, pixeles->data()));
    ASSERT_TRUE(leidos.has_value()) << qr::display(leidos.error());
    EXPECT_EQ(leidos->at(0), datos);
  }
  auto directo = qr::leer_gris(imagen.ancho, imagen.alto, gris);
  ASSERT_TRUE(directo.has_value());
  EXPECT_EQ(directo->at(0), datos);
}

TEST(QrLectura, RefusedImages) {
  const uint8_t pixeles[16] = {0, 255, 0, 255, 255, 0, 255, 0, 0, 255, 0, 255, 255, 0, 255, 0};
  uint8_t paleta[256 * 3];
  for (size_t i = 0; i < sizeof paleta; ++i) paleta[i] = static_cast<uint8_t>(i / 3);
  const uint16_t pixeles16[16] = {};
  const auto indexado = escribir_png(4, 4, PNG_FORMAT_RGB_COLORMAP, pixeles, paleta, 256);
  const auto dieciseis = escribir_png(4, 4, PNG_FORMAT_LINEAR_Y, pixeles16);
  const std::vector<uint8_t> blanco(64 * 64, 255);
  const auto todo_blanco = escribir_png(64, 64, PNG_FORMAT_GRAY, blanco.data());
  std::vector<uint8_t> cuadrado = blanco;
  for (size_t y = 16; y < 48; ++y)
    for (size_t x = 16; x < 48; ++x) cuadrado[y * 64 + x] = 0;
  const auto con_cuadrado = escribir_png(64, 64, PNG_FORMAT_GRAY, cuadrado.data());
  base::Bytes truncado = todo_blanco;
  truncado.resize(truncado.size() / 2);

  const uint8_t un_bit[4] = {};
  const auto bits = escribir_png_de_bits(4, 4, 1, un_bit);

  using Causa = qr::ErrorLectura::Causa;
  using Cabecera = qr::ErrorLectura::Cabecera;
  using Color = qr::ErrorLectura::Color;
  struct Caso {
    const char* nombre;
    base::Bytes archivo;
    qr::ErrorLectura::Tipo tipo;
    std::string prefijo;
    Causa causa;
    std::optional<Cabecera> cabecera;  // what the error says the header declares
  };
  const Caso casos[] = {
      {"indexed", indexado, qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: tipo de color no soportado: ", Causa::TipoDeColor,
       Cabecera{4, 4, 8, Color::Paleta}},
      {"16-bit", dieciseis, qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: profundidad ", Causa::Profundidad,
       Cabecera{4, 4, 16, Color::Gris}},
      {"1-bit", bits, qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: profundidad ", Causa::Profundidad,
       Cabecera{4, 4, 1, Color::Gris}},
      {"not a png", bytes_of("no soy un png"), qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: ", Causa::Danada, std::nullopt},
      {"empty",
       {},
       qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: ",
       Causa::Danada,
       std::nullopt},
      {"truncated", truncado, qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: ", Causa::Danada, Cabecera{64, 64, 8, Color::Gris}},
      {"declares 100000 x 100000 pixels", solo_cabecera(100000, 100000),
       qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: la imagen necesita más de 64 MiB", Causa::Grande,
       Cabecera{100000, 100000, 8, Color::Gris}},
      {"header only", solo_cabecera(8, 8), qr::ErrorLectura::Tipo::ImagenIlegible,
       "no se pudo abrir la imagen: ", Causa::Danada, Cabecera{8, 8, 8, Color::Gris}},
      {"all white", todo_blanco, qr::ErrorLectura::Tipo::SinCodigo,
       "no hay ningún código en esta imagen", Causa::Ninguna, std::nullopt},
      {"a black square, no code", con_cuadrado, qr::ErrorLectura::Tipo::SinCodigo,
       "no hay ningún código en esta imagen", Causa::Ninguna, std::nullopt},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto leidos = qr::leer_png(caso.archivo);
    ASSERT_FALSE(leidos.has_value());
    EXPECT_EQ(leidos.error().tipo, caso.tipo);
    EXPECT_TRUE(qr::display(leidos.error()).starts_with(caso.prefijo))
        << qr::display(leidos.error());
    EXPECT_EQ(leidos.error().causa, caso.causa);
    EXPECT_EQ(leidos.error().cabecera, caso.cabecera);
  }
  auto dieciseis_error = qr::leer_png(dieciseis);
  EXPECT_TRUE(qr::display(dieciseis_error.error()).ends_with(": sólo 8 bits por canal"));
}

TEST(QrLectura, GreyBufferTooShort) {
  const uint8_t cinco[5] = {};
  auto leidos = qr::leer_gris(3, 3, cinco);
  ASSERT_FALSE(leidos.has_value());
  EXPECT_EQ(qr::display(leidos.error()), "no se pudo abrir la imagen: 3×3 no cierra con 5 bytes");
  EXPECT_EQ(qr::leer_gris(0, 3, cinco).error().tipo, qr::ErrorLectura::Tipo::ImagenIlegible);
  // A product that overflows is refused, not wrapped around.
  EXPECT_EQ(qr::leer_gris(SIZE_MAX, 2, cinco).error().tipo, qr::ErrorLectura::Tipo::ImagenIlegible);
}

TEST(QrLectura, DamagedCodeIsReportedAsDamaged) {
  const auto datos = bytes_of("un codigo que se rompe por el medio, con bastante texto");
  auto m = qr::matriz(datos);
  ASSERT_TRUE(m.has_value());
  // Invert a wide band of data modules away from the finder and timing patterns: the
  // symbol is still found but its error correction cannot recover it.
  qr::QrMatriz danada = *m;
  for (size_t y = 9; y < 21; ++y)
    for (size_t x = 9; x < 21; ++x) danada.modulos[y * danada.ancho + x] = !danada.oscuro(y, x);
  auto leidos = qr::leer_png(*qr::png(danada, 4, 4));
  ASSERT_FALSE(leidos.has_value());
  EXPECT_EQ(leidos.error().tipo, qr::ErrorLectura::Tipo::CodigoDanado)
      << qr::display(leidos.error());
  EXPECT_TRUE(qr::display(leidos.error())
                  .starts_with("hay un código pero está dañado y no se pudo leer: "));
}

// A code as a screenshot carries it: drawn at three pixels a module, as the application shows
// it, then the picture scaled down, each pixel the mean of those it covers. Down to under two
// pixels a module its data reads, also inside a larger dark picture; a picture scaled until
// nothing of the code is left to read tells that no code was read.
TEST(QrLectura, ACodeScaledDownAsScreenshotsAreStillReads) {
  // As long as a certificate's token: 424 characters of its alphabet.
  std::string texto;
  for (size_t i = 0; i < 424; ++i)
    texto += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[(i * 37 + 11) % 64];
  const base::Bytes datos = bytes_of(texto);
  const auto m = qr::matriz(datos);
  ASSERT_TRUE(m);
  constexpr size_t kModulo = 3, kMargen = 4;
  const size_t lado = (m->ancho + 2 * kMargen) * kModulo;
  // The code alone, and the code in a dark picture of 1280 × 800 with text-like marks beside it.
  const auto dibujar = [&](ayllu_prueba::Gris& imagen, size_t x0, size_t y0) {
    imagen.rellenar(x0, y0, lado, lado, 255);
    for (size_t r = 0; r < m->ancho; ++r)
      for (size_t c = 0; c < m->ancho; ++c)
        if (m->oscuro(r, c))
          imagen.rellenar(x0 + (kMargen + c) * kModulo, y0 + (kMargen + r) * kModulo, kModulo,
                          kModulo, 0);
  };
  ayllu_prueba::Gris solo(lado, lado, 255);
  dibujar(solo, 0, 0);
  ayllu_prueba::Gris ventana(1280, 800, 24);
  for (size_t i = 0; i < 600; ++i)
    ventana.rellenar((i * 7919) % 1270, (i * 104729) % 790, 3 + i % 6, 6 + i % 5,
                     static_cast<uint8_t>(150 + i % 100));
  dibujar(ventana, 64, 270);

  struct Caso {
    const char* nombre;
    const ayllu_prueba::Gris* imagen;
    size_t ancho;  // scaled to this width, its height in proportion
    bool se_lee;
  };
  const Caso casos[] = {
      {"the code alone, as drawn", &solo, lado, true},
      {"the code alone at 150 px", &solo, 150, true},
      {"the code alone at 130 px", &solo, 130, true},
      {"the code alone at 40 px", &solo, 40, false},
      {"the window", &ventana, 1280, true},
      {"the window at 60 %", &ventana, 768, true},
      {"the window at 50 %", &ventana, 640, true},
      {"the window at 45 %", &ventana, 576, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const ayllu_prueba::Gris imagen = ayllu_prueba::reducida(
        *caso.imagen, caso.ancho, caso.imagen->alto * caso.ancho / caso.imagen->ancho);
    const auto leidos = qr::leer_png(*qr::png_rgba(imagen.ancho, imagen.alto, imagen.rgba()));
    if (caso.se_lee) {
      ASSERT_TRUE(leidos) << qr::display(leidos.error());
      EXPECT_EQ(*leidos, std::vector<base::Bytes>{datos});
    } else {
      ASSERT_FALSE(leidos);
      EXPECT_EQ(leidos.error().tipo, qr::ErrorLectura::Tipo::SinCodigo);
    }
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
