/*
 * Replays signed logs under the registry's rules and judges certificates against what a witness
 * has seen. Replay tests build a book, alter it and pass its log and heads to veredicto, which
 * demands the same text from one thread, from eight, and from replays stopped and resumed. Witness
 * and certificate tests share the book, head and certificate in Emision; heads must reach the
 * Testigo before a certificate is judged, because the same certificate can be green, amber or red
 * depending on them. The last test sends one false head through replay, witness and certificate.
 */
#include <gtest/gtest.h>
#include <marlit_core/verify.h>

#include <functional>

#include "libros.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace marlit_core;
using namespace marlit_core::verify;
using namespace libros;

// Turns either outcome into one string, so green and red verdicts can be compared alike.
std::string texto(const std::expected<ResumenRegistro, RojoRegistro>& resultado) {
  return resultado ? "ok" : resultado.error().display();
}

// The points where a replay of `log` is stopped and taken up again: every one in a short log,
// one next to the first stretch's edge in a long one.
std::vector<size_t> cortes(const LogFirmado& log) {
  const size_t n = log.entradas.size();
  std::vector<size_t> out;
  // Both ends are included: 6 entries give the seven points 0 to 6, so resuming from nothing and
  // from a finished log are tried too. Between 65 and 8191 entries there is no point and veredicto
  // does no resumed run.
  if (n <= 64) {
    for (size_t p = 0; p <= n; ++p) out.push_back(p);
    return out;
  }
  if (n > 8191) out.push_back(8191);
  return out;
}

// The verdict's text, which must be the same with signatures checked on one thread and on
// eight, and when the replay of a green first part of the log is kept and taken up again
// for the rest, with the same summary.
std::string veredicto(const LogFirmado& log, std::span<const tipos::Cabeza> cabezas = {}) {
  std::string textos[2];
  // Stays empty when the log is red, in which case the resumed runs compare texts alone.
  std::optional<ResumenRegistro> entero;
  for (size_t hilos : {1u, 8u}) {
    // A verifier remembers the signatures it has checked, so each run gets a new one and does its
    // own checking.
    crypto::Verifier verificador(hilos);
    auto resultado = verificar_registro(log, "asamblea", cabezas, verificador);
    textos[hilos == 1 ? 0 : 1] = texto(resultado);
    if (resultado) entero = *resultado;
  }
  EXPECT_EQ(textos[0], textos[1]);
  for (size_t p : cortes(log)) {
    crypto::Verifier verificador(8);
    // The prefix is cut from a copy because the full log is needed again for the second half of
    // the replay.
    LogFirmado primera = log;
    primera.entradas.resize(p);
    RepasoParcial parcial = RepasoParcial::inicial("asamblea", log.autor);
    // A prefix that is already red leaves no state to resume from. For a fault at seq 3, the
    // points past 3 are skipped here and those up to 3 go on to meet the fault after resuming.
    if (!continuar_registro(primera, "asamblea", cabezas, verificador, parcial)) continue;
    EXPECT_EQ(parcial.entradas, p);
    // parcial carries the state reached at p, so this call gets the full log but has only the
    // entries from p onwards left to replay.
    auto resultado = continuar_registro(log, "asamblea", cabezas, verificador, parcial);
    EXPECT_EQ(texto(resultado), textos[0]) << "taken up at " << p;
    if (resultado && entero) {
      EXPECT_EQ(*resultado, *entero) << "taken up at " << p;
      EXPECT_EQ(parcial.entradas, log.entradas.size());
    }
  }
  // Disagreements between runs are reported by the expectations above; the caller gets the
  // single-thread text.
  return textos[0];
}

// Re-signs entry i and rechains everything after it, as a forger holding `par` would.
void refirmar_desde(LogFirmado& log, size_t i, const Par& par) {
  // The walk goes forward because each link takes the hash of the entry before it, which must
  // already be final. Entry 0 keeps the prev it has, so a test can plant a bad one there.
  for (; i < log.entradas.size(); ++i) {
    auto& e = log.entradas[i];
    if (i > 0) e.prev = log.entradas[i - 1].hash();
    e.firma = firmar_hash(par, e.hash());
  }
}

TEST(Replay, HonestBookGivesTheSummary) {
  // gobernado(4) yields a genesis handover, a delegation and four acts. The revocation appended
  // below makes seven entries, and it may name a key that was never delegated.
  Libro libro = gobernado(4);
  libro.registro.anexar({tipos::Revocacion{par<Par>(30).public_key(), "asamblea", 5, "nota"}});
  auto resumen = verificar_registro(libro.registro.log, "asamblea", libro.cabezas);
  ASSERT_TRUE(resumen.has_value()) << resumen.error().display();
  ResumenRegistro esperado;
  esperado.libro = "asamblea";
  esperado.entradas = 7;
  esperado.actos = 4;
  esperado.delegaciones = 1;
  esperado.revocaciones = 1;
  esperado.actos_por_libro = {{"asamblea", 4}};
  // The genesis handover is epoch 0, which is distinct from having no epoch at all, as in the
  // empty log below.
  esperado.epoca = 0;
  esperado.num_guardianes = 2;
  esperado.llave_genesis = libro.registro.log.autor;
  esperado.llave_vigente = libro.registro.log.autor;
  EXPECT_EQ(*resumen, esperado);

  // A log without entries is green: it has no guardians, and the author's key is the one in force.
  const LogFirmado vacio{par<Par>(1).public_key(), {}};
  auto de_vacio = verificar_registro(vacio, "asamblea", {});
  ASSERT_TRUE(de_vacio.has_value());
  EXPECT_EQ(de_vacio->entradas, 0u);
  EXPECT_FALSE(de_vacio->epoca.has_value());
  EXPECT_EQ(de_vacio->num_guardianes, 0u);
  EXPECT_EQ(de_vacio->llave_vigente, vacio.autor);
}

TEST(Replay, TamperedBooks) {
  struct Caso {
    const char* nombre;
    std::function<void(Libro&)> manipular;
    std::string esperado;
  };
  // gobernado(4) ends at entry 5, so the first entry a case appends is seq 6.
  const Caso casos[] = {
      {"honest", [](Libro&) {}, "ok"},
      {"changed byte in an entry", [](Libro& l) { l.registro.log.entradas[3].carga[40] ^= 0x01; },
       "FirmaCadenaInvalida { seq: 3 }"},
      {"broken chain link", [](Libro& l) { l.registro.log.entradas[4].prev[0] ^= 0x01; },
       "CadenaRota { seq: 4 }"},
      {"first entry not chained to zero",
       [](Libro& l) {
         // Entry 0 has no predecessor and must carry a zero prev. Re-signing and rechaining the
         // whole log leaves that byte as the one fault.
         l.registro.log.entradas[0].prev[5] = 1;
         refirmar_desde(l.registro.log, 0, l.registro.par);
       },
       "CadenaRota { seq: 0 }"},
      {"index out of sequence", [](Libro& l) { l.registro.log.entradas[4].indice = 5; },
       "SeqNoConsecutiva { seq: 4 }"},
      {"unreadable payload",
       [](Libro& l) {
         // 4 is not a known variant. Re-signing from here keeps signatures and links valid, so the
         // replay gets as far as the payload.
         l.registro.log.entradas[5].carga = {0x04};
         refirmar_desde(l.registro.log, 5, l.registro.par);
       },
       "CargaIlegible { seq: 5 }"},
      {"act without delegation", [](Libro& l) { l.registro.asentar(par<Par>(21), acto(500)); },
       "ActoSinDelegacion { seq: 6 }"},
      {"act by the official in another book",
       [](Libro& l) { l.registro.asentar(l.funcionario, acto(500, "otro")); },
       "ActoSinDelegacion { seq: 6 }"},
      {"official signature forged",
       [](Libro& l) {
         // The act names the delegated official but is signed with key 21, so the delegation is
         // found and the official's signature is what fails.
         tipos::ActoAsentado a{acto(500), l.funcionario.public_key(), {}};
         a.firma = firmar_hash(par<Par>(21), a.acto.canonico());
         l.registro.anexar({a});
       },
       "FirmaFuncionarioInvalida { seq: 6 }"},
      {"act outside the window", [](Libro& l) { l.registro.asentar(l.funcionario, acto(1001)); },
       "DelegacionVencida { seq: 6 }"},
      {"revoked official",
       [](Libro& l) {
         // The earliest revocation date counts, not the latest entry: 30 is appended after 50 and
         // is still the one reported. The two revocations take seqs 6 and 7, the act 8.
         l.registro.anexar({tipos::Revocacion{l.funcionario.public_key(), "asamblea", 50, ""}});
         l.registro.anexar({tipos::Revocacion{l.funcionario.public_key(), "asamblea", 30, ""}});
         l.registro.asentar(l.funcionario, acto(600));
       },
       "DelegacionRevocada { seq: 8, revocada_en: 30 }"},
      {"act dated before a published head",
       [](Libro& l) {
         l.registro.asentar(l.funcionario, acto(50));
         // The head dated 60 already contains entry 6, so it does not bound that act. The 103 in
         // the verdict comes from a head the book had before.
         l.cabezas.push_back(l.registro.anclar(60));
       },
       "Antedatacion { seq: 6, timestamp: 50, tope: 103 }"},
      {"unsigned delegation under governance",
       [](Libro& l) { l.registro.delegar(par<Par>(22).public_key(), 0, 10); },
       "DelegacionNoAutorizada { seq: 6 }"},
      {"handover with a repeated guardian",
       [](Libro& l) {
         // Both current guardians sign, so authority is not in question and the repeated key is
         // the fault.
         const Par g[] = {par<Par>(11), par<Par>(12)};
         l.registro.traspasar(
             gestion::Traspaso::firmar({1, {g[0].public_key(), g[0].public_key()}, 1, 0, {}}, g));
       },
       "GestionInvalida { seq: 6 }"},
      {"handover skipping an epoch",
       [](Libro& l) {
         // The book is at epoch 0, so the next handover has to be epoch 1. The signatures are
         // sufficient here too.
         const Par g[] = {par<Par>(11), par<Par>(12)};
         l.registro.traspasar(
             gestion::Traspaso::firmar({2, {par<Par>(13).public_key()}, 1, 0, {}}, g));
       },
       "EpocaFueraDeOrden { seq: 6 }"},
      {"handover signed only by incoming guardians",
       [](Libro& l) {
         // Authority comes from the outgoing guardians; signatures from the incoming ones do not
         // count towards it.
         const Par nuevos[] = {par<Par>(13), par<Par>(14)};
         l.registro.traspasar(gestion::Traspaso::firmar(
             {1, {nuevos[0].public_key(), nuevos[1].public_key()}, 1, 0, {}}, nuevos));
       },
       "TraspasoNoAutorizado { seq: 6 }"},
      {"rotated chain key, entry still signed by the retired key",
       [](Libro& l) {
         // traspasar records the new chain key but the registry goes on signing with the old one.
         // The handover itself, seq 6, is rightly signed by the old key; the act after it, seq 7,
         // is not.
         const Par g[] = {par<Par>(11), par<Par>(12)};
         const Par nueva = par<Par>(40);
         l.registro.traspasar(gestion::Traspaso::firmar(
             {1, {g[0].public_key(), g[1].public_key()}, 2, 0, nueva.public_key()}, g));
         l.registro.asentar(l.funcionario, acto(700));
       },
       "FirmaDeGestionSaliente { seq: 7 }"},
      {"rotated chain key, entry signed by an unrelated key",
       [](Libro& l) {
         const Par g[] = {par<Par>(11), par<Par>(12)};
         l.registro.traspasar(gestion::Traspaso::firmar(
             {1, {g[0].public_key(), g[1].public_key()}, 2, 0, par<Par>(40).public_key()}, g));
         // Key 41 is neither the retired key nor the new key 40, so the verdict is the plain
         // signature fault instead of the one for a retired key.
         l.registro.par = par<Par>(41);
         l.registro.asentar(l.funcionario, acto(700));
       },
       "FirmaCadenaInvalida { seq: 7 }"},
  };
  for (const Caso& caso : casos) {
    // Each case starts from a new book, so no change leaks into the next.
    Libro libro = gobernado(4);
    caso.manipular(libro);
    EXPECT_EQ(veredicto(libro.registro.log, libro.cabezas), caso.esperado) << caso.nombre;
  }
}

TEST(Replay, BoundaryRules) {
  // Without governance unsigned delegations pass; a delegation [t, t] holds t only.
  Registro r = Registro::nuevo("asamblea", lleno(1));
  const Par f = par<Par>(20);
  r.delegar(f.public_key(), 100, 100);
  r.asentar(f, acto(100));
  EXPECT_EQ(veredicto(r.log), "ok");
  // Copied so that the green log above stays as it was; the late act becomes seq 2 in the copy.
  Registro tarde = r;
  tarde.asentar(f, acto(101));
  EXPECT_EQ(veredicto(tarde.log), "DelegacionVencida { seq: 2 }");

  // A revocation at t refuses t and lets t - 1 pass.
  Registro revocado = Registro::nuevo("asamblea", lleno(1));
  revocado.delegar(f.public_key(), 0, 1000);
  revocado.anexar({tipos::Revocacion{f.public_key(), "asamblea", 60, ""}});
  revocado.asentar(f, acto(59));
  EXPECT_EQ(veredicto(revocado.log), "ok");
  // The same log goes on from green to red: delegation 0, revocation 1, act 59 at seq 2, act 60 at
  // seq 3.
  revocado.asentar(f, acto(60));
  EXPECT_EQ(veredicto(revocado.log), "DelegacionRevocada { seq: 3, revocada_en: 60 }");

  // A later delegation does not excuse an earlier act.
  Registro antes = Registro::nuevo("asamblea", lleno(1));
  // Replay judges an act by what precedes it in the log, although the window granted next would
  // contain time 5.
  antes.asentar(f, acto(5));
  antes.delegar(f.public_key(), 0, 10);
  EXPECT_EQ(veredicto(antes.log), "ActoSinDelegacion { seq: 0 }");

  // Heads bound later acts only: by size, by book, and not for deferred acts.
  Registro fechas = Registro::nuevo("asamblea", lleno(1));
  fechas.delegar(f.public_key(), 0, 1000);
  fechas.asentar(f, acto(300));
  fechas.asentar(f, acto(300));
  // The head is left unsigned with zero root and log, since replay uses its book, size and time
  // alone. Size 3 covers entries 0 to 2, so it bounds acts from seq 3 on to time 200 or later.
  tipos::Cabeza tres{"asamblea", 3, {}, {}, 200, {}, {}};
  tipos::Cabeza otra = tres;
  otra.libro = "otro";
  Registro en_tres = fechas;
  en_tres.asentar(f, acto(100));
  EXPECT_EQ(veredicto(en_tres.log, {&tres, 1}),
            "Antedatacion { seq: 3, timestamp: 100, tope: 200 }");
  EXPECT_EQ(veredicto(en_tres.log, {&otra, 1}), "ok");
  // One act fewer puts the act dated 100 at seq 2, inside the head of size 3, where the bound does
  // not apply.
  Registro en_dos = Registro::nuevo("asamblea", lleno(1));
  en_dos.delegar(f.public_key(), 0, 1000);
  en_dos.asentar(f, acto(300));
  en_dos.asentar(f, acto(100));
  EXPECT_EQ(veredicto(en_dos.log, {&tres, 1}), "ok");
  Registro diferido = fechas;
  tipos::Acto a = acto(100);
  // Zero still counts as set: being present is what lifts the bound, and the act sits at seq 3
  // just like the refused one.
  a.diferido = 0;
  diferido.asentar(f, a);
  EXPECT_EQ(veredicto(diferido.log, {&tres, 1}), "ok");

  // The first handover must be epoch 0 and signed by its own guardians.
  const Par g[] = {par<Par>(11), par<Par>(12)};
  Registro primera = Registro::nuevo("asamblea", lleno(1));
  primera.traspasar(gestion::Traspaso::firmar({1, {g[0].public_key()}, 1, 0, {}}, g));
  EXPECT_EQ(veredicto(primera.log), "EpocaFueraDeOrden { seq: 0 }");
  Registro corta = Registro::nuevo("asamblea", lleno(1));
  // The threshold is 2 and just one of the two guardians signs.
  corta.traspasar(
      gestion::Traspaso::firmar({0, {g[0].public_key(), g[1].public_key()}, 2, 0, {}}, {g, 1}));
  EXPECT_EQ(veredicto(corta.log), "TraspasoNoAutorizado { seq: 0 }");
  Registro cero = Registro::nuevo("asamblea", lleno(1));
  // A threshold of 0 would let a handover pass with no signatures, so it is refused even when
  // signatures are there.
  cero.traspasar(gestion::Traspaso::firmar({0, {g[0].public_key()}, 0, 0, {}}, g));
  EXPECT_EQ(veredicto(cero.log), "GestionInvalida { seq: 0 }");
}

TEST(Replay, RotationFollowedThroughTheLog) {
  Libro libro = gobernado(1);
  const Par g[] = {par<Par>(11), par<Par>(12)};
  const Par nueva = par_desde_semilla(lleno(7));
  // Unlike traspasar, this also makes the registry sign with the new key from the next entry on,
  // so the act below is valid.
  ASSERT_TRUE(libro.registro.traspasar_rotando_a(
      gestion::Traspaso::firmar(
          {1, {g[0].public_key(), g[1].public_key()}, 2, 0, nueva.public_key()}, g),
      nueva));
  libro.registro.asentar(libro.funcionario, acto(200));
  auto resumen = verificar_registro(libro.registro.log, "asamblea", libro.cabezas);
  ASSERT_TRUE(resumen.has_value()) << resumen.error().display();
  EXPECT_EQ(resumen->epoca, 1u);
  EXPECT_EQ(resumen->llave_vigente, nueva.public_key());
  // Rotation moves the key in force; the genesis key remains the log's author.
  EXPECT_EQ(resumen->llave_genesis, libro.registro.log.autor);
}

// Within one load the log may be verified and then replayed: with one verifier for both,
// each entry's signature is checked once, and a new verifier checks everything again.
TEST(Replay, LogVerifiedThenReplayedWithOneVerifier) {
  const Libro libro = gobernado(3);
  const LogFirmado& log = libro.registro.log;
  crypto::Verifier verificador(1);
  // The zero hash is the link expected before entry 0, so this covers the log from its start.
  ASSERT_TRUE(log.verificar_desde(Hash{}, verificador).has_value());
  // gobernado(3) has 5 entries, hence 5 checks here and 5 + 2 + 2 + 3 = 12 after the replay. Had
  // the replay repeated the entries, the count would be 17.
  EXPECT_EQ(verificador.checks_made(), log.entradas.size());
  ASSERT_TRUE(verificar_registro(log, "asamblea", libro.cabezas, verificador).has_value());
  // Beyond the entries: the genesis handover's and the delegation's two guardian
  // signatures each, and the three acts' official signatures.
  EXPECT_EQ(verificador.checks_made(), log.entradas.size() + 2 + 2 + 3);

  crypto::Verifier otro(1);
  ASSERT_TRUE(verificar_registro(log, "asamblea", libro.cabezas, otro).has_value());
  EXPECT_EQ(otro.checks_made(), log.entradas.size() + 2 + 2 + 3);
}

// Replay checks signatures ahead in stretches of several thousand entries, each under the
// chain key expected for it. A key rotated just before a stretch's edge, with faults on
// either side of the edge, gives the verdicts of an entry-by-entry replay.
TEST(Replay, RotationNearTheEdgeOfAStretch) {
  // Also the index of the handover, since the log is filled to exactly this length first. Entry
  // 8191 is then the first under the new key, and 8191 is the point where cortes splits the log.
  constexpr size_t kRotacion = 8190;
  const Par g[] = {par<Par>(11), par<Par>(12)};
  const Par funcionario = par<Par>(20);
  const Par nueva = par_desde_semilla(lleno(7));
  Registro base = Registro::nuevo("asamblea", lleno(1));
  // Kept to re-sign entries later as a holder of the retired key would.
  const Par retirada = base.par;
  base.gestion_genesis({g[0].public_key(), g[1].public_key()}, 2, 10, g);
  // Under governance a delegation needs the guardians' signatures. The open window keeps the acts'
  // dates from mattering.
  base.delegar_autorizada(
      tipos::Delegacion{funcionario.public_key(), "asamblea", 0, UINT64_MAX, {}}.firmar(g));
  // The filler concerns another book and another key, so it lengthens the log without touching the
  // official's standing.
  while (base.log.entradas.size() < kRotacion)
    base.anexar({tipos::Revocacion{par<Par>(30).public_key(), "otro", 5, ""}});
  // Taking the registry by value lets one long base serve both the honest and the under-signed
  // rotation.
  const auto despues = [&](Registro r, std::span<const Par> firmantes) {
    // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in a
    // lambda that returns a log.
    if (!r.traspasar_rotando_a(
            gestion::Traspaso::firmar(
                {1, {g[0].public_key(), g[1].public_key()}, 2, 0, nueva.public_key()}, firmantes),
            nueva))
      ADD_FAILURE() << "rotation refused";
    // Six acts fill entries 8191 to 8196, enough for faults at 8191 and 8193.
    for (uint64_t t = 200; t < 206; ++t) r.asentar(funcionario, acto(t));
    return r.log;
  };
  const LogFirmado honesto = despues(base, g);
  ASSERT_GT(honesto.entradas.size(), 8193u);

  EXPECT_EQ(veredicto(honesto), "ok");
  for (size_t i : {kRotacion + 1, kRotacion + 3}) {
    LogFirmado log = honesto;
    // Entries from i on are rechained and signed with the retired key, so the chain holds and the
    // key is the one fault. The first such entry, 8191 or 8193, must be the one named.
    refirmar_desde(log, i, retirada);
    EXPECT_EQ(veredicto(log), "FirmaDeGestionSaliente { seq: " + std::to_string(i) + " }");
  }
  // The rotation is recorded with one signature of the two required; replay is what refuses it.
  // The verdict must name the handover at 8190, not the entries after it under the new key.
  LogFirmado un_guardian = despues(base, std::span(g).first(1));
  EXPECT_EQ(veredicto(un_guardian), "TraspasoNoAutorizado { seq: 8190 }");
}

// Witness and certificates.

struct Emision {
  // Members are initialized in this order and each later one reads libro, so it must stay first.
  // The book has 7 entries, the head covers them at time 900, and the certificate is for seq 4.
  Libro libro = gobernado(5);
  tipos::Cabeza cabeza = libro.registro.anclar(900);
  Clave autoridad = libro.registro.par.public_key();
  tipos::Constancia constancia = *libro.registro.constancia(4, cabeza);
};

TEST(Testigo, ObservesForksAndDuplicates) {
  Emision e;
  Testigo t;
  // observar returns something just when it finds a fork, so a new head and a repeated one both
  // give nothing, and the repeat is not stored again.
  EXPECT_FALSE(t.observar(e.cabeza));
  EXPECT_FALSE(t.observar(e.cabeza));
  EXPECT_EQ(t.cabezas().size(), 1u);

  tipos::Cabeza bifurcada = e.cabeza;
  bifurcada.raiz[0] ^= 1;
  // Without a valid signature the altered head would prove nothing against the key's holder, so it
  // is signed again.
  bifurcada.firma = firmar_hash(e.libro.registro.par, bifurcada.canonico());
  auto evidencia = t.observar(bifurcada);
  ASSERT_TRUE(evidencia.has_value());
  EXPECT_EQ(*evidencia,
            (EvidenciaBifurcacion{"asamblea", e.cabeza.tamano, e.cabeza.raiz, bifurcada.raiz}));
  EXPECT_EQ(t.cabezas().size(), 1u);

  tipos::Cabeza mal_firmada = e.cabeza;
  // Changing the time without re-signing breaks the signature; such a head is neither stored nor
  // taken as evidence.
  mal_firmada.momento += 1;
  EXPECT_FALSE(t.observar(mal_firmada));
  EXPECT_EQ(t.cabezas().size(), 1u);

  // Same book and size with a different root, but under another key: heads conflict within one
  // key, so this one is stored without evidence.
  tipos::Cabeza otra_llave = bifurcada;
  const Par otra = par<Par>(50);
  otra_llave.llave = otra.public_key();
  otra_llave.firma = firmar_hash(otra, otra_llave.canonico());
  EXPECT_FALSE(t.observar(otra_llave));
  EXPECT_EQ(t.cabezas().size(), 2u);
}

TEST(Testigo, Attestations) {
  Emision e;
  Testigo t;
  Atestacion falsa = Atestacion::crear(par<Par>(60), e.cabeza, 5);
  // A spoiled attestation signature also keeps out the head inside it, although that head is
  // valid.
  falsa.firma[0] ^= 1;
  EXPECT_TRUE(std::holds_alternative<AtestacionRechazada>(t.observar_atestiguada(falsa)));
  EXPECT_TRUE(t.cabezas().empty());
  // The reverse case: the attestation is properly signed, but the head it carries is not.
  tipos::Cabeza mal = e.cabeza;
  mal.momento += 1;
  EXPECT_TRUE(std::holds_alternative<AtestacionRechazada>(
      t.observar_atestiguada(Atestacion::crear(par<Par>(60), mal, 5))));

  const Atestacion buena = Atestacion::crear(par<Par>(60), e.cabeza, 5);
  EXPECT_TRUE(buena.verificar());
  EXPECT_TRUE(std::holds_alternative<AtestacionAceptada>(t.observar_atestiguada(buena)));
  EXPECT_TRUE(std::holds_alternative<AtestacionAceptada>(t.observar_atestiguada(buena)));
  EXPECT_EQ(t.atestaciones().size(), 1u);
  EXPECT_TRUE(t.atestada(e.cabeza));
  t.observar_atestiguada(Atestacion::crear(par<Par>(61), e.cabeza, 6));
  t.observar_atestiguada(Atestacion::crear(par<Par>(60), e.cabeza, 7));
  // The registry vouching for itself is accepted as an attestation, but avales leaves it out when
  // given the registry's key.
  t.observar_atestiguada(Atestacion::crear(e.libro.registro.par, e.cabeza, 8));
  auto avales = t.avales(e.cabeza, e.autoridad);
  std::vector<Clave> esperados = {par<Par>(60).public_key(), par<Par>(61).public_key()};
  // avales lists each key once and in key order, so the expected keys are sorted; the second
  // attestation by key 60 adds nothing.
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(avales, esperados);
}

TEST(Certificado, Verdicts) {
  Emision e;
  const Testigo vacio;
  // With no witness data a valid certificate stops at amber. The numbers are its seq, the head's
  // time and the head's size.
  EXPECT_EQ(verificar_constancia(e.constancia, e.autoridad, vacio),
            VeredictoConstancia(Ambar{{MotivoAmbar::Tipo::SinTestigo}, 4, 900, 7}));

  Testigo visto;
  visto.observar(e.cabeza);
  EXPECT_EQ(verificar_constancia(e.constancia, e.autoridad, visto),
            VeredictoConstancia(Verde{4, 900, 7}));

  Testigo auto_atestado;
  // The head is known just through the registry's own attestation, which is not independent.
  // Adding one from key 60 turns the verdict green.
  auto_atestado.observar_atestiguada(Atestacion::crear(e.libro.registro.par, e.cabeza, 1));
  EXPECT_EQ(verificar_constancia(e.constancia, e.autoridad, auto_atestado),
            VeredictoConstancia(Ambar{{MotivoAmbar::Tipo::AutoAtestada}, 4, 900, 7}));
  auto_atestado.observar_atestiguada(Atestacion::crear(par<Par>(60), e.cabeza, 2));
  EXPECT_EQ(verificar_constancia(e.constancia, e.autoridad, auto_atestado),
            VeredictoConstancia(Verde{4, 900, 7}));

  // Heads of sizes 3 and 5 seen: a head of 7 is ahead of the witness, one of 4 was skipped.
  Testigo atrasado;
  atrasado.observar(e.libro.cabezas[0]);
  atrasado.observar(e.libro.cabezas[2]);
  const auto ambar = verificar_constancia(e.constancia, e.autoridad, atrasado);
  EXPECT_EQ(ambar, VeredictoConstancia(Ambar{{MotivoAmbar::Tipo::TestigoAtrasado, 5}, 4, 900, 7}));
  EXPECT_EQ(std::get<Ambar>(ambar).motivo.display(),
            "el testigo mira este registro pero llegó hasta el acto Nº 5: todavía no vio tan "
            "lejos. Volvé a probar cuando se ponga al día");
  // The witness saw sizes 3 and 5 under this key but not 4, so an unseen head of 4 is red, while
  // one of 7 is merely ahead of it.
  const tipos::Constancia de_cuatro = *e.libro.registro.constancia(2, e.libro.cabezas[1]);
  EXPECT_EQ(verificar_constancia(de_cuatro, e.autoridad, atrasado),
            VeredictoConstancia(Rojo{MotivoRojo::CabezaDesconocida}));
  // Heads of sizes 5 and 7 seen, none at or below 4: the witness began after that head, and
  // never saw the registry grow past it. A head of another key at size 3 changes nothing.
  Testigo posterior;
  posterior.observar(e.libro.cabezas[2]);
  posterior.observar(e.cabeza);
  tipos::Cabeza otra_llave = e.libro.cabezas[0];
  const Par otra = par<Par>(51);
  otra_llave.llave = otra.public_key();
  otra_llave.firma = firmar_hash(otra, otra_llave.canonico());
  posterior.observar(otra_llave);
  // 7 is the largest size seen under this key and 5 the smallest. The other key's head of 3 would
  // have made the smallest 3.
  EXPECT_EQ(posterior.consulta(e.libro.cabezas[1], e.autoridad),
            (Consulta{Hallazgo::Posterior, 7, 5}));
  const auto despues = verificar_constancia(de_cuatro, e.autoridad, posterior);
  EXPECT_EQ(despues,
            VeredictoConstancia(Ambar{{MotivoAmbar::Tipo::TestigoPosterior, 5}, 2, 101, 4}));
  EXPECT_EQ(std::get<Ambar>(despues).motivo.display(),
            "el testigo empezó a mirar este registro después de esta cabeza, con 5 actos: no la "
            "vio, pero tampoco la pasó de largo. Esto NO dice que el recibo sea falso, dice que "
            "este testigo no tiene con qué comprobarlo");
  // Seeing the smaller head too makes it a witness that skipped the head of 4.
  posterior.observar(e.libro.cabezas[0]);
  EXPECT_EQ(verificar_constancia(de_cuatro, e.autoridad, posterior),
            VeredictoConstancia(Rojo{MotivoRojo::CabezaDesconocida}));

  tipos::Cabeza bifurcada = e.cabeza;
  bifurcada.raiz[0] ^= 1;
  // The witness holds a validly signed head of the same size with another root, so the
  // certificate's head is one side of a fork.
  bifurcada.firma = firmar_hash(e.libro.registro.par, bifurcada.canonico());
  Testigo con_otra;
  con_otra.observar(bifurcada);
  EXPECT_EQ(verificar_constancia(e.constancia, e.autoridad, con_otra),
            VeredictoConstancia(Rojo{MotivoRojo::Bifurcacion}));

  EXPECT_EQ(verificar_constancia(e.constancia, par<Par>(70).public_key(), visto),
            VeredictoConstancia(Rojo{MotivoRojo::FirmaAjena}));
  tipos::Constancia fuera = e.constancia;
  // A head of size 7 covers positions 0 to 6, so 7 is the first one outside.
  fuera.seq = 7;
  EXPECT_EQ(verificar_constancia(fuera, e.autoridad, visto),
            VeredictoConstancia(Rojo{MotivoRojo::FueraDeCabeza}));
  tipos::Constancia otra_hoja = e.constancia;
  otra_hoja.hoja[0] ^= 1;
  EXPECT_EQ(verificar_constancia(otra_hoja, e.autoridad, visto),
            VeredictoConstancia(Rojo{MotivoRojo::NoIncluido}));
}

TEST(Certificado, PositionAndBookAreBoundToTheProof) {
  Emision e;
  Testigo visto;
  visto.observar(e.cabeza);
  // Every other position under the same head, with the proof left as it is, is red.
  for (uint64_t seq = 0; seq < e.cabeza.tamano; ++seq) {
    // Each pass starts from the valid certificate, so the position is the one change. The leaf and
    // steps belong to seq 4, and the loop expects green there and nowhere else.
    tipos::Constancia otra = e.constancia;
    otra.seq = seq;
    const auto v = verificar_constancia(otra, e.autoridad, visto);
    EXPECT_EQ(std::holds_alternative<Verde>(v), seq == 4) << seq;
  }
  tipos::Constancia otro_libro = e.constancia;
  // The name changes in the certificate but not in its head, and the proof then no longer reaches
  // the root.
  otro_libro.libro = "otro";
  EXPECT_EQ(verificar_constancia(otro_libro, e.autoridad, visto),
            VeredictoConstancia(Rojo{MotivoRojo::NoIncluido}));
  // An extra step that repeats the root leads elsewhere and a missing one falls short.
  tipos::Constancia larga = e.constancia;
  larga.prueba.pasos.push_back({e.cabeza.raiz, true});
  EXPECT_TRUE(std::holds_alternative<Rojo>(verificar_constancia(larga, e.autoridad, visto)));
}

TEST(Certificado, Texts) {
  EXPECT_EQ(display(MotivoRojo::FueraDeCabeza),
            "el número de acto cae fuera de lo que la cabeza cubre");
  // This reason quotes no size, so the second field is left out, unlike the late and early witness
  // reasons above.
  EXPECT_EQ(display(MotivoAmbar{MotivoAmbar::Tipo::SinTestigo}),
            "no hay ningún testigo independiente mirando este registro: esto NO dice que el "
            "recibo sea falso, dice que todavía no hay con qué comprobarlo");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA

namespace AYLLU_ARCHIVO_PRUEBA {

// Replay reads only the heads' book, size and time; a head whose root does not match the
// book is caught at load by the witness and by every certificate cut under it.
TEST(Replay, HeadsThatDoNotMatchTheBook) {
  struct Caso {
    const char* nombre;
    bool refirmar;
    std::string replay;
    bool bifurcacion;
    VeredictoConstancia certificado;
  };
  const Caso casos[] = {
      {"root changed and re-signed by the chain key", true, "ok", true,
       Rojo{MotivoRojo::NoIncluido}},
      {"root changed, signature left", false, "ok", false, Rojo{MotivoRojo::FirmaAjena}},
  };
  for (const Caso& caso : casos) {
    Libro libro = gobernado(4);
    tipos::Cabeza honesta = libro.cabezas.back();
    tipos::Cabeza falsa = honesta;
    falsa.raiz[7] ^= 0x20;
    // With a new signature the false head passes the key check and fails later, at the proof;
    // without one it fails at the key check.
    if (caso.refirmar) falsa.firma = firmar_hash(libro.registro.par, falsa.canonico());
    libro.cabezas.back() = falsa;

    EXPECT_EQ(veredicto(libro.registro.log, libro.cabezas), caso.replay) << caso.nombre;
    Testigo testigo;
    // The honest head goes in first, so the false one meets a stored head of the same size. It
    // counts as a fork when its signature is valid and is ignored otherwise.
    testigo.observar(honesta);
    EXPECT_EQ(testigo.observar(falsa).has_value(), caso.bifurcacion) << caso.nombre;
    // The certificate can be cut although the head's root does not match the log, so the mismatch
    // has to surface when it is checked.
    const auto constancia = libro.registro.constancia(3, falsa);
    ASSERT_TRUE(constancia.has_value());
    // An empty witness could do no more than hold a good certificate at amber, so the red comes
    // from the signature or the proof.
    EXPECT_EQ(verificar_constancia(*constancia, libro.registro.par.public_key(), Testigo{}),
              caso.certificado)
        << caso.nombre;
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
