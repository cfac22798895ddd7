// The sovereign counter: a monotonic counter its author keeps alone and that nobody can
// roll back unnoticed. Every spend is one signed entry (an `Avance`) in the epoch's signed
// log; the counter's state condenses into a signed epoch seal. Whoever holds two seals of
// one author can tell whether the second continues the first (`cotejar_sello`), and
// whoever holds an epoch's log can recompute its total (`reconstruir_gasto`).
//
// Each epoch's log is rooted at a genesis root binding the epoch number, the total carried
// in (the base) and the anchor, the hash of the previous epoch's seal:
//   BLAKE3("fork-proof::cuenta-soberana:genesis" | version 1 (u16 LE) | epoch (u64 LE) |
//          base (u64 LE) | anchor (32 bytes))
//
// A counter is a single-owner mutable value; seals are immutable values.
#pragma once

#include <fork_proof/fork_proof.h>
#include <format/campos.h>
#include <format/sello_epoca.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace fork_proof::monotonico {

using format::tipos::SelloEpoca;

inline constexpr std::string_view kEtiquetaGenesis = "fork-proof::cuenta-soberana:genesis";
inline constexpr uint16_t kVersionGenesis = 1;

// The genesis root of an epoch's log.
Hash raiz_cuenta(uint64_t epoca, uint64_t base, const Hash& ancla);

// The payload of every entry of a counter's log, exactly 48 bytes:
//   epoca (u64 LE) | cantidad (u64 LE) | referencia (32 bytes)
struct Avance {
  static constexpr size_t kLargo = 48;

  uint64_t epoca = 0;
  uint64_t cantidad = 0;
  Hash referencia{};

  base::Bytes a_carga() const;
  // Present only for exactly 48 bytes.
  static std::optional<Avance> de_carga(base::ByteView carga);

  friend bool operator==(const Avance&, const Avance&) = default;
};

class CuentaSoberana {
 public:
  // Epoch `epoca` with base 0 and no anchor.
  static CuentaSoberana nueva(const Seed& semilla, uint64_t epoca);
  // Epoch `epoca` carrying in `base`, with no anchor.
  static CuentaSoberana reanudar(const Seed& semilla, uint64_t epoca, uint64_t base);
  // Epoch `epoca` started after a seal: `base` is its total, `ancla` its hash.
  static CuentaSoberana reanudar_tras(const Seed& semilla, uint64_t epoca, uint64_t base,
                                      const Hash& ancla);

  // Appends one advance; the total saturates at 2^64 - 1 while the entry is still logged.
  void gastar(uint64_t cantidad) { gastar_por(Hash{}, cantidad); }
  void gastar_por(const Hash& referencia, uint64_t cantidad);

  // Deterministic: sealing the same state twice gives the same seal.
  SelloEpoca sellar() const;

  const Escritor& escritor() const { return escritor_; }
  uint64_t gastado() const { return gastado_; }
  uint64_t epoca() const { return epoca_; }
  uint64_t base() const { return base_; }
  const Hash& ancla() const { return ancla_; }

 private:
  CuentaSoberana(Escritor escritor, uint64_t epoca, uint64_t base, const Hash& ancla)
      : escritor_(std::move(escritor)), gastado_(base), epoca_(epoca), base_(base), ancla_(ancla) {}

  Escritor escritor_;
  uint64_t gastado_;
  uint64_t epoca_;
  uint64_t base_;
  Hash ancla_;
};

// The outcome of comparing an older seal with a newer one; the alternatives are in the
// order of the comparison's enumeration.
namespace cotejo_sello {
struct OtroAutor {
  friend bool operator==(const OtroAutor&, const OtroAutor&) = default;
};
struct FirmaInvalida {
  friend bool operator==(const FirmaInvalida&, const FirmaInvalida&) = default;
};
struct Avanza {
  friend bool operator==(const Avanza&, const Avanza&) = default;
};
// `antes` is the older seal's value and `despues` the newer one's, of the first quantity
// found going back: total spent, then epoch, then entry count.
struct Retrocede {
  uint64_t antes = 0;
  uint64_t despues = 0;
  using Campos = format::compact::Campos<&Retrocede::antes, &Retrocede::despues>;
  friend bool operator==(const Retrocede&, const Retrocede&) = default;
};
struct Fork {
  friend bool operator==(const Fork&, const Fork&) = default;
};
struct AvanzaSinEslabon {
  friend bool operator==(const AvanzaSinEslabon&, const AvanzaSinEslabon&) = default;
};
}  // namespace cotejo_sello

using CotejoSello =
    std::variant<cotejo_sello::OtroAutor, cotejo_sello::FirmaInvalida, cotejo_sello::Avanza,
                 cotejo_sello::Retrocede, cotejo_sello::Fork, cotejo_sello::AvanzaSinEslabon>;

CotejoSello cotejar_sello(const SelloEpoca& anterior, const SelloEpoca& nuevo,
                          const PublicKey& autor_esperado);

// True when the seal is by `autor_esperado`, of `epoca`, with total `gastado`, and its
// signature verifies.
bool sello_concuerda(const SelloEpoca& sello, uint64_t epoca, uint64_t gastado,
                     const PublicKey& autor_esperado);

// True when the seal's signature verifies under its own `autor`.
bool verificar_sello(const SelloEpoca& sello);

// The epoch's total recomputed from its log, or nothing when the log does not verify from
// the epoch's genesis root, an entry is not an advance of that epoch, or the total would
// overflow.
std::optional<uint64_t> reconstruir_gasto(const LogFirmado& log, uint64_t epoca, uint64_t base,
                                          const Hash& ancla);

}  // namespace fork_proof::monotonico
