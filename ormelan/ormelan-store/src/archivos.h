// Whole-file reads and crash-safe whole-file writes. Internal to the store.
#pragma once

#include <base/bytes.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ormelan_store::archivos {

// Modes of new files: readable by everybody, or by the owner alone for secrets.
inline constexpr mode_t kPublico = 0644;
inline constexpr mode_t kSecreto = 0600;

// The whole file; the error is the operating system's.
std::expected<base::Bytes, std::error_code> leer_entero(const std::filesystem::path& archivo);

// Writes the bytes to a fresh temporary file beside the target (created with `modo`),
// flushes it to disk and renames it over the target; on failure the target is untouched
// and the temporary file removed. The error is the operating system's text.
std::expected<void, std::string> escribir_entero(const std::filesystem::path& destino,
                                                 base::ByteView bytes, mode_t modo);

// Creates the folder with its missing ancestors; the empty path is the working directory.
std::expected<void, std::string> crear_carpeta(const std::filesystem::path& carpeta);

// The operating system's wording of an error.
std::string texto_de(const std::error_code& error);

// One plain component of a path: not empty, not "." or "..", and free of separators,
// drive colons and NUL.
bool un_componente(std::string_view nombre);

}  // namespace ormelan_store::archivos
