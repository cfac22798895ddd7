/*
 * Follows an assembly from its signed call to the body of its minutes. Members sign their presence
 * with asiste, escrutar tallies a deliberation's ballots against those present at that moment, and
 * cerrar checks the call, then the quorum, and turns the deliberations into results. Presences
 * therefore have to be in place before a tally or a closing. A crypto::Verifier can be shared
 * between these calls so that signatures already checked are not checked again.
 */
#include <base/hex.h>
#include <gtest/gtest.h>
#include <ormelan_core/asamblea.h>

#include "comunidad.h"
#include "vectores.h"

namespace ormelan_core::asamblea {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::Comunidad;
using prueba::hash_de;
using prueba::par;
using Kind = RojoAsamblea::Kind;
using voto::Abierta;
using voto::Sentido;

// Builds an open vote from ready-made ballots and checks none of them, so a test can pass in
// ballots of absent members or over another proposal. Key 8 is outside the three members of
// Comunidad.
Deliberacion abierta(std::string punto, const Hash& propuesta, std::vector<voto::Sufragio> s) {
  return Deliberacion{std::move(punto), propuesta, par<kelmo_core::Keypair>(8).identity_id(),
                      voto::Votacion{Abierta{std::move(s)}}};
}

TEST(Asamblea, StoredFormMatchesTheHandBuiltVector) {
  // These values have to stay equal to those of convocatoria_del_vector in convocatoria_test.cc,
  // since both calls are compared with the same seal constant.
  const Convocatoria c{
      .ayllu = kelmo_core::IdentityId(prueba::lleno(0x11)),
      .constitucion = prueba::lleno(0x22),
      .convocante = par<kelmo_core::Keypair>(1).identity_id(),
      .lugar = "Casa comunal de \u00d1u\u00f1oa",
      .convocada = 1700000000,
      .inicia = 1700086400,
      .orden = {{"1", "Faena de agua", prueba::lleno(0x33), true},
                {"2", "Informe", std::nullopt, false}},
      .quorum = 2,
  };
  Asamblea asamblea{.convocatoria = ActaConvocatoria::sellar(c, par<kelmo_core::Keypair>(1))};
  asamblea.asiste(par<kelmo_core::Keypair>(2));
  voto::Secreta secreta;
  // Commitment and opening repeat the same key, choice and 0x44 bytes. Using a secret vote here
  // puts both of its lists into the stored form; the other tests use open votes.
  secreta.compromisos = {voto::Compromiso::depositar(
      par<kelmo_core::Keypair>(2), prueba::lleno(0x33), Sentido::Abstencion, prueba::lleno(0x44))};
  secreta.aperturas = {
      {par<kelmo_core::Keypair>(2).identity_id(), Sentido::Abstencion, prueba::lleno(0x44)}};
  asamblea.deliberaciones = {Deliberacion{"1", prueba::lleno(0x33),
                                          kelmo_core::IdentityId(prueba::lleno(0x66)),
                                          voto::Votacion{secreta}}};
  // The presence and the commitment are signed at run time, so equality with a fixed vector also
  // needs signing to be deterministic: same key and message, same bytes.
  EXPECT_EQ(*asamblea.serializar(), prueba::bytes_hex(vectores::kAsamblea));
  base::Bytes stored = prueba::bytes_hex(vectores::kAsamblea);
  // One byte past the end must not disturb reading.
  stored.push_back(0x00);
  EXPECT_EQ(Asamblea::deserializar(stored), asamblea);
  // An assembly has no identifier of its own: its id is the seal of its call, so presences and
  // ballots added later leave it unchanged.
  EXPECT_EQ(base::hex::encode(asamblea.id()), vectores::kSelloConvocatoria);
}

TEST(Asamblea, AttendanceCountsEachMemberOnceAndIgnoresOutsiders) {
  const Comunidad comunidad;
  Asamblea asamblea = comunidad.asamblea();
  // Member 2 signs before member 0, yet the expected list has id(0) first: the result does not
  // follow the order of signing.
  asamblea.asiste(comunidad.pares[2]);
  asamblea.asiste(comunidad.pares[2]);
  asamblea.asiste(par<kelmo_core::Keypair>(7));
  asamblea.asiste(comunidad.pares[0]);
  // A presence over another message does not count.
  asamblea.presencias.signatures.push_back(
      kelmo_core::MultiSignature::create(std::span(&comunidad.pares[1], 1), hash_de("otra"))
          .signatures[0]);
  EXPECT_EQ(asamblea.asistentes(comunidad.constitucion.miembros),
            (std::vector<IdentityId>{comunidad.id(0), comunidad.id(2)}));
}

TEST(Asamblea, TallyUsesAttendeesOfTheMomentAndRefusesMissingDeliberations) {
  const Comunidad comunidad;
  const Hash propuesta = hash_de("faena");
  Asamblea asamblea = comunidad.asamblea(
      {abierta("1", propuesta,
               {voto::Sufragio::emitir(comunidad.pares[0], propuesta, Sentido::AFavor),
                voto::Sufragio::emitir(comunidad.pares[1], propuesta, Sentido::EnContra)})});
  asamblea.asiste(comunidad.pares[0]);
  // The last number counts ballots left out. Member 1 has voted but not signed in, so the vote
  // against lands there; after asiste the same ballot moves to the second number and {1, 0, 0, 1}
  // becomes {1, 1, 0, 0}.
  EXPECT_EQ(asamblea.escrutar(0, comunidad.constitucion), (voto::Escrutinio{1, 0, 0, 1}));
  asamblea.asiste(comunidad.pares[1]);
  EXPECT_EQ(asamblea.escrutar(0, comunidad.constitucion), (voto::Escrutinio{1, 1, 0, 0}));
  // There is one deliberation, so index 1 is out of range and comes back as an error value.
  EXPECT_EQ(asamblea.escrutar(1, comunidad.constitucion),
            std::unexpected(RojoAsamblea::of(Kind::PropuestaHuerfana)));
}

// A load shows the attendance and every deliberation's tally with one verifier: each
// presence and each ballot is checked once, with the tallies of separate calls, on one
// thread or on eight.
TEST(Asamblea, OneVerifierChecksEachSignatureOnceAcrossTheTallies) {
  const Comunidad comunidad;
  const Hash propuestas[] = {hash_de("faena"), hash_de("agua")};
  std::vector<Deliberacion> deliberaciones;
  // The first ballot of the second deliberation signs the first proposal; the third
  // member is absent.
  for (const Hash& propuesta : propuestas) {
    deliberaciones.push_back(
        abierta("1", propuesta,
                {voto::Sufragio::emitir(comunidad.pares[0], propuestas[0], Sentido::AFavor),
                 voto::Sufragio::emitir(comunidad.pares[1], propuesta, Sentido::EnContra),
                 voto::Sufragio::emitir(comunidad.pares[2], propuesta, Sentido::AFavor)}));
  }
  Asamblea asamblea = comunidad.asamblea(deliberaciones);
  asamblea.asiste(comunidad.pares[0]);
  asamblea.asiste(comunidad.pares[1]);
  asamblea.asiste(comunidad.pares[1]);           // the same bytes twice
  asamblea.asiste(par<kelmo_core::Keypair>(7));  // not a member: never checked

  const auto presentes = asamblea.asistentes(comunidad.constitucion.miembros);
  const auto primera = asamblea.escrutar(0, comunidad.constitucion);
  const auto segunda = asamblea.escrutar(1, comunidad.constitucion);
  // Members 0 and 1 count, one for and one against; the absent third member's ballot is left out.
  EXPECT_EQ(primera, (voto::Escrutinio{1, 1, 0, 1}));
  // Here two ballots are left out: member 0 is present but signed the other proposal, and member 2
  // is absent. Only the vote against remains.
  EXPECT_EQ(segunda, (voto::Escrutinio{0, 1, 0, 2}));
  for (size_t hilos : {1u, 8u}) {
    // A new verifier per thread count, so that checks_made starts from zero and both runs can be
    // held to the same total.
    crypto::Verifier verificador(hilos);
    // The tallies depend on attendance as well, yet the total below has room for the two presences
    // only once: later calls must reuse what this one checked. Ballots that end up left out are
    // still checked, hence three per deliberation and 8 in all.
    EXPECT_EQ(asamblea.asistentes(comunidad.constitucion.miembros, verificador), presentes);
    EXPECT_EQ(asamblea.escrutar(0, comunidad.constitucion, verificador), primera);
    EXPECT_EQ(asamblea.escrutar(1, comunidad.constitucion, verificador), segunda);
    // Two distinct presences and three ballots per deliberation.
    EXPECT_EQ(verificador.checks_made(), 2u + 3u + 3u) << hilos;
  }
}

TEST(Asamblea, ClosingChecksTheCallThenTheQuorum) {
  const Comunidad comunidad;
  Asamblea asamblea = comunidad.asamblea();
  asamblea.convocatoria.convocatoria.quorum = 3;
  // The quorum is part of the seal, so the call has to be sealed again. With the old signature,
  // closing would stop at the call and never reach the quorum.
  asamblea.convocatoria =
      ActaConvocatoria::sellar(asamblea.convocatoria.convocatoria, comunidad.pares[0]);
  asamblea.asiste(comunidad.pares[0]);
  asamblea.asiste(comunidad.pares[1]);
  EXPECT_EQ(asamblea.cerrar(comunidad.constitucion, comunidad.padron, {}, 1),
            std::unexpected(RojoAsamblea::sin_quorum(2, 3)));
  asamblea.asiste(comunidad.pares[2]);
  EXPECT_TRUE(asamblea.cerrar(comunidad.constitucion, comunidad.padron, {}, 1));

  // The call's error comes before the quorum is looked at.
  kelmo_ayllu::Constitucion otra = comunidad.constitucion;
  // Nobody attends this assembly, so it would fail on quorum too; getting ConstitucionAjena shows
  // which check runs first.
  otra.marca = 5;
  Asamblea sin_nadie = comunidad.asamblea();
  EXPECT_EQ(sin_nadie.cerrar(otra, comunidad.padron, {}, 1),
            std::unexpected(RojoAsamblea::of(Kind::ConstitucionAjena)));
}

TEST(Asamblea, ClosingTurnsEveryDeliberationIntoAResult) {
  const Comunidad comunidad;
  const Hash empate = hash_de("empate"), gana = hash_de("gana");
  // Ten members so that ties and abstentions can be told apart.
  kelmo_ayllu::Constitucion constitucion = comunidad.constitucion;
  std::vector<kelmo_core::Identity> padron = comunidad.padron;
  std::vector<kelmo_core::Keypair> pares = comunidad.pares;
  // Seven more keys, 20 to 26, join the three. They go into the constitution and the roll alike,
  // because a call is refused when a member is missing from the roll.
  for (uint8_t n = 20; n < 27; ++n) {
    pares.push_back(par<kelmo_core::Keypair>(n));
    constitucion.miembros.push_back(pares.back().identity_id());
    padron.push_back({kelmo_core::IdentityKind::Persona, pares.back().public_key(), "m"});
  }
  Convocatoria c = comunidad.convocatoria();
  // Adding members changed the constitution's seal, so the call must name the new one or closing
  // ends in ConstitucionAjena.
  c.constitucion = constitucion.sello();
  auto votos = [&](const Hash& p, int a_favor, int en_contra) {
    std::vector<voto::Sufragio> s;
    for (size_t i = 0; i < pares.size(); ++i) {
      // The first a_favor members vote for, the next en_contra against, the rest abstain. With (2,
      // 2), members 0 and 1 are for, 2 and 3 against, and 4 to 9 abstain.
      const Sentido sentido = static_cast<int>(i) < a_favor               ? Sentido::AFavor
                              : static_cast<int>(i) < a_favor + en_contra ? Sentido::EnContra
                                                                          : Sentido::Abstencion;
      s.push_back(voto::Sufragio::emitir(pares[i], p, sentido));
    }
    return s;
  };
  // The key "fuera" is not on the call's agenda; closing still has to produce a result for it.
  Asamblea asamblea{
      .convocatoria = ActaConvocatoria::sellar(c, pares[0]),
      .deliberaciones = {abierta("1", empate, votos(empate, 2, 2)),
                         abierta("fuera", gana, votos(gana, 1, 0))},
  };
  // Nine attend; the tenth member's votes are not counted.
  for (size_t i = 0; i + 1 < pares.size(); ++i) asamblea.asiste(pares[i]);
  const auto cuerpo = asamblea.cerrar(constitucion, padron, {}, 1'700'090'000);
  ASSERT_TRUE(cuerpo) << cuerpo.error().debug();
  EXPECT_EQ(cuerpo->convocatoria, asamblea.id());
  EXPECT_EQ(cuerpo->constitucion, constitucion.sello());
  EXPECT_EQ(cuerpo->asistentes.size(), 9u);
  EXPECT_EQ(cuerpo->asistentes.front(), constitucion.miembros.front());
  EXPECT_EQ(cuerpo->quorum, 2u);
  EXPECT_EQ(cuerpo->cerrada, 1'700'090'000u);
  // Without the tenth member, 2 + 2 + 5 and 1 + 0 + 8 both add up to the nine present. A tie
  // fails, while one vote for and none against passes: abstentions do not weigh against a
  // proposal.
  EXPECT_EQ(cuerpo->resultados, (std::vector<acta::Resultado>{{"1", empate, 2, 2, 5, false},
                                                              {"fuera", gana, 1, 0, 8, true}}));

  // No deliberations: an empty result list.
  Asamblea vacia = comunidad.asamblea();
  // Two presences, because the call's quorum of 2 applies even with nothing to decide.
  vacia.asiste(comunidad.pares[0]);
  vacia.asiste(comunidad.pares[1]);
  EXPECT_TRUE(vacia.cerrar(comunidad.constitucion, comunidad.padron, {}, 1)->resultados.empty());
}

TEST(Asamblea, EncodingRefusesTextsThatCouldNotBeReadBack) {
  Asamblea asamblea = Comunidad().asamblea();
  // 0xc3 opens a two-byte UTF-8 sequence that never finishes.
  asamblea.convocatoria.convocatoria.lugar = "\xc3";
  EXPECT_EQ(asamblea.serializar(), std::nullopt);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_core::asamblea
