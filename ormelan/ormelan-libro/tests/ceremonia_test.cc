/*
 * Exercises concesion_desde_acta, which turns assembly minutes approving a program authorization
 * into a capability signed by a sovereign key. A shared scene builds the constitution, the
 * authorization and the key ring; each case supplies its own votes, number of signers and signing
 * key. The minutes name a proposal by its seal, so the seal links the vote to the authorization.
 * The cases cover the granted capability and its signature, then the refusals and their exact
 * texts.
 */
#include <ayllu_prueba/llenos.h>
#include <crypto/ed25519.h>
#include <gtest/gtest.h>
#include <ormelan_libro/ceremonia.h>

namespace ormelan_libro::ceremonia {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

using ormelan_core::programa::AutorizacionPrograma;
using Kind = MotivoCeremonia::Kind;

struct Escena {
  std::vector<kelmo_core::Keypair> pares = {
      par<kelmo_core::Keypair>(1), par<kelmo_core::Keypair>(2), par<kelmo_core::Keypair>(3)};
  kelmo_ayllu::Constitucion constitucion;
  AutorizacionPrograma autorizacion;
  // The ring below rebuilds this pair from the same number, so par must return the same keys for
  // equal arguments.
  kelmo_core::Keypair soberano = par<kelmo_core::Keypair>(40);
  // The sovereign key stands second, so approval also shows that the search goes past the first
  // key.
  std::vector<base::ByteArray<32>> anillo = {par<kelmo_core::Keypair>(41).public_key(),
                                             par<kelmo_core::Keypair>(40).public_key()};

  Escena() {
    for (const auto& p : pares) constitucion.miembros.push_back(p.identity_id());
    constitucion.umbral = 2;
    constitucion.umbral_enmienda = 2;
    autorizacion.programa.fill(0x55);
    // Two different nonzero bytes make a wrong byte order in the signed message visible.
    autorizacion.permisos = 0x0105;
    autorizacion.descripcion = "riego, versi\u00f3n 2";
  }

  // Minutes with one result per (proposal, for, against), signed by `firmantes` members.
  ormelan_core::ActaAsamblea acta(
      std::vector<std::tuple<format::cable::Hash, uint32_t, uint32_t>> votos,
      size_t firmantes) const {
    ormelan_core::CuerpoActa cuerpo{.constitucion = constitucion.sello(), .quorum = 2};
    // The last field needs a strict majority: 2 against 1 gives true, while 1 against 1 gives
    // false.
    for (auto [propuesta, a_favor, en_contra] : votos)
      cuerpo.resultados.push_back({"1", propuesta, a_favor, en_contra, 0, a_favor > en_contra});
    // firmantes may not exceed 3, the size of pares, because first() requires that many elements.
    // One signer falls below the threshold of 2.
    return ormelan_core::ActaAsamblea::sellar(std::move(cuerpo), std::span(pares).first(firmantes));
  }

  std::expected<format::firma::ConcesionCapacidad, MotivoCeremonia> ceremonia(
      const ormelan_core::ActaAsamblea& acta, const kelmo_core::Keypair& firmante) const {
    return concesion_desde_acta(acta, constitucion, {}, autorizacion, firmante, anillo);
  }
};

TEST(Ceremonia, ApprovedMinutesGiveACapabilityOverTheProgram) {
  const Escena e;
  const auto sello = *e.autorizacion.sello();
  const auto otra = format::cable::hash(base::as_bytes("otra"));
  // The rejected proposal comes first, so success requires finding the result by seal, not by
  // position.
  const auto concesion = e.ceremonia(e.acta({{otra, 0, 3}, {sello, 2, 1}}, 2), e.soberano);
  ASSERT_TRUE(concesion) << concesion.error().display();
  EXPECT_EQ(concesion->objeto, e.autorizacion.programa);
  EXPECT_EQ(concesion->permisos, 0x0105u);
  EXPECT_EQ(concesion->clave, e.soberano.public_key());
  // The signed message, built by hand: the program hash, then the bits little-endian.
  base::Bytes mensaje(e.autorizacion.programa.begin(), e.autorizacion.programa.end());
  // 0x0105 widened to 32 bits is 0x00000105, hence 05 01 00 00.
  for (uint8_t b : {0x05, 0x01, 0x00, 0x00}) mensaje.push_back(b);
  EXPECT_TRUE(crypto::verify(concesion->clave, mensaje, concesion->firma));
}

// The first case has two faults, one signature under a threshold of 2 and key 99 outside the ring.
// Getting the minutes' error shows that they are checked before the key.
TEST(Ceremonia, RefusesInOrder) {
  const Escena e;
  const auto sello = *e.autorizacion.sello();
  // Unsigned enough: the debug form of the minutes' error is carried.
  const auto sin_firmas = e.ceremonia(e.acta({{sello, 3, 0}}, 1), par<kelmo_core::Keypair>(99));
  // Stops the test on an unexpected success, since error() requires an expected that holds no
  // value.
  ASSERT_FALSE(sin_firmas);
  EXPECT_EQ(sin_firmas.error(),
            MotivoCeremonia::acta_no_cierra("ActaSinUmbral { firmaron: 1, umbral: 2 }"));
  EXPECT_EQ(sin_firmas.error().display(),
            "el acta no cierra contra la constituci\u00f3n del ayllu (ActaSinUmbral { firmaron: "
            "1, umbral: 2 }). Sin eso no hay asamblea que respalde nada: falta que firmen los que "
            "faltan");

  // The same title with one comma more is another proposal.
  AutorizacionPrograma coma = e.autorizacion;
  coma.descripcion = "riego, versi\u00f3n, 2";
  // The minutes approve the altered text's seal while ceremonia still presents the scene's
  // authorization, so even 3 to 0 matches nothing.
  EXPECT_EQ(e.ceremonia(e.acta({{*coma.sello(), 3, 0}}, 2), e.soberano).error(),
            MotivoCeremonia::of(Kind::NoTratada));
  // A tie is not an approval.
  EXPECT_EQ(e.ceremonia(e.acta({{sello, 1, 1}}, 2), e.soberano).error(),
            MotivoCeremonia::of(Kind::NoAprobada));
  // Only the first result with the seal decides.
  EXPECT_EQ(e.ceremonia(e.acta({{sello, 0, 1}, {sello, 3, 0}}, 2), e.soberano).error(),
            MotivoCeremonia::of(Kind::NoAprobada));
  // Signatures and vote both pass here, leaving the key as the sole reason to refuse.
  EXPECT_EQ(e.ceremonia(e.acta({{sello, 3, 0}}, 2), par<kelmo_core::Keypair>(42)).error(),
            MotivoCeremonia::of(Kind::LlaveFueraDelAnillo));

  AutorizacionPrograma mala = e.autorizacion;
  // The byte 0xff never occurs in valid UTF-8, so this text cannot be serialized.
  mala.descripcion = "\xff";
  // Called directly because ceremonia can pass only the scene's own authorization.
  EXPECT_EQ(concesion_desde_acta(e.acta({{sello, 3, 0}}, 2), e.constitucion, {}, mala, e.soberano,
                                 e.anillo)
                .error(),
            MotivoCeremonia::acta_no_cierra("autorizacion :: no serializa"));
}

TEST(Ceremonia, ReasonTexts) {
  EXPECT_EQ(MotivoCeremonia::of(Kind::NoTratada).display(),
            "esta autorizaci\u00f3n no es la que la asamblea trat\u00f3. Se compara por el "
            "contenido exacto de la propuesta, as\u00ed que hasta un t\u00edtulo id\u00e9ntico con "
            "una coma distinta es otra cosa");
  EXPECT_EQ(MotivoCeremonia::of(Kind::NoAprobada).display(),
            "la asamblea la trat\u00f3 y no la aprob\u00f3. No es una falla: es la respuesta");
  EXPECT_EQ(MotivoCeremonia::of(Kind::LlaveFueraDelAnillo).display(),
            "esa llave no est\u00e1 en el anillo soberano. Podr\u00eda firmar igual, y el kernel "
            "denegar\u00eda el programa al cargarlo: mejor decirlo ac\u00e1");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_libro::ceremonia
