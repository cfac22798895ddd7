#include <archivo/archivo.h>
#include <fmt/format.h>
#include <ormelan_modelo/testigo.h>

#include "avisos.h"
#include "comun.h"

namespace ormelan_app::modelo {

namespace {

namespace tipos = marlit_core::tipos;

// Far more heads than any community's book gathers (a head takes some 170 bytes); a larger
// file is not read.
constexpr size_t kLimite = 64 << 20;
constexpr mode_t kSoloDueno = 0600;
using comun::falla;

}  // namespace

std::optional<std::vector<tipos::Cabeza>> deserializar_cabezas(base::ByteView bytes) {
  auto cabezas = tipos::deserializar_cabezas(bytes);
  if (!cabezas) return std::nullopt;
  return *std::move(cabezas);
}

ormelan_store::Lectura<std::vector<tipos::Cabeza>> leer_testigo(
    const ormelan_store::Almacen& almacen) {
  const std::filesystem::path ruta = *almacen.ruta(kTestigo);
  const auto bytes = archivo::leer_entero(ruta, kLimite);
  if (!bytes) {
    const std::error_code& causa = bytes.error().causa;
    if (causa == std::errc::no_such_file_or_directory) return std::vector<tipos::Cabeza>{};
    return std::unexpected(ormelan_store::ErrorArchivo{ormelan_store::Falta::Ilegible,
                                                       std::string(kTestigo), ruta, causa,
                                                       archivo::display(bytes.error())});
  }
  auto cabezas = tipos::deserializar_cabezas(*bytes);
  if (!cabezas)
    return std::unexpected(ormelan_store::ErrorArchivo{
        ormelan_store::Falta::Danado, std::string(kTestigo), ruta,
        cabezas.error() == format::compact::Error::Truncated ? ormelan_store::Dano::Cortado
                                                             : ormelan_store::Dano::NoEsRegistro,
        std::string(kTestigo) + " corrupto"});
  return *std::move(cabezas);
}

Aviso aviso_testigo(const ormelan_store::ErrorArchivo& error) { return avisos::testigo(error); }

std::vector<tipos::Cabeza> cabezas(const ormelan_store::Almacen& almacen) {
  auto leidas = leer_testigo(almacen);
  return leidas ? *std::move(leidas) : std::vector<tipos::Cabeza>{};
}

std::expected<void, std::string> guardar_testigo(const ormelan_store::Almacen& almacen,
                                                 std::span<const tipos::Cabeza> cabezas) {
  const auto ruta = almacen.ruta(kTestigo);
  const base::Bytes bytes = tipos::serializar_cabezas(cabezas);
  // A head whose name is not UTF-8 would be written, then never read back.
  const auto releidas = deserializar_cabezas(bytes);
  if (!ruta || !releidas ||
      !std::equal(releidas->begin(), releidas->end(), cabezas.begin(), cabezas.end()))
    return falla("testigo");
  if (auto hecho = archivo::reemplazar(*ruta, bytes, kSoloDueno); !hecho)
    return falla(archivo::display(hecho.error()));
  return {};
}

}  // namespace ormelan_app::modelo
