// The commands run as functions over real folders: their exit code and what they wrote on
// each stream, every entry of a folder with its kind, mode and bytes, and folders prepared
// with the commands themselves.
#pragma once

#include <ayllu_prueba/carpeta.h>
#include <gtest/gtest.h>
#include <ormelan_comandos/comandos.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ormelan_comandos::prueba {

namespace fs = std::filesystem;
using ayllu_prueba::Carpeta;
using ayllu_prueba::escribir;
using ayllu_prueba::leer_bytes;

inline base::Bytes bytes(std::string_view texto) { return base::Bytes(texto.begin(), texto.end()); }

inline constexpr uint64_t kAhora = 1'765'800'000;  // 2025-12-15 12:00 UTC

struct Corrida {
  int codigo = -1;
  std::string salida, errores;
};

inline Corrida correr(const fs::path& carpeta, std::vector<std::string> argumentos,
                      std::string entrada = "", uint64_t ahora = kAhora) {
  std::ostringstream salida, errores;
  std::istringstream in(entrada);
  Contexto contexto{salida, errores, in, [ahora] { return ahora; }, carpeta};
  Corrida c;
  c.codigo = ejecutar(argumentos, contexto);
  c.salida = salida.str();
  c.errores = errores.str();
  return c;
}

inline std::ostream& operator<<(std::ostream& out, const Corrida& c) {
  return out << "código " << c.codigo << "\nsalida: " << c.salida << "\nerrores: " << c.errores;
}

// Every entry below the folder (the lock file included) with its kind, mode and bytes; a
// missing folder is one mark of its own.
struct Entrada {
  fs::file_type tipo;
  unsigned modo;
  base::Bytes bytes;
  friend bool operator==(const Entrada&, const Entrada&) = default;
};
inline std::map<fs::path, Entrada> foto(const fs::path& carpeta) {
  std::map<fs::path, Entrada> out;
  std::error_code e;
  const fs::file_status estado = fs::symlink_status(carpeta, e);
  if (!fs::exists(estado)) return {{"(no existe)", {}}};
  if (!fs::is_directory(estado)) return {{".", {estado.type(), 0, leer_bytes(carpeta)}}};
  for (const auto& entrada : fs::recursive_directory_iterator(carpeta)) {
    struct stat st {};
    ::lstat(entrada.path().c_str(), &st);
    const auto tipo = entrada.symlink_status().type();
    out.emplace(
        fs::relative(entrada.path(), carpeta),
        Entrada{tipo, st.st_mode & 07777u,
                tipo == fs::file_type::regular ? leer_bytes(entrada.path()) : base::Bytes{}});
  }
  return out;
}

// The sample community's commands, as `ejemplo` runs them.
inline const std::vector<std::string>& kConstituir = pasos_del_ejemplo().constituir;
inline const std::vector<std::string>& kConvocar = pasos_del_ejemplo().convocar;
inline const std::vector<std::string>& kLibroAbrir = pasos_del_ejemplo().libro_abrir;

// Runs each command in turn, all of them expected to succeed.
inline void preparar(const fs::path& carpeta,
                     std::initializer_list<std::vector<std::string>> ordenes) {
  for (const auto& orden : ordenes) {
    const Corrida c = correr(carpeta, orden);
    ASSERT_EQ(c.codigo, kBien) << orden[0] << ": " << c;
  }
}

}  // namespace ormelan_comandos::prueba
