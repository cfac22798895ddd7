// A record's field list, and the compact codec it gives: the one list names the fields in the
// order they are written, and the writer, the reader and the whole-bytes form all walk it.
//
//   struct Cabeza {
//     std::string libro;
//     uint64_t tamano = 0;
//     ...
//     using Campos = compact::Campos<&Cabeza::libro, &Cabeza::tamano, ...>;
//   };
//
// Each field is written by its type (compact.h says how): unsigned and signed integers,
// booleans, floats, texts, byte strings, fixed-size byte arrays (raw), optional values,
// sequences, `std::variant` (its index, then the alternative), records with a field list of
// their own, and records that write and read themselves (`escribir(Writer&) const` and
// `static leer(Reader&)`), for the few whose form is not a plain walk. An empty struct writes
// nothing. An enumeration written as its index says how many values it has with
// `Codec<E> : Enumeracion<E, N>`. A field written otherwise than its type says is named with
// its codec: `compact::Como<Contado<64>, &SingleSig::signature>{}`.
//
// The codec names are the house's: `escribir` and `leer` into and out of a larger record,
// `serializar` and `deserializar` for a record's whole bytes.
//
// Pure functions over values; safe from any thread.
#pragma once

#include <base/bytes.h>
#include <base/try.h>
#include <format/compact.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace format::compact {

// The fields of a record, in the order they are written: pointers to its members, or
// `Como` entries for the fields written by a codec of their own.
template <auto... Miembros>
struct Campos {};

// A field written and read by `C` (a type with static `escribir` and `leer`) instead of by
// its type's codec.
template <typename C, auto Miembro>
struct Como {
  static constexpr auto kMiembro = Miembro;
  using Codec = C;
};

// How a value of type T is written and read.
template <typename T>
struct Codec;

template <typename T>
void escribir(Writer& writer, const T& valor) {
  Codec<T>::escribir(writer, valor);
}

template <typename T>
Result<T> leer(Reader& reader) {
  return Codec<T>::leer(reader);
}

// A record's whole bytes.
template <typename T>
base::Bytes serializar(const T& valor) {
  Writer writer;
  escribir(writer, valor);
  return std::move(writer).finish();
}

// The same, refused as `BadUtf8` when a text in it is not UTF-8: such bytes could be written
// but never read back.
template <typename T>
Result<base::Bytes> serializar_utf8(const T& valor) {
  Writer writer;
  escribir(writer, valor);
  if (!writer.textos_utf8()) return std::unexpected(Error::BadUtf8);
  return std::move(writer).finish();
}

// A record read from the start of the bytes; whatever follows it is ignored.
template <typename T>
Result<T> deserializar(base::ByteView bytes) {
  Reader reader(bytes);
  return leer<T>(reader);
}

// An enumeration written as its index, with `N` values from 0.
template <typename E, uint32_t N>
struct Enumeracion {
  static void escribir(Writer& writer, E valor) { writer.variant(static_cast<uint32_t>(valor)); }
  static Result<E> leer(Reader& reader) {
    const uint32_t indice = TRY(reader.variant());
    if (indice >= N) return std::unexpected(Error::UnknownVariant);
    return static_cast<E>(indice);
  }
};

// A fixed-size byte array written as a sequence: its count, which must be N, then its bytes.
template <size_t N>
struct Contado {
  static void escribir(Writer& writer, const base::ByteArray<N>& bytes) { writer.bytes(bytes); }
  static Result<base::ByteArray<N>> leer(Reader& reader) {
    // The count is refused as truncated when fewer bytes are left, so a short input fails
    // before a wrong count does.
    if (TRY(reader.length()) != N) return std::unexpected(Error::UnexpectedLength);
    return reader.raw<N>();
  }
};

namespace detalle {

template <typename T>
concept ConCampos = requires {
  typename T::Campos;
};

template <typename T>
concept SeEscribe = requires(const T& valor, Writer& writer, Reader& reader) {
  valor.escribir(writer);
  { T::leer(reader) } -> std::same_as<Result<T>>;
};

// The member an entry of a field list names, and the codec that writes and reads it.
template <auto Entrada>
constexpr auto miembro_de() {
  if constexpr (std::is_member_object_pointer_v<decltype(Entrada)>) {
    return Entrada;
  } else {
    return std::remove_cvref_t<decltype(Entrada)>::kMiembro;
  }
}

template <typename Registro, typename F>
F tipo_de_miembro(F Registro::*);

template <auto Entrada>
struct CodecDe {
  using Es = Codec<decltype(tipo_de_miembro(Entrada))>;
};

template <auto Entrada>
requires(!std::is_member_object_pointer_v<decltype(Entrada)>) struct CodecDe<Entrada> {
  using Es = typename std::remove_cvref_t<decltype(Entrada)>::Codec;
};

template <typename Registro, auto Entrada>
struct Campo {
  static constexpr auto kMiembro = miembro_de<Entrada>();
  using C = typename CodecDe<Entrada>::Es;
  using Valor = decltype(tipo_de_miembro(kMiembro));

  static void escribir(Writer& writer, const Registro& registro) {
    C::escribir(writer, registro.*kMiembro);
  }
  static Result<void> leer(Reader& reader, Registro& registro) {
    registro.*kMiembro = TRY(C::leer(reader));
    return {};
  }
  static Result<void> leer_valor(Reader& reader, std::optional<Valor>& valor) {
    valor.emplace(TRY(C::leer(reader)));
    return {};
  }
};

template <typename Registro, auto... Miembros>
void escribir_campos(Writer& writer, const Registro& registro, Campos<Miembros...>) {
  (Campo<Registro, Miembros>::escribir(writer, registro), ...);
}

template <typename Registro, auto... Miembros>
Result<void> leer_campos(Reader& reader, Registro& registro, Campos<Miembros...>) {
  Result<void> leido;
  // Stops at the first field that does not read.
  const bool todos =
      ((leido = Campo<Registro, Miembros>::leer(reader, registro)).has_value() && ...);
  (void)todos;
  return leido;
}

// A record that cannot be made empty first (a variant whose first alternative is not yet
// default-constructible where the record is declared) is built whole from its fields, which
// its list must then name all, in declaration order.
template <typename Registro, auto... Miembros>
Result<Registro> construir_campos(Reader& reader, Campos<Miembros...>) {
  return [&reader]<size_t... I>(std::index_sequence<I...>)->Result<Registro> {
    std::tuple<std::optional<typename Campo<Registro, Miembros>::Valor>...> valores;
    Result<void> leido;
    const bool todos =
        ((leido = Campo<Registro, Miembros>::leer_valor(reader, std::get<I>(valores)))
             .has_value() &&
         ...);
    if (!todos) return std::unexpected(leido.error());
    return Registro{*std::move(std::get<I>(valores))...};
  }
  (std::make_index_sequence<sizeof...(Miembros)>{});
}

}  // namespace detalle

template <typename T>
requires(detalle::ConCampos<T> || detalle::SeEscribe<T> || std::is_empty_v<T>) struct Codec<T> {
  static void escribir(Writer& writer, const T& valor) {
    if constexpr (detalle::ConCampos<T>) {
      detalle::escribir_campos(writer, valor, typename T::Campos{});
    } else if constexpr (detalle::SeEscribe<T>) {
      valor.escribir(writer);
    }
  }
  static Result<T> leer(Reader& reader) {
    if constexpr (detalle::ConCampos<T> && std::is_default_constructible_v<T>) {
      T valor{};
      TRY(detalle::leer_campos(reader, valor, typename T::Campos{}));
      return valor;
    } else if constexpr (detalle::ConCampos<T>) {
      return detalle::construir_campos<T>(reader, typename T::Campos{});
    } else if constexpr (detalle::SeEscribe<T>) {
      return T::leer(reader);
    } else {
      return T{};
    }
  }
};

template <>
struct Codec<uint8_t> {
  static void escribir(Writer& writer, uint8_t valor) { writer.u8(valor); }
  static Result<uint8_t> leer(Reader& reader) { return reader.u8(); }
};

template <>
struct Codec<bool> {
  static void escribir(Writer& writer, bool valor) { writer.boolean(valor); }
  static Result<bool> leer(Reader& reader) { return reader.boolean(); }
};

template <>
struct Codec<uint16_t> {
  static void escribir(Writer& writer, uint16_t valor) { writer.u16(valor); }
  static Result<uint16_t> leer(Reader& reader) { return reader.u16(); }
};

template <>
struct Codec<uint32_t> {
  static void escribir(Writer& writer, uint32_t valor) { writer.u32(valor); }
  static Result<uint32_t> leer(Reader& reader) { return reader.u32(); }
};

template <>
struct Codec<uint64_t> {
  static void escribir(Writer& writer, uint64_t valor) { writer.u64(valor); }
  static Result<uint64_t> leer(Reader& reader) { return reader.u64(); }
};

template <>
struct Codec<int32_t> {
  static void escribir(Writer& writer, int32_t valor) { writer.i32(valor); }
  static Result<int32_t> leer(Reader& reader) { return reader.i32(); }
};

template <>
struct Codec<int64_t> {
  static void escribir(Writer& writer, int64_t valor) { writer.i64(valor); }
  static Result<int64_t> leer(Reader& reader) { return reader.i64(); }
};

template <>
struct Codec<float> {
  static void escribir(Writer& writer, float valor) { writer.f32(valor); }
  static Result<float> leer(Reader& reader) { return reader.f32(); }
};

template <>
struct Codec<double> {
  static void escribir(Writer& writer, double valor) { writer.f64(valor); }
  static Result<double> leer(Reader& reader) { return reader.f64(); }
};

template <>
struct Codec<std::string> {
  static void escribir(Writer& writer, const std::string& valor) { writer.text(valor); }
  static Result<std::string> leer(Reader& reader) { return reader.text(); }
};

template <>
struct Codec<base::Bytes> {
  static void escribir(Writer& writer, const base::Bytes& valor) { writer.bytes(valor); }
  static Result<base::Bytes> leer(Reader& reader) { return reader.bytes(); }
};

template <size_t N>
struct Codec<base::ByteArray<N>> {
  static void escribir(Writer& writer, const base::ByteArray<N>& valor) { writer.raw(valor); }
  static Result<base::ByteArray<N>> leer(Reader& reader) { return reader.raw<N>(); }
};

template <typename T>
struct Codec<std::optional<T>> {
  static void escribir(Writer& writer, const std::optional<T>& valor) {
    writer.optional(valor, [](Writer& w, const T& v) { compact::escribir(w, v); });
  }
  static Result<std::optional<T>> leer(Reader& reader) {
    return reader.optional([](Reader& r) { return compact::leer<T>(r); });
  }
};

template <typename T>
struct Codec<std::vector<T>> {
  static void escribir(Writer& writer, const std::vector<T>& valor) {
    writer.sequence(valor, [](Writer& w, const T& v) { compact::escribir(w, v); });
  }
  static Result<std::vector<T>> leer(Reader& reader) {
    return reader.sequence([](Reader& r) { return compact::leer<T>(r); });
  }
};

template <typename... Ts>
struct Codec<std::variant<Ts...>> {
  using Variante = std::variant<Ts...>;

  static void escribir(Writer& writer, const Variante& valor) {
    writer.variant(static_cast<uint32_t>(valor.index()));
    std::visit([&writer](const auto& v) { compact::escribir(writer, v); }, valor);
  }
  static Result<Variante> leer(Reader& reader) {
    const uint32_t indice = TRY(reader.variant());
    return leer_desde<0>(reader, indice);
  }

 private:
  template <size_t I>
  static Result<Variante> leer_desde(Reader& reader, uint32_t indice) {
    if constexpr (I == sizeof...(Ts)) {
      return std::unexpected(Error::UnknownVariant);
    } else {
      if (indice != I) return leer_desde<I + 1>(reader, indice);
      using Alternativa = std::variant_alternative_t<I, Variante>;
      return Variante(std::in_place_index<I>, TRY(compact::leer<Alternativa>(reader)));
    }
  }
};

}  // namespace format::compact
