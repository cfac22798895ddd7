#include "escritura.h"

#include <archivo/archivo.h>
#include <base/bytes.h>

namespace oskel_config::detail {

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      size_t limit) {
  auto bytes = archivo::leer_entero(path, limit);
  if (!bytes) return std::unexpected(bytes.error().causa);
  return std::string(base::as_text(*bytes));
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view content, mode_t mode) {
  auto written =
      archivo::reemplazar_por(target, temporary_path(target), base::as_bytes(content), mode);
  if (!written) return std::unexpected(written.error().causa);
  return {};
}

std::filesystem::path temporary_path(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("json.tmp");
  return temporary;
}

}  // namespace oskel_config::detail
