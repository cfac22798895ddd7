/*
 * Turns the witness file into a list of heads and back. Reading takes the store's bytes through
 * one decoder that names the kind of damage, and checks signatures only when asked to. Writing
 * encodes the heads, decodes the result and stores it only if both lists match. No state is kept
 * here between calls.
 */
#include <fmt/format.h>
#include <marlit_core/llaves.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/testigo.h>

#include <algorithm>

#include "comun.h"

namespace ormelan_app::modelo {

namespace {

namespace tipos = marlit_core::tipos;

// Far more heads than any community's book gathers (a head takes some 170 bytes); a larger
// file is not read.
constexpr size_t kLimite = 64 << 20;
using comun::falla;

}  // namespace

std::optional<std::vector<tipos::Cabeza>> deserializar_cabezas(base::ByteView bytes) {
  auto cabezas = tipos::deserializar_cabezas(bytes);
  if (!cabezas) return std::nullopt;
  return *std::move(cabezas);
}

ormelan_store::Lectura<std::vector<tipos::Cabeza>> cabezas_de(const ormelan_store::Leido& leido,
                                                              Firmas firmas) {
  auto cabezas = tipos::deserializar_cabezas(leido.bytes);
  // Bytes that end too early give Cortado; any other decoding error gives NoEsRegistro.
  if (!cabezas)
    return std::unexpected(leido.danado(cabezas.error() == format::compact::Error::Truncated
                                            ? ormelan_store::Dano::Cortado
                                            : ormelan_store::Dano::NoEsRegistro,
                                        leido.archivo + " corrupto"));
  const auto firmada = [](const tipos::Cabeza& c) {
    return marlit_core::verificar_hash(c.llave, c.canonico(), c.firma);
  };
  // One bad signature rejects the whole list, while an empty list passes. Under any other mode the
  // heads come back unverified.
  if (firmas == Firmas::AlLeer && !std::all_of(cabezas->begin(), cabezas->end(), firmada))
    return std::unexpected(
        leido.danado(ormelan_store::Dano::CabezaSinFirma, leido.archivo + " corrupto"));
  return *std::move(cabezas);
}

ormelan_store::Lectura<std::vector<tipos::Cabeza>> leer_testigo(
    const ormelan_store::Almacen& almacen, Firmas firmas) {
  const auto bytes = almacen.testigo(kLimite);
  if (!bytes) return std::unexpected(bytes.error());
  // The outer result carries a failed read; an empty inner value is no error and counts as no
  // heads.
  if (!*bytes) return std::vector<tipos::Cabeza>{};
  return cabezas_de(**bytes, firmas);
}

// Gives the same damage as a failed check in cabezas_de, without reading the file's heads.
ormelan_store::ErrorArchivo testigo_sin_firma(const ormelan_store::Almacen& almacen) {
  const std::string archivo(ormelan_store::nombre(ormelan_store::Entrada::Testigo));
  return ormelan_store::archivo_danado(archivo, almacen.donde_testigo(),
                                       ormelan_store::Dano::CabezaSinFirma, archivo + " corrupto");
}

Aviso aviso_testigo(const ormelan_store::ErrorArchivo& error) { return avisos::testigo(error); }

// Drops the cause: a damaged file looks the same as one without heads. Use leer_testigo where that
// difference matters.
std::vector<tipos::Cabeza> cabezas(const ormelan_store::Almacen& almacen) {
  auto leidas = leer_testigo(almacen);
  return leidas ? *std::move(leidas) : std::vector<tipos::Cabeza>{};
}

Hecho guardar_testigo(const ormelan_store::Almacen& almacen,
                      std::span<const tipos::Cabeza> cabezas) {
  const base::Bytes bytes = tipos::serializar_cabezas(cabezas);
  // A head whose name is not UTF-8 would be written, then never read back.
  const auto releidas = deserializar_cabezas(bytes);
  // Comparing both ends also catches a differing count, and a mismatch returns before anything is
  // written.
  if (!releidas || !std::equal(releidas->begin(), releidas->end(), cabezas.begin(), cabezas.end()))
    return falla({Motivo::TestigoSinRelectura});
  return almacen.guardar_testigo(bytes);
}

}  // namespace ormelan_app::modelo
