// The rules a name must follow to stand as one file name, as every layer that joins a name
// it was given to a folder checks it.
//
// Pure functions; safe from any thread.
#pragma once

#include <string_view>

namespace base::nombre {

// Whether `nombre` can stand as one file name: not empty, not "." or "..", and free of "/",
// "\" and the zero character, so that joined to a folder it never reaches outside it.
bool es_componente(std::string_view nombre);

// The community store's rule for the names it writes: one component, and free of ":" too,
// so that no name reads as a drive where the folder is copied.
bool es_nombre_del_almacen(std::string_view nombre);

}  // namespace base::nombre
