// What the load and the actions share: an agenda item's deliberation, and the checks that the
// folder still holds what the screen showed. Internal to the module.
#pragma once

#include <fmt/format.h>
#include <ormelan_core/acta.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_modelo/acciones.h>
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

// The id of the assembly in course, which must be the one the screen showed, when it showed
// one; else the refusal that says it changed.
std::expected<ormelan_store::Id, std::string> en_curso(const ormelan_store::Almacen& almacen,
                                                       const Visto& visto);
// Nothing when the item's deliberation still names the proposal the screen showed (or it
// showed none); else the refusal that says it changed.
Hecho misma_propuesta(const ormelan_core::Deliberacion* deliberacion, std::string_view clave,
                      const Visto& visto);
// Nothing when the minutes are the ones the screen showed (or it showed none).
Hecho misma_acta(const ormelan_core::ActaAsamblea& acta, const Visto& visto);

}  // namespace ormelan_app::modelo::comun
