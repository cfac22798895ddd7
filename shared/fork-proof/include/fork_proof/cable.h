// The exchange layer of the signed-log library: byte forms of signed logs, fork proofs,
// checkpoints and whole witnesses, the request and response messages of a log mirror,
// and the mirror's request handler. There is no transport here: bytes and values in,
// bytes and values out.
//
// Every form uses the compact encoding. Log entries travel as mirror records whose
// signature is a byte string (varint length, then the bytes); turning one back into an
// entry checks that it is 64 bytes long. Every decoder reads one record from the start of
// its input and ignores whatever follows.
//
// Records are plain values; a server is a single-owner mutable value that serves one
// request at a time.
#pragma once

#include <fork_proof/fork_proof.h>
#include <fork_proof/testigo.h>
#include <format/campos.h>
#include <format/compact.h>
#include <format/sello_epoca.h>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fork_proof::cable {

using format::tipos::SelloEpoca;

// A failure to read (or write) a byte form. `texto` is the decoder's failure text, or
// "firma no es de 64 bytes" for an entry whose signature has another length.
struct ErrorCable {
  std::string texto;

  static ErrorCable de(format::compact::Error error);
  std::string display() const;

  friend bool operator==(const ErrorCable&, const ErrorCable&) = default;
};

template <typename T>
using Resultado = std::expected<T, ErrorCable>;

// One log entry: index (varint), previous hash (32 raw bytes), payload and signature
// (byte strings).
struct EntradaMirror {
  uint64_t indice = 0;
  Hash prev{};
  base::Bytes carga;
  base::Bytes firma;

  static EntradaMirror de_entrada(const EntradaFirmada& entrada);
  Resultado<EntradaFirmada> a_entrada() &&;

  using Campos = format::compact::Campos<&EntradaMirror::indice, &EntradaMirror::prev,
                                         &EntradaMirror::carga, &EntradaMirror::firma>;

  friend bool operator==(const EntradaMirror&, const EntradaMirror&) = default;
};

// A log: author (32 raw bytes), then the list of entries.
struct LogMirror {
  PublicKey autor{};
  std::vector<EntradaMirror> entradas;

  static LogMirror de(const LogFirmado& log);
  // Fails with the first entry that does not convert, entries taken in order.
  Resultado<LogFirmado> a_log() &&;

  using Campos = format::compact::Campos<&LogMirror::autor, &LogMirror::entradas>;
};

// A fork proof: author, index, common previous hash, then the two entries.
struct PruebaMirror {
  PublicKey autor{};
  uint64_t indice = 0;
  Hash prev{};
  EntradaMirror a;
  EntradaMirror b;

  static PruebaMirror de(const ForkProof& prueba);
  Resultado<ForkProof> a_prueba() &&;

  using Campos = format::compact::Campos<&PruebaMirror::autor, &PruebaMirror::indice,
                                         &PruebaMirror::prev, &PruebaMirror::a, &PruebaMirror::b>;
};

// A witness: the list of held logs, then the list of held seals, both in ascending order
// of author key.
struct TestigoMirror {
  std::vector<LogMirror> logs;
  std::vector<SelloEpoca> sellos;

  using Campos = format::compact::Campos<&TestigoMirror::logs, &TestigoMirror::sellos>;
};

// Encoding into a growing buffer cannot fail, so the writers return the bytes directly.
base::Bytes exportar_log(const LogFirmado& log);
// Decodes and converts; verifies nothing (the witness does).
Resultado<LogFirmado> importar_log(base::ByteView bytes);
base::Bytes exportar_prueba(const ForkProof& prueba);
// Decodes and converts; the proof is not verified (`ForkProof::verificar` does that).
Resultado<ForkProof> importar_prueba(base::ByteView bytes);
base::Bytes exportar_testigo(const testigo::Testigo& testigo);
// Rebuilds a witness by observing every log, then every seal, of the export. Bytes that
// are a bare list of log mirrors and nothing more (the form of a witness holding logs
// only) give a witness with those logs and no seals; anything else that does not decode
// as a whole witness is refused.
Resultado<testigo::Testigo> importar_testigo(base::ByteView bytes);
base::Bytes checkpoint_a_bytes(const testigo::Checkpoint& checkpoint);
Resultado<testigo::Checkpoint> checkpoint_desde_bytes(base::ByteView bytes);

// Requests to a mirror; the alternatives are in the order of their wire index.
namespace peticion {
struct Publicar {
  base::Bytes log;  // a log in its mirror form, as `exportar_log` makes it
  using Campos = format::compact::Campos<&Publicar::log>;
  friend bool operator==(const Publicar&, const Publicar&) = default;
};
struct PedirCheckpoint {
  PublicKey autor{};
  using Campos = format::compact::Campos<&PedirCheckpoint::autor>;
  friend bool operator==(const PedirCheckpoint&, const PedirCheckpoint&) = default;
};
struct PedirPrueba {
  PublicKey autor{};
  using Campos = format::compact::Campos<&PedirPrueba::autor>;
  friend bool operator==(const PedirPrueba&, const PedirPrueba&) = default;
};
struct PublicarSello {
  SelloEpoca sello;
  using Campos = format::compact::Campos<&PublicarSello::sello>;
  friend bool operator==(const PublicarSello&, const PublicarSello&) = default;
};
struct PedirSello {
  PublicKey autor{};
  using Campos = format::compact::Campos<&PedirSello::autor>;
  friend bool operator==(const PedirSello&, const PedirSello&) = default;
};
}  // namespace peticion

struct Peticion {
  std::variant<peticion::Publicar, peticion::PedirCheckpoint, peticion::PedirPrueba,
               peticion::PublicarSello, peticion::PedirSello>
      valor;

  static Peticion publicar(const LogFirmado& log);

  base::Bytes a_bytes() const;
  static Resultado<Peticion> desde_bytes(base::ByteView bytes);

  using Campos = format::compact::Campos<&Peticion::valor>;

  friend bool operator==(const Peticion&, const Peticion&) = default;
};

// The wire form of a log verdict: the witness's verdict without the fork proof and
// without which check failed.
namespace veredicto_wire {
using testigo::veredicto::Extendido;
using testigo::veredicto::Nuevo;
using testigo::veredicto::SinNovedad;
struct Fork {
  friend bool operator==(const Fork&, const Fork&) = default;
};
struct Invalido {
  friend bool operator==(const Invalido&, const Invalido&) = default;
};
}  // namespace veredicto_wire

using VeredictoWire =
    std::variant<veredicto_wire::Nuevo, veredicto_wire::SinNovedad, veredicto_wire::Extendido,
                 veredicto_wire::Fork, veredicto_wire::Invalido>;

// Responses of a mirror; the alternatives are in the order of their wire index.
namespace respuesta {
struct Veredicto {
  VeredictoWire veredicto;
  using Campos = format::compact::Campos<&Veredicto::veredicto>;
  friend bool operator==(const Veredicto&, const Veredicto&) = default;
};
struct Checkpoint {
  std::optional<testigo::Checkpoint> checkpoint;
  using Campos = format::compact::Campos<&Checkpoint::checkpoint>;
  friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};
struct Prueba {
  std::optional<base::Bytes> prueba;  // a fork proof in its mirror form
  using Campos = format::compact::Campos<&Prueba::prueba>;
  friend bool operator==(const Prueba&, const Prueba&) = default;
};
struct VeredictoSello {
  testigo::VeredictoSello veredicto;
  using Campos = format::compact::Campos<&VeredictoSello::veredicto>;
  friend bool operator==(const VeredictoSello&, const VeredictoSello&) = default;
};
struct Sello {
  std::optional<SelloEpoca> sello;
  using Campos = format::compact::Campos<&Sello::sello>;
  friend bool operator==(const Sello&, const Sello&) = default;
};
struct Error {
  std::string texto;
  using Campos = format::compact::Campos<&Error::texto>;
  friend bool operator==(const Error&, const Error&) = default;
};
}  // namespace respuesta

struct Respuesta {
  std::variant<respuesta::Veredicto, respuesta::Checkpoint, respuesta::Prueba,
               respuesta::VeredictoSello, respuesta::Sello, respuesta::Error>
      valor;

  base::Bytes a_bytes() const;
  static Resultado<Respuesta> desde_bytes(base::ByteView bytes);

  using Campos = format::compact::Campos<&Respuesta::valor>;

  friend bool operator==(const Respuesta&, const Respuesta&) = default;
};

// A log mirror: a witness that answers requests, and the last fork proof found for each
// author (proofs are kept here, not by the witness, and never removed).
class Servidor {
 public:
  Respuesta atender(const Peticion& peticion);

  const testigo::Testigo& testigo() const { return testigo_; }
  const std::map<PublicKey, ForkProof>& pruebas() const { return pruebas_; }

 private:
  testigo::Testigo testigo_;
  std::map<PublicKey, ForkProof> pruebas_;
};

}  // namespace fork_proof::cable
