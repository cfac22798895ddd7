// UTF-8 text shared by every layer: decoding and validation, the replacement of ill-formed
// bytes by U+FFFD, the Unicode White_Space property and trimming by it, ASCII lower case,
// the quoted forms of a text in messages ("…" with escapes, «…» as it stands or as a line
// shows it) and which characters a line may show as they stand.
//
// Well-formed UTF-8 is that of the Unicode standard: no overlong forms, no surrogates and
// nothing above U+10FFFF. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base::texto {

// One character and the number of bytes it takes.
struct Caracter {
  char32_t punto;
  size_t largo;

  friend bool operator==(const Caracter&, const Caracter&) = default;
};

inline constexpr char32_t kReemplazo = 0xFFFD;

// The well-formed character at the start of `texto`; none when the text is empty or does not
// start with one.
std::optional<Caracter> primero(std::string_view texto);

// The well-formed character that ends `texto`, if any.
std::optional<Caracter> ultimo(std::string_view texto);

// The character at the start of a text that is not empty; where no well-formed character
// starts, U+FFFD standing for the maximal ill-formed prefix (at least one byte, at most three:
// a lead byte and the continuation bytes that could still have followed it).
Caracter decodificar(std::string_view texto);

// Whether the whole text is well-formed UTF-8.
bool es_utf8(std::string_view texto);

// The text with each maximal ill-formed subsequence replaced by U+FFFD.
std::string con_reemplazo(std::string_view bytes);

// Appends the UTF-8 form of a code point that is not a surrogate and not above U+10FFFF.
void anadir(std::string& salida, char32_t punto);

// Whether byte `i` of the text is a character boundary: 0, the text's length, or a byte that
// does not continue a UTF-8 sequence. Nothing past the length is one.
bool es_frontera(std::string_view texto, size_t i);

// Whether the code point has the Unicode White_Space property.
bool es_blanco(char32_t punto);

// The text without White_Space characters at either end. Bytes that are not well-formed
// UTF-8 end the trimming where they stand, so a text is never cut inside a character.
std::string_view recortar(std::string_view texto);

// The byte with an ASCII capital letter made small, and any other byte as it is.
constexpr char minuscula_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII letters in lower case and every other byte as it stands, as
// switches and header keys are compared without regard to ASCII case.
std::string minusculas_ascii(std::string_view texto);

// The text between « and », as messages name a value the user gave or will type, exactly as
// it stands.
std::string comillas(std::string_view texto);

// The text between double quotes as messages show it: a double quote or backslash is
// preceded by a backslash; tab, carriage return, line feed and the zero character are
// written \t, \r, \n and \0; any other character that is not printable (controls, format
// characters, separators other than the space, private-use and unassigned code points) is
// written \u{…} with its code point in lowercase hexadecimal, and a byte that is not part
// of well-formed UTF-8 as \x followed by two hexadecimal digits.
std::string citar(std::string_view texto);

// Whether the character may stand as it is in a line a person reads: what `citar` writes
// unescaped, the space included. Not visible: controls (C0, DEL, C1), format characters
// (the bidirectional controls among them), separators other than the space, surrogates,
// private-use and unassigned code points.
bool es_visible(char32_t punto);

// Whether the whole text is well-formed UTF-8 of visible characters.
bool es_visible(std::string_view texto);

// The text as a line may show it whatever it holds: each maximal ill-formed subsequence as
// U+FFFD and each character that is not visible as \u{…} with its code point in lowercase
// hexadecimal; past `maximo` characters of the original, the rest is left out for "…".
std::string a_la_vista(std::string_view texto, size_t maximo = SIZE_MAX);

// A name or value given from outside as messages quote it: `comillas` of `a_la_vista` of it
// with at most `maximo` characters.
inline constexpr size_t kCitaCorta = 40;
std::string entre_comillas(std::string_view texto, size_t maximo = kCitaCorta);

}  // namespace base::texto
