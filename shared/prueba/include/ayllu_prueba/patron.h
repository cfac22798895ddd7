// Test support: texts checked against patterns and texts that name a test's folder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ayllu_prueba {

// Whether the pieces of `patron` between '*' appear in `linea` in order.
inline bool encaja(std::string_view linea, std::string_view patron) {
  size_t at = 0;
  for (size_t i = 0; i <= patron.size();) {
    const size_t fin = std::min(patron.find('*', i), patron.size());
    const std::string_view pieza = patron.substr(i, fin - i);
    const size_t hallado = linea.find(pieza, at);
    if (hallado == std::string_view::npos) return false;
    at = hallado + pieza.size();
    i = fin + 1;
  }
  return true;
}

// How many times `parte` appears in `texto`, one after another: a message that names its
// file once names it once.
inline size_t ocurrencias(std::string_view texto, std::string_view parte) {
  size_t n = 0;
  for (size_t at = texto.find(parte); !parte.empty() && at != std::string_view::npos;
       at = texto.find(parte, at + parte.size()))
    ++n;
  return n;
}

// The lines of `texto` in which GLib, ATK or atk-bridge tell of a critical, a warning or an
// assertion that failed, as they print them on a terminal.
inline std::string quejas(std::string_view texto) {
  std::string out;
  for (size_t at = 0; at < texto.size();) {
    const size_t fin = std::min(texto.find('\n', at), texto.size());
    const std::string_view linea = texto.substr(at, fin - at);
    at = fin + 1;
    if (linea.find("CRITICAL") != linea.npos || linea.find("WARNING") != linea.npos ||
        linea.find("assertion") != linea.npos)
      (out += linea) += '\n';
  }
  return out;
}

// `texto` with its first "{dir}" replaced by `dir`.
inline std::string con_dir(std::string texto, const std::filesystem::path& dir) {
  if (const size_t at = texto.find("{dir}"); at != std::string::npos)
    texto.replace(at, 5, dir.string());
  return texto;
}

}  // namespace ayllu_prueba
