// The desk's content store: the content store of marlit_contenido/contenido.h in the folder `cas`
// of the desk folder, its files created with mode 0666 narrowed by the umask, and its errors
// in the desk's words.
//
// Free functions over the folder; nothing is locked. A reader, or `existe`, never meets a
// file still being written or torn by a killed writer.
#pragma once

#include <base/bytes.h>
#include <marlit_core/llaves.h>
#include <marlit_mesa/error.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace marlit_mesa::cas {

using marlit_core::Hash;

// The store's folder inside the desk folder.
inline constexpr std::string_view kCarpeta = "cas";

// 64 lowercase hexadecimal characters, two per byte in order.
std::string hex(const Hash& hash);

// carpeta / "cas" / hex(hash).
std::filesystem::path ruta_de(const std::filesystem::path& carpeta, const Hash& hash);

// The hash of the bytes, once a file holding exactly them is at its path: a file already
// there whose bytes give the hash is left untouched; anything else there is rewritten, and
// what cannot be written (a folder standing at the path, for one) is `Escritura`, the
// operating system's text. The folder `cas` is created when missing.
std::expected<Hash, Error> guardar(const std::filesystem::path& carpeta, base::ByteView bytes);

// `FueraDelCas` when the file cannot be read or is not a regular file; `Archivo`
// ("<file>: excede el tamaño permitido") when it is larger than any content; `CasCorrupto`
// when its bytes do not give the hash.
std::expected<base::Bytes, Error> leer(const std::filesystem::path& carpeta, const Hash& hash);

// Whether anything (a file or a folder, links followed) is at the content's path; the
// content is neither read nor checked.
bool existe(const std::filesystem::path& carpeta, const Hash& hash);

}  // namespace marlit_mesa::cas
