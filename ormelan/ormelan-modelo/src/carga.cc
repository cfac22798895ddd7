// The load: one pass over the folder in the order the screens need it, each step leaving
// its fields empty when what it reads is missing or does not verify.
#include <crypto/verifier.h>
#include <fmt/format.h>
#include <format/compact.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_core/padron.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>

#include "comun.h"

namespace ormelan_app::modelo {

namespace {

namespace fs = std::filesystem;
namespace tipos = marlit_core::tipos;
using kelmo_core::IdentityId;
using ormelan_store::Almacen;
using ormelan_store::ErrorArchivo;
using ormelan_store::Falta;

std::string corto(const ormelan_store::Id& id) { return ormelan_store::hex(id).substr(0, 12); }

bool falta(const ErrorArchivo& error) { return error.falta == Falta::Ausente; }

bool oculto(std::string_view alias) { return alias.starts_with('_'); }

// What the steps share: what they read so far, and the parts of it still being built, which
// later steps complete (the members' presence and signatures).
struct Carga {
  const Almacen& almacen;
  Leido& leido;
  // The member the window proposes to act as.
  std::optional<std::string> yo;
  Comunidad comunidad;
  std::vector<std::pair<std::string, IdentityId>> alias;  // hidden ones included
  // The seeds other users of this computer may read, by alias, with their files' paths.
  std::vector<std::pair<std::string, fs::path>> abiertas;
  // The alias of each of the model's `semillas_danadas`, in the same order.
  std::vector<std::string> alias_danados;
  kelmo_ayllu::Constitucion constitucion;
  // The roll as checked against the constitution, when it reads.
  std::optional<std::vector<kelmo_core::Identity>> padron;
  // One verifier for the whole load: the attendance, every deliberation's tally and the
  // book's replay check each signature once.
  crypto::Verifier verificador{};
};

// The notice of the seed of `nombre`, among the others in the order of their aliases.
void semilla_danada(Carga& c, const std::string& nombre, Aviso aviso) {
  const auto donde = std::upper_bound(c.alias_danados.begin(), c.alias_danados.end(), nombre) -
                     c.alias_danados.begin();
  c.alias_danados.insert(c.alias_danados.begin() + donde, nombre);
  c.leido.semillas_danadas.insert(c.leido.semillas_danadas.begin() + donde, std::move(aviso));
}

void alias_y_yo(Carga& c, const std::optional<std::string>& alias) {
  // One walk of the seeds gives both the aliases and the seeds that cannot be used.
  auto semillas = c.almacen.semillas();
  c.alias = std::move(semillas.usables);
  c.abiertas = std::move(semillas.abiertas);
  for (const auto& [nombre, _] : c.alias)
    if (!oculto(nombre)) c.leido.alias_locales.push_back(nombre);
  // A seed that cannot be used leaves its member out of the aliases: each is told, so that
  // nobody takes the member the window opens as for the one whose seed it is.
  for (const auto& [nombre, error] : semillas.fallidas)
    if (!oculto(nombre)) semilla_danada(c, nombre, avisos::semilla(nombre, error));
  if (alias)
    c.yo = *alias;
  else if (!c.leido.alias_locales.empty())
    c.yo = c.leido.alias_locales.front();
}

// The seeds that act for nobody: a key that is not the one the roll holds for the seed's alias
// (a seed copied from another community, a wrong copy put back), or an alias the roll does not
// name. Their signatures would count for no one, so their aliases leave the window's members,
// each told as a damaged seed is. A roll that does not read judges nobody: it is told itself,
// and every action refuses by it.
void semillas_ajenas(Carga& c) {
  if (!c.padron) return;
  std::erase_if(c.alias, [&](const std::pair<std::string, IdentityId>& par) {
    const auto& [nombre, id] = par;
    if (oculto(nombre)) return false;
    const auto suya = ormelan_core::llave_de_miembro(id, nombre, *c.padron, c.constitucion,
                                                     ormelan_core::Alias::DelPadron);
    if (suya) return false;
    semilla_danada(c, nombre, avisos::semilla_ajena(nombre, suya.error()));
    return true;
  });
}

// The local aliases in the order of the roll, which every screen lists the members in: those
// of each member in turn, then those of no member in their own order; and the user, when no
// alias was asked for, the first of them.
void en_orden_del_padron(Carga& c, const std::optional<std::string>& alias) {
  Leido& m = c.leido;
  std::vector<std::string> ordenados;
  ordenados.reserve(m.alias_locales.size());
  std::vector<bool> tomado(c.alias.size(), false);
  const auto tomar = [&](auto&& cumple) {
    for (size_t i = 0; i < c.alias.size(); ++i)
      if (!tomado[i] && !oculto(c.alias[i].first) && cumple(c.alias[i])) {
        tomado[i] = true;
        ordenados.push_back(c.alias[i].first);
      }
  };
  for (const FilaMiembro& fila : c.comunidad.miembros)
    tomar([&](const auto& par) { return par.second == fila.id; });
  tomar([](const auto&) { return true; });
  m.alias_locales = std::move(ordenados);
  if (!alias) c.yo = m.alias_locales.empty() ? std::nullopt : std::optional(m.alias_locales[0]);
}

// Which members the program acts as here: a member's row says "llave en este equipo" only for
// a seed of the member's key that the window offers, one whose alias is not hidden and that
// the roll holds for that key; a hidden seed, or one that acts for nobody, is no key here.
void llaves_aqui(Carga& c) {
  for (FilaMiembro& fila : c.comunidad.miembros)
    fila.llave_aqui = std::any_of(c.alias.begin(), c.alias.end(), [&](const auto& par) {
      return !oculto(par.first) && par.second == fila.id;
    });
}

// The notices of the seeds the window acts with whose files other users may read.
void semillas_abiertas(Carga& c) {
  const auto& locales = c.leido.alias_locales;
  for (const auto& [nombre, ruta] : c.abiertas)
    if (std::find(locales.begin(), locales.end(), nombre) != locales.end())
      c.leido.semillas_abiertas.push_back(avisos::semilla_abierta(nombre, ruta));
}

void ayllu(Carga& c, const kelmo_ayllu::ActaConstitucional& acta) {
  Comunidad& m = c.comunidad;
  // The roll as checked against the constitution: one that holds a key of no member is
  // damaged, and nobody is named or counted by it.
  auto padron = c.almacen.padron(c.constitucion);
  m.umbral = c.constitucion.umbral;
  m.umbral_enmienda = c.constitucion.umbral_enmienda;
  m.sello_corto = corto(c.constitucion.sello());
  // The commands refuse a constitution by the same judgement.
  const std::span<const kelmo_core::Identity> nombres =
      padron ? std::span<const kelmo_core::Identity>(*padron)
             : std::span<const kelmo_core::Identity>();
  m.constitucion_firmada = ormelan_core::constitucion_sellada(acta, nombres).has_value();
  // Whose key is here is known once the seeds that act for nobody are left out.
  auto fila = [&](std::string nombre, const IdentityId& id) {
    m.miembros.push_back({std::move(nombre), id, false, false, false});
  };
  if (padron) {
    for (const kelmo_core::Identity& identidad : *padron) fila(identidad.name, identidad.id());
    c.padron = *std::move(padron);
    return;
  }
  // Every community has its roll, written with its constitution: one that cannot be read is
  // told, and the members are still the constitution's, named by their keys, so that no
  // screen counts a community of nobody.
  m.padron_danado = avisos::padron(padron.error());
  for (const IdentityId& id : c.constitucion.miembros) fila(corto(id.bytes()), id);
}

void convocatoria(Carga& c, const ormelan_core::Convocatoria& llamada, EnCurso& m) {
  m.lugar = llamada.lugar;
  m.comienzo = fecha(llamada.inicia);
  m.antelacion_segundos =
      llamada.inicia >= llamada.convocada ? llamada.inicia - llamada.convocada : 0;
  m.antelacion = duracion(m.antelacion_segundos);
  m.quorum = llamada.quorum;
  const auto& miembros = c.comunidad.miembros;
  const auto convocante =
      std::find_if(miembros.begin(), miembros.end(),
                   [&](const FilaMiembro& fila) { return fila.id == llamada.convocante; });
  m.convocante =
      convocante != miembros.end() ? convocante->alias : corto(llamada.convocante.bytes());
}

void asistencia(Carga& c, const ormelan_core::Asamblea& asamblea, EnCurso& m) {
  const auto presentes = asamblea.asistentes(c.constitucion.miembros, c.verificador);
  m.presentes = presentes.size();
  for (FilaMiembro& fila : c.comunidad.miembros)
    fila.presente = std::find(presentes.begin(), presentes.end(), fila.id) != presentes.end();
}

// The notice of the member's last envelope in a secret ballot when no file kept here opens it,
// while it can still be opened: not yet opened, and the assembly still without minutes.
std::optional<Aviso> sobre_de(const Carga& c, const ormelan_core::Asamblea& asamblea,
                              const ormelan_core::Deliberacion& deliberacion,
                              std::string_view alias, const IdentityId& yo) {
  const ormelan_core::Compromiso* mio = comun::mi_sobre(deliberacion, yo);
  if (!mio || comun::apertura_de(deliberacion, yo)) return std::nullopt;
  const auto error = revisar_sobre(c.almacen, asamblea.id(), deliberacion.punto, alias, *mio,
                                   deliberacion.propuesta);
  if (!error) return std::nullopt;
  return avisos::sobre(deliberacion.punto, *error);
}

// What the member `alias`, of identity `id`, did on the item's deliberation.
VotoPropio propio_de(const Carga& c, const ormelan_core::Asamblea& asamblea,
                     const ormelan_core::Deliberacion& deliberacion, bool cerrada,
                     const std::string& alias, const IdentityId& id) {
  const uint32_t votos = comun::votos_de(deliberacion.votacion, id);
  VotoPropio propio{.alias = alias, .ya_vote = votos > 0, .votos = votos};
  if (!cerrada) propio.sobre_danado = sobre_de(c, asamblea, deliberacion, alias, id);
  if (const auto sentido = comun::apertura_de(deliberacion, id))
    propio.mi_apertura = static_cast<uint8_t>(*sentido);
  propio.sobre_abierto = propio.mi_apertura.has_value();
  return propio;
}

// The envelopes of a secret ballot that no opening opens and that a later envelope of the same
// voter replaced. Opening one's envelope opens the last one deposited, so these wait for
// nothing: they stay out of the tally for good.
uint32_t reemplazados(const ormelan_core::Deliberacion& deliberacion) {
  const auto* secreta = std::get_if<ormelan_core::voto::Secreta>(&deliberacion.votacion.urna);
  if (!secreta) return 0;
  const auto& sobres = secreta->compromisos;
  uint32_t n = 0;
  for (size_t i = 0; i < sobres.size(); ++i) {
    const IdentityId& votante = sobres[i].votante;
    const bool luego =
        std::any_of(sobres.begin() + static_cast<std::ptrdiff_t>(i) + 1, sobres.end(),
                    [&](const auto& otro) { return otro.votante == votante; });
    if (!luego) continue;
    const bool abierto =
        std::any_of(secreta->aperturas.begin(), secreta->aperturas.end(), [&](const auto& a) {
          return a.votante == votante && a.abre(sobres[i].compromiso, deliberacion.propuesta);
        });
    if (!abierto) ++n;
  }
  return n;
}

void puntos(Carga& c, const ormelan_core::Asamblea& asamblea, bool cerrada, EnCurso& m) {
  // Each member the window may act as, with the identity their seed gives.
  std::vector<std::pair<const std::string*, const IdentityId*>> locales;
  for (const std::string& alias : c.leido.alias_locales)
    for (const auto& [nombre, id] : c.alias)
      if (nombre == alias) {
        locales.emplace_back(&alias, &id);
        break;
      }
  for (const ormelan_core::PuntoOrden& punto : asamblea.convocatoria.convocatoria.orden) {
    FilaPunto fila{.clave = punto.clave, .titulo = punto.titulo, .se_vota = punto.decide};
    const ormelan_core::Deliberacion* deliberacion = comun::deliberacion_de(asamblea, punto.clave);
    if (deliberacion) {
      fila.tiene_propuesta = true;
      fila.hash_propuesta = deliberacion->propuesta;
      if (auto texto = c.almacen.cas_leer(deliberacion->propuesta);
          texto && format::compact::is_utf8(base::as_text(*texto)))
        fila.propuesta = std::string(base::as_text(*texto));
      fila.secreta =
          std::holds_alternative<ormelan_core::voto::Secreta>(deliberacion->votacion.urna);
      for (const auto& [alias, id] : locales)
        fila.propios.push_back(propio_de(c, asamblea, *deliberacion, cerrada, *alias, *id));
      fila.sobres_reemplazados = reemplazados(*deliberacion);
      const size_t indice = static_cast<size_t>(deliberacion - asamblea.deliberaciones.data());
      if (auto cuenta = asamblea.escrutar(indice, c.constitucion, c.verificador)) {
        fila.a_favor = cuenta->a_favor;
        fila.en_contra = cuenta->en_contra;
        fila.abstenciones = cuenta->abstenciones;
        fila.sin_contar = cuenta->no_contados;
      }
    }
    m.puntos.push_back(std::move(fila));
  }
}

Minutas acta(Carga& c, const ormelan_core::Convocatoria& llamada,
             const ormelan_core::ActaAsamblea& a) {
  Minutas m;
  m.sello = a.cuerpo.sello();
  m.firmantes = a.firmantes_validos(c.constitucion.miembros);
  m.acta_con_umbral = a.verificar(c.constitucion, {}).has_value();
  for (FilaMiembro& fila : c.comunidad.miembros)
    fila.firmo = a.firmas.verify_threshold_in(m.sello, 1, std::span(&fila.id, 1)).has_value();
  for (const ormelan_core::Resultado& r : a.cuerpo.resultados) {
    const ormelan_core::PuntoOrden* punto = llamada.punto(r.punto);
    m.resultados.push_back(
        {r.punto, punto ? punto->titulo : "", r.a_favor, r.en_contra, r.abstenciones, r.aprobada});
  }
  return m;
}

// The book `previo` holds when it was verified in `carpeta`: taken over when no other model
// holds it any more, so that a chain of reloads never copies the kept book, else copied.
std::optional<LibroVerificado> tomado(LibroGuardado previo, const fs::path& carpeta) {
  if (!previo || previo->carpeta != carpeta) return std::nullopt;
  if (previo.use_count() == 1) return std::move(*previo);
  return *previo;
}

// The book's state. With `previo`, the book a load of this folder verified before, which
// the verification goes on from when the stored book and the witness heads still begin with
// what it held; `guardado` takes the book verified green, for the next load. The book is judged
// against all the folder kept of it: its witness heads, the witness files set aside and the
// minutes the content store keeps as entered. The minutes of the assembly in course,
// `minutas`, learn the book's entry that holds them, or that they were entered into a book the
// folder lost.
std::variant<Nada, PorVerificar, Libro, Aviso> libro(Carga& c, const fs::path& carpeta,
                                                     std::optional<LibroVerificado> previo,
                                                     Minutas* minutas, LibroGuardado& guardado) {
  CuerposVistos cuerpos = previo ? std::move(previo->cuerpos) : CuerposVistos{};
  // What the folder kept beside the book is read on a thread of its own, beside the replay,
  // which needs it only once done: the content store's files are many small reads.
  std::future<ormelan_libro::Rastro> por_venir =
      std::async(std::launch::async,
                 [&almacen = c.almacen, &cuerpos] { return rastro_de(almacen, &cuerpos); });
  std::optional<ormelan_libro::Rastro> leido_rastro;
  const auto tomar_rastro = [&]() -> const ormelan_libro::Rastro& {
    if (!leido_rastro) leido_rastro = por_venir.get();
    return *leido_rastro;
  };
  const auto asentada_en_cas = [&] {
    const ormelan_libro::Rastro& rastro = tomar_rastro();
    return minutas && std::any_of(rastro.guardadas.begin(), rastro.guardadas.end(),
                                  [&](const auto& g) { return g.sello == minutas->sello; });
  };
  const auto libro = c.almacen.libro();
  if (!libro) {
    const ormelan_libro::Rastro& rastro = tomar_rastro();
    const auto leidas = cabezas(c.almacen);
    // The copy that serves reaches as far as the witness saw the book.
    const auto alcance = ormelan_libro::alcance_guardado(leidas, rastro);
    if (!falta(libro.error())) {
      // Whatever it held is not known: the minutes in course are told entered when the
      // content store keeps them so.
      if (hubo_libro(c.almacen, leidas, rastro)) {
        c.leido.libro_ilegible_con_rastro = true;
        if (minutas) minutas->asentada_sin_libro = asentada_en_cas();
      }
      return avisos::libro(libro.error(), alcance);
    }
    // A book the folder shows it had was lost: it is no book to open.
    if (!hubo_libro(c.almacen, leidas, rastro)) return Nada{};
    std::vector<format::cable::Hash> asentadas;
    for (const auto& g : rastro.guardadas) asentadas.push_back(g.asamblea);
    std::sort(asentadas.begin(), asentadas.end());
    asentadas.erase(std::unique(asentadas.begin(), asentadas.end()), asentadas.end());
    if (minutas) minutas->asentada_sin_libro = asentada_en_cas();
    return avisos::libro_perdido(libro.error(), alcance, asentadas);
  }
  Libro m;
  m.altura = libro->log.entradas.size();

  // The heads' signatures are the witness's to check, once each, as it observes them.
  auto leido = leer_testigo(c.almacen, Firmas::AlVerificar);
  if (!leido) m.testigo_danado = aviso_testigo(leido.error());
  std::vector<tipos::Cabeza> leidas = leido ? std::move(*leido) : std::vector<tipos::Cabeza>{};
  auto verificacion = ormelan_libro::verificar_libro(
      *libro, std::move(leidas), c.verificador,
      previo ? std::optional(std::move(previo->verificado)) : std::nullopt,
      std::function<const ormelan_libro::Rastro&()>(tomar_rastro));
  tomar_rastro();
  if (verificacion.cabeza_sin_firma) m.testigo_danado = aviso_testigo(testigo_sin_firma(c.almacen));
  m.hay_testigos = verificacion.hay_testigos;
  if (!m.hay_testigos && !m.testigo_danado && !verificacion.actas.empty()) {
    const bool hay = c.almacen.hay_testigo();
    m.testigo_ausente = hay                                     ? Libro::Ausencia::SinCabezas
                        : tomar_rastro().archivos_apartados > 0 ? Libro::Ausencia::Apartado
                                                                : Libro::Ausencia::Perdido;
  }
  m.actas = std::move(verificacion.actas);
  const ormelan_libro::Contraste& contraste = verificacion.contraste;
  if (!verificacion.resumen) {
    // What was read up to the break stays: the acts before it verified.
    const auto& rojo = verificacion.resumen.error();
    m.actas_asentadas = m.actas.size();
    m.rotura = Rotura{.aviso = avisos::libro_rojo(rojo, m.actas.size(), contraste),
                      .entrada = rojo.seq,
                      .dicha = avisos::rotura(rojo),
                      .detalle = rojo.display(),
                      .quiebre = Quiebre::Cadena};
  } else if (contraste.bifurcacion) {
    // A fork is never passed over: the witness kept one side and the other is told.
    m.actas_asentadas = verificacion.resumen->actos;
    m.rotura = Rotura{
        .aviso = avisos::libro_bifurcado(contraste),
        .entrada = m.altura,
        .dicha = avisos::bifurcacion(*contraste.bifurcacion),
        .detalle =
            std::string(marlit_core::verify::display(marlit_core::verify::MotivoRojo::Bifurcacion)),
        .quiebre = Quiebre::Bifurcado};
  } else if (contraste.corto()) {
    // A book put back from an older copy, or another computer's, lacks acts the witness or the
    // content store shows were entered: they are named.
    m.actas_asentadas = verificacion.resumen->actos;
    m.rotura = Rotura{.aviso = avisos::libro_corto(contraste),
                      .entrada = m.altura,
                      .dicha = avisos::recorte(contraste),
                      .detalle = "",
                      .quiebre = Quiebre::Corto};
  } else {
    m.actas_asentadas = verificacion.resumen->actos;
    guardado = std::make_shared<LibroVerificado>(
        LibroVerificado{.carpeta = carpeta,
                        .verificado = *std::move(verificacion.guardado),
                        .cuerpos = std::move(cuerpos)});
  }

  // The minutes of the assembly in course that wait to be entered, by their assembly's number.
  std::string espera = "<número>";
  if (minutas)
    if (const auto id = c.almacen.actual())
      if (const auto acta = c.almacen.acta(*id)) {
        minutas->entrada_del_acta = ormelan_libro::entrada_del_acta(*libro, *acta);
        minutas->asentada_sin_libro = !minutas->entrada_del_acta && asentada_en_cas();
        if (!minutas->entrada_del_acta) espera = corto(*id);
      }
  // A green book that takes acts again only once this computer's clock reaches its latest head.
  if (const uint64_t reloj = ahora(); !m.rotura && verificacion.tope && *verificacion.tope > reloj)
    m.adelanto =
        Libro::Adelanto{.cabeza = *verificacion.tope,
                        .reloj = reloj,
                        .aviso = avisos::cabeza_adelantada(*verificacion.tope, reloj, espera)};
  return m;
}

// The assembly in course and its minutes' state, into what the load read; the minutes that
// read, which the book's step completes. A missing pointer means no assembly in course; a
// pointer that is there and does not read, or names an assembly whose file does not, hides the
// one in course: each is told.
std::optional<Minutas> asamblea_en_curso(Carga& c) {
  Leido& leido = c.leido;
  const auto id = c.almacen.actual();
  if (!id && !falta(id.error())) leido.asamblea.estado = avisos::puntero(id.error());
  const auto asamblea = id ? c.almacen.asamblea(*id) : std::unexpected(id.error());
  if (id && !asamblea) leido.asamblea.estado = avisos::asamblea(asamblea.error());
  if (!asamblea) return std::nullopt;
  const ormelan_core::Convocatoria& llamada = asamblea->convocatoria.convocatoria;
  EnCurso en_curso{.id = *id};
  // Minutes that are there close the assembly, whether or not they read.
  const auto minutas = c.almacen.acta(llamada.sello());
  if (!minutas && !falta(minutas.error())) leido.acta.estado = avisos::acta(minutas.error());
  convocatoria(c, llamada, en_curso);
  asistencia(c, *asamblea, en_curso);
  puntos(c, *asamblea, minutas || !falta(minutas.error()), en_curso);
  leido.asamblea.estado = std::move(en_curso);
  if (!minutas) return std::nullopt;
  return acta(c, llamada, *minutas);
}

// How a load treats the book: verified whole, verified on from the one handed back, or only
// looked for.
enum class ModoLibro : uint8_t { Entero, Desde_guardado, Sin_verificar };

Modelo cargar_con(const fs::path& carpeta, Vista vista, const std::optional<std::string>& alias,
                  ModoLibro modo, LibroGuardado previo = {}) {
  const Almacen almacen(carpeta);
  Modelo modelo;
  modelo.ventana.vista = vista;
  Leido leido;
  Carga c{almacen, leido, {}, {}, {}, {}, {}, {}};
  alias_y_yo(c, alias);
  const auto entregar = [&] {
    modelo.ventana.yo = c.yo;
    modelo.leido = std::move(leido);
    return std::move(modelo);
  };

  auto constitucion = almacen.constitucion();
  if (!constitucion) {
    // A community to constitute only when the file is missing: constituting over one that is
    // there and does not read would put another community in its place.
    // Beside the files a community leaves, a missing constitution was lost: a copy brings it
    // back, and constituting anew would refuse.
    if (!falta(constitucion.error()) || almacen.hay_rastro_de_ayllu())
      leido.ayllu.estado = avisos::constitucion(constitucion.error());
    return entregar();
  }
  c.constitucion = constitucion->constitucion;
  ayllu(c, *constitucion);
  semillas_ajenas(c);
  llaves_aqui(c);
  en_orden_del_padron(c, alias);
  semillas_abiertas(c);

  std::optional<Minutas> minutas_leidas = asamblea_en_curso(c);
  Minutas* minutas = minutas_leidas ? &*minutas_leidas : nullptr;
  switch (modo) {
    case ModoLibro::Sin_verificar:
      // A witness file is written only by an entry: beside it, a missing book is judged by the
      // whole load, never shown as none to open.
      if (almacen.hay_libro() || almacen.hay_testigo()) leido.libro = PorVerificar{};
      break;
    case ModoLibro::Desde_guardado:
      leido.libro =
          libro(c, carpeta, tomado(std::move(previo), carpeta), minutas, modelo.libro_guardado);
      break;
    case ModoLibro::Entero:
      leido.libro = libro(c, carpeta, std::nullopt, minutas, modelo.libro_guardado);
      break;
  }
  leido.libro_perdido = std::holds_alternative<Aviso>(leido.libro) && !almacen.hay_libro();
  if (minutas_leidas) leido.acta.estado = *std::move(minutas_leidas);
  leido.ayllu.estado = std::move(c.comunidad);
  return entregar();
}

Modelo cargar_en_con(const std::optional<fs::path>& carpeta, Vista vista,
                     const std::optional<std::string>& alias, ModoLibro modo,
                     LibroGuardado previo = {}) {
  Modelo modelo = cargar_con(carpeta ? *carpeta : ormelan_store::dir_por_defecto(), vista, alias,
                             modo, std::move(previo));
  modelo.ventana.carpeta = carpeta;
  return modelo;
}

}  // namespace

Modelo cargar_de(const fs::path& carpeta, Vista vista, const std::optional<std::string>& alias) {
  return cargar_con(carpeta, vista, alias, ModoLibro::Entero);
}

Modelo cargar_en(const std::optional<fs::path>& carpeta, Vista vista,
                 const std::optional<std::string>& alias) {
  return cargar_en_con(carpeta, vista, alias, ModoLibro::Entero);
}

Modelo recargar_en(const std::optional<fs::path>& carpeta, Vista vista,
                   const std::optional<std::string>& alias, LibroGuardado previo) {
  return cargar_en_con(carpeta, vista, alias, ModoLibro::Desde_guardado, std::move(previo));
}

Modelo cargar_sin_libro_en(const std::optional<fs::path>& carpeta, Vista vista,
                           const std::optional<std::string>& alias) {
  return cargar_en_con(carpeta, vista, alias, ModoLibro::Sin_verificar);
}

Modelo cargar(Vista vista, const std::optional<std::string>& alias) {
  return cargar_en(std::nullopt, vista, alias);
}

}  // namespace ormelan_app::modelo
