#include "archivos.h"

#include <archivo/archivo.h>

#include <system_error>

namespace ormelan_store::archivos {

namespace fs = std::filesystem;

std::string texto_de(const std::error_code& error) {
  // The failures a person meets and can mend, in plain words; any other as the system says it.
  if (error == std::errc::no_space_on_device) return "no queda espacio en el disco";
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return "no hay permiso para escribir ahí";
  if (error == std::errc::read_only_file_system) return "el disco es solo de lectura";
  return error.message();
}

Escritura<void> crear_carpeta(const fs::path& carpeta) {
  if (carpeta.empty()) return {};
  std::error_code error;
  fs::create_directories(carpeta, error);
  if (error)
    return std::unexpected(ErrorEscritura{Tropiezo::Sistema, carpeta, error,
                                          carpeta.string() + ": " + texto_de(error)});
  return {};
}

}  // namespace ormelan_store::archivos
