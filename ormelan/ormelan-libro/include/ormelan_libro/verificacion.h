// The verification of a book of minutes against the witness heads: the replay, the rows of
// its entered acts with their certificate tokens, and what a green verification keeps so
// that the next one, over the same book grown by some entries under the same heads, replays
// only the entries it gained.
//
// Plain values and a function over them, safe from any thread; a kept verification belongs to
// its caller, who hands it to one verification at a time.
#pragma once

#include <crypto/verifier.h>
#include <format/cable.h>
#include <marlit_core/registro.h>
#include <marlit_core/tipos.h>
#include <marlit_core/verify.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ormelan_libro {

// An entered act of the book.
struct ActaDelLibro {
  std::string tipo;                  // the act's kind, "acta-asamblea" for minutes
  std::optional<std::string> token;  // the act's certificate token
  uint64_t numero = 0;               // the entry's position in the book's log

  friend bool operator==(const ActaDelLibro&, const ActaDelLibro&) = default;
};

// A book verified green, kept for the next verification: how many entries it held and the
// digest of their bytes, the witness heads read with the witness they made, the replay's
// state after those entries, and the act rows with the head that covered them.
struct LibroVerificado {
  uint64_t entradas = 0;
  format::cable::Hash huella{};
  std::vector<marlit_core::tipos::Cabeza> leidas;
  std::optional<size_t> cabeza_sin_firma;  // as `VerificacionLibro` tells it
  marlit_core::verify::Testigo testigo;
  // The (size, time) of this book's heads no larger than `entradas` − 1, sorted: those that
  // bound the time of the kept entries' acts.
  std::vector<std::pair<uint64_t, uint64_t>> topes;
  marlit_core::verify::RepasoParcial repaso;
  std::optional<marlit_core::tipos::Cabeza> mayor;
  std::vector<ActaDelLibro> actas;
};

// The verdict of a book's replay: green with its summary, or red with the entry that breaks
// the chain and the rule it breaks.
using ResumenLibro =
    std::expected<marlit_core::verify::ResumenRegistro, marlit_core::verify::RojoRegistro>;

struct VerificacionLibro {
  bool hay_testigos = false;  // the witness holds some head of the book
  // The first head read, by its place among them, that does not carry the signature of the
  // key it names: a head changed or damaged in its file, which the witness passed over.
  std::optional<size_t> cabeza_sin_firma;
  ResumenLibro resumen;
  // When green: every entered act in entry order, with the token of its certificate under
  // the witness's largest head (the later one on equal sizes) when that head reaches past
  // it, and what the next verification goes on from. When red: the acts of the entries
  // before the one that breaks the chain, which verified, each with the token under the
  // largest head that reaches past it and no further than those entries; nothing is kept.
  std::vector<ActaDelLibro> actas;
  std::optional<LibroVerificado> guardado;
};

// Replays the book of minutes `libro` against the witness that observes `leidas` in order,
// checking signatures on `verificador`. With `previo`, a verification of this book kept
// before: when `leidas` begins with the heads it read, the stored book begins with exactly
// its entries (the same count, byte for byte) and the heads that bound their acts are the
// same, only the entries past them are replayed, and its act rows are kept when the same
// head covers them; otherwise the whole book is verified. Either way the verdict and the
// rows are those of a whole verification.
VerificacionLibro verificar_libro(const marlit_core::Registro& libro,
                                  std::vector<marlit_core::tipos::Cabeza> leidas,
                                  crypto::Verifier& verificador,
                                  std::optional<LibroVerificado> previo = std::nullopt);

// The verdict alone of `verificar_libro` over the whole book, the same green or red: the
// replay against the witness that observes `leidas` in order, with no act rows and nothing
// kept, for whoever only asks whether the book verifies.
ResumenLibro verificar_cadena(const marlit_core::Registro& libro,
                              std::span<const marlit_core::tipos::Cabeza> leidas,
                              crypto::Verifier& verificador);

}  // namespace ormelan_libro
