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

// The witness's largest head of at most `hasta` entries (the later one on equal sizes),
// which covers every act below its size.
const tipos::Cabeza* mayor_de(std::span<const tipos::Cabeza> testigos,
                              uint64_t hasta = UINT64_MAX) {
  const tipos::Cabeza* mayor = nullptr;
  for (const tipos::Cabeza& cabeza : testigos)
    if (cabeza.tamano <= hasta && (!mayor || cabeza.tamano >= mayor->tamano)) mayor = &cabeza;
  return mayor;
}

// The act rows of the entries from `desde` to `hasta` (excluded). Every act is covered by
// the same head, `mayor`, when it reaches past the act, so one tree serves every
// certificate.
void actas(std::vector<ActaDelLibro>& filas, const marlit_core::Registro& libro,
           const tipos::Cabeza* mayor, uint64_t desde, uint64_t hasta = UINT64_MAX) {
  std::optional<marlit_core::EmisorConstancias> emisor;
  const auto& entradas = libro.log.entradas;
  for (uint64_t numero = desde; numero < std::min<uint64_t>(hasta, entradas.size()); ++numero) {
    auto asentado = acto_de(entradas[numero]);
    if (!asentado) continue;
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

// Lets the witness observe the heads read from `desde` on, in order, and returns the first of
// them that does not carry the signature of the key it names, which the witness passes over
// without a word. The witness checks every signature; a head is checked again only when the
// witness neither kept it nor found a fork by it, and so either holds it already or refused it.
std::optional<size_t> observar(verify::Testigo& testigo, std::span<const tipos::Cabeza> leidas,
                               size_t desde = 0) {
  std::optional<size_t> sin_firma;
  for (size_t i = desde; i < leidas.size(); ++i) {
    const size_t antes = testigo.cabezas().size();
    if (testigo.observar(leidas[i]) || testigo.cabezas().size() > antes || sin_firma) continue;
    const tipos::Cabeza& cabeza = leidas[i];
    if (!marlit_core::verificar_hash(cabeza.llave, cabeza.canonico(), cabeza.firma)) sin_firma = i;
  }
  return sin_firma;
}

// Replays the book's entries past `repaso` against the witness's heads: the one replay behind
// both the whole verification and its verdict alone.
ResumenLibro repasar(const marlit_core::Registro& libro, const verify::Testigo& testigo,
                     crypto::Verifier& verificador, verify::RepasoParcial& repaso) {
  return verify::continuar_registro(libro.log, kLibro, testigo.cabezas(), verificador, repaso);
}

}  // namespace

ResumenLibro verificar_cadena(const marlit_core::Registro& libro,
                              std::span<const tipos::Cabeza> leidas,
                              crypto::Verifier& verificador) {
  verify::Testigo testigo;
  (void)observar(testigo, leidas);
  verify::RepasoParcial repaso = verify::RepasoParcial::inicial(kLibro, libro.log.autor);
  return repasar(libro, testigo, verificador, repaso);
}

VerificacionLibro verificar_libro(const marlit_core::Registro& libro,
                                  std::vector<tipos::Cabeza> leidas, crypto::Verifier& verificador,
                                  std::optional<LibroVerificado> previo) {
  const auto& entradas = libro.log.entradas;

  // The witness: the heads past those observed before, when the heads read begin with them.
  if (previo && (previo->leidas.size() > leidas.size() ||
                 !std::equal(previo->leidas.begin(), previo->leidas.end(), leidas.begin())))
    previo.reset();
  verify::Testigo testigo = previo ? std::move(previo->testigo) : verify::Testigo{};
  const std::optional<size_t> sin_firma =
      observar(testigo, leidas, previo ? previo->leidas.size() : 0);
  VerificacionLibro verificacion{
      .hay_testigos = !testigo.cabezas().empty(),
      .cabeza_sin_firma = previo && previo->cabeza_sin_firma ? previo->cabeza_sin_firma : sin_firma,
      .resumen = {},
      .actas = {},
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
  if (!verificacion.resumen) {
    // The entries before the one that breaks the chain were judged as a green book's are:
    // their acts stay listed. A certificate comes only from a head that covers none of the
    // broken part, whose proof is cut from entries that verified.
    const uint64_t rota = verificacion.resumen.error().seq;
    actas(verificacion.actas, libro, mayor_de(testigo.cabezas(), rota), 0, rota);
    return verificacion;
  }

  const tipos::Cabeza* mayor = mayor_de(testigo.cabezas());
  // Rows made under the same head, below its size, are those this head gives.
  const bool mismas = previo && mayor && previo->mayor == *mayor && mayor->tamano <= desde;
  if (mismas || (previo && !mayor && !previo->mayor)) {
    verificacion.actas = std::move(previo->actas);
    actas(verificacion.actas, libro, mayor, desde);
  } else {
    actas(verificacion.actas, libro, mayor, 0);
  }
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
  };
  return verificacion;
}

}  // namespace ormelan_libro
