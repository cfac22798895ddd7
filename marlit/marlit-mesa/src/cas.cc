#include <format/hex.h>
#include <marlit_contenido/contenido.h>
#include <marlit_mesa/cas.h>

namespace marlit_mesa::cas {
namespace {

namespace contenido = marlit_contenido;

std::string corto(const Hash& hash) { return hex(hash).substr(0, 16); }

}  // namespace

std::string hex(const Hash& hash) { return format::hex::encode(hash); }

std::filesystem::path ruta_de(const std::filesystem::path& carpeta, const Hash& hash) {
  return contenido::ruta_de(carpeta / kCarpeta, hash);
}

std::expected<Hash, std::string> guardar(const std::filesystem::path& carpeta,
                                         base::ByteView bytes) {
  auto guardado = contenido::guardar(carpeta / kCarpeta, bytes, 0666);
  if (!guardado) return std::unexpected(guardado.error().causa.message());
  return *guardado;
}

std::expected<base::Bytes, std::string> leer(const std::filesystem::path& carpeta,
                                             const Hash& hash) {
  auto leido = contenido::leer(carpeta / kCarpeta, hash);
  if (leido) return *std::move(leido);
  if (leido.error().alterado) {
    return std::unexpected("CAS CORRUPTO: el blob " + corto(hash) +
                           " no reconstruye su hash — el contenido fue alterado");
  }
  if (leido.error().archivo.causa == archivo::Fallo::Excede)
    return std::unexpected(archivo::display(leido.error().archivo));
  return std::unexpected("el contenido " + corto(hash) + " no está en el CAS del registro");
}

bool existe(const std::filesystem::path& carpeta, const Hash& hash) {
  std::error_code error;
  return std::filesystem::exists(ruta_de(carpeta, hash), error) && !error;
}

}  // namespace marlit_mesa::cas
