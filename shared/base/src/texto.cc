#include <base/texto.h>

#include <cstdint>

namespace base::texto {
namespace {

// The length of the well-formed character at the start of `texto`, or 0 with `prefijo` set
// to the length of the maximal ill-formed prefix there.
size_t medir(std::string_view texto, size_t& prefijo) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(texto[i]); };
  const uint8_t cabeza = b(0);
  prefijo = 1;
  if (cabeza < 0x80) return 1;
  size_t largo;
  // The range of the second byte; the others are plain continuation bytes. The narrowed
  // ranges leave out overlong forms, surrogates and values above U+10FFFF.
  uint8_t bajo = 0x80, alto = 0xBF;
  if (cabeza >= 0xC2 && cabeza <= 0xDF) {
    largo = 2;
  } else if (cabeza >= 0xE0 && cabeza <= 0xEF) {
    largo = 3;
    if (cabeza == 0xE0) bajo = 0xA0;
    if (cabeza == 0xED) alto = 0x9F;
  } else if (cabeza >= 0xF0 && cabeza <= 0xF4) {
    largo = 4;
    if (cabeza == 0xF0) bajo = 0x90;
    if (cabeza == 0xF4) alto = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < largo; ++i) {
    if (i >= texto.size()) return 0;
    const uint8_t minimo = i == 1 ? bajo : 0x80, maximo = i == 1 ? alto : 0xBF;
    if (b(i) < minimo || b(i) > maximo) return 0;
    prefijo = i + 1;
  }
  return largo;
}

// The code point of a well-formed character of `largo` bytes at the start of `texto`.
char32_t valor(std::string_view texto, size_t largo) {
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(texto[i])); };
  if (largo == 1) return b(0);
  char32_t punto = b(0) & (0x7F >> largo);
  for (size_t i = 1; i < largo; ++i) punto = (punto << 6) | (b(i) & 0x3F);
  return punto;
}

}  // namespace

std::optional<Caracter> primero(std::string_view texto) {
  if (texto.empty()) return std::nullopt;
  size_t prefijo = 0;
  const size_t largo = medir(texto, prefijo);
  if (largo == 0) return std::nullopt;
  return Caracter{valor(texto, largo), largo};
}

std::optional<Caracter> ultimo(std::string_view texto) {
  for (size_t largo = 1; largo <= 4 && largo <= texto.size(); ++largo) {
    const auto c = primero(texto.substr(texto.size() - largo));
    if (c && c->largo == largo) return c;
  }
  return std::nullopt;
}

Caracter decodificar(std::string_view texto) {
  size_t prefijo = 0;
  const size_t largo = medir(texto, prefijo);
  if (largo == 0) return {kReemplazo, prefijo};
  return {valor(texto, largo), largo};
}

bool es_utf8(std::string_view texto) {
  while (!texto.empty()) {
    size_t prefijo = 0;
    const size_t largo = medir(texto, prefijo);
    if (largo == 0) return false;
    texto.remove_prefix(largo);
  }
  return true;
}

std::string con_reemplazo(std::string_view bytes) {
  std::string salida;
  salida.reserve(bytes.size());
  while (!bytes.empty()) {
    size_t prefijo = 0;
    const size_t largo = medir(bytes, prefijo);
    if (largo > 0) {
      salida.append(bytes.substr(0, largo));
      bytes.remove_prefix(largo);
    } else {
      anadir(salida, kReemplazo);
      bytes.remove_prefix(prefijo);
    }
  }
  return salida;
}

void anadir(std::string& salida, char32_t punto) {
  if (punto < 0x80) {
    salida.push_back(static_cast<char>(punto));
  } else if (punto < 0x800) {
    salida.push_back(static_cast<char>(0xC0 | (punto >> 6)));
    salida.push_back(static_cast<char>(0x80 | (punto & 0x3F)));
  } else if (punto < 0x10000) {
    salida.push_back(static_cast<char>(0xE0 | (punto >> 12)));
    salida.push_back(static_cast<char>(0x80 | ((punto >> 6) & 0x3F)));
    salida.push_back(static_cast<char>(0x80 | (punto & 0x3F)));
  } else {
    salida.push_back(static_cast<char>(0xF0 | (punto >> 18)));
    salida.push_back(static_cast<char>(0x80 | ((punto >> 12) & 0x3F)));
    salida.push_back(static_cast<char>(0x80 | ((punto >> 6) & 0x3F)));
    salida.push_back(static_cast<char>(0x80 | (punto & 0x3F)));
  }
}

bool es_blanco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool es_frontera(std::string_view texto, size_t i) {
  if (i == 0 || i == texto.size()) return true;
  if (i > texto.size()) return false;
  return (static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80;
}

std::string_view recortar(std::string_view texto) {
  while (true) {
    const auto c = primero(texto);
    if (!c || !es_blanco(c->punto)) break;
    texto.remove_prefix(c->largo);
  }
  while (true) {
    const auto c = ultimo(texto);
    if (!c || !es_blanco(c->punto)) break;
    texto.remove_suffix(c->largo);
  }
  return texto;
}

std::string minusculas_ascii(std::string_view texto) {
  std::string salida(texto);
  for (char& c : salida) c = minuscula_ascii(c);
  return salida;
}

std::string comillas(std::string_view texto) {
  std::string salida;
  salida.reserve(texto.size() + 4);
  salida += "\u00ab";
  salida += texto;
  salida += "\u00bb";
  return salida;
}

}  // namespace base::texto
