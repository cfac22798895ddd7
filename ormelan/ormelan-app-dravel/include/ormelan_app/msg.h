// The application's messages: what its buttons, its rail, its keyboard table and its
// background jobs send to the update function. Thirteen variants, in this order (the index
// is the variant's number): a loaded model, a screen to show, a book entry or an alias to
// choose, the six actions, an action's outcome, a reload, and a scroll of the book's acts
// row.
//
// Messages are plain values copied deeply: copying `Cargado` copies the whole model it
// boxes. They may move between threads (background jobs build them).
#pragma once

#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ormelan_app {

using modelo::Modelo;
using modelo::Ventana;
using modelo::Vista;

// A value on the heap that copies deeply, so that a large payload keeps every message
// small and a copied message shares nothing with the original.
template <typename T>
class Caja {
 public:
  explicit Caja(T value) : value_(std::make_unique<T>(std::move(value))) {}
  Caja(const Caja& other) : value_(copia(other)) {}
  Caja(Caja&&) noexcept = default;
  Caja& operator=(const Caja& other) {
    if (this != &other) value_ = copia(other);
    return *this;
  }
  Caja& operator=(Caja&&) noexcept = default;

  // A moved-from box holds nothing; every other box holds its value.
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  // Moves the value out; the box keeps the moved-from value, which only its owner's
  // destruction or assignment touches again.
  T sacar() && { return std::move(*value_); }

  friend bool operator==(const Caja& a, const Caja& b) {
    if (!a.value_ || !b.value_) return a.value_ == b.value_;
    return *a == *b;
  }

 private:
  static std::unique_ptr<T> copia(const Caja& other) {
    return other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
  }

  std::unique_ptr<T> value_;
};

namespace msg {

// A load's result: takes the place of what was read, the window's own state kept (see
// `actualizar`).
struct Cargado {
  Caja<Modelo> modelo;
  friend bool operator==(const Cargado&, const Cargado&) = default;
};
struct Mostrar {
  Vista vista = Vista::Asamblea;
  friend bool operator==(const Mostrar&, const Mostrar&) = default;
};
// A book entry number.
struct ElegirActa {
  uint64_t numero = 0;
  friend bool operator==(const ElegirActa&, const ElegirActa&) = default;
};
struct ElegirYo {
  std::string alias;
  friend bool operator==(const ElegirYo&, const ElegirYo&) = default;
};
// Each action carries what the screen showed when it was pressed (`modelo::Visto`), which the
// action compares with the folder before it writes.
struct Asistir {
  std::string alias;
  modelo::Visto visto;
  friend bool operator==(const Asistir&, const Asistir&) = default;
};
// `eleccion`: 0 for, 1 against, 2 abstain.
struct Votar {
  std::string alias;
  std::string clave;
  uint8_t eleccion = 0;
  modelo::Visto visto;
  friend bool operator==(const Votar&, const Votar&) = default;
};
struct AbrirSobre {
  std::string alias;
  std::string clave;
  modelo::Visto visto;
  friend bool operator==(const AbrirSobre&, const AbrirSobre&) = default;
};
struct Cerrar {
  modelo::Visto visto;
  friend bool operator==(const Cerrar&, const Cerrar&) = default;
};
struct Firmar {
  std::string alias;
  modelo::Visto visto;
  friend bool operator==(const Firmar&, const Firmar&) = default;
};
struct Asentar {
  std::string alias;
  modelo::Visto visto;
  friend bool operator==(const Asentar&, const Asentar&) = default;
};
// An action's outcome: its error text, or nothing when it succeeded; and the member who acted
// (absent for closing, which anybody does), whose notice it is.
struct Hecho {
  std::optional<std::string> error;
  std::optional<std::string> de;
  friend bool operator==(const Hecho&, const Hecho&) = default;
};
struct Recargar {
  friend bool operator==(const Recargar&, const Recargar&) = default;
};
// The acts row scrolled to `x` pixels from its start.
struct DesplazarActas {
  double x = 0.0;
  friend bool operator==(const DesplazarActas&, const DesplazarActas&) = default;
};

}  // namespace msg

using Msg = std::variant<msg::Cargado, msg::Mostrar, msg::ElegirActa, msg::ElegirYo, msg::Asistir,
                         msg::Votar, msg::AbrirSobre, msg::Cerrar, msg::Firmar, msg::Asentar,
                         msg::Hecho, msg::Recargar, msg::DesplazarActas>;

// The focus key of a control that sends `mensaje`: XXH3-64 with a fixed seed over the
// variant's number and its payload in the compact encoding, so that the key stays the same
// from frame to frame and two controls sending different messages get different keys. What
// an action saw leaves out the member's own ballots, which the action itself changes; a
// loaded model, a reload and a scroll of the acts row key by their number alone (no control
// sends the first, the others carry nothing a control is told apart by).
uint64_t clave_de_foco(const Msg& mensaje);

}  // namespace ormelan_app
