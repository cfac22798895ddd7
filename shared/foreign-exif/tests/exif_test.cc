// The EXIF reader over small JPEG files built here byte by byte: byte orders, directory
// layouts, dates in IFD0 and in the EXIF sub-directory, GPS positions, and hostile offsets,
// counts and segment lengths.
#include <foreign_exif/exif.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace AYLLU_ARCHIVO_PRUEBA {

using foreign_exif::Campo;
using foreign_exif::DatosFoto;
using foreign_exif::Fecha;
using foreign_exif::Orden;
using Bytes = std::vector<uint8_t>;

// One directory entry as written: its value bytes already in the file's byte order. Values
// of more than 4 bytes go to the data area after the directory unless `offset` forces the
// value offset written in the entry.
struct E {
  uint16_t tag;
  uint16_t tipo;
  uint32_t cuenta;
  Bytes valor;
  std::optional<uint32_t> offset = std::nullopt;
};

struct Escritor {
  Orden orden;

  void u16(Bytes& out, uint16_t v) const {
    if (orden == Orden::LittleEndian) {
      out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    } else {
      out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    }
  }
  void u32(Bytes& out, uint32_t v) const {
    for (int i = 0; i < 4; ++i) {
      const int shift = orden == Orden::LittleEndian ? 8 * i : 24 - 8 * i;
      out.push_back(uint8_t(v >> shift));
    }
  }
  Bytes largo(uint32_t v) const {
    Bytes out;
    u32(out, v);
    return out;
  }
  E ascii(uint16_t tag, const std::string& texto) const {
    Bytes valor(texto.begin(), texto.end());
    valor.push_back(0);
    return {tag, 2, uint32_t(valor.size()), valor};
  }
  // Degrees, minutes and seconds as three rationals.
  E racionales(uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> partes) const {
    Bytes valor;
    for (auto [n, d] : partes) {
      u32(valor, n);
      u32(valor, d);
    }
    return {tag, 5, uint32_t(partes.size()), valor};
  }

  // The bytes of one directory placed at `inicio`, followed by its data area.
  Bytes directorio(const std::vector<E>& entradas, uint32_t inicio) const {
    Bytes out;
    u16(out, uint16_t(entradas.size()));
    uint32_t datos = inicio + 2 + 12 * uint32_t(entradas.size()) + 4;
    Bytes area;
    for (const E& e : entradas) {
      u16(out, e.tag);
      u16(out, e.tipo);
      u32(out, e.cuenta);
      if (e.offset) {
        u32(out, *e.offset);
      } else if (e.valor.size() <= 4) {
        Bytes valor = e.valor;
        valor.resize(4, 0);
        out.insert(out.end(), valor.begin(), valor.end());
      } else {
        u32(out, datos + uint32_t(area.size()));
        area.insert(area.end(), e.valor.begin(), e.valor.end());
      }
    }
    u32(out, 0);
    out.insert(out.end(), area.begin(), area.end());
    return out;
  }

  static uint32_t tamano(const std::vector<E>& entradas) {
    uint32_t n = 2 + 12 * uint32_t(entradas.size()) + 4;
    for (const E& e : entradas) {
      if (!e.offset && e.valor.size() > 4) n += uint32_t(e.valor.size());
    }
    return n;
  }

  // Header, IFD0 at offset 8, then the EXIF and GPS directories with pointers to them.
  Bytes tiff(std::vector<E> ifd0, std::optional<std::vector<E>> exif = std::nullopt,
             std::optional<std::vector<E>> gps = std::nullopt) const {
    const uint32_t pointers = (exif ? 1 : 0) + (gps ? 1 : 0);
    uint32_t siguiente = 8 + tamano(ifd0) + 12 * pointers;
    const uint32_t en_exif = siguiente;
    if (exif) siguiente += tamano(*exif);
    const uint32_t en_gps = siguiente;
    if (exif) ifd0.push_back({34665, 4, 1, largo(en_exif)});
    if (gps) ifd0.push_back({34853, 4, 1, largo(en_gps)});
    Bytes out;
    if (orden == Orden::LittleEndian) {
      out = {'I', 'I'};
    } else {
      out = {'M', 'M'};
    }
    u16(out, 42);
    u32(out, 8);
    Bytes d = directorio(ifd0, 8);
    out.insert(out.end(), d.begin(), d.end());
    if (exif) {
      d = directorio(*exif, en_exif);
      out.insert(out.end(), d.begin(), d.end());
    }
    if (gps) {
      d = directorio(*gps, en_gps);
      out.insert(out.end(), d.begin(), d.end());
    }
    return out;
  }
};

const Escritor le{Orden::LittleEndian};
const Escritor be{Orden::BigEndian};

Bytes segmento(uint8_t marcador, const Bytes& carga) {
  Bytes out = {0xFF, marcador, uint8_t((carga.size() + 2) >> 8), uint8_t(carga.size() + 2)};
  out.insert(out.end(), carga.begin(), carga.end());
  return out;
}

Bytes app1_exif(const Bytes& tiff) {
  Bytes carga = {'E', 'x', 'i', 'f', 0, 0};
  carga.insert(carga.end(), tiff.begin(), tiff.end());
  return segmento(0xE1, carga);
}

// SOI, the segments, a start of scan with one byte of image data, and EOI.
Bytes jpeg(std::vector<Bytes> segmentos) {
  Bytes out = {0xFF, 0xD8};
  for (const Bytes& s : segmentos) out.insert(out.end(), s.begin(), s.end());
  const Bytes sos = segmento(0xDA, {1, 1, 0, 0, 0x3F, 0});
  out.insert(out.end(), sos.begin(), sos.end());
  out.insert(out.end(), {0x12, 0xFF, 0xD9});
  return out;
}

const Bytes jfif = segmento(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes xmp = [] {
  const std::string texto = "http://ns.adobe.com/xap/1.0/";
  Bytes carga(texto.begin(), texto.end());
  carga.push_back(0);
  return segmento(0xE1, carga);
}();

constexpr Fecha k2019{2019, 5, 17, 8, 30, 0};
constexpr Fecha k2021{2021, 11, 2, 16, 5, 9};

struct Caso {
  const char* nombre;
  Bytes archivo;
  std::optional<DatosFoto> esperado;
};

std::vector<Caso> casos() {
  const std::vector<E> camara_le = {le.ascii(271, "Canon"), le.ascii(272, "Canon EOS 80D"),
                                    le.ascii(306, "2019:05:17 08:30:00")};
  const std::vector<E> camara_be = {be.ascii(271, "NIKON"), be.ascii(272, "COOLPIX P900"),
                                    be.ascii(306, "2019:05:17 08:30:00")};
  const auto sur = [](const Escritor& w) {
    return std::vector<E>{w.ascii(1, "S"), w.racionales(2, {{33, 1}, {52, 1}, {48, 10}}),
                          w.ascii(3, "E"), w.racionales(4, {{151, 1}, {12, 1}, {30, 1}})};
  };
  const double kLatitud = -(33.0 + 52.0 / 60.0 + 4.8 / 3600.0);
  const double kLongitud = 151.0 + 12.0 / 60.0 + 30.0 / 3600.0;
  Bytes corto = app1_exif({'I', 'I', 42, 0, 8, 0, 0});
  Bytes truncado = jpeg({jfif, app1_exif(le.tiff(camara_le))});
  truncado.resize(jfif.size() + 30);
  Bytes relleno = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF};
  {
    const Bytes resto = jpeg({app1_exif(le.tiff(camara_le))});
    relleno.insert(relleno.end(), resto.begin() + 3, resto.end());
  }
  return {
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, std::nullopt},
      {"only the start marker", {0xFF, 0xD8, 0xFF}, std::nullopt},
      {"no EXIF block", jpeg({jfif}), std::nullopt},
      {"APP1 without the Exif header", jpeg({xmp}), std::nullopt},
      {"little-endian IFD0 date and camera", jpeg({jfif, app1_exif(le.tiff(camara_le))}),
       DatosFoto{k2019, std::nullopt, "Canon EOS 80D"}},
      {"big-endian IFD0 date and camera", jpeg({app1_exif(be.tiff(camara_be))}),
       DatosFoto{k2019, std::nullopt, "NIKON COOLPIX P900"}},
      {"XMP segment before the EXIF one", jpeg({xmp, app1_exif(le.tiff(camara_le))}),
       DatosFoto{k2019, std::nullopt, "Canon EOS 80D"}},
      {"fill bytes before a marker", relleno, DatosFoto{k2019, std::nullopt, "Canon EOS 80D"}},
      {"date in the EXIF sub-directory wins",
       jpeg(
           {app1_exif(le.tiff(camara_le, std::vector<E>{le.ascii(36867, "2021:11:02 16:05:09")}))}),
       DatosFoto{k2021, std::nullopt, "Canon EOS 80D"}},
      {"big-endian EXIF sub-directory date",
       jpeg({app1_exif(be.tiff({}, std::vector<E>{be.ascii(36867, "2021:11:02 16:05:09")}))}),
       DatosFoto{k2021, std::nullopt, std::nullopt}},
      {"blank sub-directory date falls back to IFD0",
       jpeg(
           {app1_exif(le.tiff(camara_le, std::vector<E>{le.ascii(36867, "    :  :     :  :  ")}))}),
       DatosFoto{k2019, std::nullopt, "Canon EOS 80D"}},
      {"EXIF pointer out of range falls back to IFD0",
       jpeg({app1_exif(
           le.tiff({le.ascii(306, "2019:05:17 08:30:00"), {34665, 4, 1, le.largo(0xFFFFFFF0)}}))}),
       DatosFoto{k2019, std::nullopt, std::nullopt}},
      {"GPS south and east", jpeg({app1_exif(le.tiff({}, std::nullopt, sur(le)))}),
       DatosFoto{std::nullopt, std::pair(kLatitud, kLongitud), std::nullopt}},
      {"big-endian GPS", jpeg({app1_exif(be.tiff({}, std::nullopt, sur(be)))}),
       DatosFoto{std::nullopt, std::pair(kLatitud, kLongitud), std::nullopt}},
      {"GPS with a zero denominator",
       jpeg({app1_exif(
           le.tiff({}, std::nullopt,
                   std::vector<E>{le.ascii(1, "N"), le.racionales(2, {{1, 1}, {0, 0}, {0, 1}}),
                                  le.ascii(3, "W"), le.racionales(4, {{1, 1}, {0, 1}, {0, 1}})}))}),
       DatosFoto{}},
      {"GPS without a longitude reference",
       jpeg({app1_exif(
           le.tiff({}, std::nullopt,
                   std::vector<E>{le.ascii(1, "N"), le.racionales(2, {{1, 1}, {0, 1}, {0, 1}}),
                                  le.racionales(4, {{1, 1}, {0, 1}, {0, 1}})}))}),
       DatosFoto{}},
      {"GPS value with only two parts",
       jpeg({app1_exif(
           le.tiff({}, std::nullopt,
                   std::vector<E>{le.ascii(1, "N"), le.racionales(2, {{1, 1}, {0, 1}}),
                                  le.ascii(3, "W"), le.racionales(4, {{1, 1}, {0, 1}, {0, 1}})}))}),
       DatosFoto{}},
      {"IFD0 with no entries", jpeg({app1_exif(le.tiff({}))}), DatosFoto{}},
      {"IFD0 offset beyond the TIFF",
       jpeg({app1_exif({'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF, 1, 0})}), DatosFoto{}},
      {"TIFF of fewer than 8 bytes", jpeg({corto}), std::nullopt},
      {"bad byte order mark", jpeg({app1_exif({'I', 'M', 42, 0, 8, 0, 0, 0})}), std::nullopt},
      {"bad TIFF magic", jpeg({app1_exif({'M', 'M', 0, 43, 0, 0, 0, 8})}), std::nullopt},
      {"segment longer than the file", truncado, std::nullopt},
      {"segment length below 2", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0, 0}, std::nullopt},
      {"make value offset out of range leaves the model",
       jpeg({app1_exif(le.tiff({{271, 2, 40, {}, 0xFFFFFFF0u}, le.ascii(272, "X100V")}))}),
       DatosFoto{std::nullopt, std::nullopt, "X100V"}},
      {"huge rational count is skipped",
       jpeg({app1_exif(le.tiff({{2, 5, 0xFFFFFFFF, {}, 8u}, le.ascii(271, "Leica")}))}),
       DatosFoto{std::nullopt, std::nullopt, "Leica"}},
      {"model beginning with the make in other letters",
       jpeg({app1_exif(le.tiff({le.ascii(271, "  Canon "), le.ascii(272, "CANON PowerShot")}))}),
       DatosFoto{std::nullopt, std::nullopt, "CANON PowerShot"}},
      {"model beginning with a non-ASCII make in other letters",
       jpeg({app1_exif(le.tiff({le.ascii(271, "Ópalo"), le.ascii(272, "ÓPALO uno")}))}),
       DatosFoto{std::nullopt, std::nullopt, "ÓPALO uno"}},
  };
}

TEST(ForeignExif, HandMadeJpegs) {
  for (const Caso& caso : casos()) {
    SCOPED_TRACE(caso.nombre);
    const auto datos = foreign_exif::de_jpeg(caso.archivo);
    ASSERT_EQ(datos.has_value(), caso.esperado.has_value());
    if (!datos) continue;
    EXPECT_EQ(datos->fecha, caso.esperado->fecha);
    EXPECT_EQ(datos->camara, caso.esperado->camara);
    ASSERT_EQ(datos->gps.has_value(), caso.esperado->gps.has_value());
    if (datos->gps) {
      EXPECT_NEAR(datos->gps->first, caso.esperado->gps->first, 1e-12);
      EXPECT_NEAR(datos->gps->second, caso.esperado->gps->second, 1e-12);
    }
  }
}

TEST(ForeignExif, EveryTruncationOfAFileReadsWithinBounds) {
  const Bytes tiff =
      le.tiff({le.ascii(271, "Canon"), le.ascii(272, "EOS"), le.ascii(306, "2019:05:17 08:30:00")},
              std::vector<E>{le.ascii(36867, "2021:11:02 16:05:09")},
              std::vector<E>{le.ascii(1, "S"), le.racionales(2, {{33, 1}, {52, 1}, {48, 10}}),
                             le.ascii(3, "E"), le.racionales(4, {{151, 1}, {12, 1}, {30, 1}})});
  // Truncating the TIFF inside a correctly framed segment: whatever is cut off is absent,
  // whatever survives is read, and no read passes the end (the sanitizer build checks it).
  for (size_t n = 0; n <= tiff.size(); ++n) {
    const auto datos =
        foreign_exif::de_jpeg(jpeg({app1_exif(Bytes(tiff.begin(), tiff.begin() + n))}));
    EXPECT_EQ(datos.has_value(), n >= 8) << n;
  }
  const auto completo = foreign_exif::de_jpeg(jpeg({app1_exif(tiff)}));
  ASSERT_TRUE(completo && completo->gps && completo->fecha && completo->camara);
  EXPECT_EQ(*completo->camara, "Canon EOS");
}

TEST(ForeignExif, DirectoryEntries) {
  // Two entries declared, three present; the third sits beyond the count and is not read.
  Bytes tiff = le.tiff({{0x0100, 3, 1, {0x34, 0x12}}, le.ascii(271, "Canon")});
  auto campos = foreign_exif::leer_ifd(tiff, Orden::LittleEndian, 8);
  ASSERT_EQ(campos.size(), 2u);
  EXPECT_EQ(campos[0].first, 0x0100);
  EXPECT_EQ(campos[0].second, (Campo{3, 1, 8 + 2 + 8}));
  EXPECT_EQ(campos[1].first, 271);
  EXPECT_EQ(campos[1].second, (Campo{2, 6, 8 + 2 + 24 + 4}));
  EXPECT_EQ(foreign_exif::texto(tiff, campos[1].second), "Canon");
  EXPECT_EQ(foreign_exif::texto(tiff, campos[0].second), std::nullopt);

  // A count larger than the directory: the walk stops at the first entry that does not fit.
  tiff[8] = 0xFF;
  tiff[9] = 0xFF;
  campos = foreign_exif::leer_ifd(tiff, Orden::LittleEndian, 8);
  EXPECT_LE(campos.size(), tiff.size() / 12);
  EXPECT_TRUE(foreign_exif::leer_ifd(tiff, Orden::LittleEndian, tiff.size() - 1).empty());
  EXPECT_TRUE(foreign_exif::leer_ifd(tiff, Orden::LittleEndian, UINT64_MAX - 1).empty());
}

TEST(ForeignExif, Texts) {
  const Bytes tiff = {'a', 'b', 0, 'c', ' ', 0xC3, 0x28, ' ', 0xE2, 0x80, 0x83};
  struct Caso {
    Campo campo;
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {{2, 3, 0}, "ab"},                 // up to the first zero byte
      {{2, 8, 3}, "c \xEF\xBF\xBD("},    // invalid UTF-8 replaced, then trimmed
      {{2, 11, 0}, "ab"},                // the whole string
      {{2, 12, 0}, std::nullopt},        // one byte beyond
      {{2, 4, 7}, std::nullopt},         // only white space, U+2003 included
      {{2, 1, 2}, std::nullopt},         // empty
      {{7, 2, 0}, std::nullopt},         // not ASCII type
      {{2, 1, SIZE_MAX}, std::nullopt},  // position past everything
  };
  for (const Caso& c : casos) EXPECT_EQ(foreign_exif::texto(tiff, c.campo), c.esperado);
}

TEST(ForeignExif, ParsingDates) {
  struct Caso {
    const char* texto;
    std::optional<Fecha> esperado;
  };
  const Caso casos[] = {
      {"2019:05:17 08:30:00", k2019},
      {"2024:02:30 10:00:00", Fecha{2024, 2, 30, 10, 0, 0}},
      {"\t2019:\t5:17 08:\t30\t:00:99", Fecha{2019, 5, 17, 8, 30, 0}},
      {" 2019:05:17 08:30:00", std::nullopt},  // the first space splits
      {"+2019:-5:17:4 8:30:0", Fecha{2019, -5, 17, 8, 30, 0}},
      {"2019:05:17T08:30:00", std::nullopt},
      {"2019:05 08:30:00", std::nullopt},
      {"2019:05:17 08:30:", std::nullopt},
      {"2019:05:17 08:30:x", std::nullopt},
      {"9223372036854775808:01:01 00:00:00", std::nullopt},
      {"-9223372036854775808:01:01 00:00:00", Fecha{INT64_MIN, 1, 1, 0, 0, 0}},
      {"    :  :     :  :  ", std::nullopt},
      {"+:1:1 1:1:1", std::nullopt},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(foreign_exif::parsear_fecha(c.texto), c.esperado) << c.texto;
}

TEST(ForeignExif, UnixTime) {
  struct Caso {
    Fecha fecha;
    int32_t desfase;
    std::optional<uint64_t> esperado;
  };
  // Expected values from Python's calendar.timegm.
  const Caso casos[] = {
      {{1970, 1, 1, 0, 0, 0}, 0, 0},
      {{1970, 1, 1, 0, 0, 0}, 3600, std::nullopt},
      {{1970, 1, 1, 1, 0, 0}, 3600, 0},
      {{1970, 1, 1, 0, 0, 0}, -18000, 18000},
      {{2024, 1, 1, 0, 0, 0}, 0, 1704067200},
      {{2024, 2, 30, 10, 0, 0}, 0, 1709287200},
      {{2000, 2, 29, 25, 0, 0}, 0, 951872400},
      {{2024, 13, 1, 0, 0, 0}, 0, std::nullopt},
      {{2024, 0, 1, 0, 0, 0}, 0, std::nullopt},
      {{2024, 1, 32, 0, 0, 0}, 0, std::nullopt},
      {{2024, 1, 0, 0, 0, 0}, 0, std::nullopt},
      {{1969, 12, 31, 23, 59, 59}, 0, std::nullopt},
      {{INT64_MAX, 1, 1, 0, 0, 0}, 0, std::nullopt},
      {{INT64_MIN, 1, 1, 0, 0, 0}, 0, std::nullopt},
      {{2024, 1, 1, INT64_MAX, 0, 0}, 0, std::nullopt},
      {{2024, 1, 1, 0, 0, INT64_MAX}, 0, std::nullopt},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(c.fecha.a_epoch(c.desfase), c.esperado)
        << c.fecha.anio << "-" << c.fecha.mes << "-" << c.fecha.dia << " " << c.fecha.hora;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
