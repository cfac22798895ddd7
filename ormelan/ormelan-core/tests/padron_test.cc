#include <base/hex.h>
#include <gtest/gtest.h>
#include <ormelan_core/padron.h>

#include <optional>
#include <string>
#include <vector>

#include "comunidad.h"

namespace ormelan_core {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::par;

// ana and beto are members; ceci is in the roll but not in the constitution; the fourth key
// is nobody's.
TEST(LlaveDeMiembro, TheRollNamesTheAliasAndTheConstitutionCountsTheKey) {
  const std::vector<kelmo_core::Keypair> pares = {
      par<kelmo_core::Keypair>(1), par<kelmo_core::Keypair>(2), par<kelmo_core::Keypair>(3),
      par<kelmo_core::Keypair>(4)};
  const std::vector<kelmo_core::Identity> padron = {
      {kelmo_core::IdentityKind::Persona, pares[0].public_key(), "ana"},
      {kelmo_core::IdentityKind::Persona, pares[1].public_key(), "beto"},
      {kelmo_core::IdentityKind::Persona, pares[2].public_key(), "ceci"},
  };
  kelmo_ayllu::Constitucion constitucion;
  constitucion.miembros = {pares[0].identity_id(), pares[1].identity_id()};

  using enum LlaveAjena;
  struct Caso {
    std::string nombre;
    size_t llave;
    std::string alias;
    std::optional<LlaveAjena> del_padron, cualquiera;  // nullopt: the key passes
  };
  const std::vector<Caso> casos = {
      {"the member's own key", 0, "ana", std::nullopt, std::nullopt},
      {"a member's key under a name the roll lacks", 0, "_ana", SinInscripcion, std::nullopt},
      {"another member's key under a name the roll has", 1, "ana", OtraLlave, OtraLlave},
      {"a key of no one", 3, "_dani", SinInscripcion, FueraDelPadron},
      {"a key of no one under a name the roll has", 3, "beto", OtraLlave, OtraLlave},
      {"the roll's key of a non-member", 2, "ceci", NoMiembro, NoMiembro},
      {"a non-member's key under another name", 2, "_ceci", SinInscripcion, NoMiembro},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const auto& llave = pares[caso.llave].identity_id();
    const auto del_padron =
        llave_de_miembro(llave, caso.alias, padron, constitucion, Alias::DelPadron);
    const auto cualquiera =
        llave_de_miembro(llave, caso.alias, padron, constitucion, Alias::Cualquiera);
    EXPECT_EQ(del_padron ? std::nullopt : std::optional(del_padron.error()), caso.del_padron);
    EXPECT_EQ(cualquiera ? std::nullopt : std::optional(cualquiera.error()), caso.cualquiera);
  }
}

// A sealed constitution passes; one flipped byte in a member's signature, a signature left
// out or a member added after the sealing names the member whose seal is missing, by the
// roll's name or, without one, by the start of the id.
TEST(ConstitucionSellada, NamesTheMembersWhoseSealIsMissing) {
  const prueba::Comunidad c;
  std::vector<kelmo_core::Identity> padron = c.padron;
  const char* nombres[] = {"ana", "beto", "ceci"};
  for (size_t i = 0; i < 3; ++i) padron[i].name = nombres[i];
  const auto sellada = *kelmo_ayllu::ActaConstitucional::sellar(c.constitucion, c.pares);
  EXPECT_TRUE(constitucion_sellada(sellada, padron));

  auto volteada = sellada;
  volteada.firmas.signatures[1].signature[7] ^= 0x01;
  auto sin_firma = sellada;
  sin_firma.firmas.signatures.erase(sin_firma.firmas.signatures.begin() + 2);
  auto con_otro = sellada;
  const auto otro = par<kelmo_core::Keypair>(5).identity_id();
  con_otro.constitucion.miembros.push_back(otro);
  auto enmendada = sellada;
  enmendada.constitucion.version = 1;
  const std::string hex_otro = base::hex::encode(otro.bytes()).substr(0, 12);
  struct Caso {
    std::string_view nombre;
    const kelmo_ayllu::ActaConstitucional& acta;
    std::string error;
  };
  const Caso casos[] = {
      {"a flipped byte", volteada, "le falta la firma válida de beto sobre su sello"},
      {"a signature left out", sin_firma, "le falta la firma válida de ceci sobre su sello"},
      // Every seal is over the constitution as it was: none holds for the one changed.
      {"a member added", con_otro,
       "le falta la firma válida de ana, beto, ceci y " + hex_otro + " sobre su sello"},
      {"an amendment", enmendada,
       "no es la constitución con la que se fundó el ayllu (es una enmienda)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const auto juicio = constitucion_sellada(caso.acta, padron);
    ASSERT_FALSE(juicio);
    EXPECT_EQ(juicio.error(), caso.error);
    EXPECT_FALSE(caso.acta.verificar()) << "the same judgement as the constitution's own";
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_core
