// A content store: every byte string filed in one folder under the lowercase hexadecimal
// text of its hash (`format::cable::hash`), with no index and no metadata. The file named h
// holds bytes whose hash is h: every read checks it, and storing bytes whose file is missing
// or altered writes it again. The registry's entries name such contents by their hash; the
// desk and the community folder each keep one store.
//
// Free functions over the folder; nothing is locked. Every file is written whole to a
// temporary file and renamed into place, so a reader never meets a file still being written
// or torn by a killed writer; two writers of the same bytes write the same content.
#pragma once

#include <archivo/archivo.h>
#include <base/bytes.h>
#include <format/cable.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>

namespace marlit_contenido {

using Hash = format::cable::Hash;

// The most bytes a content is read to: far more than any content the stores file, and far
// less than would exhaust the memory.
inline constexpr size_t kLimite = size_t{256} << 20;

// carpeta / the 64 lowercase hexadecimal characters of the hash.
std::filesystem::path ruta_de(const std::filesystem::path& carpeta, const Hash& hash);

// The hash of the bytes, once a file holding exactly them is at its path: a file already
// there whose bytes give the hash is left untouched; anything else there is replaced by a
// file of mode `modo` (narrowed by the umask). The folder is created when missing. The error
// is the folder's when it cannot be created, else the content file's.
std::expected<Hash, archivo::Error> guardar(const std::filesystem::path& carpeta,
                                            base::ByteView bytes, mode_t modo);

// Why a content could not be read: the file's error (`archivo::Fallo::Excede` when it holds
// more than `kLimite` bytes), or bytes that do not give the hash it is filed under.
struct FalloLectura {
  archivo::Error archivo;
  bool alterado = false;
};

// The bytes filed under the hash.
std::expected<base::Bytes, FalloLectura> leer(const std::filesystem::path& carpeta,
                                              const Hash& hash);

}  // namespace marlit_contenido
