// The one table that names every value of an enumeration: the text a person reads and, for
// the types that have one, the name their debug form prints, side by side in one row.
//
// The rows follow the enumeration's order, one per value from 0, and the compiler refuses a
// table whose rows do not; a value outside the enumeration is named by empty texts. A text
// may hold fmt placeholders for the payload its type carries, which its display fills in.
//
// Tables are constants; reading them is safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace base {

template <typename E>
struct Nombre {
  E valor{};
  std::string_view texto;
  std::string_view depuracion;
};

template <typename E, size_t N>
class Nombres {
 public:
  consteval explicit Nombres(const Nombre<E> (&filas)[N]) {
    for (size_t i = 0; i < N; ++i) {
      // Not a constant expression, so a row out of order stops the build here.
      if (static_cast<size_t>(filas[i].valor) != i) throw "una fila fuera del orden del enum";
      filas_[i] = filas[i];
    }
  }

  constexpr const Nombre<E>& operator[](E valor) const {
    const auto i = static_cast<size_t>(valor);
    return i < N ? filas_[i] : kNinguno;
  }
  constexpr std::string_view texto(E valor) const { return (*this)[valor].texto; }
  constexpr std::string_view depuracion(E valor) const { return (*this)[valor].depuracion; }

 private:
  static constexpr Nombre<E> kNinguno{};
  std::array<Nombre<E>, N> filas_{};
};

// `base::nombres<E>({{E::A, "texto de A", "A"}, …})`, with the count of rows deduced.
template <typename E, size_t N>
consteval Nombres<E, N> nombres(const Nombre<E> (&filas)[N]) {
  return Nombres<E, N>(filas);
}

}  // namespace base
