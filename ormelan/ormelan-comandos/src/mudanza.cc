#include "mudanza.h"

#include <archivo/archivo.h>
#include <base/hex.h>
#include <base/texto.h>
#include <crypto/random.h>
#include <fmt/format.h>
#include <ormelan_store/almacen.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

namespace ormelan_comandos::mudanza {

namespace {

using internos::Hecho;
using internos::mostrar;
using internos::rechazo;

// Whether the folder already holds a community: its constitution or its roll, readable or not.
Hecho sin_comunidad(const fs::path& carpeta) {
  if (const auto archivo = ormelan_store::Almacen(carpeta).archivo_de_ayllu())
    return rechazo(fmt::format("{} ya tiene un ayllu ({}): no se constituye otro encima",
                               mostrar(carpeta), *archivo));
  return {};
}

// What may stand in the target before the community is moved in: nothing but the lock file.
Hecho vacia(const fs::path& carpeta) {
  using Estado = ormelan_store::Ocupacion::Estado;
  const ormelan_store::Ocupacion ocupacion = ormelan_store::Almacen(carpeta).ocupacion();
  switch (ocupacion.estado) {
    case Estado::Nada:
    case Estado::Libre:
      return {};
    case Estado::No_es_carpeta:
      return rechazo(fmt::format("{} existe y no es una carpeta", mostrar(carpeta)));
    case Estado::Ocupada:
      return rechazo(fmt::format(
          "{} ya tiene archivos y ningún ayllu ({}): constituye en una carpeta vacía o nueva",
          mostrar(carpeta), mostrar(ocupacion.primero)));
    case Estado::Ilegible:
      break;
  }
  return rechazo(fmt::format("{}: {}", mostrar(carpeta), ocupacion.error.message()));
}

// Folders a killed run left beside the target: each is taken under its own lock, so one
// whose run still works is waited for (and by then moved or removed), and removed.
void limpiar_preparadas(const fs::path& padre, const std::string& prefijo) {
  std::error_code e;
  std::vector<fs::path> restos;
  for (fs::directory_iterator it(padre, e), fin; !e && it != fin; it.increment(e)) {
    const std::string nombre = it->path().filename().string();
    if (nombre.size() == prefijo.size() + 16 && nombre.starts_with(prefijo) &&
        it->is_directory(e) && !it->is_symlink(e))
      restos.push_back(it->path());
  }
  for (const fs::path& resto : restos) {
    auto cerrojo = ormelan_store::Almacen(resto).tomar_cerrojo();
    if (cerrojo) fs::remove_all(resto, e);
  }
}

}  // namespace

std::expected<fs::path, internos::Falla> destino(const fs::path& dado) {
  // A path ending in a separator names the same folder: its last component is the one moved.
  fs::path destino = dado;
  while (!destino.has_filename() && destino.has_relative_path()) destino = destino.parent_path();
  // A link to a folder stands for that folder: the community goes where it points.
  std::error_code enlace;
  if (fs::is_symlink(fs::symlink_status(destino, enlace)) && fs::is_directory(destino, enlace))
    destino = fs::canonical(destino, enlace);
  if (destino.empty() || destino.filename() == "." || destino.filename() == "..")
    return rechazo(fmt::format("{} no nombra una carpeta donde constituir",
                               base::texto::comillas(mostrar(dado))));
  TRY(sin_comunidad(destino));
  TRY(vacia(destino));
  return destino;
}

std::expected<fs::path, internos::Falla> preparar(const fs::path& destino, std::string_view que) {
  const fs::path padre = destino.has_parent_path() ? destino.parent_path() : fs::path(".");
  std::error_code e;
  fs::create_directories(padre, e);
  if (e)
    return rechazo(
        fmt::format("no pude crear {}: {}", mostrar(padre), ormelan_store::causa_de_escritura(e)));
  const std::string prefijo = fmt::format(".{}.{}-", destino.filename().string(), que);
  limpiar_preparadas(padre, prefijo);
  base::ByteArray<8> azar{};
  crypto::random_bytes(azar);
  const fs::path preparada = padre / (prefijo + base::hex::encode(azar));
  // Named by the target it is for: it is made, and named, only for that.
  if (!fs::create_directory(preparada, e) && !e) e = std::make_error_code(std::errc::file_exists);
  if (e)
    return rechazo(fmt::format("no pude crear la carpeta para {}: {}", mostrar(destino),
                               ormelan_store::causa_de_escritura(e)));
  return preparada;
}

Hecho mudar(const fs::path& preparada, const fs::path& destino) {
  std::optional<ormelan_store::Cerrojo> cerrojo;
  const ormelan_store::Almacen almacen(destino);
  if (almacen.hay_cerrojo()) {
    auto tomado = almacen.bloquear();
    if (!tomado) return rechazo(mostrar(tomado.error()));
    cerrojo.emplace(*std::move(tomado));
    TRY(sin_comunidad(destino));
    TRY(vacia(destino));
    almacen.quitar_cerrojo();
  }
  if (std::rename(preparada.c_str(), destino.c_str()) != 0) {
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST) {
      TRY(sin_comunidad(destino));
      TRY(vacia(destino));
    }
    return rechazo(
        fmt::format("no pude poner el ayllu en {}: {}", mostrar(destino),
                    ormelan_store::causa_de_escritura({error, std::generic_category()})));
  }
  archivo::sincronizar_carpeta(destino.parent_path().empty() ? fs::path(".")
                                                             : destino.parent_path());
  return {};
}

std::string nombrando(std::string texto, std::string_view de, std::string_view a) {
  if (de.empty()) return texto;
  for (size_t desde = texto.find(de); desde != std::string::npos;
       desde = texto.find(de, desde + a.size()))
    texto.replace(desde, de.size(), a);
  return texto;
}

}  // namespace ormelan_comandos::mudanza
