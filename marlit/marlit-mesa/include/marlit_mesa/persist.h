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
#include <marlit_mesa/error.h>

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
// the operating system's text (`Archivo`).
std::expected<archivo::Cerrojo, Error> bloquear(const std::filesystem::path& carpeta);

// `SinRegistro` when the file cannot be read, `Archivo` ("<file>: excede el tamaño
// permitido") when it is larger than any state, the core's `EstadoCorrupto` when it does not
// decode.
std::expected<EstadoRegistro, Error> leer_estado(const std::filesystem::path& carpeta);

// Writes a temporary file of mode 0600 in the desk folder, flushes it and moves it over
// `estado.marlit`, so the old state stays whole until the new one is. The folder is not
// created. Fails with the core's `EstadoSerializacion` or the operating system's text
// (`Escritura`).
std::expected<void, Error> escribir_estado(const std::filesystem::path& carpeta,
                                           const EstadoRegistro& estado);

std::expected<Registro, Error> cargar_registro(const std::filesystem::path& carpeta);
std::expected<void, Error> guardar_registro(const std::filesystem::path& carpeta,
                                            const Semilla& semilla, const Registro& registro);

// The 32 bytes of `claves/<nombre>.seed`. Fails with `SinLlave` when it cannot be read,
// `SemillaInvalida` when it is not 32 bytes, and refuses with `NombreInvalido` a name that is
// not one path component (empty, ".", "..", or holding "/", "\" or a zero character).
std::expected<Semilla, Error> leer_semilla_funcionario(const std::filesystem::path& carpeta,
                                                       std::string_view nombre);
std::expected<Clave, Error> pubkey_funcionario(const std::filesystem::path& carpeta,
                                               std::string_view nombre);

// Every `<name>.seed` of `claves` whose name is UTF-8 and one path component and whose
// file holds exactly 32 bytes, sorted by name byte by byte; anything else is left out, and a
// folder that cannot be listed gives an empty list.
std::vector<std::pair<std::string, Semilla>> listar_funcionarios(
    const std::filesystem::path& carpeta);

}  // namespace marlit_mesa::persist
