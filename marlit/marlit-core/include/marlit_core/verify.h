// Verification of a registry: the replay of a whole log into a summary or a red verdict,
// the witness that keeps the heads it has seen and exposes forks, attestations of heads
// by witnesses, and the verification of an inclusion certificate into a red, amber or
// green verdict.
//
// Replay and certificate verification are pure. A witness only grows: queries may share
// it, observations need it exclusively.
#pragma once

#include <crypto/verifier.h>
#include <fork_proof/fork_proof.h>
#include <marlit_core/llaves.h>
#include <marlit_core/tipos.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace marlit_core::verify {

using tipos::Cabeza;
using tipos::Constancia;

// The first rule a log breaks, at the position `seq` of the offending entry.
struct RojoRegistro {
  enum class Regla : uint8_t {
    SeqNoConsecutiva,
    CadenaRota,
    FirmaCadenaInvalida,
    CargaIlegible,
    FirmaFuncionarioInvalida,
    ActoSinDelegacion,
    DelegacionNoAutorizada,
    DelegacionVencida,
    DelegacionRevocada,  // carries revocada_en
    Antedatacion,        // carries timestamp and tope
    GestionInvalida,
    EpocaFueraDeOrden,
    TraspasoNoAutorizado,
    FirmaDeGestionSaliente,
  };

  Regla regla;
  uint64_t seq = 0;
  uint64_t revocada_en = 0;
  uint64_t timestamp = 0;
  uint64_t tope = 0;

  // The verdict's text as users see it, e.g. "CadenaRota { seq: 3 }".
  std::string display() const;

  friend bool operator==(const RojoRegistro&, const RojoRegistro&) = default;
};

struct ResumenRegistro {
  std::string libro;
  uint64_t entradas = 0;
  uint64_t actos = 0;
  uint64_t delegaciones = 0;
  uint64_t revocaciones = 0;
  std::vector<std::pair<std::string, uint64_t>> actos_por_libro;  // by first appearance
  std::optional<uint64_t> epoca;
  size_t num_guardianes = 0;
  Clave llave_genesis{};
  Clave llave_vigente{};

  friend bool operator==(const ResumenRegistro&, const ResumenRegistro&) = default;
};

// Where a replay stands after judging a log's first `entradas` entries green: the summary
// so far and what the later entries are judged against. A plain value: a caller may keep
// it and replay from it the entries that a log grown since then adds.
struct RepasoParcial {
  struct Gestion {
    std::vector<Clave> guardianes;
    uint32_t umbral = 0;
    uint64_t epoca = 0;
    friend bool operator==(const Gestion&, const Gestion&) = default;
  };

  uint64_t entradas = 0;
  ResumenRegistro resumen;
  Clave vigente{};
  std::vector<Clave> retiradas;
  Hash corrida{};  // the digest of the last entry judged; zero before the first
  std::optional<Gestion> gestion;
  // Windows of the delegations seen, and the earliest revocation seen, per official and book.
  std::unordered_map<std::string, std::vector<std::pair<uint64_t, uint64_t>>> delegaciones;
  std::unordered_map<std::string, uint64_t> revocaciones;
  std::unordered_map<std::string, size_t> indice_de_libro;

  // The state before the first entry of a log of book `libro` by `autor`.
  static RepasoParcial inicial(std::string_view libro, const Clave& autor);
};

// Replays `log` from its first entry, trusting only its author key. `cabezas` are the
// published heads; those of book `libro` bound the time of later acts. One pass: linear
// in the entries plus the heads. The signatures are checked ahead across the verifier's
// threads and the entries judged in order, so the verdict is the one of an entry-by-entry
// replay. Without a verifier, one of the process's setting is made for the call; a caller
// that also checks the same signatures elsewhere within one load passes its own.
std::expected<ResumenRegistro, RojoRegistro> verificar_registro(const fork_proof::LogFirmado& log,
                                                                std::string_view libro,
                                                                std::span<const Cabeza> cabezas);
std::expected<ResumenRegistro, RojoRegistro> verificar_registro(const fork_proof::LogFirmado& log,
                                                                std::string_view libro,
                                                                std::span<const Cabeza> cabezas,
                                                                crypto::Verifier& verificador);
// Replays the entries of `log` past the `parcial.entradas` that `parcial` has judged, on
// from its state, and leaves in `parcial` the state after the whole log when it is green
// (unspecified when red). The verdict is the one `verificar_registro` gives the whole log
// provided the first entries of `log` are, byte for byte, those `parcial` judged, and the
// heads of book `libro` among `cabezas` no larger than `parcial.entradas - 1` are those it
// judged them against; checking that is the caller's. A log shorter than those entries is
// replayed whole from a fresh state.
std::expected<ResumenRegistro, RojoRegistro> continuar_registro(const fork_proof::LogFirmado& log,
                                                                std::string_view libro,
                                                                std::span<const Cabeza> cabezas,
                                                                crypto::Verifier& verificador,
                                                                RepasoParcial& parcial);

// A witness's signed statement that it saw a head at a time.
struct Atestacion {
  Cabeza cabeza;
  uint64_t momento = 0;
  Clave testigo{};
  Firma firma{};

  static Atestacion crear(const Par& par, Cabeza cabeza, uint64_t momento);
  // BLAKE3(cabeza.canonico() | momento as 8 bytes little-endian).
  static Hash canonico(const Cabeza& cabeza, uint64_t momento);
  bool verificar() const;

  friend bool operator==(const Atestacion&, const Atestacion&) = default;
};

struct EvidenciaBifurcacion {
  std::string libro;
  uint64_t tamano = 0;
  Hash raiz_vista{};
  Hash raiz_nueva{};

  friend bool operator==(const EvidenciaBifurcacion&, const EvidenciaBifurcacion&) = default;
};

struct AtestacionRechazada {
  friend bool operator==(const AtestacionRechazada&, const AtestacionRechazada&) = default;
};
struct AtestacionAceptada {
  friend bool operator==(const AtestacionAceptada&, const AtestacionAceptada&) = default;
};
using ResultadoAtestacion =
    std::variant<AtestacionRechazada, EvidenciaBifurcacion, AtestacionAceptada>;

// What a witness knows of a head. `PasadaDeLargo`: it saw the registry at or below the head's
// size and past it, never the head. `Posterior`: every head it holds of the registry is larger,
// so it began to watch after this head and never saw the registry grow past it.
enum class Hallazgo : uint8_t {
  Vista,
  Ausente,
  SoloEmisor,
  Atrasado,
  PasadaDeLargo,
  Bifurcada,
  Posterior,
};

struct Consulta {
  Hallazgo hallazgo;
  uint64_t alcance = 0;  // the largest size seen of the head's registry
  uint64_t desde = 0;    // the smallest, for `Posterior`

  friend bool operator==(const Consulta&, const Consulta&) = default;
};

class Testigo {
 public:
  // Stores a correctly self-signed head not held yet; returns the evidence when a held head
  // of the same book, key and size has another root (the new head is then not stored).
  std::optional<EvidenciaBifurcacion> observar(Cabeza cabeza);
  ResultadoAtestacion observar_atestiguada(Atestacion atestacion);

  bool atestada(const Cabeza& cabeza) const;
  // The keys of the attestations of exactly `cabeza` by neither `autoridad` nor the head's
  // own key, ascending, each once.
  std::vector<Clave> avales(const Cabeza& cabeza, const Clave& autoridad) const;
  Consulta consulta(const Cabeza& cabeza, const Clave& autoridad) const;

  const std::vector<Cabeza>& cabezas() const { return cabezas_; }
  const std::vector<Atestacion>& atestaciones() const { return atestaciones_; }

 private:
  std::vector<Cabeza> cabezas_;
  std::vector<Atestacion> atestaciones_;
  // Held heads by book, key and size, so that observing is not a scan of every head.
  std::unordered_map<std::string, std::vector<size_t>> por_altura_;
};

enum class MotivoRojo : uint8_t {
  FirmaAjena,
  NoIncluido,
  FueraDeCabeza,
  CabezaDesconocida,
  Bifurcacion
};
std::string_view display(MotivoRojo motivo);

struct MotivoAmbar {
  enum class Tipo : uint8_t { SinTestigo, AutoAtestada, TestigoAtrasado, TestigoPosterior };
  Tipo tipo;
  // For TestigoAtrasado, the largest size the witness saw; for TestigoPosterior, the smallest.
  uint64_t alcance = 0;

  std::string display() const;
  friend bool operator==(const MotivoAmbar&, const MotivoAmbar&) = default;
};
std::string display(const MotivoAmbar& motivo);

struct Verde {
  uint64_t seq = 0;
  uint64_t momento = 0;
  uint64_t tamano = 0;
  friend bool operator==(const Verde&, const Verde&) = default;
};
struct Ambar {
  MotivoAmbar motivo;
  uint64_t seq = 0;
  uint64_t momento = 0;
  uint64_t tamano = 0;
  friend bool operator==(const Ambar&, const Ambar&) = default;
};
struct Rojo {
  MotivoRojo motivo;
  friend bool operator==(const Rojo&, const Rojo&) = default;
};
using VeredictoConstancia = std::variant<Verde, Ambar, Rojo>;

// Checks the head's signature by `autoridad`, the position, the book and the shape of the
// proof against the position, and the Merkle path; then the witness's view decides.
VeredictoConstancia verificar_constancia(const Constancia& constancia, const Clave& autoridad,
                                         const Testigo& testigo);

}  // namespace marlit_core::verify
