// Whole files on disk: the rule for a file name, descriptors closed by scope, bounded reads of
// regular files, the crash-safe replacement of a file, the clean-up of temporary files that
// killed writers left behind, and exclusive folder locks.
//
// A replacement writes a temporary file beside its target, flushes it to disk, renames it
// over the target and flushes the folder, so a reader sees the old file or the new one and
// never a part, even when the writer is killed or the machine loses power. A symbolic link
// at the target that leads to a regular file is that file for writers as for readers: the
// file it leads to is replaced, beside itself, and the link stays. No operation writes
// through a link that leads nowhere, or through a temporary file's name, nor reads anything
// but a regular file.
//
// Plain functions over paths, safe from any thread; they coordinate writers only through
// `bloquear`, which also serves other processes.
#pragma once

#include <base/bytes.h>
#include <base/nombre.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace archivo {

// The causes this module adds to the operating system's errors.
enum class Fallo {
  NoRegular = 1,  // "no es un archivo regular": a folder, a pipe, a device or a socket
  Excede,         // "excede el tamaño permitido"
};

const std::error_category& categoria();
std::error_code make_error_code(Fallo fallo);

// What failed and on which file: the operating system's error or a `Fallo`.
struct Error {
  std::filesystem::path ruta;
  std::error_code causa;

  friend bool operator==(const Error&, const Error&) = default;
};

// The path, ": " and the cause's text, for example "/a/b: no es un archivo regular".
std::string display(const Error& error);

// Whether `nombre` can stand as one file name (base/nombre.h says how).
using base::nombre::es_componente;

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& otro) noexcept;
  Descriptor& operator=(Descriptor&& otro) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int fd() const { return fd_; }
  bool abierto() const { return fd_ >= 0; }
  // Closes now and reports the error a late write can leave for the closing.
  std::expected<void, std::error_code> cerrar();

 private:
  int fd_ = -1;
};

// The bytes of the regular file at `ruta` (a final symbolic link is followed), when it holds
// at most `limite` of them. The file is opened without blocking, so a pipe or a device
// standing at the path fails at once with `Fallo::NoRegular` and is never read; a longer
// file fails with `Fallo::Excede` after at most `limite` + 1 bytes were read.
std::expected<base::Bytes, Error> leer_entero(const std::filesystem::path& ruta, size_t limite);

// Replaces the file at `ruta` by `bytes`. The target is `ruta` itself or, when a link stands
// there that leads (through any number of links) to a regular file, that file. The temporary
// file is named "." + the target's name + "." + 16 random hexadecimal digits + ".tmp", is
// created beside the target, exclusively and never through a link, with `modo` (narrowed by
// the umask), and is locked while it is written so that `limpiar_temporales` leaves it
// alone. The file a link leads to stays the file its owner set up: it takes no permission it
// did not give, and keeps its owner and group where the system lets the writer. A link that leads
// nowhere (to nothing, or round in a loop) or to anything but a regular file (a folder, a device)
// is replaced by the file, as any other entry at `ruta`; one that cannot be followed (a folder on
// its way that may not be searched) fails with the system's error and is left as it stands. Every
// error names `ruta`. On failure the target is untouched and the temporary file removed. The folder
// must exist.
//
// A process that ends by `std::quick_exit` lets the replacements under way finish first
// (waiting up to 10 s for them); once they are done, none starts. So does `reemplazar_por`.
std::expected<void, Error> reemplazar(const std::filesystem::path& ruta, base::ByteView bytes,
                                      mode_t modo);

// The same through the fixed temporary file `temporal`, for writers that take turns under a
// lock of their own (`bloquear`). Whatever stands at `temporal` (a file a killed writer left,
// or a link) is removed first, never followed; the temporary file is then created
// exclusively, so the bytes never go through a link planted there. A link at `ruta` that
// leads to a regular file is followed as `reemplazar` follows it, and that file is replaced
// through a temporary file of a random name beside it: the turns are taken in this folder,
// not in the one the link leads to.
std::expected<void, Error> reemplazar_por(const std::filesystem::path& ruta,
                                          const std::filesystem::path& temporal,
                                          base::ByteView bytes, mode_t modo);

// Flushes the folder's list of names to disk, so that a rename into it survives a power cut.
void sincronizar_carpeta(const std::filesystem::path& carpeta);

// Removes from `carpeta` the temporary files of `reemplazar` whose writer is gone, and
// returns how many were removed; and, for each link in `carpeta` that leads to a regular file
// in another folder, those of that file in its folder. A temporary file still locked by its
// writer stays; other names are never touched. Failures only leave files in place.
size_t limpiar_temporales(const std::filesystem::path& carpeta);

// An exclusive lock, held until destroyed; it excludes the threads of a process and other
// processes alike.
class Cerrojo {
 public:
  explicit Cerrojo(Descriptor fd) : fd_(std::move(fd)) {}
  Cerrojo(Cerrojo&&) noexcept = default;
  Cerrojo& operator=(Cerrojo&&) noexcept = default;

 private:
  Descriptor fd_;
};

// Waits for and takes the lock of the folder `carpeta`, which must exist (a link to a folder
// is followed).
std::expected<Cerrojo, Error> bloquear(const std::filesystem::path& carpeta);

// Waits for and takes the lock of the lock file `archivo`, created with mode 0600 when it is
// missing (its folder must exist); a link or anything but a regular file there fails.
std::expected<Cerrojo, Error> bloquear_archivo(const std::filesystem::path& archivo);

// The same without waiting: nothing when another holds the lock, as a live owner does; a lock
// that nobody holds is one whose owner let it go or was killed.
std::expected<std::optional<Cerrojo>, Error> bloquear_archivo_libre(
    const std::filesystem::path& archivo);

// Waits for and takes the lock of the folder `carpeta`: of the folder itself (as `bloquear`),
// or of its lock file `cerrojo` when one is named (as `bloquear_archivo`). Then removes the
// temporary files that killed writers left in the folder and in each of its `subcarpetas`
// (as `limpiar_temporales`), for the writers that take turns under that lock.
std::expected<Cerrojo, Error> bloquear_y_limpiar(const std::filesystem::path& carpeta,
                                                 std::span<const std::string_view> subcarpetas,
                                                 std::string_view cerrojo = {});

}  // namespace archivo

template <>
struct std::is_error_code_enum<archivo::Fallo> : std::true_type {};
