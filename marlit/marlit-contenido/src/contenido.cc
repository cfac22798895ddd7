#include <base/hex.h>
#include <base/try.h>
#include <format/cable.h>
#include <marlit_contenido/contenido.h>

#include <system_error>

namespace marlit_contenido {

namespace fs = std::filesystem;

fs::path ruta_de(const fs::path& carpeta, const Hash& hash) {
  return carpeta / base::hex::encode(hash);
}

std::expected<Hash, archivo::Error> guardar(const fs::path& carpeta, base::ByteView bytes,
                                            mode_t modo) {
  const Hash hash = format::cable::hash(bytes);
  const fs::path ruta = ruta_de(carpeta, hash);
  // A stored content is only trusted once its bytes give its name again; a file altered
  // since it was written is written anew rather than taken as stored.
  if (const auto presente = archivo::leer_entero(ruta, bytes.size());
      presente && format::cable::hash(*presente) == hash)
    return hash;
  std::error_code error;
  fs::create_directories(carpeta, error);
  if (error) return std::unexpected(archivo::Error{carpeta, error});
  // Replaced whole, so a writer killed midway never leaves a torn file under the name.
  TRY(archivo::reemplazar(ruta, bytes, modo));
  return hash;
}

std::expected<base::Bytes, FalloLectura> leer(const fs::path& carpeta, const Hash& hash) {
  const fs::path ruta = ruta_de(carpeta, hash);
  auto leido = archivo::leer_entero(ruta, kLimite);
  if (!leido) return std::unexpected(FalloLectura{leido.error()});
  if (format::cable::hash(*leido) != hash)
    return std::unexpected(FalloLectura{{ruta, {}}, /*alterado=*/true});
  return *std::move(leido);
}

}  // namespace marlit_contenido
