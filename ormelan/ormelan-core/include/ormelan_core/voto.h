// The ballots of one deliberation and their tally. A deliberation is voted openly (each
// member signs a ballot showing its direction) or in secret (each member deposits a signed
// commitment, then publishes the opening that reveals the direction). Every ballot is
// bound to a 32-byte context, the hash of the proposal, so it cannot be moved to another.
//
// Plain values; every function is pure and safe from any thread.
#pragma once

#include <base/bytes.h>
#include <crypto/verifier.h>
#include <format/cable.h>
#include <format/campos.h>
#include <format/compact.h>
#include <kelmo_core/identity.h>
#include <kelmo_core/multisig.h>

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace ormelan_core::voto {

using format::cable::Hash;
using kelmo_core::IdentityId;

// Stored as its index; hashed as its index plus 1.
enum class Sentido : uint8_t { AFavor, EnContra, Abstencion };

// BLAKE3 of the 32 context bytes followed by the direction byte.
Hash canonico_voto(const Hash& contexto, Sentido sentido);
// context (32) | voter id (32) | direction byte: 65 bytes, not hashed by itself.
base::ByteArray<65> preimagen_secreta(const Hash& contexto, const IdentityId& votante,
                                      Sentido sentido);
// BLAKE3 of the salt followed by the preimage; the salt comes first.
Hash comprometer(base::ByteView preimagen, const base::ByteArray<32>& sal);

// An open ballot.
struct Sufragio {
  IdentityId votante;
  Sentido sentido = Sentido::AFavor;
  kelmo_core::MultiSignature firmas;  // over canonico_voto(context, sentido)

  static Sufragio emitir(const kelmo_core::Keypair& votante, const Hash& contexto, Sentido sentido);
  // Signed by its own voter under this context.
  bool valido(const Hash& contexto) const;
  bool valido(const Hash& contexto, crypto::Verifier& verificador) const;

  using Campos = format::compact::Campos<&Sufragio::votante, &Sufragio::sentido, &Sufragio::firmas>;

  friend bool operator==(const Sufragio&, const Sufragio&) = default;
};

// A sealed ballot: the direction and the salt stay with the voter until the opening.
struct Compromiso {
  IdentityId votante;
  Hash compromiso{};
  kelmo_core::MultiSignature firmas;  // over the 32 commitment bytes

  static Compromiso depositar(const kelmo_core::Keypair& votante, const Hash& contexto,
                              Sentido sentido, const base::ByteArray<32>& sal);
  bool valido() const;
  bool valido(crypto::Verifier& verificador) const;

  using Campos =
      format::compact::Campos<&Compromiso::votante, &Compromiso::compromiso, &Compromiso::firmas>;

  friend bool operator==(const Compromiso&, const Compromiso&) = default;
};

// The opening of a sealed ballot.
struct Apertura {
  IdentityId votante;
  Sentido sentido = Sentido::AFavor;
  base::ByteArray<32> sal{};

  // Whether this opening recomputes `compromiso` under the context.
  bool abre(const Hash& compromiso, const Hash& contexto) const;

  using Campos = format::compact::Campos<&Apertura::votante, &Apertura::sentido, &Apertura::sal>;

  friend bool operator==(const Apertura&, const Apertura&) = default;
};

struct Escrutinio {
  uint32_t a_favor = 0;
  uint32_t en_contra = 0;
  uint32_t abstenciones = 0;
  uint32_t no_contados = 0;

  friend bool operator==(const Escrutinio&, const Escrutinio&) = default;
};

struct Abierta {
  std::vector<Sufragio> sufragios;
  using Campos = format::compact::Campos<&Abierta::sufragios>;
  friend bool operator==(const Abierta&, const Abierta&) = default;
};

struct Secreta {
  std::vector<Compromiso> compromisos;
  std::vector<Apertura> aperturas;
  using Campos = format::compact::Campos<&Secreta::compromisos, &Secreta::aperturas>;
  friend bool operator==(const Secreta&, const Secreta&) = default;
};

// The ballot box of one deliberation: variant 0 open, variant 1 secret.
struct Votacion {
  std::variant<Abierta, Secreta> urna;

  // Counts the first valid ballot of each eligible voter; every other ballot is not
  // counted. Never fails. The ballots' signatures are checked ahead across the verifier's
  // threads, then counted in order; without a verifier, one is made for the call.
  Escrutinio escrutar(const Hash& contexto, std::span<const IdentityId> elegibles) const;
  Escrutinio escrutar(const Hash& contexto, std::span<const IdentityId> elegibles,
                      crypto::Verifier& verificador) const;

  // Its variant index (0 open, 1 secret), then the ballots.
  using Campos = format::compact::Campos<&Votacion::urna>;

  friend bool operator==(const Votacion&, const Votacion&) = default;
};

}  // namespace ormelan_core::voto

// A vote's sense is written as its index, one of the three.
template <>
struct format::compact::Codec<ormelan_core::voto::Sentido>
    : format::compact::Enumeracion<ormelan_core::voto::Sentido, 3> {};

namespace ormelan_core {
using voto::Apertura;
using voto::Compromiso;
using voto::Escrutinio;
using voto::Sentido;
using voto::Sufragio;
using voto::Votacion;
}  // namespace ormelan_core
