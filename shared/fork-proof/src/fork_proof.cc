#include <fork_proof/fork_proof.h>

#include <algorithm>

#include "tramos.h"

namespace fork_proof {

namespace {

Seed hashed_seed(const Seed& semilla) { return format::cable::hash(semilla); }

// Entries judged per stretch of a log's verification.
constexpr size_t kTramo = size_t{1} << 13;

// Whether two entries give the same digest input, field by field; entries equal here have
// equal digests without hashing either.
bool same_digest_input(const EntradaFirmada& a, const EntradaFirmada& b) {
  return a.indice == b.indice && a.prev == b.prev && a.carga == b.carga;
}

}  // namespace

Hash EntradaFirmada::resumen(uint64_t indice, const Hash& prev, base::ByteView carga) {
  // Hashing the three parts in turn gives the digest of their concatenation without
  // copying the payload into a new buffer.
  uint8_t index_bytes[8];
  base::put_le<uint64_t>(index_bytes, indice);
  format::cable::Hasher hasher;
  hasher.update(index_bytes).update(prev).update(carga);
  return hasher.finalize();
}

bool EntradaFirmada::verificar_firma(const PublicKey& autor) const {
  return verificar_firma(autor, hash());
}

bool EntradaFirmada::verificar_firma(const PublicKey& autor, const Hash& digest) const {
  return crypto::verify(autor, digest, firma).has_value();
}

Hash LogFirmado::cabeza() const { return entradas.empty() ? Hash{} : entradas.back().hash(); }

std::expected<void, VerificacionLog> LogFirmado::verificar_desde(const Hash& raiz) const {
  crypto::Verifier verificador;
  return verificar_tramo(*this, 0, raiz, verificador);
}

std::expected<void, VerificacionLog> LogFirmado::verificar_desde(
    const Hash& raiz, crypto::Verifier& verificador) const {
  return verificar_tramo(*this, 0, raiz, verificador);
}

std::expected<void, VerificacionLog> verificar_tramo(const LogFirmado& log, size_t desde,
                                                     Hash running) {
  crypto::Verifier verificador;
  return verificar_tramo(log, desde, running, verificador);
}

std::expected<void, VerificacionLog> verificar_tramo(const LogFirmado& log, size_t desde,
                                                     Hash running, crypto::Verifier& verificador) {
  // Stretch by stretch: the digests and signatures of a stretch are checked ahead across
  // the threads, then its entries are judged in order, so the first fault is the one an
  // entry-by-entry check finds. A stretch bounds the checks wasted past a fault.
  std::vector<Hash> digests;
  std::vector<crypto::Verifier::Check> checks;
  for (size_t inicio = desde; inicio < log.entradas.size(); inicio += kTramo) {
    const size_t cuantas = std::min(kTramo, log.entradas.size() - inicio);
    const std::span<const EntradaFirmada> tramo(log.entradas.data() + inicio, cuantas);
    digests.resize(cuantas);
    verificador.for_ranges(cuantas, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) digests[k] = tramo[k].hash();
    });
    checks.clear();
    for (size_t k = 0; k < cuantas; ++k) checks.push_back({log.autor, digests[k], tramo[k].firma});
    const auto veredictos = verificador.verify_all(checks);
    for (size_t k = 0; k < cuantas; ++k) {
      if (tramo[k].indice != inicio + k)
        return std::unexpected(VerificacionLog::IndiceFueraDeOrden);
      if (tramo[k].prev != running) return std::unexpected(VerificacionLog::CadenaRota);
      if (!veredictos[k]) return std::unexpected(VerificacionLog::FirmaInvalida);
      running = digests[k];
    }
  }
  return {};
}

Escritor::Escritor(crypto::KeyPair par, const Hash& raiz)
    : par_(std::move(par)), raiz_(raiz), cabeza_(raiz) {
  log_.autor = par_.public_key();
}

Escritor Escritor::desde_semilla(const Seed& semilla) {
  return desde_semilla_con_raiz(semilla, Hash{});
}

Escritor Escritor::desde_semilla_con_raiz(const Seed& semilla, const Hash& raiz) {
  return Escritor(crypto::KeyPair::from_seed(hashed_seed(semilla)), raiz);
}

std::optional<Escritor> Escritor::desde_semilla_estandar_con_raiz(const Seed& semilla,
                                                                  const Hash& raiz) {
  if (semilla == Seed{}) return std::nullopt;
  return Escritor(crypto::KeyPair::from_seed(semilla), raiz);
}

std::optional<Escritor> Escritor::reanudar_desde(const Seed& semilla, LogFirmado log,
                                                 const Hash& raiz) {
  Escritor escritor = desde_semilla_con_raiz(semilla, raiz);
  if (escritor.log_.autor != log.autor) return std::nullopt;
  if (!log.verificar_desde(raiz)) return std::nullopt;
  escritor.log_ = std::move(log);
  escritor.cabeza_ = escritor.log_.entradas.empty() ? raiz : escritor.log_.entradas.back().hash();
  return escritor;
}

void Escritor::anexar(base::Bytes carga) {
  EntradaFirmada entrada;
  entrada.indice = log_.entradas.size();
  entrada.prev = cabeza_;
  entrada.carga = std::move(carga);
  const Hash digest = entrada.hash();
  entrada.firma = par_.sign(digest);
  log_.entradas.push_back(std::move(entrada));
  cabeza_ = digest;
}

Hash Escritor::cabeza() const { return cabeza_; }

bool ForkProof::verificar() const {
  if (a.indice != indice || b.indice != indice) return false;
  if (a.prev != prev || b.prev != prev) return false;
  const Hash digest_a = EntradaFirmada::resumen(indice, a.prev, a.carga);
  const Hash digest_b = EntradaFirmada::resumen(indice, b.prev, b.carga);
  if (digest_a == digest_b) return false;
  if (!a.verificar_firma(autor, digest_a)) return false;
  return b.verificar_firma(autor, digest_b);
}

std::optional<ForkProof> detectar_fork(const LogFirmado& a, const LogFirmado& b) {
  return detectar_fork_desde(a, b, 0);
}

std::optional<ForkProof> detectar_fork_desde(const LogFirmado& a, const LogFirmado& b,
                                             size_t desde) {
  if (a.autor != b.autor) return std::nullopt;
  const size_t common = std::min(a.entradas.size(), b.entradas.size());
  for (size_t i = desde; i < common; ++i) {
    const EntradaFirmada& entrada_a = a.entradas[i];
    const EntradaFirmada& entrada_b = b.entradas[i];
    if (same_digest_input(entrada_a, entrada_b)) continue;
    // Different inputs give different digests unless BLAKE3 collides; hashing here keeps
    // the comparison exactly the one of digests.
    if (entrada_a.hash() == entrada_b.hash()) continue;
    if (entrada_a.prev != entrada_b.prev) return std::nullopt;
    return ForkProof{.autor = a.autor,
                     .indice = entrada_a.indice,
                     .prev = entrada_a.prev,
                     .a = entrada_a,
                     .b = entrada_b};
  }
  return std::nullopt;
}

}  // namespace fork_proof
