#include "mudanza.h"

#include <archivo/archivo.h>
#include <base/hex.h>
#include <base/texto.h>
#include <crypto/random.h>
#include <fmt/format.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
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
// The refusal names the way on, another folder, as the work is told it.
Hecho sin_comunidad(const fs::path& carpeta, Obra obra) {
  if (const auto archivo = ormelan_store::Almacen(carpeta).archivo_de_ayllu())
    return rechazo(fmt::format(
        "{} ya tiene un ayllu ({}): no se constituye otro encima; {}", mostrar(carpeta), *archivo,
        obra == Obra::Ejemplo
            ? "el de muestra va en otra carpeta: ormelan ejemplo <otra carpeta>"
            : "uno nuevo se constituye en otra carpeta: ORMELAN_HOME=<otra carpeta> ormelan "
              "constituir"));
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

// The target holds no community and nothing else. Another run may move its community in
// between the two looks, which is whole once it is there: files found where no community
// was are looked at again, so that a community come meanwhile is told as a community.
Hecho libre(const fs::path& carpeta, Obra obra) {
  TRY(sin_comunidad(carpeta, obra));
  Hecho hecho = vacia(carpeta);
  if (!hecho) TRY(sin_comunidad(carpeta, obra));
  return hecho;
}

constexpr std::string_view kObras[] = {"constituyendo", "ejemplo"};

std::string_view nombre_de(Obra obra) { return kObras[static_cast<size_t>(obra)]; }

// Whether `nombre` is that of a folder a run prepares beside its target, for any target: "."
// + a name + "." + a work's name + "-" + 16 lowercase hexadecimal digits.
bool es_preparada(std::string_view nombre) {
  constexpr size_t kCifras = 16;
  if (!nombre.starts_with('.') || nombre.size() < kCifras + 4) return false;
  const std::string_view cifras = nombre.substr(nombre.size() - kCifras);
  if (!std::all_of(cifras.begin(), cifras.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  const std::string_view resto = nombre.substr(1, nombre.size() - kCifras - 1);
  return std::any_of(std::begin(kObras), std::end(kObras), [&](std::string_view obra) {
    const std::string cola = fmt::format(".{}-", obra);
    return resto.size() > cola.size() && resto.ends_with(cola);
  });
}

// The folders killed runs left beside the targets in `padre`: each whose lock nobody holds
// is removed under that lock. A live run holds its folder's lock from the moment it makes it,
// so its folder stays.
void limpiar_preparadas(const fs::path& padre) {
  std::error_code e;
  std::vector<fs::path> restos;
  for (fs::directory_iterator it(padre, e), fin; !e && it != fin; it.increment(e))
    if (es_preparada(it->path().filename().native()) && !it->is_symlink(e) && it->is_directory(e))
      restos.push_back(it->path());
  for (const fs::path& resto : restos) {
    auto cerrojo = ormelan_store::Almacen(resto).tomar_cerrojo();
    if (cerrojo && *cerrojo) fs::remove_all(resto, e);
  }
}

}  // namespace

std::expected<fs::path, internos::Falla> destino(const fs::path& dado, Obra obra) {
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
  TRY(libre(destino, obra));
  return destino;
}

std::expected<Preparada, internos::Falla> preparar(const fs::path& destino, Obra obra) {
  const fs::path padre = destino.has_parent_path() ? destino.parent_path() : fs::path(".");
  const auto no_pude = [&](const std::string& que, const std::error_code& causa) {
    return rechazo(
        fmt::format("no pude crear {}: {}", que, ormelan_store::causa_de_escritura(causa)));
  };
  std::error_code e;
  fs::create_directories(padre, e);
  if (e) return no_pude(mostrar(padre), e);
  const std::string para = fmt::format("la carpeta para {}", mostrar(destino));
  // Runs that make their folders beside a target, and their sweeps of what killed runs left,
  // take turns under the lock of the folder they share: a folder is made and its lock taken in
  // one turn, so that no sweep ever meets a live run's folder unlocked.
  const auto turno = archivo::bloquear(padre);
  if (!turno) return no_pude(para, turno.error().causa);
  limpiar_preparadas(padre);
  base::ByteArray<8> azar{};
  crypto::random_bytes(azar);
  const fs::path ruta = padre / fmt::format(".{}.{}-{}", destino.filename().string(),
                                            nombre_de(obra), base::hex::encode(azar));
  // Named by the target it is for: it is made, and named, only for that.
  if (!fs::create_directory(ruta, e) && !e) e = std::make_error_code(std::errc::file_exists);
  if (e) return no_pude(para, e);
  auto cerrojo = ormelan_store::Almacen(ruta).tomar_cerrojo();
  if (!cerrojo || !*cerrojo) {
    fs::remove_all(ruta, e);
    return no_pude(para, cerrojo ? std::make_error_code(std::errc::device_or_resource_busy)
                                 : cerrojo.error().causa);
  }
  return Preparada{ruta, std::move(**cerrojo)};
}

Hecho mudar(const fs::path& preparada, const fs::path& destino, Obra obra) {
  const ormelan_store::Almacen almacen(destino);
  // The rename alone decides between runs: it takes a missing or empty target and refuses
  // any other. A target that holds only its lock file is emptied under that lock first; one
  // that took a lock file again before the rename (another run that waited for that lock)
  // is tried once more.
  constexpr int kIntentos = 64;
  for (int intento = 1;; ++intento) {
    std::optional<ormelan_store::Cerrojo> cerrojo;
    if (almacen.hay_cerrojo()) {
      auto tomado = almacen.bloquear();
      if (!tomado) return rechazo(mostrar(tomado.error()));
      cerrojo.emplace(*std::move(tomado));
      TRY(libre(destino, obra));
      almacen.quitar_cerrojo();
    }
    if (std::rename(preparada.c_str(), destino.c_str()) == 0) break;
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST) {
      TRY(libre(destino, obra));
      if (intento < kIntentos) continue;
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
