// The log witness: a third party's record of the longest signed log and the latest epoch
// seal it has accepted from each author. Every newly observed log or seal is judged
// against what is held (new, nothing new, longer, fork, invalid; for seals also going back
// or skipping the link between epochs), and a held log only ever grows. A checkpoint is the
// short public summary of a log (author, entry count, head digest) that a witness hands out
// and compares with what it holds.
//
// A witness is a single-owner mutable value; observations apply one at a time.
#pragma once

#include <fork_proof/fork_proof.h>
#include <fork_proof/monotonico.h>
#include <format/campos.h>
#include <format/compact.h>
#include <format/sello_epoca.h>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace fork_proof::testigo {

using format::tipos::SelloEpoca;

// The compact form is the three fields in this order: author (32 raw bytes), entry count
// (varint), head (32 raw bytes; zero when the checkpoint covers no entry).
struct Checkpoint {
  PublicKey autor{};
  uint64_t entradas = 0;
  Hash cabeza{};

  using Campos =
      format::compact::Campos<&Checkpoint::autor, &Checkpoint::entradas, &Checkpoint::cabeza>;

  friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// The outcome of observing a log.
namespace veredicto {
struct Nuevo {
  friend bool operator==(const Nuevo&, const Nuevo&) = default;
};
struct SinNovedad {
  friend bool operator==(const SinNovedad&, const SinNovedad&) = default;
};
struct Extendido {
  uint64_t nuevas = 0;
  using Campos = format::compact::Campos<&Extendido::nuevas>;
  friend bool operator==(const Extendido&, const Extendido&) = default;
};
struct Fork {
  ForkProof prueba;
  friend bool operator==(const Fork&, const Fork&) = default;
};
struct Invalido {
  VerificacionLog fallo{};
  friend bool operator==(const Invalido&, const Invalido&) = default;
};
}  // namespace veredicto

using Veredicto = std::variant<veredicto::Nuevo, veredicto::SinNovedad, veredicto::Extendido,
                               veredicto::Fork, veredicto::Invalido>;

// The outcome of observing a seal. Its compact form is the alternative's index, then its
// fields as varints; a reader refuses an index above 6.
namespace veredicto_sello {
struct Nuevo {
  friend bool operator==(const Nuevo&, const Nuevo&) = default;
};
struct SinNovedad {
  friend bool operator==(const SinNovedad&, const SinNovedad&) = default;
};
struct Avanza {
  uint64_t delta = 0;
  using Campos = format::compact::Campos<&Avanza::delta>;
  friend bool operator==(const Avanza&, const Avanza&) = default;
};
// A step back, a fork and a bad signature are the comparison's own outcomes.
using monotonico::cotejo_sello::FirmaInvalida;
using monotonico::cotejo_sello::Fork;
using monotonico::cotejo_sello::Retrocede;
struct AvanzaSinEslabon {
  uint64_t delta = 0;
  using Campos = format::compact::Campos<&AvanzaSinEslabon::delta>;
  friend bool operator==(const AvanzaSinEslabon&, const AvanzaSinEslabon&) = default;
};
}  // namespace veredicto_sello

using VeredictoSello =
    std::variant<veredicto_sello::Nuevo, veredicto_sello::SinNovedad, veredicto_sello::Avanza,
                 veredicto_sello::Retrocede, veredicto_sello::Fork, veredicto_sello::FirmaInvalida,
                 veredicto_sello::AvanzaSinEslabon>;

// The outcome of comparing a checkpoint with the held log.
enum class Cotejo : uint8_t {
  Desconocido,  // no log of that author is held
  Coincide,     // the held log has exactly that head at that size
  Difiere,      // the held log has another head at that size
  Adelantado,   // the checkpoint covers more entries than are held
};

class Testigo {
 public:
  Veredicto observar_log(const LogFirmado& log);
  VeredictoSello observar_sello(const SelloEpoca& sello);

  std::optional<Checkpoint> checkpoint(const PublicKey& autor) const;
  Cotejo cotejar(const Checkpoint& checkpoint) const;

  const LogFirmado* log(const PublicKey& autor) const;
  const SelloEpoca* sello(const PublicKey& autor) const;

  // Everything held, in ascending order of author key.
  const std::map<PublicKey, LogFirmado>& logs() const { return logs_; }
  const std::map<PublicKey, SelloEpoca>& sellos() const { return sellos_; }

 private:
  std::map<PublicKey, LogFirmado> logs_;
  std::map<PublicKey, SelloEpoca> sellos_;
};

}  // namespace fork_proof::testigo
