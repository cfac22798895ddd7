#include "token.h"

#include <base/texto.h>
#include <format/base64.h>
#include <format/campos.h>
#include <format/compact.h>
#include <marlit_mesa/qr.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace ormelan_comandos::token {

namespace {

namespace compact = format::compact;
using marlit_core::tipos::Constancia;

// The character at byte `i` of a text that has one there, and whether it is White_Space;
// ASCII is told at once.
struct Leido {
  base::texto::Caracter caracter;
  bool blanco;
};
inline Leido leer_en(std::string_view texto, size_t i) {
  const auto byte = static_cast<unsigned char>(texto[i]);
  if (byte < 0x80) return {{byte, 1}, (byte >= 0x09 && byte <= 0x0D) || byte == ' '};
  const base::texto::Caracter c = base::texto::decodificar(texto.substr(i));
  return {c, base::texto::es_blanco(c.punto)};
}

// The White_Space characters that end a line.
bool fin_de_linea(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The characters a token is written with: the URL-safe base64 alphabet, and "=" at its end.
bool de_token(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Whether a word may be part of a token, and whether it may end one (its padding).
enum class Pieza { No, Dentro, Final };
Pieza pieza(std::string_view palabra) {
  const size_t relleno = palabra.find('=');
  const std::string_view cuerpo = palabra.substr(0, relleno);
  if (!std::all_of(cuerpo.begin(), cuerpo.end(), de_token)) return Pieza::No;
  if (relleno == std::string_view::npos) return Pieza::Dentro;
  const std::string_view cola = palabra.substr(relleno);
  if (cola.size() > 2 || cola.find_first_not_of('=') != std::string_view::npos) return Pieza::No;
  return Pieza::Final;
}

// A set of positions, one bit each, that grows as positions are put in it.
class Bits {
 public:
  Bits() = default;
  explicit Bits(size_t posiciones) : bloques_(posiciones / 64 + 1, 0) {}

  void poner(size_t i) {
    if (i / 64 >= bloques_.size()) bloques_.resize(i / 64 + 1, 0);
    bloques_[i / 64] |= uint64_t{1} << (i % 64);
  }
  bool tiene(size_t i) const {
    return i / 64 < bloques_.size() && (bloques_[i / 64] >> (i % 64) & 1) != 0;
  }
  // The first position in the set at or after `i`; none when there is none.
  std::optional<size_t> desde(size_t i) const {
    for (size_t b = i / 64; b < bloques_.size(); ++b) {
      uint64_t bloque = bloques_[b];
      if (b == i / 64) bloque &= ~uint64_t{0} << (i % 64);
      if (bloque != 0) return b * 64 + static_cast<size_t>(std::countr_zero(bloque));
    }
    return std::nullopt;
  }
  // The positions 64b to 64b + 63, as the bits of one word.
  uint64_t bloque(size_t b) const { return b < bloques_.size() ? bloques_[b] : 0; }
  void vaciar() { bloques_.clear(); }

 private:
  std::vector<uint64_t> bloques_;
};

// Which stretches of a run of bytes are well-formed UTF-8, each asked in constant time. A byte
// is ill-formed where reading the run from its start finds no character there; since UTF-8
// resynchronises at every byte that does not continue a character, a well-formed stretch is
// made of the very characters that reading from the start finds. So a stretch is well-formed
// when it holds no ill-formed byte and cuts no character at either end.
class TablaUtf8 {
 public:
  explicit TablaUtf8(base::ByteView bytes) : malos_(bytes.size()), dentro_(bytes.size()) {
    const std::string_view texto = base::as_text(bytes);
    for (size_t i = 0; i < bytes.size();) {
      if (bytes[i] < 0x80) {
        ++i;
        continue;
      }
      const auto c = base::texto::primero(texto.substr(i));
      if (!c) {
        malos_.poner(i);
        ++i;
        continue;
      }
      for (size_t j = 1; j < c->largo; ++j) dentro_.poner(i + j);
      i += c->largo;
    }
    const size_t bloques = bytes.size() / 64 + 1;
    malos_antes_.reserve(bloques);
    uint64_t cuenta = 0;
    for (size_t b = 0; b < bloques; ++b) {
      malos_antes_.push_back(cuenta);
      cuenta += static_cast<uint64_t>(std::popcount(malos_.bloque(b)));
    }
  }

  // Whether bytes [desde, hasta) of the run, which it holds, are well-formed UTF-8.
  bool valido(size_t desde, size_t hasta) const {
    if (desde == hasta) return true;
    return !dentro_.tiene(desde) && !dentro_.tiene(hasta) &&
           malos_antes(desde) == malos_antes(hasta);
  }

 private:
  uint64_t malos_antes(size_t i) const {
    const uint64_t antes_en_el_bloque = malos_.bloque(i / 64) & ((uint64_t{1} << (i % 64)) - 1);
    return malos_antes_[i / 64] + static_cast<uint64_t>(std::popcount(antes_en_el_bloque));
  }

  Bits malos_;                         // bytes where no character is found
  Bits dentro_;                        // bytes that continue a character
  std::vector<uint64_t> malos_antes_;  // ill-formed bytes before each block of 64
};

// The texts of a run of bytes, judged as the compact reader judges them. Most stretches that a
// place in a text gives are told by their first characters, as bytes that are not a text fail
// within a few; the table is made, once, for the first stretch that is not.
class Textos {
 public:
  explicit Textos(base::ByteView bytes) : bytes_(bytes) {}

  bool valido(size_t desde, size_t hasta) const {
    const std::string_view texto = base::as_text(bytes_);
    size_t i = desde;
    for (; i < hasta && i < desde + kALaVista;) {
      if (bytes_[i] < 0x80) {
        ++i;
        continue;
      }
      const auto c = base::texto::primero(texto.substr(i));
      if (!c) return false;
      i += c->largo;
    }
    if (i >= hasta) return i == hasta;
    if (!tabla_) tabla_.emplace(bytes_);
    return tabla_->valido(desde, hasta);
  }

 private:
  static constexpr size_t kALaVista = 64;

  base::ByteView bytes_;
  mutable std::optional<TablaUtf8> tabla_;
};

// A proof holds one step per level of the book's tree, and a book holds at most 2^64 entries.
// A longer sequence, which no book gives, is not looked for at every place of a text: that
// keeps each place's measure within bounded steps.
constexpr size_t kPasosMaximos = 64;
constexpr size_t kSinTope = SIZE_MAX;

template <typename T>
concept ConCampos = requires {
  typename T::Campos;
};

template <typename T>
struct Secuencia : std::false_type {};
template <typename T>
struct Secuencia<std::vector<T>> : std::true_type {
  using Elemento = T;
};

template <typename T>
struct Arreglo : std::false_type {};
template <size_t N>
struct Arreglo<base::ByteArray<N>> : std::true_type {
  static constexpr size_t kLargo = N;
};

template <typename Registro, typename F>
F tipo_de_miembro(F Registro::*);

template <auto Miembro>
using TipoDe = decltype(tipo_de_miembro(Miembro));

// The fewest bytes a record's compact encoding takes: a byte for each varint, count, text and
// boolean, the whole of each fixed-size array.
template <typename T>
constexpr size_t minimo();

template <auto... Miembros>
constexpr size_t minimo_de_campos(compact::Campos<Miembros...>) {
  return (minimo<TipoDe<Miembros>>() + ... + 0);
}

template <typename T>
constexpr size_t minimo() {
  if constexpr (ConCampos<T>) {
    return minimo_de_campos(typename T::Campos{});
  } else if constexpr (Arreglo<T>::value) {
    return Arreglo<T>::kLargo;
  } else {
    return 1;
  }
}

// A record's compact encoding walked along its field list, as the compact reader reads it,
// without building it: its varints, counts and fixed-size fields are read by the reader itself,
// and its texts are judged by `Textos`, so that a long text costs no more than a short one.
class Medida {
 public:
  // Sequences of more than `tope` items are not read.
  Medida(base::ByteView bytes, const Textos& textos, size_t desde, size_t tope)
      : bytes_(bytes), textos_(textos), posicion_(desde), tope_(tope) {}

  template <typename T>
  bool leer();

  size_t posicion() const { return posicion_; }

 private:
  compact::Reader lector() const { return compact::Reader(bytes_.subspan(posicion_)); }

  template <auto... Miembros>
  bool leer_campos(compact::Campos<Miembros...>) {
    static_assert((std::is_member_object_pointer_v<decltype(Miembros)> && ...),
                  "a field written by a codec of its own is not measured");
    return (leer<TipoDe<Miembros>>() && ...);
  }

  base::ByteView bytes_;
  const Textos& textos_;
  size_t posicion_;
  size_t tope_;
};

template <typename T>
bool Medida::leer() {
  if constexpr (ConCampos<T>) {
    return leer_campos(typename T::Campos{});
  } else if constexpr (std::is_same_v<T, std::string>) {
    compact::Reader lector = this->lector();
    const auto largo = lector.length();
    if (!largo) return false;
    const size_t desde = posicion_ + lector.position();
    if (!textos_.valido(desde, desde + *largo)) return false;
    posicion_ = desde + *largo;
    return true;
  } else if constexpr (Secuencia<T>::value) {
    compact::Reader lector = this->lector();
    const auto cuantos = lector.length();
    if (!cuantos || *cuantos > tope_) return false;
    posicion_ += lector.position();
    for (size_t i = 0; i < *cuantos; ++i)
      if (!leer<typename Secuencia<T>::Elemento>()) return false;
    return true;
  } else {
    static_assert(std::is_arithmetic_v<T> || Arreglo<T>::value,
                  "a field of this type is not measured");
    compact::Reader lector = this->lector();
    if (!compact::leer<T>(lector)) return false;
    posicion_ += lector.position();
    return true;
  }
}

// The fewest characters a token takes.
constexpr size_t kLargoMinimo = (minimo<Constancia>() + 2) / 3 * 4;

// The bytes the characters of a run of words decode to from position `desde` on, in whole
// groups of four: the characters at desde + 4j begin at byte 3j. The group that holds the
// padding counts on the one alignment where it is a whole group.
base::Bytes decodificados(std::string_view junto, size_t desde) {
  using format::base64::Alphabet;
  const size_t relleno = std::min(junto.find('='), junto.size());
  if (desde >= relleno) return {};
  if (relleno < junto.size() && (junto.size() - desde) % 4 == 0)
    if (auto bytes = format::base64::decode(junto.substr(desde), Alphabet::UrlSafe))
      return *std::move(bytes);
  auto bytes =
      format::base64::decode(junto.substr(desde, (relleno - desde) / 4 * 4), Alphabet::UrlSafe);
  return bytes ? *std::move(bytes) : base::Bytes();
}

// A token found in a run of words: where it begins and ends there, and its certificate.
struct Hallado {
  size_t inicio, fin;
  Constancia constancia;
};

// The characters of a run of words from one place on, decoded, with the judge of their texts.
struct Alineada {
  size_t base;  // the place: the characters at base + 4j begin at byte 3j
  base::Bytes bytes;
  Textos textos{bytes};

  Alineada(std::string_view junto, size_t desde)
      : base(desde), bytes(decodificados(junto, desde)) {}

  Alineada(const Alineada&) = delete;
  Alineada& operator=(const Alineada&) = delete;

  // The length in characters of the token of the certificate measured at `inicio`, a place
  // on this alignment, whose proof has no more than `tope` steps.
  std::optional<size_t> largo_en(size_t inicio, size_t tope = kPasosMaximos) const {
    const size_t byte = (inicio - base) / 4 * 3;
    if (byte >= bytes.size()) return std::nullopt;
    Medida medida(bytes, textos, byte, tope);
    if (!medida.leer<Constancia>()) return std::nullopt;
    return (medida.posicion() - byte + 2) / 3 * 4;
  }
};

// The first token of a run of words (all of the token's alphabet, the last one ending in
// padding or not) that begins at one of `fronteras` on the alignment `a` and before `hasta`;
// tokens of the certificate `repetida` are passed over. Each start is measured in bounded
// steps, and a token found is read once and passed over whole, so the run is walked in time
// linear in its length.
std::optional<Hallado> en_la_alineacion(std::string_view junto, const Bits& fronteras,
                                        const Alineada& a, size_t hasta,
                                        const Constancia* repetida) {
  if (a.base + kLargoMinimo > junto.size()) return std::nullopt;
  hasta = std::min(hasta, junto.size() - kLargoMinimo + 1);
  for (auto inicio = fronteras.desde(a.base); inicio && *inicio < hasta;
       inicio = fronteras.desde(*inicio + 1)) {
    if ((*inicio - a.base) % 4 != 0) continue;
    const auto largo = a.largo_en(*inicio);
    if (!largo) continue;
    const size_t fin = *inicio + *largo;
    if (!fronteras.tiene(fin)) continue;
    auto constancia = marlit_mesa::qr::desde_token(junto.substr(*inicio, *largo));
    if (!constancia) continue;
    if (repetida && *constancia == *repetida) {
      inicio = fin - 1;
      continue;
    }
    return Hallado{*inicio, fin, *std::move(constancia)};
  }
  return std::nullopt;
}

// The search over a text's words, run by run: the first certificate, then another.
class Busqueda {
 public:
  void palabra(std::string_view palabra) {
    const Pieza p = pieza(palabra);
    if (p == Pieza::No) return cerrar();
    if (junto_.empty()) fronteras_.poner(0);
    junto_ += palabra;
    fronteras_.poner(junto_.size());
    if (p == Pieza::Final) cerrar();
  }

  // The run that is still open ends with the text.
  void cerrar() {
    if (!completa()) en_la_racha();
    junto_.clear();
    fronteras_.vaciar();
  }

  bool completa() const { return otra_.has_value(); }

  std::optional<Hallazgo> hallazgo() && {
    if (!primera_) return std::nullopt;
    return Hallazgo{*std::move(primera_), std::move(otra_)};
  }

 private:
  // The earliest token at or after `desde` over the four alignments a start may have. From
  // the run's start, the words as one token come first, whatever follows its certificate
  // inside it: measured once, so with a proof of any length. Such a token takes the whole run,
  // and of the certificate `repetida` it leaves nothing else there.
  std::optional<Hallado> primero(size_t desde, const Constancia* repetida) const {
    std::optional<Hallado> antes;
    for (size_t k = 0; k < 4; ++k) {
      if (desde + k + kLargoMinimo > junto_.size()) break;
      const Alineada a(junto_, desde + k);
      if (desde + k == 0 && junto_.size() % 4 == 0 && a.largo_en(0, kSinTope))
        if (auto constancia = marlit_mesa::qr::desde_token(junto_)) {
          if (repetida && *constancia == *repetida) return std::nullopt;
          return Hallado{0, junto_.size(), *std::move(constancia)};
        }
      const size_t hasta = antes ? antes->inicio : junto_.size();
      if (auto hallado = en_la_alineacion(junto_, fronteras_, a, hasta, repetida))
        antes = std::move(hallado);
    }
    return antes;
  }

  void en_la_racha() {
    if (junto_.size() < kLargoMinimo) return;
    size_t desde = 0;
    if (!primera_) {
      auto hallado = primero(0, nullptr);
      if (!hallado) return;
      primera_ = std::move(hallado->constancia);
      desde = hallado->fin;
    }
    if (auto hallado = primero(desde, &*primera_)) otra_ = std::move(hallado->constancia);
  }

  std::string junto_;  // the run's words, joined
  Bits fronteras_;     // where its words begin and end in `junto_`
  std::optional<Constancia> primera_, otra_;
};

}  // namespace

std::optional<std::string_view> Palabras::siguiente() {
  while (i_ < texto_.size()) {
    const auto byte = static_cast<unsigned char>(texto_[i_]);
    if (byte == ' ' || byte == '\t') {
      ++i_;
      continue;
    }
    const Leido c = leer_en(texto_, i_);
    if (c.blanco) {
      if (fin_de_linea(c.caracter.punto)) al_empezar_la_linea_ = true;
    } else if (!al_empezar_la_linea_ || c.caracter.punto != '>') {
      break;
    }
    i_ += c.caracter.largo;
  }
  if (i_ == texto_.size()) return std::nullopt;
  al_empezar_la_linea_ = false;
  const size_t desde = i_;
  while (i_ < texto_.size()) {
    const auto byte = static_cast<unsigned char>(texto_[i_]);
    if (byte > ' ' && byte < 0x80) {
      ++i_;
      continue;
    }
    const Leido c = leer_en(texto_, i_);
    if (c.blanco) break;
    i_ += c.caracter.largo;
  }
  return texto_.substr(desde, i_ - desde);
}

std::optional<Hallazgo> buscar(std::string_view texto) {
  Busqueda busqueda;
  Palabras palabras(texto);
  while (!busqueda.completa()) {
    const auto palabra = palabras.siguiente();
    if (!palabra) break;
    busqueda.palabra(*palabra);
  }
  busqueda.cerrar();
  return std::move(busqueda).hallazgo();
}

std::optional<size_t> largo_de_constancia(base::ByteView bytes) {
  const Textos textos(bytes);
  Medida medida(bytes, textos, 0, kSinTope);
  if (!medida.leer<Constancia>()) return std::nullopt;
  return medida.posicion();
}

}  // namespace ormelan_comandos::token
