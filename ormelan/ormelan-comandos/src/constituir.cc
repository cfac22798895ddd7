// `ormelan constituir`: a fresh seed per member and one for the community, the roll and the
// constitution sealed by every member, written into a folder beside the target that is
// renamed into place, so that the community appears whole or not at all.
#include <archivo/archivo.h>
#include <base/hex.h>
#include <base/texto.h>
#include <crypto/random.h>
#include <fmt/format.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

namespace {

namespace fs = std::filesystem;
using internos::mostrar;
using internos::rechazo;
using internos::uso;

// The community's own key, kept beside the members' under a name the window does not offer.
constexpr std::string_view kAliasComunidad = "_ayllu";

Hecho alias_validos(std::span<const std::string> alias) {
  if (alias.empty()) return uso("faltan los alias de los miembros");
  std::set<std::string_view> vistos;
  for (const std::string& a : alias) {
    TRY(internos::alias_dado(a));
    if (a.starts_with('_'))
      return rechazo(fmt::format(
          "el alias {} empieza con «_», que queda para las llaves propias de la carpeta",
          base::texto::comillas(a)));
    if (!vistos.insert(a).second)
      return rechazo(fmt::format("el alias {} está repetido", base::texto::comillas(a)));
  }
  return {};
}

// The two thresholds against the number of members, in the words of the options.
Hecho umbrales_validos(uint64_t umbral, std::optional<uint64_t> enmienda, uint64_t miembros) {
  const std::string cuantos = internos::contado(miembros, "miembro", "miembros");
  if (umbral == 0 || umbral > miembros)
    return rechazo(fmt::format("umbral {}: el ayllu tendría {}, el umbral va de 1 a {}", umbral,
                               cuantos, miembros));
  if (enmienda && (*enmienda == 0 || *enmienda > miembros))
    return rechazo(fmt::format("«--enmienda {}»: el ayllu tendría {}, enmendar exige de 1 a {}",
                               *enmienda, cuantos, miembros));
  return {};
}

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

std::expected<base::ByteArray<32>, internos::Falla> semilla_nueva() {
  base::ByteArray<32> semilla{};
  if (auto hecho = crypto::try_random_bytes(semilla); !hecho)
    return rechazo(
        fmt::format("no hay azar del sistema para las semillas: {}", hecho.error().message()));
  return semilla;
}

struct Miembro {
  std::string alias;
  base::ByteArray<32> semilla;
  kelmo_core::Keypair par;
};

// Writes the community into `carpeta`, a new folder nobody else uses.
Hecho escribir(const fs::path& carpeta, std::span<const Miembro> miembros,
               const base::ByteArray<32>& semilla_comunidad,
               const kelmo_ayllu::ActaConstitucional& acta,
               std::span<const kelmo_core::Identity> padron) {
  const ormelan_store::Almacen almacen(carpeta);
  auto cerrojo = almacen.bloquear();
  if (!cerrojo) return rechazo(fmt::format("{}: {}", mostrar(carpeta), cerrojo.error().display()));
  const auto falla = [&](const std::string& que, const std::string& texto) {
    return rechazo(fmt::format("no pude escribir {} en {}: {}", que, mostrar(carpeta), texto));
  };
  if (auto hecho = almacen.init(); !hecho) return falla("la carpeta", hecho.error());
  for (const Miembro& m : miembros)
    if (auto hecho = almacen.guardar_semilla(m.alias, m.semilla); !hecho)
      return falla(fmt::format("la semilla de {}", base::texto::comillas(m.alias)), hecho.error());
  if (auto hecho = almacen.guardar_semilla(kAliasComunidad, semilla_comunidad); !hecho)
    return falla("la llave del ayllu", hecho.error());
  if (auto hecho = almacen.guardar_padron(padron); !hecho) return falla("el padrón", hecho.error());
  if (auto hecho = almacen.guardar_constitucion(acta); !hecho)
    return falla("la constitución", hecho.error());
  return {};
}

// Moves the written folder onto the target: a missing or empty target is replaced at once; a
// target holding only its lock file is taken under that lock, and the lock file goes with it.
Hecho mudar(const fs::path& preparada, const fs::path& destino) {
  std::optional<ormelan_store::Cerrojo> cerrojo;
  const ormelan_store::Almacen almacen(destino);
  if (almacen.hay_cerrojo()) {
    auto tomado = almacen.bloquear();
    if (!tomado) return rechazo(fmt::format("{}: {}", mostrar(destino), tomado.error().display()));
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
    return rechazo(fmt::format("no pude poner el ayllu en {}: {}", mostrar(destino),
                               std::generic_category().message(error)));
  }
  archivo::sincronizar_carpeta(destino.parent_path().empty() ? fs::path(".")
                                                             : destino.parent_path());
  return {};
}

// Folders a killed `constituir` left beside the target: each is taken under its own lock, so
// one whose writer still runs is waited for (and by then moved or removed), and removed.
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

Hecho constituir(const Leidos& leidos, Contexto& contexto) {
  const uint64_t umbral =
      TRY(internos::numero("umbral", TRY(internos::requerida(leidos, "umbral"))));
  const std::span<const std::string> alias = leidos.posicionales;
  TRY(alias_validos(alias));
  std::optional<uint64_t> enmienda;
  if (const std::string* texto = leidos.uno("enmienda"))
    enmienda = TRY(internos::numero("enmienda", *texto));
  TRY(umbrales_validos(umbral, enmienda, alias.size()));

  // A path ending in a separator names the same folder: its last component is the one moved.
  fs::path destino = internos::carpeta_de(contexto);
  while (!destino.has_filename() && destino.has_relative_path()) destino = destino.parent_path();
  // A link to a folder stands for that folder: the community goes where it points.
  std::error_code enlace;
  if (fs::is_symlink(fs::symlink_status(destino, enlace)) && fs::is_directory(destino, enlace))
    destino = fs::canonical(destino, enlace);
  if (destino.empty() || destino.filename() == "." || destino.filename() == "..")
    return rechazo(fmt::format("{} no nombra una carpeta donde constituir",
                               base::texto::comillas(mostrar(internos::carpeta_de(contexto)))));
  TRY(sin_comunidad(destino));
  TRY(vacia(destino));

  std::vector<Miembro> miembros;
  kelmo_ayllu::Constitucion constitucion;
  std::vector<kelmo_core::Identity> padron;
  for (const std::string& a : alias) {
    const auto semilla = TRY(semilla_nueva());
    miembros.push_back({a, semilla, kelmo_core::Keypair::from_seed(semilla)});
    constitucion.miembros.push_back(miembros.back().par.identity_id());
    padron.push_back({kelmo_core::IdentityKind::Persona, miembros.back().par.public_key(), a});
  }
  const auto semilla_comunidad = TRY(semilla_nueva());
  constitucion.comunidad = kelmo_core::Keypair::from_seed(semilla_comunidad).identity_id();
  constitucion.umbral = umbral;
  constitucion.umbral_enmienda = enmienda.value_or(miembros.size());
  if (auto valida = constitucion.validar(); !valida) return rechazo(valida.error().display());
  std::vector<kelmo_core::Keypair> pares;
  for (const Miembro& m : miembros) pares.push_back(m.par);
  auto acta = kelmo_ayllu::ActaConstitucional::sellar(constitucion, pares);
  if (!acta) return rechazo(acta.error().display());

  // Written beside the target, on the same file system, under a name of its own.
  const fs::path padre = destino.has_parent_path() ? destino.parent_path() : fs::path(".");
  std::error_code e;
  fs::create_directories(padre, e);
  if (e) return rechazo(fmt::format("no pude crear {}: {}", mostrar(padre), e.message()));
  const std::string prefijo = "." + destino.filename().string() + ".constituyendo-";
  limpiar_preparadas(padre, prefijo);
  base::ByteArray<8> azar{};
  crypto::random_bytes(azar);
  const fs::path preparada = padre / (prefijo + base::hex::encode(azar));
  if (!fs::create_directory(preparada, e) || e)
    return rechazo(fmt::format("no pude crear {}: {}", mostrar(preparada), e.message()));
  Hecho hecho = escribir(preparada, miembros, semilla_comunidad, *acta, padron);
  if (hecho) hecho = mudar(preparada, destino);
  if (!hecho) {
    fs::remove_all(preparada, e);
    return hecho;
  }

  contexto.salida << fmt::format(
      "ayllu constituido en {}: {} ({}), umbral {} de {}, enmendar exige {}; sello {}\n",
      mostrar(destino), internos::enumeracion(alias),
      internos::contado(miembros.size(), "miembro", "miembros"), constitucion.umbral,
      miembros.size(), constitucion.umbral_enmienda,
      ormelan_store::hex(constitucion.sello()).substr(0, 12));
  contexto.salida << "las semillas de los miembros quedan en "
                  << mostrar(ormelan_store::Almacen(destino).donde_claves())
                  << ", solo para su dueño\n";
  return {};
}

}  // namespace ormelan_comandos::ordenes
