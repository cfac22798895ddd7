// A small community for the tests: three members with threshold 2, their roll, and a call
// under that constitution convened by the first member.
#pragma once

#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <kelmo_ayllu/constitucion.h>
#include <ormelan_core/asamblea.h>

#include <string_view>
#include <vector>

namespace ormelan_core::prueba {

using ayllu_prueba::lleno;
using ayllu_prueba::par;

// Equal words give equal hashes, so a test can write hash_de("faena") and mean the proposal of
// agenda item 1.
inline format::cable::Hash hash_de(std::string_view texto) {
  return format::cable::hash(base::as_bytes(texto));
}

// The result is dereferenced unchecked: pass only well-formed hex.
inline base::Bytes bytes_hex(std::string_view hex) { return *base::hex::decode(hex); }

// Keys, constitution members and roll are filled in the same order, so index i is the same person
// in all three. Tests that edit one list rely on this.
struct Comunidad {
  std::vector<kelmo_core::Keypair> pares = {
      par<kelmo_core::Keypair>(1), par<kelmo_core::Keypair>(2), par<kelmo_core::Keypair>(3)};
  kelmo_ayllu::Constitucion constitucion;
  std::vector<kelmo_core::Identity> padron;

  Comunidad() {
    constitucion.comunidad = par<kelmo_core::Keypair>(9).identity_id();
    for (const auto& par : pares) {
      constitucion.miembros.push_back(par.identity_id());
      padron.push_back({kelmo_core::IdentityKind::Persona, par.public_key(), "miembro"});
    }
    constitucion.umbral = 2;
    constitucion.umbral_enmienda = 2;
  }

  // No bounds check: i must be below pares.size().
  const kelmo_core::IdentityId& id(size_t i) const { return pares[i].identity_id(); }

  // The constitution's seal is taken at the time of the call, so change constitucion first. The
  // meeting starts 86400 seconds after it is convened.
  Convocatoria convocatoria() const {
    return Convocatoria{
        .ayllu = constitucion.comunidad,
        .constitucion = constitucion.sello(),
        .convocante = id(0),
        .lugar = "Casa comunal",
        .convocada = 1'700'000'000,
        .inicia = 1'700'086'400,
        .orden = {{"1", "Faena", hash_de("faena"), true}, {"2", "Informe", std::nullopt, false}},
        .quorum = 2,
    };
  }

  // The convener's own key signs, and nobody is present yet.
  Asamblea asamblea(std::vector<Deliberacion> deliberaciones = {}) const {
    return Asamblea{
        .convocatoria = ActaConvocatoria::sellar(convocatoria(), pares[0]),
        .presencias = {},
        .deliberaciones = std::move(deliberaciones),
    };
  }
};

}  // namespace ormelan_core::prueba
