// The sealed envelopes kept on this computer: one file per envelope in `secretos`, named by
// the assembly, the agenda item, the voter and the envelope's commitment, holding the nonce
// and the direction in the clear, for the owner alone.
#include <archivo/archivo.h>
#include <base/try.h>
#include <fmt/format.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/avisos.h>

#include <algorithm>

#include "comun.h"

namespace ormelan_app::modelo {

namespace {

namespace fs = std::filesystem;
using comun::falla;
using ormelan_store::Almacen;
using ormelan_store::Id;

constexpr size_t kTamano = 33;  // the nonce, then the direction + 1

// A part of the envelope's name, joined with the others by "-": it may be empty, since
// the whole name never is.
bool un_nombre(std::string_view parte) { return parte.empty() || archivo::es_componente(parte); }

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

std::expected<std::string, Rechazo> nombre_sobre(const Id& asamblea, std::string_view clave,
                                                 std::string_view alias) {
  if (!un_nombre(clave))
    return std::unexpected(Rechazo{.motivo = Motivo::ClaveSinNombre, .clave = std::string(clave)});
  if (!un_nombre(alias))
    return std::unexpected(Rechazo{.motivo = Motivo::AliasSinNombre, .alias = std::string(alias)});
  return fmt::format("{}-{}-{}", ormelan_store::hex(asamblea).substr(0, 12), escapado(clave),
                     escapado(alias));
}

std::expected<std::string, Rechazo> nombre_sobre(const Id& asamblea, std::string_view clave,
                                                 std::string_view alias,
                                                 const format::cable::Hash& compromiso) {
  return fmt::format("{}-{}", TRY(nombre_sobre(asamblea, clave, alias)),
                     ormelan_store::hex(compromiso));
}

Hecho guardar_sobre(const Almacen& almacen, const Id& asamblea, std::string_view clave,
                    std::string_view alias, uint8_t eleccion, const base::ByteArray<32>& nonce,
                    const format::cable::Hash& compromiso) {
  const std::string nombre = TRY(nombre_sobre(asamblea, clave, alias, compromiso));
  base::Bytes contenido(nonce.begin(), nonce.end());
  contenido.push_back(static_cast<uint8_t>(eleccion + 1));
  return almacen.guardar_sobre(nombre, contenido);
}

namespace {

// What the envelope files of one voter and item hold for an envelope in the box.
struct Lectura {
  // The opening of the first file that opens the envelope, else of the first whole file.
  std::optional<ormelan_core::Apertura> apertura;
  bool alguno = false;    // some file was there to read
  bool corrupto = false;  // and none of them was 33 bytes
  // The first file that stands there and cannot be read (a link that leads nowhere, a
  // folder): told with its cause when no other file opens the envelope.
  std::optional<ormelan_store::ErrorArchivo> ilegible;
};

ormelan_core::Sentido sentido_de(uint8_t ultimo) {
  return ultimo == 1   ? ormelan_core::Sentido::AFavor
         : ultimo == 2 ? ormelan_core::Sentido::EnContra
                       : ormelan_core::Sentido::Abstencion;
}

// Reads the files in order, and takes the first whose opening opens `compromiso` under
// `contexto` (when both are known), else the first that reads, so that a file of earlier
// versions still opens what it holds.
Lectura leer_sobres(const Almacen& almacen, std::span<const std::string> nombres,
                    const kelmo_core::IdentityId& votante,
                    const ormelan_core::Compromiso* compromiso,
                    const format::cable::Hash* contexto) {
  Lectura lectura;
  bool uno_entero = false;
  for (const std::string& nombre : nombres) {
    // A longer file fails as too large after one byte past the size.
    const auto sobre = almacen.leer_sobre(nombre, kTamano);
    if (!sobre && sobre.error().causa != archivo::Fallo::Excede) {
      if (sobre.error().falta != ormelan_store::Falta::Ausente && !lectura.ilegible)
        lectura.ilegible = sobre.error();
      continue;
    }
    lectura.alguno = true;
    if (!sobre || sobre->bytes.size() != kTamano) continue;
    ormelan_core::Apertura apertura{votante, sentido_de(sobre->bytes.back()), {}};
    std::copy_n(sobre->bytes.begin(), 32, apertura.sal.begin());
    const bool abre = compromiso && contexto && apertura.abre(compromiso->compromiso, *contexto);
    if (!uno_entero || abre) lectura.apertura = apertura;
    uno_entero = true;
    if (abre) break;
  }
  lectura.corrupto = lectura.alguno && !uno_entero;
  return lectura;
}

}  // namespace

namespace {

// Why the bytes of an envelope file open no envelope.
enum class DanoSobre { Medida = 1, Ajeno };

class CategoriaSobre final : public std::error_category {
 public:
  const char* name() const noexcept override { return "ormelan_app.sobre"; }
  std::string message(int valor) const override {
    return static_cast<DanoSobre>(valor) == DanoSobre::Medida ? "no mide 33 bytes"
                                                              : "no abre el sobre que depositaste";
  }
};

std::error_code codigo(DanoSobre dano) {
  static const CategoriaSobre categoria;
  return {static_cast<int>(dano), categoria};
}

}  // namespace

std::optional<ormelan_store::ErrorArchivo> revisar_sobre(const Almacen& almacen, const Id& asamblea,
                                                         std::string_view clave,
                                                         std::string_view alias,
                                                         const ormelan_core::Compromiso& compromiso,
                                                         const format::cable::Hash& contexto) {
  // The file of this envelope first, then the one file of earlier versions.
  std::vector<std::string> nombres;
  if (auto propio = nombre_sobre(asamblea, clave, alias, compromiso.compromiso))
    nombres.push_back(*std::move(propio));
  if (auto antiguo = nombre_sobre(asamblea, clave, alias)) nombres.push_back(*std::move(antiguo));
  std::optional<ormelan_store::ErrorArchivo> primero;
  std::optional<ormelan_store::ErrorArchivo> ausente;
  const std::string corrupto = Rechazo{Motivo::SobreCorrupto}.display();
  for (const std::string& nombre : nombres) {
    const auto sobre = almacen.leer_sobre(nombre, kTamano);
    if (!sobre && sobre.error().falta == ormelan_store::Falta::Ausente) {
      if (!ausente) ausente = sobre.error();
      continue;
    }
    std::optional<ormelan_store::ErrorArchivo> esta;
    if (!sobre && sobre.error().causa != archivo::Fallo::Excede) {
      esta = sobre.error();
    } else if (!sobre) {
      esta = sobre.error().danado(codigo(DanoSobre::Medida), corrupto);
    } else if (sobre->bytes.size() != kTamano) {
      esta = sobre->danado(codigo(DanoSobre::Medida), corrupto);
    } else {
      ormelan_core::Apertura apertura{compromiso.votante, sentido_de(sobre->bytes.back()), {}};
      std::copy_n(sobre->bytes.begin(), 32, apertura.sal.begin());
      if (apertura.abre(compromiso.compromiso, contexto)) return std::nullopt;
      esta = sobre->danado(codigo(DanoSobre::Ajeno), "el sobre guardado no abre el depositado");
    }
    if (!primero) primero = std::move(esta);
  }
  if (primero) return primero;
  // No file of it is there (a name that is no file name names none): the first one missing,
  // told as the member meets it.
  if (!ausente) ausente = almacen.leer_sobre("", kTamano).error();
  ausente->causa = std::make_error_code(std::errc::no_such_file_or_directory);
  ausente->mensaje = Rechazo{.motivo = Motivo::SinSobre, .alias = std::string(alias)}.display();
  return ausente;
}

Hecho abrir_sobre(const Almacen& almacen, std::string_view alias, std::string_view clave,
                  const Visto& visto) {
  const auto cerrojo = TRY(almacen.bloquear());
  const Id id = TRY(comun::en_curso(almacen, visto));
  // The minutes counted the envelopes opened before the close; none opens after it.
  if (TRY(almacen.hay_acta(id))) return falla({Motivo::CerradaApertura});
  ormelan_core::Asamblea asamblea = TRY(almacen.asamblea(id));
  const kelmo_core::Keypair par = TRY(comun::par_de_miembro(almacen, alias));
  const std::string nombre = TRY(nombre_sobre(id, clave, alias));

  ormelan_core::Deliberacion* deliberacion = comun::deliberacion_de(asamblea, clave);
  TRY(comun::misma_propuesta(deliberacion, clave, visto));
  auto* secreta = deliberacion
                      ? std::get_if<ormelan_core::voto::Secreta>(&deliberacion->votacion.urna)
                      : nullptr;
  // The member's last envelope in the box is the vote that stands: a changed vote deposits
  // a new one, and the earlier ones stay unopened.
  const ormelan_core::Compromiso* mio = nullptr;
  if (secreta)
    for (const ormelan_core::Compromiso& c : secreta->compromisos)
      if (c.votante == par.identity_id()) mio = &c;
  std::vector<std::string> nombres;
  if (mio) nombres.push_back(TRY(nombre_sobre(id, clave, alias, mio->compromiso)));
  nombres.push_back(nombre);
  const Lectura lectura = leer_sobres(almacen, nombres, par.identity_id(), mio,
                                      deliberacion ? &deliberacion->propuesta : nullptr);

  // The file is looked for before the item, so that a missing file is told even when the
  // item is missing too.
  if (!lectura.alguno && lectura.ilegible)
    return falla({.motivo = Motivo::SobreIlegible,
                  .alias = std::string(alias),
                  .archivo = lectura.ilegible->archivo,
                  .causa = avisos::causa(*lectura.ilegible)});
  if (!lectura.alguno) return falla({.motivo = Motivo::SinSobre, .alias = std::string(alias)});
  if (lectura.corrupto) return falla({Motivo::SobreCorrupto});
  if (!deliberacion) return falla({Motivo::PuntoSinPropuesta});
  if (!secreta) return falla({Motivo::AManoAlzada});
  if (!mio)
    return falla(
        {.motivo = Motivo::SinDeposito, .alias = std::string(alias), .clave = std::string(clave)});
  if (!lectura.apertura->abre(mio->compromiso, deliberacion->propuesta))
    return falla(
        {.motivo = Motivo::SobreAjeno, .alias = std::string(alias), .clave = std::string(clave)});
  secreta->aperturas.push_back(*lectura.apertura);
  TRY(almacen.guardar_asamblea(asamblea));
  return {};
}

}  // namespace ormelan_app::modelo
