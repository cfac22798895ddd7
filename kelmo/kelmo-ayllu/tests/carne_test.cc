#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/carne.h>

namespace kelmo_ayllu::carne {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

using Kind = ErrorCarne::Kind;

const Keypair kComunidad = par<Keypair>(100);
const Keypair kA = par<Keypair>(1), kB = par<Keypair>(2), kC = par<Keypair>(3),
              kOutsider = par<Keypair>(9);

Constitucion constitucion() {
  Constitucion c;
  c.comunidad = kComunidad.identity_id();
  c.miembros = {kA.identity_id(), kB.identity_id(), kC.identity_id()};
  c.umbral = 2;
  c.umbral_enmienda = 2;
  return c;
}

kelmo_core::Claim claim_of(const Keypair& bearer) {
  return kelmo_core::Claim{"ayllu.miembro", "comunera", bearer.identity_id().bytes(), 3};
}

Carne own_card(const Keypair& bearer) {
  return Carne{claim_of(bearer), kelmo_core::Attestation::create(bearer, claim_of(bearer))};
}

Carne community_card(const Keypair& bearer, std::vector<Keypair> signers) {
  const auto claim = claim_of(bearer);
  return Carne{claim, AvalAyllu{sellar_sello_del_ayllu(mensaje_del_carne(claim), signers, 0),
                                kComunidad.public_key()}};
}

TEST(Carne, OwnCards) {
  EXPECT_EQ(own_card(kA).verificar(nullptr, {}), CarneValido{CarneValido::Propio{}});

  Carne other_mark = own_card(kA);
  std::get<kelmo_core::Attestation>(other_mark.aval).claim.marca = 4;
  std::get<kelmo_core::Attestation>(other_mark.aval).signature = {};
  EXPECT_EQ(other_mark.verificar(nullptr, {}).error(), ErrorCarne::of(Kind::ClaimDistinto));

  Carne by_other{claim_of(kA), kelmo_core::Attestation::create(kB, claim_of(kA))};
  EXPECT_EQ(by_other.verificar(nullptr, {}).error(), ErrorCarne::of(Kind::OtroFirmante));

  const std::vector<IdentityId> revoked = {kA.identity_id()};
  EXPECT_EQ(own_card(kA).verificar(nullptr, revoked).error(), ErrorCarne::of(Kind::ClaveRevocada));
  Carne broken = own_card(kA);
  std::get<kelmo_core::Attestation>(broken.aval).signature[0] ^= 1;
  EXPECT_EQ(broken.verificar(nullptr, revoked).error(), ErrorCarne::of(Kind::FirmaInvalida));
}

TEST(Carne, CommunityCards) {
  const Constitucion c = constitucion();
  const auto ok = community_card(kA, {kB, kC, kB}).verificar(&c, {});
  EXPECT_EQ(ok, (CarneValido{CarneValido::Ayllu{3, 2}}));

  EXPECT_EQ(community_card(kA, {kB, kC}).verificar(nullptr, {}).error(),
            ErrorCarne::of(Kind::SinConstitucion));
  const std::vector<IdentityId> revoked_outsider = {kOutsider.identity_id()};
  EXPECT_EQ(community_card(kOutsider, {kB, kC}).verificar(&c, revoked_outsider).error(),
            ErrorCarne::of(Kind::ClaveRevocada));
  EXPECT_EQ(community_card(kOutsider, {kB, kC}).verificar(&c, {}).error(),
            ErrorCarne::of(Kind::NoMiembro));

  Carne individual = community_card(kA, {kB, kC});
  std::get<AvalAyllu>(individual.aval).sello.variante = format::firma::SelloAutor::Individual{};
  const auto error = individual.verificar(&c, {}).error();
  EXPECT_EQ(error.kind, Kind::Sello);
  EXPECT_EQ(error.display(), "el sello no es de autoría plural (individual)");

  EXPECT_EQ(community_card(kA, {kB}).verificar(&c, {}).error().sello,
            ErrorSelloAyllu::firma_del_ayllu(AylluError::multisig({2, 1})));
}

TEST(Carne, MessageFollowsTheClaim) {
  const auto claim = claim_of(kA);
  EXPECT_EQ(mensaje_del_carne(claim), format::cable::hash(claim.canonical_bytes()));
  auto changed = claim;
  changed.valor = "otra";
  EXPECT_NE(mensaje_del_carne(changed), mensaje_del_carne(claim));
  changed = claim;
  changed.marca = 0;
  EXPECT_NE(mensaje_del_carne(changed), mensaje_del_carne(claim));
}

TEST(ErrorCarne, Displays) {
  const std::pair<Kind, const char*> cases[] = {
      {Kind::FirmaInvalida, "la firma del carné no cierra"},
      {Kind::ClaimDistinto, "el aval firma un claim distinto al del carné"},
      {Kind::OtroFirmante, "el carné propio lo firmó otra identidad, no su portador"},
      {Kind::SinConstitucion, "el carné dice ser de un ayllu, pero no tengo su constitución"},
      {Kind::NoMiembro, "el portador no figura en la membresía de esta constitución"},
      {Kind::ClaveRevocada, "la clave del portador está revocada"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(ErrorCarne::of(kind).display(), text);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_ayllu::carne
