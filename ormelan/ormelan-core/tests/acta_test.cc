/*
 * Exercises the minutes of an assembly in two layers: a CuerpoActa whose canonical bytes and seal
 * are pinned by vectors, and an ActaAsamblea that gathers signatures over that seal. The minutes
 * pass when enough distinct, unrevoked members of the given constitution have signed. The seal
 * ties the layers together: once the body changes, signatures gathered earlier stop counting.
 */
#include <base/hex.h>
#include <gtest/gtest.h>
#include <ormelan_core/acta.h>

#include "comunidad.h"
#include "vectores.h"

namespace ormelan_core::acta {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::Comunidad;
using prueba::lleno;
using Kind = RojoAsamblea::Kind;

// The body carries the seals of the community's own call and constitution, so verificar can accept
// it against that same constitution. Its one result uses the proposal hash of agenda item 1.
CuerpoActa cuerpo_de(const Comunidad& comunidad) {
  return CuerpoActa{
      .convocatoria = comunidad.convocatoria().sello(),
      .constitucion = comunidad.constitucion.sello(),
      .asistentes = {comunidad.id(0), comunidad.id(1)},
      .quorum = 2,
      .resultados = {{"1", prueba::hash_de("faena"), 2, 1, 0, true}},
      .cerrada = 1'700'090'000,
  };
}

TEST(CuerpoActa, CanonicalBytesAndSealMatchTheHandBuiltVectors) {
  // The call's seal is the constant that convocatoria_test.cc also checks, so the vectors form a
  // chain: a new call vector means a new body vector.
  const CuerpoActa cuerpo{
      .convocatoria = *base::hex::decode_lowercase<32>(vectores::kSelloConvocatoria),
      .constitucion = lleno(0x22),
      .asistentes = {prueba::par<kelmo_core::Keypair>(1).identity_id(),
                     prueba::par<kelmo_core::Keypair>(2).identity_id()},
      .quorum = 2,
      .resultados = {{"1", lleno(0x33), 2, 1, 0, true}},
      .cerrada = 1700090000,
  };
  EXPECT_EQ(cuerpo.canonical_bytes(), prueba::bytes_hex(vectores::kCanonicoCuerpo));
  EXPECT_EQ(base::hex::encode(cuerpo.sello()), vectores::kSelloCuerpo);
  // With no attendees and no results only the fixed part is left.
  EXPECT_EQ(CuerpoActa{}.canonical_bytes().size(), 96u);
}

TEST(CuerpoActa, EveryFieldEntersTheSeal) {
  const CuerpoActa base = cuerpo_de(Comunidad());
  const std::vector<std::function<void(CuerpoActa&)>> changes = {
      [](CuerpoActa& c) { c.resultados[0].a_favor++; },
      [](CuerpoActa& c) { c.resultados[0].en_contra++; },
      [](CuerpoActa& c) { c.resultados[0].abstenciones++; },
      [](CuerpoActa& c) { c.resultados[0].aprobada = false; },
      [](CuerpoActa& c) { c.resultados[0].punto = "2"; },
      [](CuerpoActa& c) { c.cerrada++; },
      [](CuerpoActa& c) { c.quorum++; },
      [](CuerpoActa& c) { c.asistentes.pop_back(); },
  };
  // A fresh copy each time, so a change that failed to move the seal could not hide behind an
  // earlier one.
  for (const auto& change : changes) {
    CuerpoActa otro = base;
    change(otro);
    EXPECT_NE(otro.sello(), base.sello());
  }
}

TEST(ActaAsamblea, SignaturesCountOncePerMemberAndOutsidersAreIgnored) {
  const Comunidad comunidad;
  ActaAsamblea acta = ActaAsamblea::sellar(cuerpo_de(comunidad), {});
  const auto sello = acta.cuerpo.sello();
  EXPECT_TRUE(acta.firmas.signatures.empty());
  EXPECT_EQ(acta.verificar(comunidad.constitucion, {}),
            std::unexpected(RojoAsamblea::acta_sin_umbral(0, 2)));

  // Member 0 signs twice and key 7 belongs to no member, so three signings give one valid signer,
  // short of the threshold of 2.
  acta.firmar(comunidad.pares[0]);
  acta.firmar(comunidad.pares[0]);
  acta.firmar(prueba::par<kelmo_core::Keypair>(7));
  EXPECT_EQ(acta.cuerpo.sello(), sello);
  EXPECT_EQ(acta.firmantes_validos(comunidad.constitucion.miembros), 1u);
  EXPECT_EQ(acta.verificar(comunidad.constitucion, {}),
            std::unexpected(RojoAsamblea::acta_sin_umbral(1, 2)));

  acta.firmar(comunidad.pares[1]);
  EXPECT_EQ(acta.firmantes_validos(comunidad.constitucion.miembros), 2u);
  EXPECT_TRUE(acta.verificar(comunidad.constitucion, {}));
  // A revoked signer no longer helps, but still counts in the reported number.
  const std::vector<IdentityId> revocados = {comunidad.id(1)};
  EXPECT_EQ(acta.verificar(comunidad.constitucion, revocados),
            std::unexpected(RojoAsamblea::acta_sin_umbral(2, 2)));

  // Changing the body voids every signature.
  acta.cuerpo.cerrada++;
  EXPECT_EQ(acta.firmantes_validos(comunidad.constitucion.miembros), 0u);
}

TEST(ActaAsamblea, OtherConstitutionComesFirst) {
  const Comunidad comunidad;
  ActaAsamblea acta = ActaAsamblea::sellar(cuerpo_de(comunidad), comunidad.pares);
  ASSERT_TRUE(acta.verificar(comunidad.constitucion, {}));
  kelmo_ayllu::Constitucion otra = comunidad.constitucion;
  // Members and threshold stay the same, so the signatures would still suffice; only the
  // constitution's seal now differs from the one in the body.
  otra.marca = 1;
  EXPECT_EQ(acta.verificar(otra, {}), std::unexpected(RojoAsamblea::of(Kind::ConstitucionAjena)));
}

TEST(ActaAsamblea, ReadsWhatItWritesIgnoringTrailingBytes) {
  const Comunidad comunidad;
  const ActaAsamblea acta = ActaAsamblea::sellar(cuerpo_de(comunidad), comunidad.pares);
  base::Bytes bytes = *acta.serializar();
  bytes.push_back(0xEE);
  EXPECT_EQ(ActaAsamblea::deserializar(bytes), acta);
  // Two bytes go: the added 0xEE and the last byte of the real encoding, which leaves a truncated
  // input.
  bytes.resize(bytes.size() - 2);
  EXPECT_FALSE(ActaAsamblea::deserializar(bytes));

  ActaAsamblea mala = acta;
  // 0xff never occurs in UTF-8, so the text is refused when written, not later when read.
  mala.cuerpo.resultados[0].punto = "\xff";
  EXPECT_EQ(mala.serializar(), std::nullopt);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_core::acta
