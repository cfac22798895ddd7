#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_kelmo/puente.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace marlit_kelmo;

struct Ayllu {
  std::vector<kelmo_core::Keypair> pares;
  std::vector<Identity> padron;
  Constitucion constitucion;

  Ayllu() {
    for (uint8_t i = 1; i <= 3; ++i) {
      pares.push_back(kelmo_core::Keypair::from_seed(lleno(i)));
      padron.push_back({kelmo_core::IdentityKind::Persona, pares.back().public_key(),
                        "miembro " + std::to_string(i)});
      constitucion.miembros.push_back(pares.back().identity_id());
    }
    constitucion.umbral = 2;
    constitucion.umbral_enmienda = 3;
  }
};

TEST(Puente, IdentityKeyPairIsTheCommunityKey) {
  auto cero = par_de_identidad(marlit_core::Semilla{});
  ASSERT_FALSE(cero.has_value());
  EXPECT_EQ(cero.error().display(), "la semilla toda ceros no es una identidad");
  marlit_core::Semilla uno{};
  uno[31] = 1;
  auto par = par_de_identidad(uno);
  ASSERT_TRUE(par.has_value());
  EXPECT_EQ(par->public_key(), kelmo_core::Keypair::from_seed(uno).public_key());
}

TEST(Puente, GovernanceFromTheConstitution) {
  Ayllu ayllu;
  std::vector<Identity> revuelto = {ayllu.padron[2], ayllu.padron[0], ayllu.padron[1]};
  const Clave llave = ayllu.pares[0].public_key();
  auto gestion = gestion_del_ayllu(ayllu.constitucion, revuelto, 3, 99, llave);
  ASSERT_TRUE(gestion.has_value()) << gestion.error().display();
  EXPECT_EQ(gestion->guardianes,
            (std::vector<Clave>{ayllu.pares[0].public_key(), ayllu.pares[1].public_key(),
                                ayllu.pares[2].public_key()}));
  EXPECT_EQ(gestion->umbral, 2u);
  EXPECT_EQ(gestion->epoca, 3u);
  EXPECT_EQ(gestion->momento, 99u);
  EXPECT_EQ(gestion->llave_cadena, llave);
  EXPECT_EQ(gestion_espeja_constitucion(*gestion, ayllu.constitucion, ayllu.padron), true);
  Gestion invertida = *gestion;
  std::swap(invertida.guardianes[0], invertida.guardianes[2]);
  EXPECT_EQ(gestion_espeja_constitucion(invertida, ayllu.constitucion, ayllu.padron), false);
}

TEST(Puente, RollErrors) {
  Ayllu ayllu;
  const auto ajeno = kelmo_core::Keypair::from_seed(lleno(9));
  std::vector<Identity> con_ajeno = ayllu.padron;
  con_ajeno.push_back({kelmo_core::IdentityKind::Persona, ajeno.public_key(), "ajeno"});
  auto error = padron_de(ayllu.constitucion, con_ajeno);
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(error.error(), (ErrorPuente{ErrorPuente::Tipo::NoEsMiembro, ajeno.identity_id()}));
  EXPECT_EQ(error.error().display(),
            "la identidad " + ajeno.identity_id().display() + " no es miembro del ayllu");

  std::vector<Identity> incompleto = {ayllu.padron[0], ayllu.padron[2]};
  auto falta = gestion_del_ayllu(ayllu.constitucion, incompleto, 0, 0, std::nullopt);
  ASSERT_FALSE(falta.has_value());
  EXPECT_EQ(falta.error().display(),
            "falta la clave publica del miembro " + ayllu.pares[1].identity_id().display());

  Constitucion invalida = ayllu.constitucion;
  invalida.umbral = 4;
  EXPECT_EQ(gestion_del_ayllu(invalida, ayllu.padron, 0, 0, std::nullopt).error().display(),
            "la constitucion no valida");
}

TEST(Puente, SignaturesBecomeGuardianSignatures) {
  Ayllu ayllu;
  const Gestion gestion = *gestion_del_ayllu(ayllu.constitucion, ayllu.padron, 0, 0, std::nullopt);
  const Traspaso traspaso = traspaso_del_ayllu(gestion, ayllu.pares);
  ASSERT_EQ(traspaso.firmas.size(), 3u);
  EXPECT_TRUE(traspaso.autorizado_por(gestion.guardianes, 3));
  EXPECT_TRUE(traspaso_del_ayllu(gestion, {}).firmas.empty());

  const auto multifirma =
      kelmo_core::MultiSignature::create(std::span(ayllu.pares).first(2), gestion.canonico());
  const Traspaso desde_multifirma = traspaso_desde_multifirma(gestion, multifirma);
  EXPECT_EQ(desde_multifirma.firmas,
            std::vector<FirmaGuardian>(traspaso.firmas.begin(), traspaso.firmas.begin() + 2));
  EXPECT_EQ(firma_guardian(ayllu.pares[0], gestion.canonico()), traspaso.firmas[0]);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
