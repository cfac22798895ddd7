#include <archivo/archivo.h>
#include <base/texto.h>
#include <base/try.h>
#include <format/compact.h>
#include <marlit_mesa/cas.h>
#include <marlit_mesa/persist.h>

#include <algorithm>

namespace marlit_mesa::persist {
namespace {

constexpr std::string_view kEstado = "estado.marlit";
constexpr std::string_view kClaves = "claves";
constexpr std::string_view kExtension = ".seed";
constexpr mode_t kSoloDueno = 0600;
// Far more than any desk's state needs, and far less than would exhaust the memory.
constexpr size_t kLimiteEstado = size_t{256} << 20;

using Tipo = Error::Tipo;

std::expected<void, Error> reemplazar_estado(const std::filesystem::path& carpeta,
                                             base::ByteView bytes) {
  auto escrito = archivo::reemplazar(carpeta / kEstado, bytes, kSoloDueno);
  if (!escrito) return std::unexpected(Error::con_archivo(Tipo::Escritura, escrito.error()));
  return {};
}

}  // namespace

std::expected<archivo::Cerrojo, Error> bloquear(const std::filesystem::path& carpeta) {
  // The state's temporary files hold a copy of the chain seed, the store's a content.
  static constexpr std::string_view kLimpias[] = {cas::kCarpeta};
  auto cerrojo = archivo::bloquear_y_limpiar(carpeta, kLimpias);
  if (!cerrojo) return std::unexpected(Error::con_archivo(Tipo::Archivo, cerrojo.error()));
  return std::move(*cerrojo);
}

std::expected<EstadoRegistro, Error> leer_estado(const std::filesystem::path& carpeta) {
  const auto bytes = archivo::leer_entero(carpeta / kEstado, kLimiteEstado);
  if (!bytes && bytes.error().causa == archivo::Fallo::Excede)
    return std::unexpected(Error::con_archivo(Tipo::Archivo, bytes.error()));
  if (!bytes) return std::unexpected(Error::con_dato(Tipo::SinRegistro, carpeta.string()));
  return EstadoRegistro::deserializar(*bytes);
}

std::expected<void, Error> escribir_estado(const std::filesystem::path& carpeta,
                                           const EstadoRegistro& estado) {
  return reemplazar_estado(carpeta, TRY(estado.serializar()));
}

std::expected<Registro, Error> cargar_registro(const std::filesystem::path& carpeta) {
  return TRY(leer_estado(carpeta)).reconstruir();
}

std::expected<void, Error> guardar_registro(const std::filesystem::path& carpeta,
                                            const Semilla& semilla, const Registro& registro) {
  // Encoded from the registry itself, so that the log's payloads are not copied first.
  const auto bytes = marlit_core::serializar_estado(semilla, registro);
  if (!bytes) return std::unexpected(marlit_core::Error::EstadoSerializacion);
  return reemplazar_estado(carpeta, *bytes);
}

std::expected<Semilla, Error> leer_semilla_funcionario(const std::filesystem::path& carpeta,
                                                       std::string_view nombre) {
  if (!archivo::es_componente(nombre))
    return std::unexpected(Error::con_dato(Tipo::NombreInvalido, std::string(nombre)));
  const std::filesystem::path ruta =
      carpeta / kClaves / (std::string(nombre) + std::string(kExtension));
  // One byte past a seed is enough to tell the file is too long.
  const auto bytes = archivo::leer_entero(ruta, Semilla{}.size());
  Semilla semilla{};
  if ((!bytes && bytes.error().causa == archivo::Fallo::Excede) ||
      (bytes && bytes->size() != semilla.size()))
    return std::unexpected(Error(Tipo::SemillaInvalida));
  if (!bytes) return std::unexpected(Error::con_dato(Tipo::SinLlave, std::string(nombre)));
  std::copy(bytes->begin(), bytes->end(), semilla.begin());
  return semilla;
}

std::expected<Clave, Error> pubkey_funcionario(const std::filesystem::path& carpeta,
                                               std::string_view nombre) {
  return marlit_core::par_desde_semilla(TRY(leer_semilla_funcionario(carpeta, nombre)))
      .public_key();
}

std::vector<std::pair<std::string, Semilla>> listar_funcionarios(
    const std::filesystem::path& carpeta) {
  std::vector<std::pair<std::string, Semilla>> funcionarios;
  std::error_code error;
  std::filesystem::directory_iterator entradas(carpeta / kClaves, error);
  if (error) return funcionarios;
  for (auto it = entradas; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string nombre = it->path().filename().string();
    // Split at the last "."; a name with no "." after its first character has no extension.
    const size_t punto = nombre.rfind('.');
    if (punto == std::string::npos || punto == 0) continue;
    if (std::string_view(nombre).substr(punto) != kExtension) continue;
    std::string tallo = nombre.substr(0, punto);
    if (!format::compact::is_utf8(tallo) || !archivo::es_componente(tallo)) continue;
    const auto bytes = archivo::leer_entero(it->path(), Semilla{}.size());
    if (!bytes || bytes->size() != Semilla{}.size()) continue;
    Semilla semilla{};
    std::copy(bytes->begin(), bytes->end(), semilla.begin());
    funcionarios.emplace_back(std::move(tallo), semilla);
  }
  // Names are unique within the folder, so any sort by name alone is the stable one.
  std::sort(funcionarios.begin(), funcionarios.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return funcionarios;
}

}  // namespace marlit_mesa::persist
