#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <kelmo_ayllu/sello.h>

namespace kelmo_ayllu {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

using Kind = ErrorSelloAyllu::Kind;

const Keypair kComunidad = par<Keypair>(100);
const Keypair kA = par<Keypair>(1), kB = par<Keypair>(2), kC = par<Keypair>(3);

Constitucion constitucion() {
  Constitucion c;
  c.comunidad = kComunidad.identity_id();
  c.miembros = {kA.identity_id(), kB.identity_id(), kC.identity_id()};
  c.umbral = 2;
  c.umbral_enmienda = 3;
  c.marca = 44;
  return c;
}

const format::cable::Hash kMensaje = format::cable::hash(base::as_bytes("documento"));

TEST(SelloDelAyllu, SealAndVerify) {
  const std::vector<Keypair> signers = {kA, kB, kA};
  const auto sello = sellar_sello_del_ayllu(kMensaje, signers, 7);
  const auto& plural = std::get<format::firma::SelloAutor::Ayllu>(sello.variante);
  EXPECT_EQ(plural.valor, 7u);
  ASSERT_EQ(plural.cofirmas.size(), 3u);
  EXPECT_EQ(plural.cofirmas[1].clave, kB.public_key());
  EXPECT_EQ(plural.cofirmas[1].firma, kB.sign(kMensaje));

  const auto ok =
      verificar_sello_del_ayllu(sello, kComunidad.public_key(), kMensaje, constitucion(), {});
  EXPECT_EQ(ok, (umbral::Recuento{3, 0, 2}));
  // `valor` is not signed.
  auto revalued = sello;
  std::get<format::firma::SelloAutor::Ayllu>(revalued.variante).valor = 8;
  EXPECT_EQ(
      verificar_sello_del_ayllu(revalued, kComunidad.public_key(), kMensaje, constitucion(), {}),
      ok);
}

TEST(SelloDelAyllu, Failures) {
  const std::vector<Keypair> signers = {kA, kB};
  const auto sello = sellar_sello_del_ayllu(kMensaje, signers, 0);
  const Constitucion c = constitucion();
  EXPECT_EQ(verificar_sello_del_ayllu(sello, kA.public_key(), kMensaje, c, {}).error(),
            ErrorSelloAyllu::of(Kind::AutorAjeno));
  const format::firma::SelloAutor individual{format::firma::SelloAutor::Individual{}};
  EXPECT_EQ(verificar_sello_del_ayllu(individual, kA.public_key(), kMensaje, c, {}).error(),
            ErrorSelloAyllu::of(Kind::SelloIndividual));

  const std::vector<IdentityId> revoked_b = {kB.identity_id()};
  const auto short_one =
      verificar_sello_del_ayllu(sello, kComunidad.public_key(), kMensaje, c, revoked_b);
  EXPECT_EQ(short_one.error(), ErrorSelloAyllu::firma_del_ayllu(AylluError::multisig({2, 1})));
  EXPECT_EQ(short_one.error().display(),
            "multifirma insuficiente: 1 firmantes distintos válidos, se requerían 2");
  const std::vector<IdentityId> revoked_bc = {kB.identity_id(), kC.identity_id()};
  EXPECT_EQ(
      verificar_sello_del_ayllu(sello, kComunidad.public_key(), kMensaje, c, revoked_bc).error(),
      ErrorSelloAyllu::firma_del_ayllu(AylluError::umbral_inalcanzable(2, 1)));

  EXPECT_EQ(ErrorSelloAyllu::of(Kind::SelloIndividual).display(),
            "el sello no es de autoría plural (individual)");
  EXPECT_EQ(ErrorSelloAyllu::of(Kind::AutorAjeno).display(),
            "el autor declarado no es la comunidad de esta constitución");
}

TEST(AnclasConstitucionales, OnePerKeypair) {
  const Constitucion c = constitucion();
  const std::vector<Keypair> signers = {kA, par<Keypair>(50), kA};
  const auto anchors = anclas_constitucionales(c, signers);
  ASSERT_EQ(anchors.size(), 3u);
  for (const auto& anchor : anchors) {
    EXPECT_TRUE(anchor.verify());
    EXPECT_EQ(anchor.claim.predicado, "ayllu.constitucion");
    EXPECT_EQ(anchor.claim.valor, base::hex::encode(c.sello()));
    EXPECT_EQ(anchor.claim.sujeto, c.comunidad.bytes());
    EXPECT_EQ(anchor.claim.marca, 44u);
  }
  EXPECT_EQ(anchors[1].atestador, par<Keypair>(50).identity_id());
  EXPECT_EQ(anchors[0], anchors[2]);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_ayllu
