// Test support: a small disk of its own for one test (a tmpfs mounted on a scratch folder),
// to fill until only a few pages are free or to make read-only, unmounted when the test
// ends. Mounting needs the privilege to mount: where it is refused (a user other than root,
// a container without it) nothing is mounted and `montado` says why, for the test to skip.
#pragma once

#include <ayllu_prueba/carpeta.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ayllu_prueba {

class Disco {
 public:
  // A disk of `paginas` pages of memory.
  explicit Disco(size_t paginas) {
    const std::string opciones = "size=" + std::to_string(paginas * pagina()) + ",mode=0755";
    if (::mount("tmpfs", ruta_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opciones.c_str()) == 0)
      montado_ = true;
    else
      por_que_ = "no puedo montar un disco pequeño en " + ruta_.string() + ": " +
                 std::strerror(errno) + " (hace falta poder montar, como root)";
  }
  ~Disco() {
    if (!montado_) return;
    // Whatever a test left open there must not keep the disk mounted past the test.
    if (::umount2(ruta_.c_str(), 0) != 0) ::umount2(ruta_.c_str(), MNT_DETACH);
  }
  Disco(const Disco&) = delete;
  Disco& operator=(const Disco&) = delete;

  // Whether the disk is mounted; when not, why not, for GTEST_SKIP.
  bool montado() const { return montado_; }
  const std::string& por_que() const { return por_que_; }

  const std::filesystem::path& ruta() const { return ruta_; }
  std::filesystem::path operator/(std::string_view nombre) const { return ruta_ / nombre; }

  static size_t pagina() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

  // The pages still free.
  size_t libres() const {
    struct statvfs estado {};
    if (::statvfs(ruta_.c_str(), &estado) != 0) return 0;
    return static_cast<size_t>(estado.f_bavail) * estado.f_frsize / pagina();
  }

  // Fills the disk with one file until nothing more fits, then gives back `paginas` of it:
  // the disk then has that many pages free. Returns false when it could not.
  bool llenar(size_t paginas) {
    vaciar();
    const int fd = ::open(relleno().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> bloque(pagina(), 'x');
    off_t escritos = 0;
    for (;;) {
      const ssize_t n = ::write(fd, bloque.data(), bloque.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      escritos += n;
    }
    const off_t sin =
        escritos - escritos % static_cast<off_t>(pagina()) - static_cast<off_t>(paginas * pagina());
    const bool hecho = errno == ENOSPC && sin >= 0 && ::ftruncate(fd, sin) == 0;
    ::close(fd);
    return hecho && libres() == paginas;
  }
  // Removes what `llenar` wrote.
  void vaciar() const {
    std::error_code ignorado;
    std::filesystem::remove(relleno(), ignorado);
  }
  // The name of the file `llenar` writes, in the disk's top folder.
  static constexpr std::string_view kRelleno = "relleno";

  // Makes the mounted disk read-only, or writable again.
  bool solo_lectura(bool si) const {
    const unsigned long opciones = MS_REMOUNT | MS_NOSUID | MS_NODEV | (si ? MS_RDONLY : 0);
    return ::mount("tmpfs", ruta_.c_str(), "tmpfs", opciones, nullptr) == 0;
  }

 private:
  std::filesystem::path relleno() const { return ruta_ / kRelleno; }

  Carpeta carpeta_;
  std::filesystem::path ruta_ = carpeta_.ruta();
  bool montado_ = false;
  std::string por_que_;
};

}  // namespace ayllu_prueba
