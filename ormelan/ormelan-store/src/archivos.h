// File modes, folders and names of the store. Internal to the store.
#pragma once

#include <base/bytes.h>
#include <ormelan_store/almacen.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ormelan_store::archivos {

// Modes of new files: readable by everybody, or by the owner alone for secrets.
inline constexpr mode_t kPublico = 0644;
inline constexpr mode_t kSecreto = 0600;

// Creates the folder with its missing ancestors; the empty path is the working directory.
// The error names the folder: the folder, ": " and the operating system's wording.
Escritura<void> crear_carpeta(const std::filesystem::path& carpeta);

// The cause of a failed write in plain words (`causa_de_escritura`).
std::string texto_de(const std::error_code& error);

}  // namespace ormelan_store::archivos
