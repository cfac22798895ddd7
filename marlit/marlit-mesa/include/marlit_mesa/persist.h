// The desk's registry on disk: the state file `estado.marlit` in the desk folder, and the
// officials' seed files `claves/<name>.seed` beside it.
//
// The state file is the compact encoding of an `EstadoRegistro` (marlit_core/estado.h). It
// holds a secret: it is created readable by its owner only and replaced as a
// whole. Every key of the desk is `par_desde_semilla` of its stored seed.
//
// Free functions over the folder; nothing is kept between calls, so callers may use them
// from any thread. A read-modify-write of the state (entering an act, say) holds the desk's
// lock (`bloquear`) from `cargar_registro` to `guardar_registro`, so that desks of this
// process and of others do not overwrite each other's acts. Files are read only when they
// are regular files of a size that fits them. Seeds are never written into a message.
#pragma once

#include <archivo/archivo.h>
#include <base/bytes.h>
#include <marlit_core/estado.h>
#include <marlit_core/llaves.h>
#include <marlit_core/registro.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlit_mesa::persist {

using marlit_core::Clave;
using marlit_core::Firma;
using marlit_core::Hash;
using marlit_core::Registro;
using marlit_core::Semilla;

// The state file's record, marlit_core/estado.h's.
using marlit_core::EntradaPersistida;
using marlit_core::EstadoRegistro;

// Waits for and takes the lock of the desk folder, which must exist, then removes the
// temporary files that killed writers left in it and in its `cas`. Fails with the folder and
// the operating system's text.
std::expected<archivo::Cerrojo, std::string> bloquear(const std::filesystem::path& carpeta);

// "no hay registro en <folder>" when the file cannot be read, "<file>: excede el tamaño
// permitido" when it is larger than any state, "estado corrupto" when it
// does not decode.
std::expected<EstadoRegistro, std::string> leer_estado(const std::filesystem::path& carpeta);

// Writes a temporary file of mode 0600 in the desk folder, flushes it and moves it over
// `estado.marlit`, so the old state stays whole until the new one is. The folder is not
// created. Fails with "serializacion de estado" or the operating system's text.
std::expected<void, std::string> escribir_estado(const std::filesystem::path& carpeta,
                                                 const EstadoRegistro& estado);

std::expected<Registro, std::string> cargar_registro(const std::filesystem::path& carpeta);
std::expected<void, std::string> guardar_registro(const std::filesystem::path& carpeta,
                                                  const Semilla& semilla, const Registro& registro);

// The 32 bytes of `claves/<nombre>.seed`. Fails with "no hay llave para funcionario
// "<nombre>" (usa `marlit keygen`)" when it cannot be read, "semilla de funcionario
// invalida" when it is not 32 bytes, and refuses a name that is not one path component
// (empty, ".", "..", or holding "/", "\" or a zero character).
std::expected<Semilla, std::string> leer_semilla_funcionario(const std::filesystem::path& carpeta,
                                                             std::string_view nombre);
std::expected<Clave, std::string> pubkey_funcionario(const std::filesystem::path& carpeta,
                                                     std::string_view nombre);

// Every `<name>.seed` of `claves` whose name is UTF-8 and one path component and whose
// file holds exactly 32 bytes, sorted by name byte by byte; anything else is left out, and a
// folder that cannot be listed gives an empty list.
std::vector<std::pair<std::string, Semilla>> listar_funcionarios(
    const std::filesystem::path& carpeta);

}  // namespace marlit_mesa::persist
