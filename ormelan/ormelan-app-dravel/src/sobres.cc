// The sealed envelopes kept on this computer: one file per assembly, agenda item and voter
// in `secretos`, holding the nonce and the direction in the clear, for the owner alone.
#include <archivo/archivo.h>
#include <base/try.h>
#include <fmt/format.h>
#include <ormelan_app/acciones.h>

#include <algorithm>

#include "comun.h"

namespace ormelan_app::modelo {

namespace {

namespace fs = std::filesystem;
using comun::falla;
using ormelan_store::Almacen;
using ormelan_store::Id;

constexpr std::string_view kSecretos = "secretos";
constexpr size_t kTamano = 33;  // the nonce, then the direction + 1
constexpr mode_t kSoloDueno = 0600;

bool un_nombre(std::string_view parte) {
  return parte != "." && parte != ".." &&
         parte.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// "%" and "-" escaped, so that "-" only ever joins the three parts.
std::string escapado(std::string_view parte) {
  std::string out;
  out.reserve(parte.size());
  for (char c : parte) {
    if (c == '%')
      out += "%25";
    else if (c == '-')
      out += "%2D";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> nombre_sobre(const Id& asamblea, std::string_view clave,
                                                     std::string_view alias) {
  if (!un_nombre(clave))
    return falla(fmt::format("la clave \u00ab{}\u00bb no sirve de nombre de archivo", clave));
  if (!un_nombre(alias))
    return falla(fmt::format("el alias \u00ab{}\u00bb no sirve de nombre de archivo", alias));
  return fmt::format("{}-{}-{}", ormelan_store::hex(asamblea).substr(0, 12), escapado(clave),
                     escapado(alias));
}

Hecho guardar_sobre(const Almacen& almacen, const Id& asamblea, std::string_view clave,
                    std::string_view alias, uint8_t eleccion, const base::ByteArray<32>& nonce) {
  const std::string nombre = TRY(nombre_sobre(asamblea, clave, alias));
  const auto carpeta = almacen.ruta(kSecretos);
  std::error_code error;
  fs::create_directories(*carpeta, error);
  if (error) return falla(fmt::format("{}: {}", carpeta->string(), error.message()));
  // Only this module writes here, always under the folder's lock: what a killed vote left
  // behind can go.
  (void)archivo::limpiar_temporales(*carpeta);
  base::Bytes contenido(nonce.begin(), nonce.end());
  contenido.push_back(static_cast<uint8_t>(eleccion + 1));
  if (auto hecho = archivo::reemplazar(*carpeta / nombre, contenido, kSoloDueno); !hecho)
    return falla(archivo::texto(hecho.error()));
  return {};
}

Hecho abrir_sobre(const Carpeta& carpeta, std::string_view alias, std::string_view clave) {
  const Almacen almacen = comun::almacen_de(carpeta);
  const auto cerrojo = TRY(almacen.bloquear());
  const Id id = TRY(almacen.actual());
  // The minutes counted the envelopes opened before the close; none opens after it.
  if (comun::tiene_acta(almacen, id)) return falla(std::string(kCerradaApertura));
  ormelan_core::Asamblea asamblea = TRY(almacen.asamblea(id));
  const kelmo_core::Keypair par = TRY(almacen.keypair(alias));
  const std::string nombre = TRY(nombre_sobre(id, clave, alias));
  // A longer file fails as too large after one byte past the size.
  const auto sobre = archivo::leer_entero(*almacen.ruta(kSecretos) / nombre, kTamano);
  if (!sobre && sobre.error().causa != archivo::Fallo::Excede)
    return falla(fmt::format("no tengo el sobre de \u00ab{}\u00bb en este equipo", alias));
  if (!sobre || sobre->size() != kTamano) return falla("el sobre guardado está corrupto");

  ormelan_core::Deliberacion* deliberacion = comun::deliberacion_de(asamblea, clave);
  if (!deliberacion) return falla("ese punto no tiene propuesta");
  auto* secreta = std::get_if<ormelan_core::voto::Secreta>(&deliberacion->votacion.urna);
  if (!secreta) return falla("ese punto se votó a mano alzada");

  const uint8_t ultimo = sobre->back();
  const auto sentido = ultimo == 1   ? ormelan_core::Sentido::AFavor
                       : ultimo == 2 ? ormelan_core::Sentido::EnContra
                                     : ormelan_core::Sentido::Abstencion;
  ormelan_core::Apertura apertura{par.identity_id(), sentido, {}};
  std::copy_n(sobre->begin(), 32, apertura.sal.begin());
  secreta->aperturas.push_back(apertura);
  TRY(almacen.guardar_asamblea(asamblea));
  return {};
}

}  // namespace ormelan_app::modelo
