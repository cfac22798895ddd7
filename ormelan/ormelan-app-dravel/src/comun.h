// What the load and the actions share: the folder of an action, whether an assembly has
// minutes, and an agenda item's deliberation. Internal to the module.
#pragma once

#include <fmt/format.h>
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

}  // namespace ormelan_app::modelo::comun
