// Each action takes the folder's lock first and keeps it to its last write, reads every
// record it needs before it writes anything, and returns the first failure as it is.
#include <base/try.h>
#include <crypto/random.h>
#include <crypto/verifier.h>
#include <fmt/format.h>
#include <marlit_kelmo/puente.h>
#include <ormelan_core/padron.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>

#include <algorithm>

#include "comun.h"

namespace ormelan_app::modelo {

namespace {

namespace fs = std::filesystem;
namespace tipos = marlit_core::tipos;
using comun::de_miembro;
using comun::deliberacion_de;
using comun::en_curso;
using comun::falla;
using comun::misma_acta;
using comun::misma_propuesta;
using comun::par_de_miembro;
using ormelan_store::Almacen;
using ormelan_store::Id;

// Why a new ballot of `yo` on the item would count for nothing, when it would: the tally
// counts a member's first valid ballot alone. By show of hands that is the first one cast; in
// secret, the first envelope opened. Before any is opened the member may still change a sealed
// vote: the last envelope is the one that stands, and the one their opening opens.
std::optional<Rechazo> ya_votado(const ormelan_core::Deliberacion& deliberacion,
                                 const kelmo_core::IdentityId& yo) {
  const auto votado = [&](Motivo motivo, ormelan_core::Sentido sentido) {
    return Rechazo{
        .motivo = motivo, .clave = deliberacion.punto, .valor = static_cast<uint64_t>(sentido)};
  };
  if (const auto* abierta = std::get_if<ormelan_core::voto::Abierta>(&deliberacion.votacion.urna)) {
    const auto primero =
        std::find_if(abierta->sufragios.begin(), abierta->sufragios.end(),
                     [&](const ormelan_core::Sufragio& s) { return s.votante == yo; });
    if (primero == abierta->sufragios.end()) return std::nullopt;
    return votado(Motivo::YaVotoAMano, primero->sentido);
  }
  const auto& secreta = std::get<ormelan_core::voto::Secreta>(deliberacion.votacion.urna);
  for (const ormelan_core::Compromiso& c : secreta.compromisos) {
    if (c.votante != yo) continue;
    for (const ormelan_core::Apertura& a : secreta.aperturas)
      if (a.votante == yo && a.abre(c.compromiso, deliberacion.propuesta))
        return votado(Motivo::YaVotoEnSobre, a.sentido);
  }
  return std::nullopt;
}

// Minutes the book holds at entry `entrada`, refused as the screens tell them: at or past the
// entry where a red book's chain breaks, so, for they lie in an entry that does not verify and
// no certificate of theirs exists; elsewhere with `si_verifica`. The book is judged against the
// witness heads the file holds, none when it cannot be read.
Rechazo en_el_libro(const Almacen& almacen, const marlit_core::Registro& libro, const Id& id,
                    uint64_t entrada, Rechazo si_verifica) {
  crypto::Verifier verificador;
  const auto cadena = ormelan_libro::verificar_cadena(libro, cabezas(almacen), verificador);
  if (cadena.resumen || entrada < cadena.resumen.error().seq) return si_verifica;
  return Rechazo{.motivo = Motivo::ActaEnLibroRoto,
                 .asamblea = id,
                 .causa = acta_en_libro_roto(entrada, cadena.resumen.error().seq)};
}

}  // namespace

// The checks of what the screen showed against what the folder holds now, and of the
// member's key, declared in comun.h.
namespace comun {

// Every signature an action makes is a member's: one by any other key would count for no
// one (a presence, a vote, a signature on the minutes) or turn the book red for good. So the
// key of the seed must be the one the roll holds for the alias, in a roll that reads, before
// anything is written; a member's seed may be kept under a name of its own ("_ceci").
std::expected<std::vector<kelmo_core::Identity>, ErrorAccion> padron_de(
    const Almacen& almacen, const kelmo_ayllu::Constitucion& constitucion) {
  auto padron = almacen.padron(constitucion);
  if (!padron)
    return falla(
        {.motivo = Motivo::PadronInutil, .aviso = avisos::padron(padron.error()).entero()});
  return *std::move(padron);
}

Hecho de_miembro(const Almacen& almacen, std::string_view alias,
                 const kelmo_core::IdentityId& llave,
                 const kelmo_ayllu::Constitucion& constitucion) {
  const auto suya =
      ormelan_core::llave_de_miembro(llave, alias, TRY(padron_de(almacen, constitucion)),
                                     constitucion, ormelan_core::Alias::Cualquiera);
  if (!suya)
    return falla({.motivo = Motivo::SemillaAjena,
                  .alias = std::string(alias),
                  .aviso = avisos::semilla_ajena(alias, suya.error()).entero()});
  return {};
}

// The key pair of the member `alias`, checked as `de_miembro` says.
std::expected<kelmo_core::Keypair, ErrorAccion> par_de_miembro(const Almacen& almacen,
                                                               std::string_view alias) {
  kelmo_core::Keypair par = TRY(almacen.keypair(alias));
  TRY(de_miembro(almacen, alias, par.identity_id(), TRY(almacen.constitucion()).constitucion));
  return par;
}

std::expected<Id, ErrorAccion> en_curso(const Almacen& almacen, const Visto& visto) {
  auto id = almacen.actual();
  if (!id) {
    if (visto.asamblea && id.error().falta == ormelan_store::Falta::Ausente)
      return falla({Motivo::SinAsambleaVista});
    return std::unexpected(std::move(id).error());
  }
  if (visto.asamblea && *visto.asamblea != *id) return falla({Motivo::OtraAsamblea});
  return *id;
}

Hecho misma_propuesta(const ormelan_core::Deliberacion* deliberacion, std::string_view clave,
                      const Visto& visto) {
  if (visto.propuesta && (!deliberacion || deliberacion->propuesta != *visto.propuesta))
    return falla({.motivo = Motivo::OtraPropuesta, .clave = std::string(clave)});
  return {};
}

Hecho misma_acta(const ormelan_core::ActaAsamblea& acta, const Visto& visto) {
  if (visto.acta && acta.cuerpo.sello() != *visto.acta) return falla({Motivo::OtraActa});
  return {};
}

uint32_t votos_de(const ormelan_core::Votacion& votacion, const kelmo_core::IdentityId& votante) {
  const auto suyos = [&](const auto& lista) {
    return static_cast<uint32_t>(std::count_if(
        lista.begin(), lista.end(), [&](const auto& voto) { return voto.votante == votante; }));
  };
  if (const auto* abierta = std::get_if<ormelan_core::voto::Abierta>(&votacion.urna))
    return suyos(abierta->sufragios);
  return suyos(std::get<ormelan_core::voto::Secreta>(votacion.urna).compromisos);
}

const ormelan_core::Compromiso* mi_sobre(const ormelan_core::Deliberacion& deliberacion,
                                         const kelmo_core::IdentityId& votante) {
  const auto* secreta = std::get_if<ormelan_core::voto::Secreta>(&deliberacion.votacion.urna);
  if (!secreta) return nullptr;
  const ormelan_core::Compromiso* mio = nullptr;
  for (const ormelan_core::Compromiso& compromiso : secreta->compromisos)
    if (compromiso.votante == votante) mio = &compromiso;
  return mio;
}

std::optional<ormelan_core::Sentido> apertura_de(const ormelan_core::Deliberacion& deliberacion,
                                                 const kelmo_core::IdentityId& votante) {
  const ormelan_core::Compromiso* mio = mi_sobre(deliberacion, votante);
  if (!mio) return std::nullopt;
  for (const ormelan_core::Apertura& a :
       std::get<ormelan_core::voto::Secreta>(deliberacion.votacion.urna).aperturas)
    if (a.votante == votante && a.abre(mio->compromiso, deliberacion.propuesta)) return a.sentido;
  return std::nullopt;
}

}  // namespace comun

Visto visto_en(const Modelo& modelo, const FilaPunto* punto) {
  const EnCurso* asamblea = modelo.asamblea();
  const Minutas* acta = modelo.acta();
  const VotoPropio* propio = punto ? punto->de(modelo.yo()) : nullptr;
  return Visto{.asamblea = asamblea ? std::optional(asamblea->id) : std::nullopt,
               .propuesta = punto ? punto->hash_propuesta : std::nullopt,
               .acta = acta ? std::optional(acta->sello) : std::nullopt,
               .votos = propio ? std::optional(propio->votos) : std::nullopt};
}

Almacen almacen_de(const Carpeta& carpeta) {
  return Almacen(carpeta ? *carpeta : ormelan_store::dir_por_defecto());
}

std::expected<void, std::error_code> azar_del_sistema(std::span<uint8_t> salida) {
  return crypto::try_random_bytes(salida);
}

Hecho asistir(const Almacen& almacen, std::string_view alias, const Visto& visto) {
  const auto cerrojo = TRY(almacen.bloquear());
  const Id id = TRY(en_curso(almacen, visto));
  // The minutes fixed who was present; a later presence would contradict them.
  if (TRY(almacen.hay_acta(id))) return falla({Motivo::CerradaPresencia});
  ormelan_core::Asamblea asamblea = TRY(almacen.asamblea(id));
  const kelmo_core::Keypair par = TRY(par_de_miembro(almacen, alias));
  asamblea.asiste(par);
  TRY(almacen.guardar_asamblea(asamblea));
  return {};
}

Hecho votar(const Almacen& almacen, std::string_view alias, std::string_view clave,
            uint8_t eleccion, const FuenteAleatoria& azar, const Visto& visto) {
  const auto cerrojo = TRY(almacen.bloquear());
  const Id id = TRY(en_curso(almacen, visto));
  // The minutes hold the tally; a later ballot would count against nothing.
  if (TRY(almacen.hay_acta(id))) return falla({Motivo::CerradaVoto});
  ormelan_core::Asamblea asamblea = TRY(almacen.asamblea(id));
  const kelmo_core::Keypair par = TRY(par_de_miembro(almacen, alias));
  ormelan_core::Deliberacion* deliberacion = deliberacion_de(asamblea, clave);
  TRY(misma_propuesta(deliberacion, clave, visto));
  if (!deliberacion)
    return falla({.motivo = Motivo::SinPropuestaTodavia, .clave = std::string(clave)});
  // A second ballot would be stored and never counted.
  if (auto votado = ya_votado(*deliberacion, par.identity_id())) return falla(*std::move(votado));
  // An envelope of the member's that the screen did not show, sealed from another window since:
  // the member pressed to vote, not to replace a vote they do not know of.
  if (visto.votos && comun::votos_de(deliberacion->votacion, par.identity_id()) > *visto.votos)
    return falla({.motivo = Motivo::YaVotoSinAbrir, .clave = std::string(clave)});
  // Only the three directions exist; any other byte would be stored as no direction at all.
  if (eleccion > 2) return falla({.motivo = Motivo::SinSentido, .valor = eleccion});
  const auto sentido = static_cast<ormelan_core::Sentido>(eleccion);
  const format::cable::Hash& contexto = deliberacion->propuesta;

  if (auto* abierta = std::get_if<ormelan_core::voto::Abierta>(&deliberacion->votacion.urna)) {
    abierta->sufragios.push_back(ormelan_core::Sufragio::emitir(par, contexto, sentido));
  } else {
    auto& secreta = std::get<ormelan_core::voto::Secreta>(deliberacion->votacion.urna);
    base::ByteArray<32> nonce{};
    TRY(azar(nonce));
    secreta.compromisos.push_back(
        ormelan_core::Compromiso::depositar(par, contexto, sentido, nonce));
    // Its own file, so that the envelopes the assembly already records stay whatever
    // becomes of this vote.
    TRY(guardar_sobre(almacen, id, clave, alias, eleccion, nonce,
                      secreta.compromisos.back().compromiso));
  }
  TRY(almacen.guardar_asamblea(asamblea));
  return {};
}

Hecho cerrar(const Almacen& almacen, uint64_t antelacion_minima, const Visto& visto) {
  const auto cerrojo = TRY(almacen.bloquear());
  const Id id = TRY(en_curso(almacen, visto));
  const ormelan_core::Asamblea asamblea = TRY(almacen.asamblea(id));
  // Minutes once written may carry signatures: closing again would replace them with
  // unsigned ones. A file that does not decode is kept too, for whoever can mend it.
  // Any other failure to look is told as it is: it says nothing about the minutes.
  if (TRY(almacen.hay_acta(id))) return falla({Motivo::YaTieneActa});
  const auto constitucion = TRY(almacen.constitucion());
  const auto padron = TRY(comun::padron_de(almacen, constitucion.constitucion));
  const ormelan_core::Costumbre costumbre{.quorum_minimo = std::nullopt,
                                          .antelacion_minima = antelacion_minima};
  auto cuerpo = asamblea.cerrar(constitucion.constitucion, padron, costumbre, ahora());
  if (!cuerpo) return std::unexpected(std::move(cuerpo).error());
  TRY(almacen.guardar_acta(ormelan_core::ActaAsamblea::sellar(std::move(*cuerpo), {})));
  return {};
}

Hecho firmar(const Almacen& almacen, std::string_view alias, const std::optional<Id>& asamblea,
             const Visto& visto) {
  const auto cerrojo = TRY(almacen.bloquear());
  const Id id = asamblea ? *asamblea : TRY(en_curso(almacen, visto));
  ormelan_core::ActaAsamblea acta = TRY_OR(almacen.acta(id), Rechazo{Motivo::SinActaQueFirmar});
  TRY(misma_acta(acta, visto));
  const kelmo_ayllu::Constitucion constitucion = TRY(almacen.constitucion()).constitucion;
  // Minutes in the book stay as they were entered: a signature added afterwards would part
  // the file from the book's copy and count for nothing.
  const auto libro = almacen.libro();
  if (libro)
    if (const auto entrada = ormelan_libro::entrada_del_acta(*libro, acta))
      return falla(en_el_libro(almacen, *libro, id, *entrada,
                               {.motivo = Motivo::ActaEnElLibro,
                                .asamblea = id,
                                .valor = acta.firmantes_validos(constitucion.miembros)}));
  // Nor are minutes the content store keeps as entered signed, though the book this folder
  // holds lacks them; and while it lacks what the folder shows, it cannot tell whether these
  // are among that.
  const ormelan_libro::Rastro rastro = rastro_de(almacen);
  const auto cas_la_guarda = [&] {
    return guardada_como_asentada(rastro, acta.cuerpo.sello())
               ? fmt::format("ya se asentó ({} guarda su cuerpo asentado), y el libro ",
                             ormelan_store::nombre(ormelan_store::Entrada::Cas))
               : std::string();
  };
  if (const auto incompleto = libro_incompleto(almacen, rastro)) {
    const std::string asentada = cas_la_guarda();
    return falla({.motivo = Motivo::FirmaSinLibro,
                  .asamblea = id,
                  .causa = asentada.empty()
                               ? "el libro de esta carpeta no muestra si ya se asentó."
                               : fmt::format("{}{} no la tiene.", asentada,
                                             incompleto->perdido ? "perdido" : "de esta carpeta"),
                  .aviso = incompleto->aviso});
  }
  // A book that is there and cannot be read holds whatever the folder shows was entered, these
  // minutes among it perhaps: no signature is added until it reads again. Only a folder with no
  // trace of an entry (no witness, no entered body) shows that these are not in it.
  if (!libro && libro.error().falta != ormelan_store::Falta::Ausente) {
    const auto leidas = cabezas(almacen);
    if (hubo_libro(almacen, leidas, rastro)) {
      const std::string asentada = cas_la_guarda();
      return falla(
          {.motivo = Motivo::FirmaSinLibro,
           .asamblea = id,
           .causa = asentada.empty() ? "el libro de esta carpeta no se lee y no muestra si ya se "
                                       "asentó."
                                     : asentada + "de esta carpeta no se lee.",
           .aviso = avisos::libro(libro.error(), ormelan_libro::alcance_guardado(leidas, rastro))
                        .entero()});
    }
  }
  const kelmo_core::Keypair par = TRY(almacen.keypair(alias));
  TRY(de_miembro(almacen, alias, par.identity_id(), constitucion));
  // A second signature by the same member counts once; decided here, under the lock, so that
  // of several signatures started at once exactly one is made.
  const kelmo_core::IdentityId yo = par.identity_id();
  if (acta.firmas.verify_threshold_in(acta.cuerpo.sello(), 1, std::span(&yo, 1)))
    return falla({.motivo = Motivo::YaFirmo,
                  .alias = std::string(alias),
                  .asamblea = id,
                  .valor = acta.firmantes_validos(constitucion.miembros),
                  .limite = constitucion.umbral});
  acta.firmar(par);
  TRY(almacen.guardar_acta(acta));
  return {};
}

Hecho asentar(const Almacen& almacen, std::string_view alias, const std::optional<Id>& asamblea,
              const Visto& visto, const Reloj& reloj, const Seguimiento& seguir) {
  const auto cerrojo = TRY(almacen.bloquear());
  const Id id = asamblea ? *asamblea : TRY(en_curso(almacen, visto));
  const ormelan_core::ActaAsamblea acta = TRY_OR(almacen.acta(id), Rechazo{Motivo::SinActaCerrada});
  TRY(misma_acta(acta, visto));
  const auto constitucion = TRY(almacen.constitucion());
  const auto semilla = TRY(almacen.semilla(alias));
  const auto funcionario = marlit_kelmo::par_de_identidad(semilla);
  if (!funcionario) return std::unexpected(funcionario.error());
  TRY(de_miembro(almacen, alias, kelmo_core::IdentityId::from_public_key(funcionario->public_key()),
                 constitucion.constitucion));
  // What the folder kept of the book beside it: a book it shows it had and lost takes nothing,
  // nor opens again.
  const ormelan_libro::Rastro rastro = rastro_de(almacen);
  if (!almacen.hay_libro())
    if (const auto incompleto = libro_incompleto(almacen, rastro);
        incompleto && incompleto->perdido)
      return falla({.motivo = Motivo::LibroPerdido, .aviso = incompleto->aviso});
  // The book and the seed it is written back under come from one read of its file.
  auto [semilla_libro, libro, ruta_libro] = TRY(almacen.estado_libro());
  if (const auto entrada = ormelan_libro::entrada_del_acta(libro, acta))
    return falla(
        en_el_libro(almacen, libro, id, *entrada, {.motivo = Motivo::YaAsentada, .asamblea = id}));
  // Everything else is read before the first write, so that a refusal writes nothing.
  std::vector<tipos::Cabeza> testigos = TRY(leer_testigo(almacen));
  // An act entered into a book that does not verify would lie past its break, and the head
  // anchored over it would stand against the book mended from a copy.
  crypto::Verifier verificador;
  const auto cadena = ormelan_libro::verificar_cadena(libro, testigos, verificador, rastro);
  const ormelan_libro::Contraste& contraste = cadena.contraste;
  if (!cadena.resumen) {
    const auto& rojo = cadena.resumen.error();
    return falla({.motivo = Motivo::LibroRoto,
                  .valor = rojo.seq,
                  .archivo = ruta_libro.string(),
                  .causa = rojo.display(),
                  .camino = avisos::camino_del_rojo(contraste)});
  }
  // A book that forked takes no more acts; nor does one shorter than its witness saw, whose
  // next act would take the number of one the witness saw and fork it.
  if (contraste.bifurcacion)
    return falla(
        {.motivo = Motivo::LibroBifurcado, .aviso = avisos::libro_bifurcado(contraste).entero()});
  if (contraste.corto())
    return falla({.motivo = Motivo::LibroCorto, .aviso = avisos::libro_corto(contraste).entero()});
  // The replay refuses an act dated before the latest head anchored before it: such an entry
  // would break the book for good. With the witness file lost or set aside, the book's last act
  // and the heads set aside bound it as well: an entry dated before them would break the book
  // against every copy of those heads.
  const uint64_t momento = reloj();
  if (cadena.tope && momento < *cadena.tope)
    return falla({.motivo = Motivo::RelojAtrasado,
                  .asamblea = id,
                  .valor = momento,
                  .limite = *cadena.tope,
                  .aviso = avisos::cabeza_adelantada(*cadena.tope, momento,
                                                     ormelan_store::hex(id).substr(0, 12))
                               .texto});

  if (auto asentada = ormelan_libro::asentar_acta(libro, *funcionario, acta,
                                                  constitucion.constitucion, {}, momento);
      !asentada)
    return std::unexpected(asentada.error());
  const base::Bytes cuerpo = TRY(ormelan_libro::cuerpo_para_cas(acta));
  const auto paso = [&](Paso hecho) {
    if (seguir) seguir(hecho);
  };
  // The entered body stands for the entry, so it takes its place only once the book holds
  // the entry: written whole first (a refused write leaves the book as it was), put in place
  // last, after the book and the witness head. A run cut short before the book leaves the book
  // whole without the body, never a body that tells of an entry the book never took; one cut
  // short after it leaves the body prepared, and the next start finishes the entry.
  const format::cable::Hash hash = TRY(almacen.cas_preparar(cuerpo));
  paso(Paso::CuerpoPreparado);
  // The head is never dated before the act it covers, though the clock step back between
  // the two reads.
  testigos.push_back(libro.anclar(std::max(momento, reloj())));
  auto guardado = almacen.guardar_libro(semilla_libro, libro);
  if (!guardado) almacen.cas_descartar(hash);
  TRY(std::move(guardado));
  paso(Paso::LibroEscrito);
  // The book holds the entry now: its body goes in place even when the witness refuses the
  // head, whose want is told.
  auto testigo = guardar_testigo(almacen, testigos);
  if (testigo) paso(Paso::TestigoEscrito);
  TRY(almacen.cas_poner(hash));
  paso(Paso::CuerpoPuesto);
  TRY(std::move(testigo));
  return {};
}

}  // namespace ormelan_app::modelo
