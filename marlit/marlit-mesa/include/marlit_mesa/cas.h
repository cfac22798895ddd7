// The desk's content store: every byte string filed in the folder `cas` of the desk folder
// under the lowercase hexadecimal text of its BLAKE3 hash, with no index and no metadata.
// The file named h holds bytes whose hash is h: every read checks it, and storing bytes
// whose file is missing or altered writes it again.
//
// Free functions over the folder; nothing is locked. Every file is written whole to a
// temporary file and renamed into place, so a reader, or `existe`, never meets a file still
// being written or torn by a killed writer; two writers of the same bytes write the same
// content.
#pragma once

#include <base/bytes.h>
#include <marlit_core/llaves.h>

#include <expected>
#include <filesystem>
#include <string>

namespace marlit_mesa::cas {

using marlit_core::Hash;

// 64 lowercase hexadecimal characters, two per byte in order.
std::string hex(const Hash& hash);

// carpeta / "cas" / hex(hash).
std::filesystem::path ruta_de(const std::filesystem::path& carpeta, const Hash& hash);

// The hash of the bytes, once a file holding exactly them is at its path: a file already
// there whose bytes give the hash is left untouched; anything else there is rewritten, and
// what cannot be written (a folder standing at the path, for one) is the operating system's
// text. The folder `cas` is created when missing.
std::expected<Hash, std::string> guardar(const std::filesystem::path& carpeta,
                                         base::ByteView bytes);

// "el contenido <16 hex> no está en el CAS del registro" when the file cannot be read or is
// not a regular file; "<file>: excede el tamaño permitido" when it is larger than any content;
// "CAS CORRUPTO: el blob <16 hex> no reconstruye su hash — el contenido fue alterado" when
// its bytes do not give the hash.
std::expected<base::Bytes, std::string> leer(const std::filesystem::path& carpeta,
                                             const Hash& hash);

// Whether anything (a file or a folder, links followed) is at the content's path; the
// content is neither read nor checked.
bool existe(const std::filesystem::path& carpeta, const Hash& hash);

}  // namespace marlit_mesa::cas
