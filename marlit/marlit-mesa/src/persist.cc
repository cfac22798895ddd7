#include <archivo/archivo.h>
#include <base/try.h>
#include <format/compact.h>
#include <marlit_mesa/persist.h>

#include <algorithm>

#include "texto.h"

namespace marlit_mesa::persist {
namespace {

constexpr std::string_view kEstado = "estado.marlit";
constexpr std::string_view kClaves = "claves";
constexpr std::string_view kExtension = ".seed";
constexpr mode_t kSoloDueno = 0600;
// Far more than any desk's state needs, and far less than would exhaust the memory.
constexpr size_t kLimiteEstado = size_t{256} << 20;

format::compact::Result<EntradaPersistida> leer_entrada(format::compact::Reader& r) {
  EntradaPersistida entrada;
  entrada.seq = TRY(r.u64());
  entrada.prev = TRY(r.raw<32>());
  entrada.datos = TRY(r.bytes());
  entrada.firma = TRY(r.raw<64>());
  return entrada;
}

format::compact::Result<EstadoRegistro> leer(format::compact::Reader& r) {
  EstadoRegistro estado;
  estado.semilla = TRY(r.raw<32>());
  estado.libro = TRY(r.text());
  estado.genesis = TRY(r.raw<32>());
  estado.entradas = TRY(r.sequence(leer_entrada));
  return estado;
}

std::string no_hay_llave(std::string_view nombre) {
  return "no hay llave para funcionario " + texto::citar(nombre) + " (usa `marlit keygen`)";
}

}  // namespace

EstadoRegistro EstadoRegistro::desde_registro(const Semilla& semilla, const Registro& registro) {
  EstadoRegistro estado{semilla, registro.libro, registro.log.autor, {}};
  estado.entradas.reserve(registro.log.entradas.size());
  for (const auto& entrada : registro.log.entradas)
    estado.entradas.push_back({entrada.indice, entrada.prev, entrada.carga, entrada.firma});
  return estado;
}

std::expected<Registro, std::string> EstadoRegistro::reconstruir() const {
  std::vector<marlit_core::EntradaFirmada> firmadas;
  firmadas.reserve(entradas.size());
  for (const auto& entrada : entradas)
    firmadas.push_back({entrada.seq, entrada.prev, entrada.datos, entrada.firma});
  return Registro::desde_entradas(libro, genesis, semilla, std::move(firmadas));
}

std::expected<base::Bytes, std::string> EstadoRegistro::serializar() const {
  if (!format::compact::is_utf8(libro))
    return std::unexpected(std::string("serializacion de estado"));
  format::compact::Writer w;
  w.raw(semilla);
  w.text(libro);
  w.raw(genesis);
  w.sequence(entradas, [](format::compact::Writer& w, const EntradaPersistida& entrada) {
    w.u64(entrada.seq);
    w.raw(entrada.prev);
    w.bytes(entrada.datos);
    w.raw(entrada.firma);
  });
  return std::move(w).finish();
}

std::expected<EstadoRegistro, std::string> EstadoRegistro::deserializar(base::ByteView bytes) {
  return TRY_OR(format::compact::decode(bytes, leer), std::string("estado corrupto"));
}

std::expected<archivo::Cerrojo, std::string> bloquear(const std::filesystem::path& carpeta) {
  auto cerrojo = archivo::bloquear(carpeta);
  if (!cerrojo) return std::unexpected(archivo::texto(cerrojo.error()));
  // Under the lock, temporary files that no live writer holds were left by killed ones; the
  // state's hold a copy of the chain seed.
  archivo::limpiar_temporales(carpeta);
  archivo::limpiar_temporales(carpeta / "cas");
  return std::move(*cerrojo);
}

std::expected<EstadoRegistro, std::string> leer_estado(const std::filesystem::path& carpeta) {
  const auto bytes = archivo::leer_entero(carpeta / kEstado, kLimiteEstado);
  if (!bytes && bytes.error().causa == archivo::Fallo::Excede)
    return std::unexpected(archivo::texto(bytes.error()));
  if (!bytes) return std::unexpected("no hay registro en " + carpeta.string());
  return EstadoRegistro::deserializar(*bytes);
}

std::expected<void, std::string> escribir_estado(const std::filesystem::path& carpeta,
                                                 const EstadoRegistro& estado) {
  const base::Bytes bytes = TRY(estado.serializar());
  auto escrito = archivo::reemplazar(carpeta / kEstado, bytes, kSoloDueno);
  if (!escrito) return std::unexpected(escrito.error().causa.message());
  return {};
}

std::expected<Registro, std::string> cargar_registro(const std::filesystem::path& carpeta) {
  return TRY(leer_estado(carpeta)).reconstruir();
}

std::expected<void, std::string> guardar_registro(const std::filesystem::path& carpeta,
                                                  const Semilla& semilla,
                                                  const Registro& registro) {
  return escribir_estado(carpeta, EstadoRegistro::desde_registro(semilla, registro));
}

std::expected<Semilla, std::string> leer_semilla_funcionario(const std::filesystem::path& carpeta,
                                                             std::string_view nombre) {
  if (!texto::es_componente(nombre)) {
    return std::unexpected(
        "nombre de funcionario invalido " + texto::citar(nombre) +
        ": debe ser un solo componente de ruta (sin \"/\", \"\\\", \".\" ni \"..\")");
  }
  const std::filesystem::path ruta =
      carpeta / kClaves / (std::string(nombre) + std::string(kExtension));
  // One byte past a seed is enough to tell the file is too long.
  const auto bytes = archivo::leer_entero(ruta, Semilla{}.size());
  Semilla semilla{};
  if ((!bytes && bytes.error().causa == archivo::Fallo::Excede) ||
      (bytes && bytes->size() != semilla.size()))
    return std::unexpected(std::string("semilla de funcionario invalida"));
  if (!bytes) return std::unexpected(no_hay_llave(nombre));
  std::copy(bytes->begin(), bytes->end(), semilla.begin());
  return semilla;
}

std::expected<Clave, std::string> pubkey_funcionario(const std::filesystem::path& carpeta,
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
    if (!format::compact::is_utf8(tallo) || !texto::es_componente(tallo)) continue;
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
