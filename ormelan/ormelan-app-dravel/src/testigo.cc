/*
 * Loads and saves the list of heads kept in the store's kTestigo file. Reading takes the bytes up
 * to a size limit and decodes them, with an absent file counting as an empty list. Writing encodes
 * the list, decodes it again as a check, and only then replaces the file.
 */
#include <archivo/archivo.h>
#include <fmt/format.h>
#include <ormelan_app/testigo.h>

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

std::optional<std::vector<tipos::Cabeza>> decodificar_cabezas(base::ByteView bytes) {
  auto cabezas = tipos::leer_cabezas(bytes);
  if (!cabezas) return std::nullopt;
  return *std::move(cabezas);
}

std::expected<std::vector<tipos::Cabeza>, std::string> leer_testigo(
    const ormelan_store::Almacen& almacen) {
  const auto ruta = almacen.ruta(kTestigo);
  if (!ruta) return falla("testigo");
  const auto bytes = archivo::leer_entero(*ruta, kLimite);
  if (!bytes) {
    // No file yet means no heads recorded, which is a success; other read errors, such as a file
    // over kLimite, are returned as failures.
    if (bytes.error().causa == std::errc::no_such_file_or_directory)
      return std::vector<tipos::Cabeza>{};
    return falla(archivo::display(bytes.error()));
  }
  auto cabezas = decodificar_cabezas(*bytes);
  if (!cabezas) return falla(std::string(kTestigo) + " corrupto");
  return *std::move(cabezas);
}

std::string aviso_testigo(const ormelan_store::Almacen& almacen, std::string_view causa) {
  return fmt::format(
      "el testigo local {} está dañado ({}): no se asienta ninguna acta más hasta apartarlo con "
      "`ormelan testigo apartar`, que lo guarda aparte con la fecha, sin borrarlo",
      almacen.ruta(kTestigo)->string(), causa);
}

// A failed read gives the same empty list as an absent file; a caller that must tell them apart
// uses leer_testigo.
std::vector<tipos::Cabeza> cabezas(const ormelan_store::Almacen& almacen) {
  auto leidas = leer_testigo(almacen);
  return leidas ? *std::move(leidas) : std::vector<tipos::Cabeza>{};
}

std::expected<void, std::string> guardar_testigo(const ormelan_store::Almacen& almacen,
                                                 std::span<const tipos::Cabeza> cabezas) {
  const auto ruta = almacen.ruta(kTestigo);
  const base::Bytes bytes = tipos::escribir_cabezas(cabezas);
  // A head whose name is not UTF-8 would be written, then never read back.
  const auto releidas = decodificar_cabezas(bytes);
  // The four-iterator comparison also fails on a different count, so a list that decodes short is
  // refused while the old file is still untouched.
  if (!ruta || !releidas ||
      !std::equal(releidas->begin(), releidas->end(), cabezas.begin(), cabezas.end()))
    return falla("testigo");
  if (auto hecho = archivo::reemplazar(*ruta, bytes, kSoloDueno); !hecho)
    return falla(archivo::display(hecho.error()));
  return {};
}

}  // namespace ormelan_app::modelo
