#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/mallki.h>

namespace kelmo_ayllu::mallki {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

using Kind = MallkiError::Kind;

const Keypair kOperador = par<Keypair>(1), kSucesor = par<Keypair>(2);
const Keypair kA = par<Keypair>(11), kB = par<Keypair>(12), kC = par<Keypair>(13);

Testamento testamento(uint64_t umbral = 2) {
  return Testamento{kOperador.identity_id(),
                    kSucesor.public_key(),
                    {kA.identity_id(), kB.identity_id(), kC.identity_id()},
                    umbral,
                    3600,
                    9};
}

ActaTestamento sellado() { return *ActaTestamento::sellar(testamento(), kOperador); }

base::Bytes le64(uint64_t value) {
  base::Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

TEST(Mallki, CanonicalLengthsAndLayout) {
  const Testamento t = testamento();
  const base::Bytes bytes = t.canonical_bytes();
  ASSERT_EQ(bytes.size(), 215u);
  EXPECT_EQ(base::as_text(base::ByteView(bytes).first(23)), "kelmo-ayllu-testamento\x01");
  EXPECT_TRUE(std::equal(t.sucesor.begin(), t.sucesor.end(), bytes.begin() + 55));
  EXPECT_EQ(base::Bytes(bytes.begin() + 87, bytes.begin() + 119), [] {
    base::Bytes v = le64(2);
    for (uint64_t x : {3600u, 9u, 3u}) base::append(v, le64(x));
    return v;
  }());
  EXPECT_TRUE(std::equal(kC.identity_id().bytes().begin(), kC.identity_id().bytes().end(),
                         bytes.begin() + 119 + 64));

  const Sucesion s{kOperador.identity_id(), kSucesor.public_key(), t.sello(), 0x0102030405060708};
  const base::Bytes succession = s.canonical_bytes();
  ASSERT_EQ(succession.size(), 125u);
  EXPECT_EQ(base::as_text(base::ByteView(succession).first(21)), "kelmo-ayllu-sucesion\x01");
  EXPECT_EQ(base::Bytes(succession.begin() + 117, succession.end()), le64(0x0102030405060708));

  Herencia h{kOperador.identity_id(), kSucesor.public_key(), 5, {}};
  ASSERT_EQ(h.canonical_bytes().size(), 101u);
  EXPECT_EQ(base::as_text(base::ByteView(h.canonical_bytes()).first(21)),
            "kelmo-ayllu-herencia\x01");
  h.legado = {base::ByteArray<32>{1}, base::ByteArray<32>{2}};
  EXPECT_EQ(h.canonical_bytes().size(), 101u + 64);
}

TEST(Mallki, Validation) {
  EXPECT_TRUE(testamento().validar());
  for (uint64_t umbral : {0u, 4u}) {
    EXPECT_EQ(testamento(umbral).validar().error(),
              MallkiError::with_counts(Kind::UmbralFueraDeRango, umbral, 3));
  }
  EXPECT_EQ(testamento(4).validar().error().display(),
            "umbral 4 fuera de rango para 3 guardianes (debe ser 1..=3)");
  Testamento none = testamento();
  none.guardianes.clear();
  EXPECT_EQ(none.validar().error(), MallkiError::of(Kind::SinGuardianes));
  Testamento twice = testamento();
  twice.guardianes.push_back(kA.identity_id());
  EXPECT_EQ(twice.validar().error(), MallkiError::of(Kind::GuardianDuplicado));
  Testamento self = testamento();
  self.sucesor = kOperador.public_key();
  EXPECT_EQ(self.validar().error(), MallkiError::of(Kind::SucesorEsOperador));
  EXPECT_EQ(ActaTestamento::sellar(self, kOperador).error(),
            MallkiError::of(Kind::SucesorEsOperador));
}

TEST(Mallki, SealingATestament) {
  EXPECT_EQ(ActaTestamento::sellar(testamento(), kA).error(), MallkiError::of(Kind::SelladorAjeno));
  const ActaTestamento acta = sellado();
  EXPECT_TRUE(acta.verificar());
  ActaTestamento changed = acta;
  changed.testamento.silencio = 1;
  EXPECT_EQ(changed.verificar().error(), MallkiError::of(Kind::FirmaOperadorInvalida));
  ActaTestamento other_key = acta;
  other_key.clave_operador = kA.public_key();
  EXPECT_EQ(other_key.verificar().error(), MallkiError::of(Kind::SelladorAjeno));
}

TEST(Mallki, Succession) {
  const ActaTestamento acta = sellado();
  const std::vector<Keypair> ab = {kA, kB};
  EXPECT_EQ(ActaSucesion::ejecutar(acta.testamento, 100, ab, kA).error(),
            MallkiError::of(Kind::SucesorNoDesignado));
  const ActaSucesion sucesion = *ActaSucesion::ejecutar(acta.testamento, 100, ab, kSucesor);
  EXPECT_EQ(sucesion.sucesion.testamento, acta.testamento.sello());

  const uint64_t desde = 1000;
  EXPECT_EQ(sucesion.verificar(acta, {}, desde, desde + 3600), (umbral::Recuento{2, 0, 2}));
  EXPECT_EQ(sucesion.verificar(acta, {}, desde, desde + 3599).error(),
            MallkiError::of(Kind::SilencioNoCumplido));
  // The sum saturates: a silence that would run past the end of time never ends early.
  EXPECT_EQ(sucesion.verificar(acta, {}, UINT64_MAX - 10, 5).error(),
            MallkiError::of(Kind::SilencioNoCumplido));

  const std::vector<IdentityId> revoked_b = {kB.identity_id()};
  EXPECT_EQ(sucesion.verificar(acta, revoked_b, 0, 3600).error(), MallkiError::multisig({2, 1}));
  const std::vector<IdentityId> revoked_bc = {kB.identity_id(), kC.identity_id()};
  EXPECT_EQ(sucesion.verificar(acta, revoked_bc, 0, 3600).error(),
            MallkiError::with_counts(Kind::UmbralInalcanzable, 2, 1));

  // Another testament of the same operator and successor.
  Testamento other = acta.testamento;
  other.marca = 10;
  const ActaTestamento other_acta = *ActaTestamento::sellar(other, kOperador);
  EXPECT_EQ(sucesion.verificar(other_acta, {}, 0, 3600).error(),
            MallkiError::of(Kind::SucesionAjena));

  ActaSucesion bad_acceptance = sucesion;
  bad_acceptance.aceptacion[0] ^= 1;
  EXPECT_EQ(bad_acceptance.verificar(acta, {}, 0, 3600).error(),
            MallkiError::of(Kind::AceptacionInvalida));
}

TEST(Mallki, SuccessionNeedsTheOperatorsSignature) {
  // Anybody can write a testament naming themselves as guardians; only the operator's
  // signature makes it count.
  const Keypair x = par<Keypair>(30), y = par<Keypair>(31);
  Testamento forged = testamento(1);
  forged.guardianes = {x.identity_id(), y.identity_id()};
  const std::vector<Keypair> xy = {x, y};
  const ActaSucesion sucesion = *ActaSucesion::ejecutar(forged, 0, xy, kSucesor);
  const ActaTestamento unsigned_testament{forged, kOperador.public_key(), {}};
  EXPECT_EQ(sucesion.verificar(unsigned_testament, {}, 0, 3600).error(),
            MallkiError::of(Kind::FirmaOperadorInvalida));
  const ActaTestamento sealed_by_other{forged, x.public_key(), x.sign(forged.sello())};
  EXPECT_EQ(sucesion.verificar(sealed_by_other, {}, 0, 3600).error(),
            MallkiError::of(Kind::SelladorAjeno));
  const ActaHerencia herencia = ActaHerencia::otorgar(forged, {}, 0, xy);
  EXPECT_EQ(herencia.verificar(unsigned_testament, {}).error(),
            MallkiError::of(Kind::FirmaOperadorInvalida));
}

TEST(Mallki, Inheritance) {
  const ActaTestamento acta = sellado();
  const std::vector<Keypair> bc = {kB, kC};
  const ActaHerencia herencia =
      ActaHerencia::otorgar(acta.testamento, {base::ByteArray<32>{7}}, 50, bc);
  EXPECT_EQ(herencia.verificar(acta, {}), (umbral::Recuento{2, 0, 2}));
  // Not tied to a testament seal: another testament of the same pair judges it too.
  Testamento other = acta.testamento;
  other.marca = 10;
  EXPECT_TRUE(herencia.verificar(*ActaTestamento::sellar(other, kOperador), {}));
  Testamento other_successor = acta.testamento;
  other_successor.sucesor = par<Keypair>(40).public_key();
  EXPECT_EQ(herencia.verificar(*ActaTestamento::sellar(other_successor, kOperador), {}).error(),
            MallkiError::of(Kind::SucesionAjena));
  const std::vector<IdentityId> revoked_c = {kC.identity_id()};
  EXPECT_EQ(herencia.verificar(acta, revoked_c).error(), MallkiError::multisig({2, 1}));
  ActaHerencia changed = herencia;
  changed.herencia.legado.push_back({});
  EXPECT_EQ(changed.verificar(acta, {}).error(), MallkiError::multisig({2, 0}));
}

TEST(Mallki, Displays) {
  const std::pair<MallkiError, const char*> cases[] = {
      {MallkiError::of(Kind::SinGuardianes), "el testamento no declara guardianes"},
      {MallkiError::of(Kind::GuardianDuplicado), "guardianes con identidades duplicadas"},
      {MallkiError::of(Kind::SucesorEsOperador), "el sucesor no puede ser el propio operador"},
      {MallkiError::of(Kind::SelladorAjeno), "quien sella no es el operador declarado"},
      {MallkiError::of(Kind::FirmaOperadorInvalida),
       "la firma del operador sobre el testamento no valida"},
      {MallkiError::of(Kind::SucesorNoDesignado),
       "el sucesor que ejecuta no es el designado en el testamento"},
      {MallkiError::of(Kind::SucesionAjena),
       "la sucesión no corresponde a este testamento (sello/operador/sucesor)"},
      {MallkiError::of(Kind::AceptacionInvalida), "la aceptación del sucesor no valida"},
      {MallkiError::of(Kind::SilencioNoCumplido), "el silencio del testamento aún no se cumplió"},
      {MallkiError::with_counts(Kind::UmbralInalcanzable, 2, 1),
       "umbral 2 inalcanzable: sólo 1 guardianes vigentes tras las revocaciones"},
      {MallkiError::multisig({2, 1}),
       "multifirma insuficiente: 1 firmantes distintos válidos, se requerían 2"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_ayllu::mallki
