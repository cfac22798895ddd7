#include <base/bytes.h>
#include <marlit_core/llaves.h>
#include <marlit_mesa/qr.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>

#include <algorithm>
#include <span>

#include "asentado.h"

namespace ormelan_libro {

namespace {

namespace tipos = marlit_core::tipos;
namespace verify = marlit_core::verify;

// A digest of a book's bytes: its name and author, then each entry's number, link, payload
// and signature, every field of variable length after its length.
void huella_de_cabecera(format::cable::Hasher& h, const marlit_core::Registro& libro) {
  uint8_t largo[8];
  base::put_le(largo, libro.libro.size());
  h.update(largo).update(base::as_bytes(libro.libro)).update(libro.log.autor);
}
void huella_de_entrada(format::cable::Hasher& h, const fork_proof::EntradaFirmada& e) {
  uint8_t campos[16];
  base::put_le(campos, e.indice);
  base::put_le(campos + 8, e.carga.size());
  h.update(campos).update(e.prev).update(e.carga).update(e.firma);
}

// The (size, time) of the heads of this book that bound the time of the first `n` entries'
// acts, sorted: those no larger than n − 1.
std::vector<std::pair<uint64_t, uint64_t>> topes_de(std::span<const tipos::Cabeza> cabezas,
                                                    uint64_t n) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (const tipos::Cabeza& cabeza : cabezas)
    if (cabeza.libro == kLibro && cabeza.tamano < n) out.push_back({cabeza.tamano, cabeza.momento});
  std::sort(out.begin(), out.end());
  return out;
}

// The act rows of the entries from `desde` to `hasta` (excluded), and the contents of their
// acts, appended to `contenidos`. Every act is covered by the same head, `mayor`, when it
// reaches past the act, so one tree serves every certificate.
void actas(std::vector<ActaDelLibro>& filas, std::vector<format::cable::Hash>& contenidos,
           const marlit_core::Registro& libro, const tipos::Cabeza* mayor, uint64_t desde,
           uint64_t hasta = UINT64_MAX) {
  std::optional<marlit_core::EmisorConstancias> emisor;
  const auto& entradas = libro.log.entradas;
  for (uint64_t numero = desde; numero < std::min<uint64_t>(hasta, entradas.size()); ++numero) {
    auto asentado = acto_de(entradas[numero]);
    if (!asentado) continue;
    contenidos.push_back(asentado->acto.contenido);
    ActaDelLibro fila{
        .tipo = std::move(asentado->acto.tipo), .token = std::nullopt, .numero = numero};
    if (mayor && mayor->tamano > numero) {
      if (!emisor) emisor.emplace(libro, *mayor);
      if (auto constancia = emisor->constancia(numero))
        if (auto token = marlit_mesa::qr::constancia_token(*constancia)) fila.token = *token;
    }
    filas.push_back(std::move(fila));
  }
}

// The contents of the acts of the book's first `hasta` entries, sorted.
std::vector<format::cable::Hash> contenidos_de(const marlit_core::Registro& libro, uint64_t hasta) {
  std::vector<format::cable::Hash> contenidos;
  const auto& entradas = libro.log.entradas;
  for (uint64_t numero = 0; numero < std::min<uint64_t>(hasta, entradas.size()); ++numero)
    if (auto asentado = acto_de(entradas[numero])) contenidos.push_back(asentado->acto.contenido);
  std::sort(contenidos.begin(), contenidos.end());
  return contenidos;
}

bool firmada(const tipos::Cabeza& cabeza) {
  return marlit_core::verificar_hash(cabeza.llave, cabeza.canonico(), cabeza.firma);
}

// The fork the witness found observing `nueva`: the held head's time beside the new one's.
Bifurcacion bifurcacion_de(const verify::Testigo& testigo, const tipos::Cabeza& nueva,
                           const verify::EvidenciaBifurcacion& evidencia) {
  Bifurcacion b{.donde = Bifurcacion::Donde::EntreCabezas,
                .libro = evidencia.libro,
                .llave = nueva.llave,
                .tamano = evidencia.tamano,
                .momento_visto = 0,
                .momento_otro = nueva.momento};
  for (const tipos::Cabeza& vista : testigo.cabezas())
    if (vista.libro == nueva.libro && vista.llave == nueva.llave &&
        vista.tamano == evidencia.tamano && vista.raiz == evidencia.raiz_vista) {
      b.momento_visto = vista.momento;
      break;
    }
  return b;
}

// Lets the witness observe the heads read from `desde` on, in order, adds each fork it finds
// to `bifurcaciones`, and returns the first head that does not carry the signature of the key
// it names, which the witness passes over without a word. The witness checks every signature;
// a head is checked again only when the witness neither kept it nor found a fork by it, and so
// either holds it already or refused it.
std::optional<size_t> observar(verify::Testigo& testigo, std::span<const tipos::Cabeza> leidas,
                               std::vector<Bifurcacion>& bifurcaciones, size_t desde = 0) {
  std::optional<size_t> sin_firma;
  for (size_t i = desde; i < leidas.size(); ++i) {
    const size_t antes = testigo.cabezas().size();
    if (const auto evidencia = testigo.observar(leidas[i])) {
      bifurcaciones.push_back(bifurcacion_de(testigo, leidas[i], *evidencia));
      continue;
    }
    if (testigo.cabezas().size() > antes || sin_firma) continue;
    const tipos::Cabeza& cabeza = leidas[i];
    if (!marlit_core::verificar_hash(cabeza.llave, cabeza.canonico(), cabeza.firma)) sin_firma = i;
  }
  return sin_firma;
}

// The book's chain keys: those the replay followed through a green book, else those its log
// declares.
std::vector<marlit_core::Clave> llaves_de(const marlit_core::Registro& libro,
                                          const verify::RepasoParcial* repaso) {
  if (!repaso) return marlit_core::linaje_de_llaves(libro.log);
  std::vector<marlit_core::Clave> llaves = repaso->retiradas;
  llaves.push_back(repaso->vigente);
  return llaves;
}

bool de_sus_llaves(const tipos::Cabeza& cabeza, std::span<const marlit_core::Clave> llaves) {
  return cabeza.libro == kLibro &&
         std::find(llaves.begin(), llaves.end(), cabeza.llave) != llaves.end();
}

// The head that covers the acts of the book's first `hasta` entries, whose certificates are
// cut under it: the witness's largest head of the book's keys of at most `hasta` entries (the
// later one on equal sizes); or, larger than that, the largest head set aside of the book's
// keys, its signature holding, that the book holds as its own. A witness file set aside or lost
// thus leaves every act its heads that read covered; a head of another book's key covers none.
const tipos::Cabeza* mayor_de(const marlit_core::Registro& libro,
                              std::span<const tipos::Cabeza> testigos,
                              std::span<const marlit_core::Clave> llaves, const Rastro& rastro,
                              uint64_t hasta = UINT64_MAX) {
  const tipos::Cabeza* mayor = nullptr;
  for (const tipos::Cabeza& cabeza : testigos)
    if (cabeza.tamano <= hasta && de_sus_llaves(cabeza, llaves) &&
        (!mayor || cabeza.tamano >= mayor->tamano))
      mayor = &cabeza;
  hasta = std::min<uint64_t>(hasta, libro.log.entradas.size());
  std::vector<const tipos::Cabeza*> apartadas;
  for (const tipos::Cabeza& cabeza : rastro.apartadas)
    if (cabeza.tamano <= hasta && (!mayor || cabeza.tamano > mayor->tamano) &&
        de_sus_llaves(cabeza, llaves))
      apartadas.push_back(&cabeza);
  std::sort(apartadas.begin(), apartadas.end(),
            [](const auto* a, const auto* b) { return a->tamano > b->tamano; });
  for (const tipos::Cabeza* cabeza : apartadas)
    if (firmada(*cabeza) && del_libro(libro, *cabeza)) return cabeza;
  return mayor;
}

// The fork of `cabeza` with the book, whose entry at the head's size is `ultima`, not the one
// the head saw.
Bifurcacion bifurcada(const tipos::Cabeza& cabeza, const fork_proof::EntradaFirmada& ultima) {
  const auto asentado = acto_de(ultima);
  return Bifurcacion{
      .donde = Bifurcacion::Donde::ConElLibro,
      .libro = cabeza.libro,
      .llave = cabeza.llave,
      .tamano = cabeza.tamano,
      .momento_visto = cabeza.momento,
      .momento_otro = asentado ? std::optional(asentado->acto.momento) : std::nullopt};
}

// The first of the heads from `desde` on, of the book's keys and no larger than `hasta` (the
// entries of the book that verified), whose last entry is not the book's entry at its size. A
// head over an entry that does not verify says nothing of a fork: that entry is damaged.
std::optional<Bifurcacion> contra(const marlit_core::Registro& libro,
                                  std::span<const tipos::Cabeza> cabezas,
                                  std::span<const marlit_core::Clave> llaves, uint64_t hasta,
                                  size_t desde = 0) {
  const auto& entradas = libro.log.entradas;
  hasta = std::min<uint64_t>(hasta, entradas.size());
  for (size_t i = desde; i < cabezas.size(); ++i) {
    const tipos::Cabeza& cabeza = cabezas[i];
    if (!de_sus_llaves(cabeza, llaves) || cabeza.tamano == 0 || cabeza.tamano > hasta) continue;
    const auto& ultima = entradas[cabeza.tamano - 1];
    if (ultima.hash() == cabeza.cabeza_log) continue;
    return bifurcada(cabeza, ultima);
  }
  return std::nullopt;
}

// How far the heads that `cuenta` counts reach: the largest (the later one on equal sizes).
template <typename Cuenta>
std::optional<Alcance> alcance_entre(std::span<const tipos::Cabeza> cabezas, Cuenta&& cuenta) {
  std::optional<Alcance> alcance;
  for (const tipos::Cabeza& cabeza : cabezas)
    if (cuenta(cabeza) && (!alcance || cabeza.tamano >= alcance->entradas))
      alcance = Alcance{cabeza.tamano, cabeza.momento};
  return alcance;
}

// Whether the rule an entry breaks is judged from what its hash covers (its number, its link
// and its payload) and from the entries before it: a copy that holds the same entry breaks
// the same way. A chain signature lies outside the hash, and a broken link lies in the entry
// before.
bool en_lo_que_cubre_su_hash(verify::RojoRegistro::Regla regla) {
  using Regla = verify::RojoRegistro::Regla;
  return regla != Regla::FirmaCadenaInvalida && regla != Regla::FirmaDeGestionSaliente &&
         regla != Regla::CadenaRota;
}

// The time of the first head of the book's keys that covers entry `rota` exactly as the book
// holds it: its last entry is the book's at its size, tied back to `rota` by the links between.
std::optional<uint64_t> vista_rota(const marlit_core::Registro& libro,
                                   std::span<const tipos::Cabeza> cabezas,
                                   std::span<const marlit_core::Clave> llaves, uint64_t rota) {
  const auto& entradas = libro.log.entradas;
  for (const tipos::Cabeza& cabeza : cabezas) {
    if (!de_sus_llaves(cabeza, llaves) || cabeza.tamano <= rota || cabeza.tamano > entradas.size())
      continue;
    if (entradas[cabeza.tamano - 1].hash() != cabeza.cabeza_log) continue;
    bool enlazada = true;
    for (uint64_t j = rota + 1; j < cabeza.tamano && enlazada; ++j)
      enlazada = entradas[j].prev == entradas[j - 1].hash();
    if (enlazada) return cabeza.momento;
  }
  return std::nullopt;
}

// What the witness's heads tell of the book beside its replay, whose first `verificadas`
// entries verified; `desde` is where the heads not judged against the book before begin. The
// heads the folder set aside, in `rastro`, reach as far as those whose signatures hold.
Contraste contrastar(const marlit_core::Registro& libro, std::span<const tipos::Cabeza> cabezas,
                     std::span<const marlit_core::Clave> llaves,
                     std::span<const Bifurcacion> bifurcaciones, uint64_t verificadas,
                     const Rastro& rastro, size_t desde = 0) {
  Contraste c{.entradas = libro.log.entradas.size()};
  const auto suya = [&](const tipos::Cabeza& cabeza) { return de_sus_llaves(cabeza, llaves); };
  c.alcance = alcance_entre(cabezas, suya);
  for (const Bifurcacion& b : bifurcaciones)
    if (b.libro == kLibro && std::find(llaves.begin(), llaves.end(), b.llave) != llaves.end()) {
      c.bifurcacion = b;
      break;
    }
  auto con_el_libro = contra(libro, cabezas, llaves, verificadas, desde);
  c.sostiene = !con_el_libro;
  if (!c.bifurcacion) c.bifurcacion = std::move(con_el_libro);
  // A head set aside over entries the book holds otherwise is a fork with the book, as the
  // witness's own: the book went on by another road (another computer's).
  const auto& entradas = libro.log.entradas;
  for (const tipos::Cabeza& cabeza : rastro.apartadas) {
    if (c.bifurcacion) break;
    if (!suya(cabeza) || cabeza.tamano == 0 || cabeza.tamano > std::min(verificadas, c.entradas) ||
        entradas[cabeza.tamano - 1].hash() == cabeza.cabeza_log || !firmada(cabeza))
      continue;
    c.sostiene = false;
    c.bifurcacion = bifurcada(cabeza, entradas[cabeza.tamano - 1]);
  }
  // A head set aside past the book tells that it held more, once its signature holds: a head
  // damaged in that file says nothing. Those no larger than the book change nothing here, and
  // are not checked.
  std::vector<const tipos::Cabeza*> mas_alla;
  for (const tipos::Cabeza& cabeza : rastro.apartadas)
    if (suya(cabeza) && cabeza.tamano > c.entradas && firmada(cabeza)) {
      mas_alla.push_back(&cabeza);
      if (!c.alcance || cabeza.tamano > c.alcance->entradas)
        c.alcance = Alcance{cabeza.tamano, cabeza.momento};
    }
  if (c.mas_visto()) {
    for (const tipos::Cabeza& cabeza : cabezas)
      if (suya(cabeza) && cabeza.tamano > c.entradas) c.faltan.push_back(cabeza.tamano - 1);
    for (const tipos::Cabeza* cabeza : mas_alla) c.faltan.push_back(cabeza->tamano - 1);
    std::sort(c.faltan.begin(), c.faltan.end());
    c.faltan.erase(std::unique(c.faltan.begin(), c.faltan.end()), c.faltan.end());
  }
  return c;
}

// The assemblies of the minutes the folder keeps as entered whose act is not among the book's,
// whose contents are `contenidos` (sorted).
void sin_asiento(Contraste& c, const Rastro& rastro,
                 std::span<const format::cable::Hash> contenidos) {
  c.sin_asiento.clear();
  for (const Rastro::Guardada& guardada : rastro.guardadas)
    if (!std::binary_search(contenidos.begin(), contenidos.end(), guardada.sello))
      c.sin_asiento.push_back(guardada.asamblea);
  std::sort(c.sin_asiento.begin(), c.sin_asiento.end());
  c.sin_asiento.erase(std::unique(c.sin_asiento.begin(), c.sin_asiento.end()), c.sin_asiento.end());
}

// The latest time of the heads set aside whose signatures hold, checked from the latest down
// until one holds.
std::optional<uint64_t> ultima_apartada(const Rastro& rastro) {
  std::vector<const tipos::Cabeza*> orden;
  for (const tipos::Cabeza& cabeza : rastro.apartadas)
    if (cabeza.libro == kLibro) orden.push_back(&cabeza);
  std::sort(orden.begin(), orden.end(),
            [](const tipos::Cabeza* a, const tipos::Cabeza* b) { return a->momento > b->momento; });
  for (const tipos::Cabeza* cabeza : orden)
    if (firmada(*cabeza)) return cabeza->momento;
  return std::nullopt;
}

// The time of the book's last act, if it holds one.
std::optional<uint64_t> ultimo_acto(const marlit_core::Registro& libro) {
  const auto& entradas = libro.log.entradas;
  for (size_t i = entradas.size(); i-- > 0;)
    if (auto asentado = acto_de(entradas[i])) return asentado->acto.momento;
  return std::nullopt;
}

// How many of the book's first entries verified: all of a green book's, those before the break
// of a red one's.
uint64_t verificadas(const marlit_core::Registro& libro, const ResumenLibro& resumen) {
  return resumen ? libro.log.entradas.size() : resumen.error().seq;
}

// The latest time of the heads of the book's name no larger than `n`: the bound the replay
// holds an act at entry `n` to.
std::optional<uint64_t> tope_de(std::span<const tipos::Cabeza> cabezas, uint64_t n) {
  std::optional<uint64_t> tope;
  for (const tipos::Cabeza& cabeza : cabezas)
    if (cabeza.libro == kLibro && cabeza.tamano <= n)
      tope = std::max(tope.value_or(0), cabeza.momento);
  return tope;
}

// Replays the book's entries past `repaso` against the witness's heads: the one replay behind
// both the whole verification and its verdict alone.
ResumenLibro repasar(const marlit_core::Registro& libro, const verify::Testigo& testigo,
                     crypto::Verifier& verificador, verify::RepasoParcial& repaso) {
  return verify::continuar_registro(libro.log, kLibro, testigo.cabezas(), verificador, repaso);
}

}  // namespace

void observar_cabezas(verify::Testigo& testigo, std::span<const tipos::Cabeza> cabezas,
                      std::vector<Bifurcacion>& bifurcaciones) {
  (void)observar(testigo, cabezas, bifurcaciones);
}

std::optional<Bifurcacion> contra_el_libro(const marlit_core::Registro& libro,
                                           std::span<const tipos::Cabeza> cabezas) {
  return contra(libro, cabezas, llaves_de(libro, nullptr), libro.log.entradas.size());
}

std::optional<Alcance> alcance_de(std::span<const tipos::Cabeza> cabezas) {
  return alcance_entre(cabezas, [](const tipos::Cabeza& cabeza) { return cabeza.libro == kLibro; });
}

std::optional<Alcance> alcance_guardado(std::span<const tipos::Cabeza> cabezas,
                                        const Rastro& rastro) {
  std::optional<Alcance> alcance = alcance_de(cabezas);
  for (const tipos::Cabeza& cabeza : rastro.apartadas)
    if (cabeza.libro == kLibro && (!alcance || cabeza.tamano > alcance->entradas) &&
        firmada(cabeza))
      alcance = Alcance{cabeza.tamano, cabeza.momento};
  return alcance;
}

Contraste contrastar_libro(const marlit_core::Registro& libro,
                           std::span<const tipos::Cabeza> leidas, const Rastro& rastro) {
  verify::Testigo testigo;
  std::vector<Bifurcacion> bifurcaciones;
  (void)observar(testigo, leidas, bifurcaciones);
  Contraste c = contrastar(libro, testigo.cabezas(), llaves_de(libro, nullptr), bifurcaciones,
                           libro.log.entradas.size(), rastro);
  sin_asiento(c, rastro, contenidos_de(libro, libro.log.entradas.size()));
  return c;
}

Cadena verificar_cadena(const marlit_core::Registro& libro, std::span<const tipos::Cabeza> leidas,
                        crypto::Verifier& verificador, const Rastro& rastro) {
  verify::Testigo testigo;
  std::vector<Bifurcacion> bifurcaciones;
  (void)observar(testigo, leidas, bifurcaciones);
  verify::RepasoParcial repaso = verify::RepasoParcial::inicial(kLibro, libro.log.autor);
  Cadena cadena{.resumen = repasar(libro, testigo, verificador, repaso),
                .contraste = {},
                .tope = tope_de(testigo.cabezas(), libro.log.entradas.size())};
  // Beside the replay's own bound, the book's last act and the heads set aside: what the folder
  // kept is never dated after an act entered next.
  for (const auto momento : {ultimo_acto(libro), ultima_apartada(rastro)})
    if (momento) cadena.tope = std::max(cadena.tope.value_or(0), *momento);
  const auto llaves = llaves_de(libro, cadena.resumen ? &repaso : nullptr);
  const uint64_t hechas = verificadas(libro, cadena.resumen);
  cadena.contraste = contrastar(libro, testigo.cabezas(), llaves, bifurcaciones, hechas, rastro);
  sin_asiento(cadena.contraste, rastro, contenidos_de(libro, libro.log.entradas.size()));
  if (!cadena.resumen && en_lo_que_cubre_su_hash(cadena.resumen.error().regla))
    cadena.contraste.rotura_vista =
        vista_rota(libro, testigo.cabezas(), llaves, cadena.resumen.error().seq);
  return cadena;
}

VerificacionLibro verificar_libro(const marlit_core::Registro& libro,
                                  std::vector<tipos::Cabeza> leidas, crypto::Verifier& verificador,
                                  std::optional<LibroVerificado> previo, const Rastro& rastro) {
  return verificar_libro(libro, std::move(leidas), verificador, std::move(previo),
                         [&]() -> const Rastro& { return rastro; });
}

VerificacionLibro verificar_libro(const marlit_core::Registro& libro,
                                  std::vector<tipos::Cabeza> leidas, crypto::Verifier& verificador,
                                  std::optional<LibroVerificado> previo,
                                  const std::function<const Rastro&()>& rastro_por_venir) {
  const auto& entradas = libro.log.entradas;

  // The witness: the heads past those observed before, when the heads read begin with them.
  if (previo && (previo->leidas.size() > leidas.size() ||
                 !std::equal(previo->leidas.begin(), previo->leidas.end(), leidas.begin())))
    previo.reset();
  verify::Testigo testigo = previo ? std::move(previo->testigo) : verify::Testigo{};
  // The heads the kept verification judged against the book's kept entries.
  const size_t juzgadas = testigo.cabezas().size();
  std::vector<Bifurcacion> bifurcaciones;
  const std::optional<size_t> sin_firma =
      observar(testigo, leidas, bifurcaciones, previo ? previo->leidas.size() : 0);
  VerificacionLibro verificacion{
      .hay_testigos = false,
      .cabeza_sin_firma = previo && previo->cabeza_sin_firma ? previo->cabeza_sin_firma : sin_firma,
      .resumen = {},
      .actas = {},
      .tope = tope_de(testigo.cabezas(), entradas.size()),
      .guardado = std::nullopt};

  // The kept prefix stands when the book holds it byte for byte under the same heads.
  format::cable::Hasher huella;
  huella_de_cabecera(huella, libro);
  uint64_t hechas = 0;
  if (previo && previo->entradas <= entradas.size()) {
    for (; hechas < previo->entradas; ++hechas) huella_de_entrada(huella, entradas[hechas]);
    if (huella.finalize() != previo->huella ||
        topes_de(testigo.cabezas(), previo->entradas) != previo->topes)
      previo.reset();
  } else {
    previo.reset();
  }
  if (!previo) {
    huella = format::cable::Hasher{};
    huella_de_cabecera(huella, libro);
    hechas = 0;
  }
  for (; hechas < entradas.size(); ++hechas) huella_de_entrada(huella, entradas[hechas]);

  verify::RepasoParcial repaso =
      previo ? std::move(previo->repaso) : verify::RepasoParcial::inicial(kLibro, libro.log.autor);
  const uint64_t desde = repaso.entradas;
  verificacion.resumen = repasar(libro, testigo, verificador, repaso);
  const Rastro& rastro = rastro_por_venir();
  const auto llaves = llaves_de(libro, verificacion.resumen ? &repaso : nullptr);
  verificacion.hay_testigos =
      std::any_of(testigo.cabezas().begin(), testigo.cabezas().end(),
                  [&](const tipos::Cabeza& cabeza) { return de_sus_llaves(cabeza, llaves); });
  const uint64_t hechas_bien = verificadas(libro, verificacion.resumen);
  // The heads the kept verification judged stand for the kept entries, which are the same.
  verificacion.contraste = contrastar(libro, testigo.cabezas(), llaves, bifurcaciones, hechas_bien,
                                      rastro, previo ? juzgadas : 0);
  // The minutes the folder keeps as entered are looked for among the acts the rows decode.
  const auto juzgar = [&](std::span<const format::cable::Hash> contenidos) {
    sin_asiento(verificacion.contraste, rastro, contenidos);
  };
  // Every certificate of a book that forked verifies red against its witness: none is given.
  const bool bifurcado = verificacion.contraste.bifurcacion.has_value();
  std::vector<format::cable::Hash> contenidos;
  if (!verificacion.resumen) {
    // The entries before the one that breaks the chain were judged as a green book's are:
    // their acts stay listed. A certificate comes only from a head that covers none of the
    // broken part, whose proof is cut from entries that verified.
    const auto& rojo = verificacion.resumen.error();
    actas(verificacion.actas, contenidos, libro,
          bifurcado ? nullptr : mayor_de(libro, testigo.cabezas(), llaves, rastro, rojo.seq), 0,
          rojo.seq);
    std::sort(contenidos.begin(), contenidos.end());
    juzgar(contenidos);
    if (en_lo_que_cubre_su_hash(rojo.regla))
      verificacion.contraste.rotura_vista = vista_rota(libro, testigo.cabezas(), llaves, rojo.seq);
    return verificacion;
  }
  const tipos::Cabeza* mayor = mayor_de(libro, testigo.cabezas(), llaves, rastro);
  // Rows made under the same head, below its size, are those this head gives.
  const bool mismas = previo && mayor && previo->mayor == *mayor && mayor->tamano <= desde;
  const bool en_curso = !bifurcado && !verificacion.contraste.mas_visto();
  if (en_curso && (mismas || (previo && !mayor && !previo->mayor))) {
    verificacion.actas = std::move(previo->actas);
    contenidos = std::move(previo->contenidos);
    const size_t viejos = contenidos.size();
    actas(verificacion.actas, contenidos, libro, mayor, desde);
    std::sort(contenidos.begin() + static_cast<ptrdiff_t>(viejos), contenidos.end());
    std::inplace_merge(contenidos.begin(), contenidos.begin() + static_cast<ptrdiff_t>(viejos),
                       contenidos.end());
  } else {
    // A book that forked, or that is shorter than its heads saw, gives its acts' certificates
    // from the largest head that reaches no further than the book, and none of a fork's part.
    const tipos::Cabeza* cubre =
        bifurcado  ? nullptr
        : en_curso ? mayor
                   : mayor_de(libro, testigo.cabezas(), llaves, rastro, entradas.size());
    actas(verificacion.actas, contenidos, libro, cubre, 0);
    std::sort(contenidos.begin(), contenidos.end());
  }
  juzgar(contenidos);
  // A book that forked or lacks what the folder kept keeps nothing: the next verification
  // judges the whole book against every head again.
  if (bifurcado || verificacion.contraste.corto()) return verificacion;

  auto topes = topes_de(testigo.cabezas(), entradas.size());
  // Copied before the witness that holds it moves into what is kept.
  auto cubre = mayor ? std::optional<tipos::Cabeza>(*mayor) : std::nullopt;
  verificacion.guardado = LibroVerificado{
      .entradas = entradas.size(),
      .huella = huella.finalize(),
      .leidas = std::move(leidas),
      .cabeza_sin_firma = verificacion.cabeza_sin_firma,
      .testigo = std::move(testigo),
      .topes = std::move(topes),
      .repaso = std::move(repaso),
      .mayor = std::move(cubre),
      .actas = verificacion.actas,
      .contenidos = std::move(contenidos),
  };
  return verificacion;
}

bool del_libro(const marlit_core::Registro& libro, const tipos::Cabeza& cabeza) {
  const auto& entradas = libro.log.entradas;
  if (cabeza.tamano == 0 || cabeza.tamano > entradas.size() ||
      entradas[cabeza.tamano - 1].hash() != cabeza.cabeza_log)
    return false;
  std::vector<marlit_core::Hash> hashes;
  hashes.reserve(cabeza.tamano);
  for (uint64_t i = 0; i < cabeza.tamano; ++i) hashes.push_back(entradas[i].hash());
  return marlit_core::merkle::raiz_merkle(hashes) == cabeza.raiz;
}

}  // namespace ormelan_libro
