#include <base/bytes.h>
#include <base/fecha.h>
#include <base/texto.h>
#include <foreign_exif/exif.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>

namespace foreign_exif {
namespace {

constexpr uint16_t kTagMarca = 271;
constexpr uint16_t kTagModelo = 272;
constexpr uint16_t kTagFecha = 306;
constexpr uint16_t kTagExif = 34665;
constexpr uint16_t kTagGps = 34853;
constexpr uint16_t kTagFechaOriginal = 36867;
constexpr uint16_t kTipoAscii = 2;
constexpr uint16_t kTipoRational = 5;

// The TIFF structure with its byte order. Every read checks its range in 64-bit arithmetic,
// so no offset taken from the file can reach past the bytes held.
struct Tiff {
  ByteView bytes;
  Orden orden;

  bool cabe(uint64_t posicion, uint64_t largo) const {
    return posicion <= bytes.size() && largo <= bytes.size() - posicion;
  }
  std::optional<uint16_t> u16(uint64_t posicion) const {
    if (!cabe(posicion, 2)) return std::nullopt;
    const uint16_t a = bytes[posicion], b = bytes[posicion + 1];
    return orden == Orden::LittleEndian ? static_cast<uint16_t>(a | (b << 8))
                                        : static_cast<uint16_t>((a << 8) | b);
  }
  std::optional<uint32_t> u32(uint64_t posicion) const {
    if (!cabe(posicion, 4)) return std::nullopt;
    uint32_t valor = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t byte = bytes[posicion + (orden == Orden::LittleEndian ? 3 - i : i)];
      valor = (valor << 8) | byte;
    }
    return valor;
  }
};

uint64_t tamano_de_tipo(uint16_t tipo) {
  switch (tipo) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// The full Unicode lower-case form of well-formed UTF-8 text, by the root locale's rules.
std::string minusculas(std::string_view texto) {
  if (std::all_of(texto.begin(), texto.end(), [](char c) { return (c & 0x80) == 0; }))
    return base::texto::minusculas_ascii(texto);
  UErrorCode error = U_ZERO_ERROR;
  int32_t largo = 0;
  std::u16string utf16(texto.size(), u'\0');
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &largo, texto.data(),
                static_cast<int32_t>(texto.size()), &error);
  if (U_FAILURE(error)) return std::string(texto);
  utf16.resize(static_cast<size_t>(largo));
  // Lower-casing can lengthen a text, at most threefold.
  std::u16string menor(utf16.size() * 3 + 1, u'\0');
  largo = u_strToLower(menor.data(), static_cast<int32_t>(menor.size()), utf16.data(),
                       static_cast<int32_t>(utf16.size()), "", &error);
  if (U_FAILURE(error)) return std::string(texto);
  std::string salida(static_cast<size_t>(largo) * 3, '\0');
  int32_t largo8 = 0;
  u_strToUTF8(salida.data(), static_cast<int32_t>(salida.size()), &largo8, menor.data(), largo,
              &error);
  if (U_FAILURE(error)) return std::string(texto);
  salida.resize(static_cast<size_t>(largo8));
  return salida;
}

std::optional<int64_t> entero(std::string_view pieza) {
  pieza = base::texto::recortar(pieza);
  bool negativo = false;
  if (!pieza.empty() && (pieza[0] == '+' || pieza[0] == '-')) {
    negativo = pieza[0] == '-';
    pieza.remove_prefix(1);
  }
  if (pieza.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range reaches the smallest value.
  int64_t valor = 0;
  for (char c : pieza) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(valor, 10, &valor) || __builtin_sub_overflow(valor, c - '0', &valor))
      return std::nullopt;
  }
  if (!negativo && __builtin_sub_overflow(int64_t{0}, valor, &valor)) return std::nullopt;
  return valor;
}

// The first three pieces of `texto` split at ":", each read as an integer.
std::optional<std::array<int64_t, 3>> tres_enteros(std::string_view texto) {
  std::array<int64_t, 3> valores{};
  for (size_t i = 0; i < 3; ++i) {
    const size_t dos_puntos = texto.find(':');
    const auto valor = entero(texto.substr(0, dos_puntos));
    if (!valor) return std::nullopt;
    valores[i] = *valor;
    if (dos_puntos == std::string_view::npos) {
      if (i < 2) return std::nullopt;
    } else {
      texto.remove_prefix(dos_puntos + 1);
    }
  }
  return valores;
}

using Directorio = std::vector<std::pair<uint16_t, Campo>>;

const Campo* primera(const Directorio& directorio, uint16_t tag) {
  for (const auto& [t, campo] : directorio) {
    if (t == tag) return &campo;
  }
  return nullptr;
}

std::optional<std::string> texto_de(const Tiff& tiff, const Directorio& directorio, uint16_t tag) {
  const Campo* campo = primera(directorio, tag);
  return campo ? texto(tiff.bytes, *campo) : std::nullopt;
}

std::optional<Fecha> fecha_de(const Tiff& tiff, const Directorio& directorio, uint16_t tag) {
  const auto t = texto_de(tiff, directorio, tag);
  return t ? parsear_fecha(*t) : std::nullopt;
}

// The directory a pointer entry names: its 32-bit value at the entry's value position.
std::optional<Directorio> subdirectorio(const Tiff& tiff, const Directorio& directorio,
                                        uint16_t tag) {
  const Campo* puntero = primera(directorio, tag);
  if (!puntero) return std::nullopt;
  const auto offset = tiff.u32(puntero->posicion);
  if (!offset) return std::nullopt;
  return leer_ifd(tiff.bytes, tiff.orden, *offset);
}

std::optional<double> coordenada(const Tiff& tiff, const Directorio& gps, uint16_t tag_referencia,
                                 uint16_t tag_valor) {
  const auto referencia = texto_de(tiff, gps, tag_referencia);
  if (!referencia) return std::nullopt;
  const Campo* valor = primera(gps, tag_valor);
  if (!valor || valor->tipo != kTipoRational || valor->cuenta < 3 ||
      !tiff.cabe(valor->posicion, 24))
    return std::nullopt;
  double partes[3];
  for (int i = 0; i < 3; ++i) {
    const uint32_t numerador = *tiff.u32(valor->posicion + 8 * i);
    const uint32_t denominador = *tiff.u32(valor->posicion + 8 * i + 4);
    if (denominador == 0) return std::nullopt;
    partes[i] = static_cast<double>(numerador) / static_cast<double>(denominador);
  }
  const double grados = partes[0] + partes[1] / 60.0 + partes[2] / 3600.0;
  const char hemisferio = (*referencia)[0];
  return hemisferio == 'S' || hemisferio == 'W' ? -grados : grados;
}

DatosFoto leer_tiff(const Tiff& tiff, uint32_t offset_ifd0) {
  DatosFoto datos;
  const Directorio ifd0 = leer_ifd(tiff.bytes, tiff.orden, offset_ifd0);

  const auto marca = texto_de(tiff, ifd0, kTagMarca);
  const auto modelo = texto_de(tiff, ifd0, kTagModelo);
  if (marca && modelo) {
    datos.camara =
        minusculas(*modelo).starts_with(minusculas(*marca)) ? *modelo : *marca + " " + *modelo;
  } else if (marca || modelo) {
    datos.camara = marca ? marca : modelo;
  }

  if (const auto exif = subdirectorio(tiff, ifd0, kTagExif))
    datos.fecha = fecha_de(tiff, *exif, kTagFechaOriginal);
  if (!datos.fecha) datos.fecha = fecha_de(tiff, ifd0, kTagFecha);

  if (const auto gps = subdirectorio(tiff, ifd0, kTagGps)) {
    const auto latitud = coordenada(tiff, *gps, 1, 2);
    const auto longitud = coordenada(tiff, *gps, 3, 4);
    if (latitud && longitud) datos.gps = std::pair(*latitud, *longitud);
  }
  return datos;
}

std::optional<DatosFoto> de_tiff(ByteView bytes) {
  if (bytes.size() < 2) return std::nullopt;
  Orden orden;
  if (bytes[0] == 'I' && bytes[1] == 'I') {
    orden = Orden::LittleEndian;
  } else if (bytes[0] == 'M' && bytes[1] == 'M') {
    orden = Orden::BigEndian;
  } else {
    return std::nullopt;
  }
  const Tiff tiff{bytes, orden};
  if (bytes.size() < 4 || *tiff.u16(2) != 42 || bytes.size() < 8) return std::nullopt;
  return leer_tiff(tiff, *tiff.u32(4));
}

}  // namespace

std::optional<DatosFoto> de_jpeg(ByteView jpeg) {
  if (jpeg.size() <= 3 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  static constexpr uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  // Each turn moves forward by at least one byte, so the walk ends within the file.
  uint64_t posicion = 2;
  while (posicion < jpeg.size()) {
    if (jpeg[posicion] != 0xFF) return std::nullopt;
    if (posicion + 1 < jpeg.size() && jpeg[posicion + 1] == 0xFF) {
      ++posicion;
      continue;
    }
    if (jpeg.size() - posicion < 4) return std::nullopt;
    const uint8_t marcador = jpeg[posicion + 1];
    if (marcador == 0xD9 || marcador == 0xDA) return std::nullopt;
    const uint64_t largo = (uint64_t{jpeg[posicion + 2]} << 8) | jpeg[posicion + 3];
    if (largo < 2 || largo > jpeg.size() - posicion - 2) return std::nullopt;
    const ByteView carga = jpeg.subspan(posicion + 4, largo - 2);
    if (marcador == 0xE1 && carga.size() >= 6 &&
        std::equal(carga.begin(), carga.begin() + 6, kExif))
      return de_tiff(carga.subspan(6));
    posicion += 2 + largo;
  }
  return std::nullopt;
}

std::vector<std::pair<uint16_t, Campo>> leer_ifd(ByteView bytes, Orden orden, uint64_t offset) {
  const Tiff tiff{bytes, orden};
  Directorio directorio;
  const auto cuenta = tiff.u16(offset);
  if (!cuenta) return directorio;
  for (uint64_t i = 0; i < *cuenta; ++i) {
    const uint64_t entrada = offset + 2 + 12 * i;
    if (!tiff.cabe(entrada, 8)) break;
    const uint16_t tag = *tiff.u16(entrada);
    const uint16_t tipo = *tiff.u16(entrada + 2);
    const uint32_t n = *tiff.u32(entrada + 4);
    const uint64_t tamano = std::min<uint64_t>(uint64_t{n} * tamano_de_tipo(tipo), UINT32_MAX);
    uint64_t posicion = entrada + 8;
    if (tamano > 4) {
      const auto valor = tiff.u32(entrada + 8);
      if (!valor) continue;
      posicion = *valor;
    }
    if (!tiff.cabe(posicion, tamano)) continue;
    directorio.push_back({tag, Campo{tipo, n, static_cast<size_t>(posicion)}});
  }
  return directorio;
}

std::optional<std::string> texto(ByteView tiff, const Campo& campo) {
  if (campo.tipo != kTipoAscii ||
      !Tiff{tiff, Orden::LittleEndian}.cabe(campo.posicion, campo.cuenta))
    return std::nullopt;
  ByteView valor = tiff.subspan(campo.posicion, campo.cuenta);
  valor =
      valor.first(static_cast<size_t>(std::find(valor.begin(), valor.end(), 0) - valor.begin()));
  const std::string completo = base::texto::con_reemplazo(base::as_text(valor));
  const std::string_view recortado = base::texto::recortar(completo);
  if (recortado.empty()) return std::nullopt;
  return std::string(recortado);
}

std::optional<Fecha> parsear_fecha(std::string_view texto) {
  const size_t espacio = texto.find(' ');
  if (espacio == std::string_view::npos) return std::nullopt;
  const auto fecha = tres_enteros(texto.substr(0, espacio));
  const auto hora = tres_enteros(texto.substr(espacio + 1));
  if (!fecha || !hora) return std::nullopt;
  return Fecha{(*fecha)[0], (*fecha)[1], (*fecha)[2], (*hora)[0], (*hora)[1], (*hora)[2]};
}

std::optional<uint64_t> Fecha::a_epoch(int32_t desfase) const {
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31) return std::nullopt;
  // Far past the years whose seconds fit in 64 bits, and far inside those whose days do.
  constexpr int64_t kAnios = int64_t{1} << 40;
  if (anio < -kAnios || anio > kAnios) return std::nullopt;
  const int64_t dias =
      base::fecha::dias_desde_civil(anio, static_cast<unsigned>(mes), static_cast<unsigned>(dia));

  int64_t segundos = 0, parte = 0;
  if (__builtin_mul_overflow(dias, int64_t{86400}, &segundos) ||
      __builtin_mul_overflow(hora, int64_t{3600}, &parte) ||
      __builtin_add_overflow(segundos, parte, &segundos) ||
      __builtin_mul_overflow(minuto, int64_t{60}, &parte) ||
      __builtin_add_overflow(segundos, parte, &segundos) ||
      __builtin_add_overflow(segundos, segundo, &segundos) ||
      __builtin_sub_overflow(segundos, int64_t{desfase}, &segundos))
    return std::nullopt;
  if (segundos < 0) return std::nullopt;
  return static_cast<uint64_t>(segundos);
}

}  // namespace foreign_exif
