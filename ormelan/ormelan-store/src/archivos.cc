#include "archivos.h"

#include <crypto/random.h>
#include <fcntl.h>
#include <format/hex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ormelan_store::archivos {

namespace fs = std::filesystem;

namespace {

std::error_code ultimo_error() { return std::error_code(errno, std::system_category()); }

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the error a late write can leave for close.
  bool cerrar() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The folder that holds the target, as a path the system can open.
fs::path carpeta_de(const fs::path& archivo) {
  fs::path carpeta = archivo.parent_path();
  return carpeta.empty() ? fs::path(".") : carpeta;
}

// Flushes the folder's entry list, so the rename survives a power cut. Some file systems
// cannot sync a folder; that costs durability only, never the file's consistency.
void sincronizar_carpeta(const fs::path& carpeta) {
  const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string texto_de(const std::error_code& error) { return error.message(); }

std::expected<base::Bytes, std::error_code> leer_entero(const fs::path& archivo) {
  Descriptor fd(::open(archivo.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(ultimo_error());
  struct stat estado {};
  if (::fstat(fd.get(), &estado) != 0) return std::unexpected(ultimo_error());
  if (S_ISDIR(estado.st_mode))
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  base::Bytes out;
  // The size is a hint only: the file may change while it is read.
  if (S_ISREG(estado.st_mode) && estado.st_size > 0)
    out.reserve(static_cast<size_t>(estado.st_size));
  uint8_t bloque[65536];
  for (;;) {
    const ssize_t leidos = ::read(fd.get(), bloque, sizeof bloque);
    if (leidos < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ultimo_error());
    }
    if (leidos == 0) break;
    out.insert(out.end(), bloque, bloque + leidos);
  }
  return out;
}

std::expected<void, std::string> escribir_entero(const fs::path& destino, base::ByteView bytes,
                                                 mode_t modo) {
  const fs::path carpeta = carpeta_de(destino);
  const auto sufijo = crypto::random_array<8>();
  const fs::path temporal =
      carpeta / ("." + destino.filename().string() + "." + format::hex::encode(sufijo) + ".tmp");
  Descriptor fd(::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo));
  if (fd.get() < 0) return std::unexpected(texto_de(ultimo_error()));
  auto fallar = [&](std::error_code error) -> std::expected<void, std::string> {
    ::unlink(temporal.c_str());
    return std::unexpected(texto_de(error));
  };
  size_t escritos = 0;
  while (escritos < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + escritos, bytes.size() - escritos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallar(ultimo_error());
    }
    escritos += static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fallar(ultimo_error());
  if (!fd.cerrar()) return fallar(ultimo_error());
  if (::rename(temporal.c_str(), destino.c_str()) != 0) return fallar(ultimo_error());
  sincronizar_carpeta(carpeta);
  return {};
}

std::expected<void, std::string> crear_carpeta(const fs::path& carpeta) {
  if (carpeta.empty()) return {};
  std::error_code error;
  fs::create_directories(carpeta, error);
  if (error) return std::unexpected(texto_de(error));
  return {};
}

bool un_componente(std::string_view nombre) {
  if (nombre.empty() || nombre == "." || nombre == "..") return false;
  return nombre.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace ormelan_store::archivos
