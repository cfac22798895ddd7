#include <ayllu_prueba/llenos.h>
#include <format/grafo.h>
#include <gtest/gtest.h>
#include <kelmo_channel/channel.h>

namespace kelmo_channel {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

const Keypair kAutor = par<Keypair>(1);
const format::cable::Hash kRaiz = format::cable::hash(base::as_bytes("manifiesto"));

format::tipos::Canal canal_with(std::initializer_list<uint64_t> timestamps) {
  format::tipos::Canal canal;
  canal.nombre = "estable";
  canal.clave = kAutor.public_key();
  for (uint64_t t : timestamps)
    canal.raices.push_back(firmar_raiz(kAutor, base::as_bytes(canal.nombre), kRaiz, t));
  return canal;
}

TEST(Canal, RootsSignedAndChecked) {
  const auto raiz = firmar_raiz(kAutor, base::as_bytes("estable"), kRaiz, 9);
  EXPECT_EQ(raiz.firma,
            kAutor.sign(format::grafo::mensaje_a_firmar(base::as_bytes("estable"), 9, kRaiz)));
  EXPECT_TRUE(verificar_raiz(kAutor.public_key(), base::as_bytes("estable"), raiz));
  EXPECT_EQ(verificar_raiz(kAutor.public_key(), base::as_bytes("beta"), raiz).error(),
            CanalError::firma_invalida(9));
  const Anuncio anuncio = firmar_para_anuncio(kAutor, base::as_bytes("estable"), kRaiz, 9);
  EXPECT_EQ(anuncio, (Anuncio{kAutor.public_key(), raiz.firma}));
}

TEST(Canal, Verification) {
  EXPECT_TRUE(verificar_canal(canal_with({})));
  EXPECT_TRUE(verificar_canal(canal_with({1, 2, 10})));
  EXPECT_EQ(verificar_canal(canal_with({5, 5})).error(), CanalError::no_monotonico(1, 5, 5));
  EXPECT_EQ(verificar_canal(canal_with({5, 4})).error(), CanalError::no_monotonico(1, 4, 5));
  EXPECT_EQ(CanalError::no_monotonico(1, 4, 5).display(),
            "timestamps no monotónicos en raíz #1 (4 <= 5)");
  // The first root's signature comes before any order check.
  auto bad_first = canal_with({5, 4});
  bad_first.raices[0].firma[0] ^= 1;
  EXPECT_EQ(verificar_canal(bad_first).error(), CanalError::firma_invalida(5));
  EXPECT_EQ(CanalError::firma_invalida(5).display(), "firma inválida en raíz timestamp=5");
  auto bad_second = canal_with({5, 6});
  bad_second.raices[1].raiz[0] ^= 1;
  EXPECT_EQ(verificar_canal(bad_second).error(), CanalError::firma_invalida(6));
  // A key that is no curve point is a failed signature too.
  auto off_curve = canal_with({5});
  off_curve.clave = PublicKey{2};
  EXPECT_EQ(verificar_canal(off_curve).error(), CanalError::firma_invalida(5));
  EXPECT_EQ(autor_como_identity_id(off_curve),
            kelmo_core::IdentityId::from_public_key(PublicKey{2}));
  EXPECT_EQ(CanalError{.kind = CanalError::Kind::ClaveAutorInvalida}.display(),
            "clave pública del autor del canal inválida");
}

TEST(Canal, CapabilitiesAndManifests) {
  auto capacidad = firmar_capacidad(kAutor, kRaiz, 0x15);
  EXPECT_EQ(capacidad.clave, kAutor.public_key());
  EXPECT_TRUE(verificar_capacidad(capacidad));
  capacidad.permisos = 0x17;
  EXPECT_EQ(verificar_capacidad(capacidad).error(), CanalError::firma_invalida(0));

  auto manifiesto = firmar_manifiesto(kAutor, kRaiz);
  EXPECT_EQ(manifiesto.firma, kAutor.sign(kRaiz));
  EXPECT_TRUE(verificar_manifiesto(manifiesto));
  manifiesto.autor = par<Keypair>(2).public_key();
  EXPECT_EQ(verificar_manifiesto(manifiesto).error(), CanalError::firma_invalida(0));
}

TEST(Canal, Grants) {
  auto agente = firmar_concesion_agente(kAutor, "*", 0x3, "asistente", 100, 200);
  EXPECT_EQ(agente.agente, "asistente");
  EXPECT_TRUE(verificar_concesion_agente(agente));
  agente.hasta.reset();
  EXPECT_EQ(verificar_concesion_agente(agente).error(), CanalError::firma_invalida(100));

  auto unidad = firmar_concesion_unidad(kAutor, "disco", 0x1, 7, std::nullopt);
  EXPECT_TRUE(verificar_concesion_unidad(unidad));
  unidad.unidad = "red";
  EXPECT_EQ(verificar_concesion_unidad(unidad).error(), CanalError::firma_invalida(7));
}

TEST(Canal, Ed25519Verdicts) {
  using format::procedencia::Veredicto;
  const base::Bytes message = {1, 2, 3};
  const auto signature = kAutor.sign(message);
  EXPECT_EQ(verificar_firma_ed25519(kAutor.public_key(), message, signature), Veredicto::Valida);
  EXPECT_EQ(verificar_firma_ed25519(PublicKey{2}, message, signature),
            Veredicto::ClavePublicaInvalida);
  EXPECT_EQ(verificar_firma_ed25519(par<Keypair>(2).public_key(), message, signature),
            Veredicto::FirmaNoVerifica);
  EXPECT_EQ(format::procedencia::verificar_grant(kAutor.public_key(), message, signature,
                                                 verificar_firma_ed25519),
            Veredicto::Valida);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace kelmo_channel
