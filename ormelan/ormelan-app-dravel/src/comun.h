// What the load and the actions share: the folder of an action, an agenda item's
// deliberation, and the entered acts of a book. Internal to the module.
#pragma once

#include <fmt/format.h>
#include <marlit_core/registro.h>
#include <marlit_core/tipos.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ormelan_app::modelo::comun {

inline std::unexpected<std::string> falla(std::string texto) {
  return std::unexpected(std::move(texto));
}

// The folder given, or the default one, resolved anew at every call.
inline ormelan_store::Almacen almacen_de(const std::optional<std::filesystem::path>& carpeta) {
  return ormelan_store::Almacen(carpeta ? *carpeta : ormelan_store::dir_por_defecto());
}

// Whether the assembly has minutes: a file under `actas`, even one that does not decode (it
// is kept for whoever can mend it); the folder and the system's text when it cannot be
// looked into. Once they exist the assembly is closed: its presence, ballots and openings
// are fixed by them.
inline std::expected<bool, std::string> tiene_acta(const ormelan_store::Almacen& almacen,
                                                   const ormelan_store::Id& id) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto actas = almacen.ruta(ormelan_store::kActas);
  if (!actas) return false;
  const auto minutas = fs::symlink_status(*actas / ormelan_store::hex(id), error);
  if (minutas.type() == fs::file_type::not_found) return false;
  if (error) return falla(fmt::format("{}: {}", actas->string(), error.message()));
  return true;
}

// The assembly's first deliberation on the agenda key, or null.
template <typename A>
auto* deliberacion_de(A& asamblea, std::string_view clave) {
  auto& todas = asamblea.deliberaciones;
  const auto it =
      std::find_if(todas.begin(), todas.end(),
                   [&](const ormelan_core::Deliberacion& d) { return d.punto == clave; });
  return it == todas.end() ? nullptr : &*it;
}

// The entered act an entry carries, if its payload decodes to one.
inline std::optional<marlit_core::tipos::ActoAsentado> acto_de(
    const fork_proof::EntradaFirmada& entrada) {
  auto carga = marlit_core::tipos::Carga::deserializar(entrada.carga);
  if (!carga) return std::nullopt;
  auto* asentado = std::get_if<marlit_core::tipos::ActoAsentado>(&carga->valor);
  if (!asentado) return std::nullopt;
  return std::move(*asentado);
}

// Whether some entry of the book is an entered act whose content is `sello`.
inline bool asentada(const marlit_core::Registro& libro, const format::cable::Hash& sello) {
  return std::any_of(libro.log.entradas.begin(), libro.log.entradas.end(), [&](const auto& e) {
    const auto asentado = acto_de(e);
    return asentado && asentado->acto.contenido == sello;
  });
}

}  // namespace ormelan_app::modelo::comun
