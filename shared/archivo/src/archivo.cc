#include <archivo/archivo.h>
#include <base/hex.h>
#include <base/try.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace archivo {

namespace fs = std::filesystem;

namespace {

std::error_code ultimo_error() { return {errno, std::system_category()}; }

// How long a process that ends quickly waits for the replacements under way.
constexpr std::chrono::seconds kEsperaAlTerminar(10);

// The replacements under way hold it shared; a process that ends quickly takes it for good,
// once they are done. Never destroyed: a thread may still write while static objects go.
std::shared_timed_mutex& escrituras() {
  static auto* escrituras = new std::shared_timed_mutex;
  return *escrituras;
}

// Held for the whole of one replacement. The first one asks the quick end of the process to
// wait for those under way: a rename that never came would lose what the user just did.
class EnCurso {
 public:
  EnCurso() : lock_(escrituras()) {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
      (void)std::at_quick_exit([] { (void)escrituras().try_lock_for(kEsperaAlTerminar); });
    });
  }

 private:
  std::shared_lock<std::shared_timed_mutex> lock_;
};

std::unexpected<Error> fallar(const fs::path& ruta, std::error_code causa) {
  return std::unexpected(Error{ruta, causa});
}

class Categoria final : public std::error_category {
 public:
  const char* name() const noexcept override { return "archivo"; }
  std::string message(int valor) const override {
    switch (static_cast<Fallo>(valor)) {
      case Fallo::NoRegular:
        return "no es un archivo regular";
      case Fallo::Excede:
        return "excede el tamaño permitido";
    }
    return "error de archivo";
  }
};

// The folder that holds `ruta`, as a path the system can open.
fs::path carpeta_de(const fs::path& ruta) {
  fs::path carpeta = ruta.parent_path();
  return carpeta.empty() ? fs::path(".") : carpeta;
}

// The temporary names of `reemplazar`: "." + name + "." + 16 lowercase hex digits + ".tmp".
constexpr size_t kDigitos = 16;
constexpr std::string_view kSufijo = ".tmp";

std::string nombre_temporal(const fs::path& destino) {
  uint8_t azar[kDigitos / 2];
  // Uniqueness is all the name needs; a short read only makes it less random.
  size_t leidos = 0;
  while (leidos < sizeof azar) {
    const ssize_t n = ::getrandom(azar + leidos, sizeof azar - leidos, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    leidos += static_cast<size_t>(n);
  }
  return "." + destino.filename().string() + "." + base::hex::encode(azar) + std::string(kSufijo);
}

bool es_temporal(std::string_view nombre) {
  if (!nombre.starts_with('.') || !nombre.ends_with(kSufijo)) return false;
  nombre.remove_prefix(1);
  nombre.remove_suffix(kSufijo.size());
  // A target's name of at least one character, a dot and the digits.
  if (nombre.size() < kDigitos + 2) return false;
  const std::string_view digitos = nombre.substr(nombre.size() - kDigitos);
  if (nombre[nombre.size() - kDigitos - 1] != '.') return false;
  for (char c : digitos) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::expected<void, std::error_code> escribir_todo(int fd, base::ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t escritos = ::write(fd, bytes.data(), bytes.size());
    if (escritos < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ultimo_error());
    }
    bytes = bytes.subspan(static_cast<size_t>(escritos));
  }
  return {};
}

std::expected<void, std::error_code> tomar(int fd, int operacion) {
  while (::flock(fd, operacion) != 0) {
    if (errno != EINTR) return std::unexpected(ultimo_error());
  }
  return {};
}

// Writes, flushes and renames the temporary file `fd`, created at `temporal`, over `ruta`.
// The descriptor stays open, and so any lock on it held, until the rename is done.
std::expected<void, std::error_code> completar(Descriptor fd, const fs::path& temporal,
                                               const fs::path& ruta, base::ByteView bytes) {
  TRY(escribir_todo(fd.fd(), bytes));
  if (::fsync(fd.fd()) != 0) return std::unexpected(ultimo_error());
  if (::rename(temporal.c_str(), ruta.c_str()) != 0) return std::unexpected(ultimo_error());
  // The bytes are on disk already; a late error of the closing cannot undo them.
  (void)fd.cerrar();
  sincronizar_carpeta(carpeta_de(ruta));
  return {};
}

constexpr int kCrear = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Whether a link's target cannot be reached because nothing is there: a file that is not
// there, a folder on the way that is a file, or links that go round.
bool no_lleva(const std::error_code& causa) {
  return causa == std::errc::no_such_file_or_directory || causa == std::errc::not_a_directory ||
         causa == std::errc::too_many_symbolic_link_levels;
}

// What a write of `ruta` replaces: the path itself, or, when a link stands there that leads
// to a regular file, that file, so that the link and what its owner set up stay as they are.
// A link that leads nowhere, or to what no file can be written over (a folder, a device), is
// replaced as any other entry is: nothing is ever written through it. A link that cannot be
// followed (a folder on the way that may not be searched) may lead to a file, and is refused.
struct Destino {
  fs::path ruta;
  std::optional<struct stat> enlazado;  // the file a link leads to, as it stands
};
std::expected<Destino, std::error_code> destino_de(const fs::path& ruta) {
  struct stat estado {};
  if (::lstat(ruta.c_str(), &estado) != 0 || !S_ISLNK(estado.st_mode)) return Destino{ruta, {}};
  std::error_code causa;
  fs::path destino = fs::canonical(ruta, causa);
  if (causa) {
    if (no_lleva(causa)) return Destino{ruta, {}};
    return std::unexpected(causa);
  }
  if (::stat(destino.c_str(), &estado) != 0) return std::unexpected(ultimo_error());
  if (!S_ISREG(estado.st_mode)) return Destino{ruta, {}};
  return Destino{std::move(destino), estado};
}

// Writes `bytes` over `destino` through a temporary file of a random name beside it, locked
// while it is written; errors name nothing, the caller names the file. With `como`, the file a
// link leads to, the new file is that file as it stood: it takes no permission the file did not
// give, nor one `modo` does not, and, where the system lets the writer, its owner and group.
std::expected<void, std::error_code> reemplazar_al_lado(const fs::path& destino,
                                                        base::ByteView bytes, mode_t modo,
                                                        const struct stat* como = nullptr) {
  const fs::path carpeta = carpeta_de(destino);
  if (como) modo &= como->st_mode & 0777;
  for (;;) {
    const fs::path temporal = carpeta / nombre_temporal(destino);
    Descriptor fd(::open(temporal.c_str(), kCrear, modo));
    if (!fd.abierto()) return std::unexpected(ultimo_error());
    // Another owner is kept only where the system allows it; elsewhere the file is the
    // writer's, as any file it replaces.
    if (como) (void)::fchown(fd.fd(), como->st_uid, como->st_gid);
    auto hecho = [&]() -> std::expected<bool, std::error_code> {
      // Locked while it is written, so that no clean-up takes it for a dead writer's; one
      // that removed it before the lock was taken leaves it without a name: start again.
      TRY(tomar(fd.fd(), LOCK_EX));
      struct stat estado {};
      if (::fstat(fd.fd(), &estado) != 0) return std::unexpected(ultimo_error());
      if (estado.st_nlink == 0) return false;
      TRY(completar(std::move(fd), temporal, destino, bytes));
      return true;
    }();
    if (hecho && *hecho) return {};
    if (hecho) continue;
    ::unlink(temporal.c_str());
    return std::unexpected(hecho.error());
  }
}

// Removes from `carpeta` the temporary files of `reemplazar` whose writer is gone: of any
// target, or only of the target named `de` when one is named.
size_t limpiar_en(const fs::path& carpeta, std::optional<std::string_view> de) {
  size_t quitados = 0;
  std::error_code error;
  for (fs::directory_iterator it(carpeta, error), fin; !error && it != fin; it.increment(error)) {
    const fs::path& ruta = it->path();
    const std::string nombre = ruta.filename().native();
    if (!es_temporal(nombre)) continue;
    if (de && (nombre.size() != 1 + de->size() + 1 + kDigitos + kSufijo.size() ||
               std::string_view(nombre).substr(1, de->size()) != *de))
      continue;
    const Descriptor fd(
        ::open(ruta.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat abierto {
    }, nombrado{};
    if (!fd.abierto()) {
      // A link of our naming was never written by a writer of ours.
      if (errno == ELOOP && ::unlink(ruta.c_str()) == 0) ++quitados;
      continue;
    }
    if (::fstat(fd.fd(), &abierto) != 0) continue;
    // A live writer holds its file's lock until the file is renamed into place.
    if (S_ISREG(abierto.st_mode) && ::flock(fd.fd(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the same file under the name, and not renamed into place meanwhile.
    if (::lstat(ruta.c_str(), &nombrado) != 0 || nombrado.st_dev != abierto.st_dev ||
        nombrado.st_ino != abierto.st_ino)
      continue;
    if (::unlink(ruta.c_str()) == 0) ++quitados;
  }
  return quitados;
}

// The folders, other than `carpeta` itself, that hold the files its links lead to, each with
// the name of the file there.
std::vector<std::pair<fs::path, std::string>> destinos_de_enlaces(const fs::path& carpeta) {
  std::vector<std::pair<fs::path, std::string>> destinos;
  std::error_code error;
  const fs::path propia = fs::canonical(carpeta, error);
  if (error) return destinos;
  for (fs::directory_iterator it(carpeta, error), fin; !error && it != fin; it.increment(error)) {
    std::error_code tipo;
    if (!it->is_symlink(tipo) || es_temporal(it->path().filename().native())) continue;
    auto destino = destino_de(it->path());
    if (!destino || !destino->enlazado || destino->ruta.parent_path() == propia) continue;
    destinos.emplace_back(destino->ruta.parent_path(), destino->ruta.filename().native());
  }
  return destinos;
}

}  // namespace

// Some file systems cannot flush a folder; that costs durability only, never a file's
// wholeness.
void sincronizar_carpeta(const fs::path& carpeta) {
  const Descriptor fd(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.abierto()) (void)::fsync(fd.fd());
}

const std::error_category& categoria() {
  static const Categoria instancia;
  return instancia;
}

std::error_code make_error_code(Fallo fallo) { return {static_cast<int>(fallo), categoria()}; }

std::string display(const Error& error) {
  return error.ruta.string() + ": " + error.causa.message();
}

Descriptor::Descriptor(Descriptor&& otro) noexcept : fd_(otro.fd_) { otro.fd_ = -1; }

Descriptor& Descriptor::operator=(Descriptor&& otro) noexcept {
  if (this != &otro) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = otro.fd_;
    otro.fd_ = -1;
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> Descriptor::cerrar() {
  const int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(ultimo_error());
  return {};
}

std::expected<base::Bytes, Error> leer_entero(const fs::path& ruta, size_t limite) {
  // What is not a regular file is refused before it is opened: opening a device can act.
  struct stat estado {};
  if (::stat(ruta.c_str(), &estado) == 0 && !S_ISREG(estado.st_mode))
    return fallar(ruta, Fallo::NoRegular);
  const Descriptor fd(::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.abierto()) return fallar(ruta, ultimo_error());
  // The path may have changed since; what counts is what was opened.
  if (::fstat(fd.fd(), &estado) != 0) return fallar(ruta, ultimo_error());
  if (!S_ISREG(estado.st_mode)) return fallar(ruta, Fallo::NoRegular);
  if (estado.st_size < 0 || static_cast<uint64_t>(estado.st_size) > limite)
    return fallar(ruta, Fallo::Excede);
  base::Bytes bytes;
  // The size is a hint only: the file may grow while it is read.
  bytes.reserve(static_cast<size_t>(estado.st_size));
  uint8_t bloque[1 << 16];
  while (bytes.size() <= limite) {
    // Up to one byte past the limit, without overflowing when there is none.
    const size_t faltan = limite - bytes.size();
    const size_t pedir = faltan >= sizeof bloque ? sizeof bloque : faltan + 1;
    const ssize_t leidos = ::read(fd.fd(), bloque, pedir);
    if (leidos < 0) {
      if (errno == EINTR) continue;
      return fallar(ruta, ultimo_error());
    }
    if (leidos == 0) return bytes;
    bytes.insert(bytes.end(), bloque, bloque + leidos);
  }
  return fallar(ruta, Fallo::Excede);
}

std::expected<void, Error> reemplazar(const fs::path& ruta, base::ByteView bytes, mode_t modo) {
  const EnCurso en_curso;
  const auto destino = destino_de(ruta);
  if (!destino) return fallar(ruta, destino.error());
  if (auto hecho = reemplazar_al_lado(destino->ruta, bytes, modo,
                                      destino->enlazado ? &*destino->enlazado : nullptr);
      !hecho)
    return fallar(ruta, hecho.error());
  return {};
}

std::expected<void, Error> reemplazar_por(const fs::path& ruta, const fs::path& temporal,
                                          base::ByteView bytes, mode_t modo) {
  const EnCurso en_curso;
  const auto destino = destino_de(ruta);
  if (!destino) return fallar(ruta, destino.error());
  // The fixed temporary name is the writers' of this folder, who take turns under its lock;
  // a file a link leads to lies in a folder of its own, where no such turns are taken.
  if (destino->enlazado) {
    if (auto hecho = reemplazar_al_lado(destino->ruta, bytes, modo, &*destino->enlazado); !hecho)
      return fallar(ruta, hecho.error());
    return {};
  }
  // Removing a link removes the link alone; its target is never touched.
  if (::unlink(temporal.c_str()) != 0 && errno != ENOENT) return fallar(temporal, ultimo_error());
  Descriptor fd(::open(temporal.c_str(), kCrear, modo));
  if (!fd.abierto()) return fallar(temporal, ultimo_error());
  if (auto completo = completar(std::move(fd), temporal, ruta, bytes); !completo) {
    ::unlink(temporal.c_str());
    return fallar(ruta, completo.error());
  }
  return {};
}

size_t limpiar_temporales(const fs::path& carpeta) {
  size_t quitados = limpiar_en(carpeta, std::nullopt);
  // A file its link leads to is replaced beside it, where the folder's own clean-up never
  // looks: what a killed writer left there (a copy of a secret, perhaps) goes too.
  for (const auto& [otra, nombre] : destinos_de_enlaces(carpeta))
    quitados += limpiar_en(otra, std::string_view(nombre));
  return quitados;
}

std::expected<Cerrojo, Error> bloquear(const fs::path& carpeta) {
  Descriptor fd(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.abierto()) return fallar(carpeta, ultimo_error());
  if (auto tomado = tomar(fd.fd(), LOCK_EX); !tomado) return fallar(carpeta, tomado.error());
  return Cerrojo(std::move(fd));
}

namespace {

// The lock file at `archivo`, created when it is missing, open and checked to be a regular file.
std::expected<Descriptor, Error> abrir_cerrojo(const fs::path& archivo) {
  Descriptor fd(::open(archivo.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       S_IRUSR | S_IWUSR));
  if (!fd.abierto()) return fallar(archivo, ultimo_error());
  struct stat estado {};
  if (::fstat(fd.fd(), &estado) != 0) return fallar(archivo, ultimo_error());
  if (!S_ISREG(estado.st_mode)) return fallar(archivo, Fallo::NoRegular);
  return fd;
}

}  // namespace

std::expected<Cerrojo, Error> bloquear_archivo(const fs::path& archivo) {
  Descriptor fd = TRY(abrir_cerrojo(archivo));
  if (auto tomado = tomar(fd.fd(), LOCK_EX); !tomado) return fallar(archivo, tomado.error());
  return Cerrojo(std::move(fd));
}

std::expected<std::optional<Cerrojo>, Error> bloquear_archivo_libre(const fs::path& archivo) {
  Descriptor fd = TRY(abrir_cerrojo(archivo));
  if (auto tomado = tomar(fd.fd(), LOCK_EX | LOCK_NB); !tomado) {
    if (tomado.error() == std::errc::operation_would_block) return std::nullopt;
    return fallar(archivo, tomado.error());
  }
  return Cerrojo(std::move(fd));
}

std::expected<Cerrojo, Error> bloquear_y_limpiar(const fs::path& carpeta,
                                                 std::span<const std::string_view> subcarpetas,
                                                 std::string_view cerrojo) {
  auto tomado = TRY(cerrojo.empty() ? bloquear(carpeta) : bloquear_archivo(carpeta / cerrojo));
  // Under the lock, temporary files that no live writer holds were left by killed ones.
  limpiar_temporales(carpeta);
  for (std::string_view subcarpeta : subcarpetas) limpiar_temporales(carpeta / subcarpeta);
  return tomado;
}

}  // namespace archivo
