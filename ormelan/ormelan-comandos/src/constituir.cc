// `ormelan constituir`: a fresh seed per member and one for the community, the roll and the
// constitution sealed by every member, written into a folder beside the target that is
// renamed into place, so that the community appears whole or not at all.
#include <base/texto.h>
#include <crypto/random.h>
#include <fmt/format.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <set>

#include "mudanza.h"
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

// Writes the community into `carpeta`, a new folder prepared for `destino` whose lock this run
// holds: a failure is told as the store tells it, of the folder the community was for.
Hecho escribir(const fs::path& carpeta, const fs::path& destino, std::span<const Miembro> miembros,
               const base::ByteArray<32>& semilla_comunidad,
               const kelmo_ayllu::ActaConstitucional& acta,
               std::span<const kelmo_core::Identity> padron) {
  const ormelan_store::Almacen almacen(carpeta);
  const auto falla = [&](const std::string& mensaje) {
    return rechazo(mostrar(mudanza::nombrando(mensaje, carpeta.native(), destino.native())));
  };
  if (auto hecho = almacen.init(); !hecho) return falla(hecho.error());
  for (const Miembro& m : miembros)
    if (auto hecho = almacen.guardar_semilla(m.alias, m.semilla); !hecho)
      return falla(hecho.error());
  if (auto hecho = almacen.guardar_semilla(kAliasComunidad, semilla_comunidad); !hecho)
    return falla(hecho.error());
  if (auto hecho = almacen.guardar_padron(padron); !hecho) return falla(hecho.error());
  if (auto hecho = almacen.guardar_constitucion(acta); !hecho) return falla(hecho.error());
  return {};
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

  const fs::path destino =
      TRY(mudanza::destino(internos::carpeta_de(contexto), mudanza::Obra::Constituir));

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

  // Written beside the target, on the same file system, under a name of its own and its lock,
  // which goes into place with it: what is said below is of the community in the folder.
  const mudanza::Preparada preparada = TRY(mudanza::preparar(destino, mudanza::Obra::Constituir));
  Hecho hecho = escribir(preparada.ruta, destino, miembros, semilla_comunidad, *acta, padron);
  if (hecho) hecho = mudanza::mudar(preparada.ruta, destino, mudanza::Obra::Constituir);
  if (!hecho) {
    std::error_code e;
    fs::remove_all(preparada.ruta, e);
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
