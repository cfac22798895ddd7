// The commands run as functions over real folders: their exit code and what they wrote on
// each stream, every entry of a folder with its kind, mode and bytes, and folders prepared
// with the commands themselves.
#pragma once

#include <ayllu_prueba/carpeta.h>
#include <base/texto.h>
#include <gtest/gtest.h>
#include <ormelan_comandos/comandos.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ormelan_comandos::prueba {

namespace fs = std::filesystem;
using ayllu_prueba::cambiar_un_byte;
using ayllu_prueba::Carpeta;
using ayllu_prueba::escribir;
using ayllu_prueba::leer_bytes;

inline base::Bytes bytes(std::string_view texto) { return base::Bytes(texto.begin(), texto.end()); }

inline constexpr uint64_t kAhora = 1'765'800'000;  // 2025-12-15 12:00 UTC

struct Corrida {
  int codigo = -1;
  std::string salida, errores;
};

// What in a text the commands print is not for a person: markup (a backtick), an internal
// name ("::"), range notation ("1..=2", "1..2"), or a character a terminal acts on or hides (a
// control other than the line end, a format character, bytes that are not UTF-8); empty when
// there is none.
inline std::string no_llano(std::string_view texto) {
  if (texto.find('`') != texto.npos) return "a backtick";
  if (texto.find("::") != texto.npos) return "an internal name (::)";
  for (size_t i = 1; i + 2 < texto.size(); ++i)
    if (texto.substr(i, 2) == ".." && std::isdigit(static_cast<unsigned char>(texto[i - 1])) &&
        (texto[i + 2] == '=' || std::isdigit(static_cast<unsigned char>(texto[i + 2]))))
      return "a range (..)";
  for (size_t desde = 0; desde < texto.size();) {
    const size_t fin = std::min(texto.find('\n', desde), texto.size());
    if (!base::texto::es_visible(texto.substr(desde, fin - desde)))
      return "a character that is not visible in «" +
             base::texto::a_la_vista(texto.substr(desde, fin - desde)) + "»";
    desde = fin + 1;
  }
  return "";
}

// Runs the command; whatever it prints, on either stream, is checked to be plain text.
inline Corrida correr(const fs::path& carpeta, std::vector<std::string> argumentos,
                      std::string entrada = "", uint64_t ahora = kAhora) {
  std::ostringstream salida, errores;
  std::istringstream in(entrada);
  Contexto contexto{salida, errores, in, [ahora] { return ahora; }, carpeta};
  Corrida c;
  c.codigo = ejecutar(argumentos, contexto);
  c.salida = salida.str();
  c.errores = errores.str();
  for (const std::string* texto : {&c.salida, &c.errores})
    EXPECT_EQ(no_llano(*texto), "") << *texto;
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
