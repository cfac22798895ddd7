// Registry governance: the guardians and threshold in force (`Gestion`), a guardian's
// signature, the handover that declares a new governance (`Traspaso`), the governance's
// canonical hash and validity rule, and the tallies of guardian signatures.
//
// The canonical hash covers the three integers, then the guardian keys with no count
// before them, then the optional chain key; the guardian count is not hashed apart. Stored
// books depend on this form, so it stays as it is.
//
// Pure functions over plain values; safe from any thread.
#pragma once

#include <crypto/verifier.h>
#include <format/campos.h>
#include <marlit_core/llaves.h>
#include <umbral/umbral.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marlit_core::gestion {

struct FirmaGuardian {
  Clave guardian{};
  Firma firma{};

  using Campos = format::compact::Campos<&FirmaGuardian::guardian, &FirmaGuardian::firma>;

  friend bool operator==(const FirmaGuardian&, const FirmaGuardian&) = default;
};

struct Gestion {
  uint64_t epoca = 0;
  std::vector<Clave> guardianes;  // in a significant order: it enters the canonical hash
  uint32_t umbral = 0;
  uint64_t momento = 0;
  std::optional<Clave> llave_cadena;  // the incoming chain key, when the handover rotates it

  // BLAKE3 of epoca, umbral (widened to 64 bits) and momento as 8-byte little-endian
  // integers, each guardian's key, then 0x00 or 0x01 and the chain key.
  Hash canonico() const;
  // At least one guardian, 1 <= umbral <= guardians, no guardian repeated.
  bool valida() const;

  using Campos = format::compact::Campos<&Gestion::epoca, &Gestion::guardianes, &Gestion::umbral,
                                         &Gestion::momento, &Gestion::llave_cadena>;

  friend bool operator==(const Gestion&, const Gestion&) = default;
};

struct Traspaso {
  Gestion gestion;
  std::vector<FirmaGuardian> firmas;  // over gestion.canonico()

  static Traspaso firmar(Gestion gestion, std::span<const Par> pares);
  bool autorizado_por(std::span<const Clave> guardianes, uint32_t umbral) const;
  umbral::Recuento verdicto(std::span<const Clave> guardianes) const;

  using Campos = format::compact::Campos<&Traspaso::gestion, &Traspaso::firmas>;

  friend bool operator==(const Traspaso&, const Traspaso&) = default;
};

struct Autorizantes {
  std::vector<Clave> guardianes;
  uint32_t umbral = 0;
};

// Who must authorise `nueva`: the previous governance's guardians and threshold when there
// is one, else the new governance's own.
Autorizantes autorizantes_de(const std::optional<Gestion>& previa, const Gestion& nueva);

// The tally of `firmas` over `hash` among `guardianes`: each signature is valid when it
// verifies under its own guardian key; keys outside the list are not counted.
umbral::Recuento verdicto_umbral(const Hash& hash, std::span<const FirmaGuardian> firmas,
                                 std::span<const Clave> guardianes);

bool umbral_alcanzado(const Hash& hash, std::span<const FirmaGuardian> firmas,
                      std::span<const Clave> guardianes, uint32_t umbral);
// The same, with the signatures checked by one operation's verifier.
bool umbral_alcanzado(const Hash& hash, std::span<const FirmaGuardian> firmas,
                      std::span<const Clave> guardianes, uint32_t umbral,
                      crypto::Verifier& verificador);

// One signature of `hash` per key pair, in the given order.
std::vector<FirmaGuardian> firmar_guardianes(const Hash& hash, std::span<const Par> pares);

}  // namespace marlit_core::gestion
