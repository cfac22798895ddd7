#include "base/nombre.h"

namespace base::nombre {

bool es_componente(std::string_view nombre) {
  return !nombre.empty() && nombre != "." && nombre != ".." &&
         nombre.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool es_nombre_del_almacen(std::string_view nombre) {
  return es_componente(nombre) && nombre.find(':') == std::string_view::npos;
}

}  // namespace base::nombre
