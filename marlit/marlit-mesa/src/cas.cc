#include <archivo/archivo.h>
#include <base/try.h>
#include <format/cable.h>
#include <format/hex.h>
#include <marlit_mesa/cas.h>

namespace marlit_mesa::cas {
namespace {

std::string corto(const Hash& hash) { return hex(hash).substr(0, 16); }

// Far more than any content the desk files, and far less than would exhaust the memory.
constexpr size_t kLimiteContenido = size_t{256} << 20;

}  // namespace

std::string hex(const Hash& hash) { return format::hex::encode(hash); }

std::filesystem::path ruta_de(const std::filesystem::path& carpeta, const Hash& hash) {
  return carpeta / "cas" / hex(hash);
}

std::expected<Hash, std::string> guardar(const std::filesystem::path& carpeta,
                                         base::ByteView bytes) {
  const Hash hash = format::cable::hash(bytes);
  const std::filesystem::path ruta = ruta_de(carpeta, hash);
  // A stored content is only trusted once its bytes give its name again; a file altered
  // since it was written is written anew rather than taken as stored.
  if (existe(carpeta, hash)) {
    const auto presente = archivo::leer_entero(ruta, bytes.size());
    if (presente && format::cable::hash(*presente) == hash) return hash;
  }
  std::error_code error;
  std::filesystem::create_directories(ruta.parent_path(), error);
  if (error) return std::unexpected(error.message());
  // Replaced whole, so a writer killed midway never leaves a torn file under the name.
  auto escrito = archivo::reemplazar(ruta, bytes, 0666);
  if (!escrito) return std::unexpected(escrito.error().causa.message());
  return hash;
}

std::expected<base::Bytes, std::string> leer(const std::filesystem::path& carpeta,
                                             const Hash& hash) {
  auto leido = archivo::leer_entero(ruta_de(carpeta, hash), kLimiteContenido);
  if (!leido && leido.error().causa == archivo::Fallo::Excede)
    return std::unexpected(archivo::texto(leido.error()));
  if (!leido)
    return std::unexpected("el contenido " + corto(hash) + " no está en el CAS del registro");
  base::Bytes bytes = std::move(*leido);
  if (format::cable::hash(bytes) != hash) {
    return std::unexpected("CAS CORRUPTO: el blob " + corto(hash) +
                           " no reconstruye su hash — el contenido fue alterado");
  }
  return bytes;
}

bool existe(const std::filesystem::path& carpeta, const Hash& hash) {
  std::error_code error;
  return std::filesystem::exists(ruta_de(carpeta, hash), error) && !error;
}

}  // namespace marlit_mesa::cas
