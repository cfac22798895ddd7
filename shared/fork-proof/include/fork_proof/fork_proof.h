// The hash-chained signed log and its fork proofs.
//
// Entry i of a log carries its index, the previous hash (the digest of entry i - 1, or the
// log's root for entry 0), a payload and the author's Ed25519 signature of the entry's
// digest. The digest is BLAKE3 of
//   indice (u64 little-endian) | prev (32 bytes) | carga (the payload bytes)
// with no tag, version or length prefix. A fork is two entries the same author signed for
// the same position after the same history; `detectar_fork` finds one between two logs
// and `ForkProof::verificar` checks it without either log.
//
// Entries, logs and proofs are plain values. A writer is used by one owner at a time.
#pragma once

#include <base/bytes.h>
#include <crypto/ed25519.h>
#include <crypto/verifier.h>
#include <format/cable.h>
#include <format/campos.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace fork_proof {

using Hash = format::cable::Hash;
using PublicKey = crypto::PublicKey;
using Signature = crypto::Signature;
using Seed = crypto::Seed;

struct EntradaFirmada {
  uint64_t indice = 0;
  Hash prev{};
  base::Bytes carga;
  Signature firma{};

  // The digest of an entry with these fields.
  static Hash resumen(uint64_t indice, const Hash& prev, base::ByteView carga);
  Hash hash() const { return resumen(indice, prev, carga); }

  // True when `autor` is a curve point and `firma` verifies over the entry's digest.
  bool verificar_firma(const PublicKey& autor) const;
  // The same check over a digest the caller has already computed.
  bool verificar_firma(const PublicKey& autor, const Hash& digest) const;

  // Its compact form where an entry is stored whole: the four values in order, the
  // signature raw.
  using Campos = format::compact::Campos<&EntradaFirmada::indice, &EntradaFirmada::prev,
                                         &EntradaFirmada::carga, &EntradaFirmada::firma>;

  friend bool operator==(const EntradaFirmada&, const EntradaFirmada&) = default;
};

// Why a whole log does not verify.
enum class VerificacionLog : uint8_t {
  IndiceFueraDeOrden,  // an entry's index is not its position
  CadenaRota,          // an entry's previous hash is not the digest before it
  FirmaInvalida,       // the key or the signature does not verify
};

struct LogFirmado {
  PublicKey autor{};
  std::vector<EntradaFirmada> entradas;

  // The digest of the last entry, or 32 zero bytes for an empty log.
  Hash cabeza() const;

  // Checks every entry in order under `autor`, the first entry chained to `raiz`, and
  // reports the first fault. The signatures are checked ahead across the verifier's
  // threads; the verdict is the one of a check made entry by entry. Without a verifier, one
  // of the process's setting is made for the call.
  std::expected<void, VerificacionLog> verificar_desde(const Hash& raiz) const;
  std::expected<void, VerificacionLog> verificar_desde(const Hash& raiz,
                                                       crypto::Verifier& verificador) const;
  std::expected<void, VerificacionLog> verificar() const { return verificar_desde(Hash{}); }

  friend bool operator==(const LogFirmado&, const LogFirmado&) = default;
};

// The author's side of a log: the log, the key pair that signs it and its root.
class Escritor {
 public:
  // The Ed25519 seed is BLAKE3 of `semilla`; the root is 32 zero bytes.
  static Escritor desde_semilla(const Seed& semilla);
  static Escritor desde_semilla_con_raiz(const Seed& semilla, const Hash& raiz);
  // The Ed25519 seed is `semilla` as it is; an all-zero seed is refused.
  static std::optional<Escritor> desde_semilla_estandar_con_raiz(const Seed& semilla,
                                                                 const Hash& raiz);
  // Takes over `log` when the key derived from `semilla` (as in `desde_semilla`) is its
  // author and it verifies from `raiz`; the log is consumed either way.
  static std::optional<Escritor> reanudar_desde(const Seed& semilla, LogFirmado log,
                                                const Hash& raiz);
  static std::optional<Escritor> reanudar(const Seed& semilla, LogFirmado log) {
    return reanudar_desde(semilla, std::move(log), Hash{});
  }

  void anexar(base::Bytes carga);

  // The digest of the last entry, or the root while the log is empty.
  Hash cabeza() const;
  Signature firmar_mensaje(base::ByteView mensaje) const { return par_.sign(mensaje); }

  const LogFirmado& log() const { return log_; }
  const crypto::KeyPair& par() const { return par_; }
  const Hash& raiz() const { return raiz_; }

 private:
  Escritor(crypto::KeyPair par, const Hash& raiz);

  LogFirmado log_;
  crypto::KeyPair par_;
  Hash raiz_;
  // The digest of the last entry, kept so that appending does not rehash it.
  Hash cabeza_;
};

struct ForkProof {
  PublicKey autor{};
  uint64_t indice = 0;
  Hash prev{};
  EntradaFirmada a;
  EntradaFirmada b;

  // True when both entries sit at `indice` after `prev`, differ, and are signed by `autor`.
  bool verificar() const;

  friend bool operator==(const ForkProof&, const ForkProof&) = default;
};

// The proof of the first divergence between two logs by one author, when both entries
// there follow the same previous hash; nothing otherwise.
std::optional<ForkProof> detectar_fork(const LogFirmado& a, const LogFirmado& b);

}  // namespace fork_proof
