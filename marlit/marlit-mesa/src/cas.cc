#include <base/hex.h>
#include <marlit_contenido/contenido.h>
#include <marlit_mesa/cas.h>

namespace marlit_mesa::cas {
namespace {

namespace contenido = marlit_contenido;
using Tipo = Error::Tipo;

}  // namespace

std::string hex(const Hash& hash) { return base::hex::encode(hash); }

std::filesystem::path ruta_de(const std::filesystem::path& carpeta, const Hash& hash) {
  return contenido::ruta_de(carpeta / kCarpeta, hash);
}

std::expected<Hash, Error> guardar(const std::filesystem::path& carpeta, base::ByteView bytes) {
  auto guardado = contenido::guardar(carpeta / kCarpeta, bytes, 0666);
  if (!guardado) return std::unexpected(Error::con_archivo(Tipo::Escritura, guardado.error()));
  return *guardado;
}

std::expected<base::Bytes, Error> leer(const std::filesystem::path& carpeta, const Hash& hash) {
  auto leido = contenido::leer(carpeta / kCarpeta, hash);
  if (leido) return *std::move(leido);
  if (leido.error().alterado) return std::unexpected(Error::con_hash(Tipo::CasCorrupto, hash));
  if (leido.error().archivo.causa == archivo::Fallo::Excede)
    return std::unexpected(Error::con_archivo(Tipo::Archivo, leido.error().archivo));
  return std::unexpected(Error::con_hash(Tipo::FueraDelCas, hash));
}

bool existe(const std::filesystem::path& carpeta, const Hash& hash) {
  std::error_code error;
  return std::filesystem::exists(ruta_de(carpeta, hash), error) && !error;
}

}  // namespace marlit_mesa::cas
