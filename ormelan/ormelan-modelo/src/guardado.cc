/*
 * Remembers two results derived from a model, the code matrix of a token and the kinds of entry in
 * the book, and recomputes each only when its input changes. Both live in one `Estado` behind one
 * mutex and are handed out as shared pointers to const, so a caller's result outlives a later
 * replacement.
 */
#include "ormelan_modelo/guardado.h"

#include <base/bytes.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <tuple>

namespace ormelan_app::modelo {

namespace {

Guardado::Tipos tipos_de(std::span<const ormelan_libro::ActaDelLibro> actas) {
  Guardado::Tipos t;
  for (const ormelan_libro::ActaDelLibro& acta : actas) {
    t.mayor = std::max(t.mayor, acta.numero);
    // Kinds keep the order in which they first appear.
    if (std::find(t.tipos.begin(), t.tipos.end(), acta.tipo) == t.tipos.end())
      t.tipos.push_back(acta.tipo);
  }
  return t;
}

}  // namespace

struct Guardado::Estado {
  std::mutex cerrojo;
  std::string token;
  std::shared_ptr<const Codigo> codigo;
  // The length, the first and the last entry number of the list the kinds were taken from.
  std::optional<std::tuple<size_t, uint64_t, uint64_t>> libro;
  std::shared_ptr<const Tipos> tipos;
};

Guardado::Guardado() : estado_(std::make_shared<Estado>()) {}

std::shared_ptr<const Guardado::Codigo> Guardado::codigo(const std::string& token) const {
  const auto codificar = [&] {
    auto matriz = qr::matriz(base::as_bytes(token));
    return std::make_shared<const Codigo>(matriz ? Codigo(*std::move(matriz)) : std::nullopt);
  };
  // A model that was moved from keeps nothing.
  if (!estado_) return codificar();
  std::lock_guard cerrado(estado_->cerrojo);
  if (!estado_->codigo || estado_->token != token) {
    // Encoded before the token is stored: if encoding throws, the old pair still matches.
    estado_->codigo = codificar();
    estado_->token = token;
  }
  return estado_->codigo;
}

std::shared_ptr<const Guardado::Tipos> Guardado::tipos(
    std::span<const ormelan_libro::ActaDelLibro> actas) const {
  if (!estado_) return std::make_shared<const Tipos>(tipos_de(actas));
  // Entries 1 to 3 give (3, 1, 3). An empty list gives none, as it has no front or back to read.
  const std::optional<std::tuple<size_t, uint64_t, uint64_t>> libro =
      actas.empty()
          ? std::nullopt
          : std::optional(std::tuple(actas.size(), actas.front().numero, actas.back().numero));
  std::lock_guard cerrado(estado_->cerrojo);
  if (!estado_->tipos || estado_->libro != libro) {
    estado_->tipos = std::make_shared<const Tipos>(tipos_de(actas));
    estado_->libro = libro;
  }
  return estado_->tipos;
}

}  // namespace ormelan_app::modelo
