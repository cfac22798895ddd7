// Whether a key acts as a member: the roll's entry that holds it under an alias, and the
// constitution's members. The companion commands and the window's actions refuse a seed by
// the same check before they sign with it.
//
// Plain functions over values; safe to call from any thread.
#pragma once

#include <kelmo_ayllu/constitucion.h>
#include <kelmo_core/identity.h>

#include <cstdint>
#include <expected>
#include <span>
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
std::expected<void, LlaveAjena> llave_de_miembro(const kelmo_core::PublicKey& llave,
                                                 std::string_view alias,
                                                 std::span<const kelmo_core::Identity> padron,
                                                 const kelmo_ayllu::Constitucion& constitucion,
                                                 Alias nombre);

}  // namespace ormelan_core
