// `ormelan libro abrir`: the community's book, opened with a fresh chain seed and the
// handover to the community's governance signed by members who reach its threshold.
#include <base/hex.h>
#include <base/texto.h>
#include <crypto/random.h>
#include <fmt/format.h>
#include <marlit_kelmo/puente.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>

#include <algorithm>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

namespace {

namespace fs = std::filesystem;
using internos::mostrar;
using internos::rechazo;
using internos::uso;

std::vector<std::string> separar(std::string_view texto) {
  std::vector<std::string> partes;
  for (size_t desde = 0;;) {
    const size_t coma = texto.find(',', desde);
    partes.emplace_back(texto.substr(desde, coma - desde));
    if (coma == texto.npos) break;
    desde = coma + 1;
  }
  return partes;
}

Hecho sin_libro(const fs::path& carpeta, const ormelan_store::Almacen& almacen) {
  if (!almacen.hay_libro()) {
    // A folder that shows it had a book lost it: a new one opened over it would take the numbers
    // of the acts entered, and its heads would stand against the book brought back.
    const auto incompleto =
        ormelan_app::modelo::libro_incompleto(almacen, ormelan_app::modelo::rastro_de(almacen));
    if (incompleto && incompleto->perdido)
      return internos::rechazo_de_archivo(carpeta, {incompleto->aviso, ""});
    return {};
  }
  // A book that is there and does not read is told as the window tells it: opening another
  // over it would lose every entry it holds.
  if (const auto libro = almacen.libro(); !libro)
    return internos::rechazo_de_archivo(
        carpeta,
        ormelan_app::modelo::avisos::libro(
            libro.error(), ormelan_libro::alcance_de(ormelan_app::modelo::cabezas(almacen))));
  return rechazo(fmt::format("{} ya tiene su libro abierto ({}): se abre una sola vez",
                             mostrar(carpeta),
                             ormelan_store::nombre(ormelan_store::Entrada::Libro)));
}

}  // namespace

Hecho libro_abrir(const Leidos& leidos, Contexto& contexto) {
  if (!leidos.posicionales.empty())
    return uso(fmt::format("{} sobra", internos::dato(leidos.posicionales.front())));
  const std::string operador = TRY(internos::requerida(leidos, "operador"));
  TRY(internos::alias_dado(operador));
  const std::vector<std::string> firman = separar(TRY(internos::requerida(leidos, "firman")));
  for (const std::string& alias : firman) {
    if (alias.empty()) return uso("«--firman» espera alias separados por comas, como «ana,beto»");
    TRY(internos::alias_dado(alias));
  }

  const fs::path carpeta = internos::carpeta_de(contexto);
  const ormelan_store::Almacen almacen(carpeta);
  const internos::Comunidad comunidad = TRY(internos::comunidad_de(carpeta, almacen));
  const kelmo_ayllu::Constitucion& constitucion = comunidad.acta.constitucion;
  TRY(sin_libro(carpeta, almacen));
  TRY(internos::llave_de_miembro(almacen, constitucion, comunidad.padron, operador));
  std::vector<kelmo_core::Keypair> firmantes;
  for (size_t i = 0; i < firman.size(); ++i) {
    if (std::find(firman.begin(), firman.begin() + static_cast<ptrdiff_t>(i), firman[i]) !=
        firman.begin() + static_cast<ptrdiff_t>(i))
      return rechazo(
          fmt::format("{} está dos veces en «--firman»", base::texto::comillas(firman[i])));
    firmantes.push_back(
        TRY(internos::llave_de_miembro(almacen, constitucion, comunidad.padron, firman[i])));
  }
  if (firmantes.size() < constitucion.umbral)
    return rechazo(fmt::format("firman {}; el umbral del ayllu es {}: el libro no se abre",
                               firmantes.size(), constitucion.umbral));

  base::ByteArray<32> semilla{};
  if (auto hecho = crypto::try_random_bytes(semilla); !hecho)
    return rechazo(fmt::format("no hay azar del sistema para la semilla del libro: {}",
                               hecho.error().message()));
  auto libro = ormelan_libro::abrir_libro(semilla, constitucion, comunidad.padron, firmantes,
                                          contexto.ahora());
  if (!libro) return rechazo(libro.error().display());

  auto cerrojo = almacen.bloquear();
  if (!cerrojo) return rechazo(mostrar(cerrojo.error()));
  TRY(sin_libro(carpeta, almacen));
  if (auto hecho = almacen.guardar_libro(semilla, *libro); !hecho)
    return internos::no_escrito(hecho.error());

  contexto.salida << fmt::format("libro abierto en {}: lo firman {}; lo lleva {}\n",
                                 mostrar(carpeta), internos::enumeracion(firman),
                                 mostrar(operador));
  contexto.salida << "llave del libro (para «ormelan verificar --autoridad»): "
                  << base::hex::encode(libro->par.public_key()) << "\n";
  return {};
}

}  // namespace ormelan_comandos::ordenes
