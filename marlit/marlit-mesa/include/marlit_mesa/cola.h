// The desk's queue: plain acts, the entry numbers given as references on the command line,
// and the entered acts of a registry's log as rows.
//
// Pure functions over values; safe from any thread.
#pragma once

#include <fork_proof/fork_proof.h>
#include <marlit_core/tipos.h>
#include <marlit_mesa/error.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlit_mesa::cola {

using marlit_core::Hash;

// One entered act of the log.
struct ActoRow {
  uint64_t seq = 0;  // the entry's position, from 0
  std::string tipo;
  uint64_t momento = 0;
  Hash contenido{};
  std::string texto;  // the content's text when the caller's lookup knows it

  friend bool operator==(const ActoRow&, const ActoRow&) = default;
};

// An act with these fields and no place and no deferral.
marlit_core::tipos::Acto acto_simple(std::string_view libro, std::string_view tipo,
                                     const Hash& contenido, uint64_t momento,
                                     std::vector<Hash> referencias);

// The entry hashes named by a comma-separated list of positions, in its order, repetitions
// kept; blank pieces are skipped. Fails with `RefNoEsSeq` for a piece that is not an
// unsigned 64-bit decimal number, and `RefFueraDelLog` for a position beyond the log.
std::expected<std::vector<Hash>, Error> parse_refs(const fork_proof::LogFirmado& log,
                                                   std::string_view texto);

using Consulta = std::function<std::optional<std::string>(const Hash&)>;

// One row per entry whose payload reads as an entered act, in log order; `texto` is empty.
std::vector<ActoRow> cola_de(const fork_proof::LogFirmado& log);
// The same, with `texto` the lookup's answer for the content, or empty.
std::vector<ActoRow> cola_de_con(const fork_proof::LogFirmado& log, const Consulta& consulta);

}  // namespace marlit_mesa::cola
