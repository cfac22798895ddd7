// What the load and the actions share: an agenda item's deliberation. Internal to the module.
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
