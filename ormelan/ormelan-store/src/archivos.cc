#include "archivos.h"

#include <archivo/archivo.h>

#include <system_error>

namespace ormelan_store::archivos {

namespace fs = std::filesystem;

std::string texto_de(const std::error_code& error) { return error.message(); }

std::expected<void, std::string> crear_carpeta(const fs::path& carpeta) {
  if (carpeta.empty()) return {};
  std::error_code error;
  fs::create_directories(carpeta, error);
  if (error) return std::unexpected(carpeta.string() + ": " + texto_de(error));
  return {};
}

}  // namespace ormelan_store::archivos
