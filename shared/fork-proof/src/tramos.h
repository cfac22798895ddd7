// Partial forms of whole-log verification and fork detection, for callers inside the
// library that already hold a verified prefix (the witness). Pure functions.
#pragma once

#include <fork_proof/fork_proof.h>

namespace fork_proof {

// Checks entries [desde, end) of `log`, with `running` the digest that entry `desde` must
// chain to. Entries before `desde` are taken as already verified. Callers that hold a
// verified prefix use it to verify only what is new.
std::expected<void, VerificacionLog> verificar_tramo(const LogFirmado& log, size_t desde,
                                                     Hash running);
std::expected<void, VerificacionLog> verificar_tramo(const LogFirmado& log, size_t desde,
                                                     Hash running, crypto::Verifier& verificador);

// The walk of `detectar_fork` started at position `desde`, for callers that know the entries
// before it are identical in both logs.
std::optional<ForkProof> detectar_fork_desde(const LogFirmado& a, const LogFirmado& b,
                                             size_t desde);

}  // namespace fork_proof
