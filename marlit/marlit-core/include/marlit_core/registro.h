// One book of the registry: a name, a signed log whose payloads are registry payloads, and
// the key pair of the current chain key, which signs every new entry and every head.
//
// The registry only appends and checks nothing about what it appends; whether a log as a
// whole is sound is judged by replay (verify.h). The chain key starts as the log's author
// key and changes only when a handover declaring an incoming key is appended with
// `traspasar_rotando_a`, so the key lineage can be read from the log alone.
//
// A registry is a plain value: reads may share it, appends need it exclusively.
#pragma once

#include <fork_proof/fork_proof.h>
#include <fork_proof/testigo.h>
#include <marlit_core/error.h>
#include <marlit_core/gestion.h>
#include <marlit_core/llaves.h>
#include <marlit_core/merkle.h>
#include <marlit_core/tipos.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marlit_core {

using fork_proof::EntradaFirmada;
using fork_proof::LogFirmado;

// The chain keys of a log in order of declaration: its author, then every key a readable
// handover declares. Nothing is verified.
std::vector<Clave> linaje_de_llaves(const LogFirmado& log);
Clave llave_vigente_del_log(const LogFirmado& log);

struct Registro {
  std::string libro;
  LogFirmado log;
  Par par;  // its public key is llave_vigente_del_log(log)

  // An empty log authored by par_desde_semilla(semilla).
  static Registro nuevo(std::string libro, const Semilla& semilla);
  static std::expected<Registro, Error> desde_entradas(std::string libro, const Clave& genesis,
                                                       const Semilla& semilla,
                                                       std::vector<EntradaFirmada> entradas);
  // `SemillaAjena` when `par` does not hold the current chain key of the rebuilt log.
  static std::expected<Registro, Error> desde_entradas_con_par(
      std::string libro, const Clave& genesis, Par par, std::vector<EntradaFirmada> entradas);

  // Each appending operation returns the new entry's position.
  uint64_t anexar_bytes(base::Bytes carga);
  uint64_t anexar(const tipos::Carga& carga);
  uint64_t asentar(const Par& funcionario, tipos::Acto acto);
  uint64_t delegar(const Clave& funcionario, uint64_t desde, uint64_t hasta);
  uint64_t delegar_autorizada(tipos::Delegacion delegacion);
  // Appends the handover; the chain key does not change.
  uint64_t traspasar(gestion::Traspaso traspaso);
  std::expected<uint64_t, Error> traspasar_rotando(gestion::Traspaso traspaso,
                                                   const Semilla& semilla);
  // Appends the handover signed by the outgoing key, then signs with `entrante`;
  // `TraspasoSinLlaveEntrante` when it does not declare that key.
  std::expected<uint64_t, Error> traspasar_rotando_a(gestion::Traspaso traspaso, Par entrante);
  uint64_t gestion_genesis(std::vector<Clave> guardianes, uint32_t umbral, uint64_t momento,
                           std::span<const Par> firmantes);

  // The governance of the last readable handover, valid or not.
  std::optional<gestion::Gestion> gestion_vigente() const;

  // A head over the whole log signed with the current chain key.
  tipos::Cabeza anclar(uint64_t momento) const;
  // The certificate of entry `seq` under `cabeza`; none when the position is not below the
  // head's size or the head covers more entries than the log holds.
  std::optional<tipos::Constancia> constancia(uint64_t seq, const tipos::Cabeza& cabeza) const;

  fork_proof::testigo::Checkpoint checkpoint() const;
  std::vector<base::Bytes> cargas() const;
};

// Certificates of many entries under one head, cut from a Merkle tree built once; each
// certificate is the one `Registro::constancia` gives. It copies what it needs, so the
// registry may change afterwards.
class EmisorConstancias {
 public:
  EmisorConstancias(const Registro& registro, tipos::Cabeza cabeza);

  std::optional<tipos::Constancia> constancia(uint64_t seq) const;

 private:
  std::string libro_;
  tipos::Cabeza cabeza_;
  bool cubre_el_log_;
  std::vector<Hash> hashes_;
  merkle::Arbol arbol_;
};

namespace compromiso {

// BLAKE3(sal | bytes).
Hash comprometer(base::ByteView bytes, const Hash& sal);
bool abrir(const Hash& compromiso, base::ByteView bytes, const Hash& sal);

}  // namespace compromiso

}  // namespace marlit_core
