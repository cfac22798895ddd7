#include <gtest/gtest.h>
#include <ormelan_core/padron.h>

#include <optional>
#include <string>
#include <vector>

#include "comunidad.h"

namespace ormelan_core {
namespace {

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
    const auto& llave = pares[caso.llave].public_key();
    const auto del_padron =
        llave_de_miembro(llave, caso.alias, padron, constitucion, Alias::DelPadron);
    const auto cualquiera =
        llave_de_miembro(llave, caso.alias, padron, constitucion, Alias::Cualquiera);
    EXPECT_EQ(del_padron ? std::nullopt : std::optional(del_padron.error()), caso.del_padron);
    EXPECT_EQ(cualquiera ? std::nullopt : std::optional(cualquiera.error()), caso.cualquiera);
  }
}

}  // namespace
}  // namespace ormelan_core
