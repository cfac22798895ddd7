// Whether a key acts as a member: the roll's entry that holds it under an alias, and the
// constitution's members. A key is known by the identity it names. The companion commands and the
// window's actions refuse a seed by the same check before they sign with it. And whether the
// constitution carries the seals of all its members: the window's load and the commands judge it by
// the same check.
//
// Plain functions over values; safe to call from any thread.
#pragma once

#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace ormelan_core {

// Whether the alias a key is kept under must be a name of the roll, or a member's key may
// be kept under any name.
enum class Alias : uint8_t { DelPadron, Cualquiera };

// Why a key does not act as the member `alias`.
enum class LlaveAjena : uint8_t {
  SinInscripcion,  // the roll names no one `alias` (`Alias::DelPadron` only)
  OtraLlave,       // the roll names `alias` with another key
  FueraDelPadron,  // the roll holds the key under no name (`Alias::Cualquiera` only)
  NoMiembro,       // the roll's holder of the key is not among the constitution's members
};

// A key passes when the roll's entry named `alias`, if there is one, holds it, and the
// constitution counts the entry that holds it among its members. With `Alias::DelPadron` the
// roll must name `alias`; the first failing check decides, in the order of `LlaveAjena`.
std::expected<void, LlaveAjena> llave_de_miembro(const kelmo_core::IdentityId& llave,
                                                 std::string_view alias,
                                                 std::span<const kelmo_core::Identity> padron,
                                                 const kelmo_ayllu::Constitucion& constitucion,
                                                 Alias nombre);

// Nothing when the genesis constitution holds together and every member it names signed its
// seal (`ActaConstitucional::verificar`); otherwise why not, in the user's words, with the
// members whose signature is missing or broken named by their roll names (12 hexadecimal
// characters of their id when the roll has none).
std::expected<void, std::string> constitucion_sellada(const kelmo_ayllu::ActaConstitucional& acta,
                                                      std::span<const kelmo_core::Identity> padron);

}  // namespace ormelan_core
