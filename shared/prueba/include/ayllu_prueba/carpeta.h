// Test support: a fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends, and whole-file helpers for what a test plants
// and inspects.
#pragma once

#include <base/bytes.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace ayllu_prueba {

class Carpeta {
 public:
  Carpeta() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "ayllu-XXXXXX").string();
    if (::mkdtemp(plantilla.data()) == nullptr) std::abort();
    ruta_ = plantilla;
  }
  ~Carpeta() {
    std::error_code ignorado;
    std::filesystem::remove_all(ruta_, ignorado);
  }
  Carpeta(const Carpeta&) = delete;
  Carpeta& operator=(const Carpeta&) = delete;

  const std::filesystem::path& ruta() const { return ruta_; }
  std::filesystem::path operator/(std::string_view nombre) const { return ruta_ / nombre; }

 private:
  std::filesystem::path ruta_;
};

// Writes `bytes` as the whole file at `ruta`, creating its folders.
inline void escribir(const std::filesystem::path& ruta, base::ByteView bytes) {
  std::filesystem::create_directories(ruta.parent_path());
  std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
  salida.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void escribir(const std::filesystem::path& ruta, std::string_view texto) {
  escribir(ruta, base::as_bytes(texto));
}

// The whole file at `ruta`; empty when it cannot be read.
inline std::string leer(const std::filesystem::path& ruta) {
  std::ifstream entrada(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

inline base::Bytes leer_bytes(const std::filesystem::path& ruta) {
  std::ifstream entrada(ruta, std::ios::binary);
  return base::Bytes(std::istreambuf_iterator<char>(entrada), {});
}

// Flips one byte (the 21st) of the first place in the file at `ruta` where `dentro` stands,
// and nothing else: a signature so changed still decodes and no longer verifies. False, and
// the file left as it was, when `dentro` is shorter than that or is not in the file.
inline bool cambiar_un_byte(const std::filesystem::path& ruta, base::ByteView dentro) {
  if (dentro.size() <= 20) return false;
  base::Bytes bytes = leer_bytes(ruta);
  const auto at = std::search(bytes.begin(), bytes.end(), dentro.begin(), dentro.end());
  if (at == bytes.end()) return false;
  at[20] ^= 0x01;
  escribir(ruta, bytes);
  return true;
}

}  // namespace ayllu_prueba
