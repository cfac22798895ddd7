// The verification of a book of minutes against the witness heads: the replay, what the heads
// tell beside it (how far the witness saw the book, a fork, the acts a book shorter than that
// lacks), the rows of its entered acts with their certificate tokens, and what a green
// verification keeps so that the next one, over the same book grown by some entries under the
// same heads, replays only the entries it gained.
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
#include <functional>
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

// How far the witness saw a book: the size of its largest head of the book (the later one on
// equal sizes), and when that head was anchored.
struct Alcance {
  uint64_t entradas = 0;
  uint64_t momento = 0;

  friend bool operator==(const Alcance&, const Alcance&) = default;
};

// Two heads of one book and size, signed by its key, with different roots: the book went on
// from one point by two roads. Either both heads are in the witness file (the witness kept the
// one it saw first, `momento_visto`, and refused the other, `momento_otro`), or the head is the
// witness's and the other side is the book itself, whose first `tamano` entries are not those
// the head covers (`momento_otro` is then the time of the book's entry at `tamano` − 1 when it
// is an act).
struct Bifurcacion {
  enum class Donde : uint8_t { EntreCabezas, ConElLibro };
  Donde donde = Donde::EntreCabezas;
  std::string libro;
  marlit_core::Clave llave{};
  uint64_t tamano = 0;
  uint64_t momento_visto = 0;
  std::optional<uint64_t> momento_otro;

  friend bool operator==(const Bifurcacion&, const Bifurcacion&) = default;
};

// What the folder kept of its book beside the witness file, which stands for the book as much as
// the witness does: the heads of the witness files set aside (read as far as they read, their
// signatures not yet checked), and the minutes whose bodies the content store keeps as entered,
// each by the seal an act enters them under and the assembly they are of. Only an entry stores
// such a body, so a book that lacks one lacks an act that was entered.
struct Rastro {
  struct Guardada {
    format::cable::Hash sello{};     // the content of the act that entered them
    format::cable::Hash asamblea{};  // the assembly they are of
    friend bool operator==(const Guardada&, const Guardada&) = default;
  };
  std::vector<marlit_core::tipos::Cabeza> apartadas;
  size_t archivos_apartados = 0;  // the witness files set aside, read or not
  std::vector<Guardada> guardadas;

  friend bool operator==(const Rastro&, const Rastro&) = default;
};

// What the witness heads, and what else the folder kept (`Rastro`), tell of a book beside its
// replay, judged over the heads of the book's own keys: how far the heads saw it, the first
// fork found, and, for a book shorter than what they saw (a copy put back that is older than
// the witness, another computer's book, or a file cut short), the acts they saw past its end:
// the last entry of each head that reaches past the book, by number; and the assemblies whose
// minutes the content store keeps as entered and the book does not hold.
struct Contraste {
  uint64_t entradas = 0;  // the book's own entries
  std::optional<Alcance> alcance;
  std::optional<Bifurcacion> bifurcacion;
  // Whether the book holds, as they cover it, the witness's heads of its keys no larger than
  // its entries that verified: false when one of them forks with the book.
  bool sostiene = true;
  std::vector<uint64_t> faltan;
  // The assemblies whose entered minutes the book lacks, in ascending order.
  std::vector<format::cable::Hash> sin_asiento;
  // For a book whose replay breaks: the time of the first head that saw the breaking entry
  // exactly as the book holds it, when one did and the rule it breaks lies in what the entry's
  // hash covers. No copy of the book mends it then: every copy that reaches that head holds it.
  std::optional<uint64_t> rotura_vista;

  // The heads saw the book hold more entries than it holds, or the folder keeps minutes entered
  // that it does not hold.
  bool corto() const { return (alcance && alcance->entradas > entradas) || !sin_asiento.empty(); }
  // Only the heads tell it: the witness, or a witness set aside, saw more entries.
  bool mas_visto() const { return alcance && alcance->entradas > entradas; }

  friend bool operator==(const Contraste&, const Contraste&) = default;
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
  // The contents of the kept entries' acts, sorted: what the minutes the folder keeps as entered
  // are looked for among.
  std::vector<format::cable::Hash> contenidos;
};

// The verdict of a book's replay: green with its summary, or red with the entry that breaks
// the chain and the rule it breaks.
using ResumenLibro =
    std::expected<marlit_core::verify::ResumenRegistro, marlit_core::verify::RojoRegistro>;

struct VerificacionLibro {
  bool hay_testigos = false;  // the witness holds some head of the book's keys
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
  // What the heads tell beside the replay. A book that forked or that is shorter than what the
  // witness saw gives no certificate of a fork's part and keeps nothing: the next verification
  // is whole.
  Contraste contraste;
  // The earliest time an act entered next may carry, as `Cadena::tope` gives it.
  std::optional<uint64_t> tope;
  std::optional<LibroVerificado> guardado;
};

// Replays the book of minutes `libro` against the witness that observes `leidas` in order,
// checking signatures on `verificador`. With `previo`, a verification of this book kept
// before: when `leidas` begins with the heads it read, the stored book begins with exactly
// its entries (the same count, byte for byte) and the heads that bound their acts are the
// same, only the entries past them are replayed, and its act rows are kept when the same
// head covers them; otherwise the whole book is verified. Either way the verdict and the
// rows are those of a whole verification.
// What the folder kept beside the witness, `rastro`, is judged against the book each time.
VerificacionLibro verificar_libro(const marlit_core::Registro& libro,
                                  std::vector<marlit_core::tipos::Cabeza> leidas,
                                  crypto::Verifier& verificador,
                                  std::optional<LibroVerificado> previo = std::nullopt,
                                  const Rastro& rastro = {});
// The same, with what the folder kept given by `rastro` once the replay is done, so that it is
// read meanwhile, beside the replay; called once.
VerificacionLibro verificar_libro(const marlit_core::Registro& libro,
                                  std::vector<marlit_core::tipos::Cabeza> leidas,
                                  crypto::Verifier& verificador,
                                  std::optional<LibroVerificado> previo,
                                  const std::function<const Rastro&()>& rastro);

// What a writer asks of a book before it enters an act: the verdict of `verificar_libro`, the
// same green or red, what the heads and the folder tell beside it, and `tope`, the earliest
// time an act entered next may carry: the latest of the times of the witness's heads of the
// book's name no larger than the book (the bound the replay holds that act to), of the book's
// last act, and of the heads of the witness files set aside, whose signatures hold. A witness
// file lost or set aside thus never lets an act be dated before what the book and the heads
// kept already show. Absent when none of them gives a time.
struct Cadena {
  ResumenLibro resumen;
  Contraste contraste;
  std::optional<uint64_t> tope;
};

// The replay against the witness that observes `leidas` in order, with no act rows and
// nothing kept, for whoever only asks whether the book verifies and may take an entry.
Cadena verificar_cadena(const marlit_core::Registro& libro,
                        std::span<const marlit_core::tipos::Cabeza> leidas,
                        crypto::Verifier& verificador, const Rastro& rastro = {});

// What the witness heads `leidas` and what else the folder kept tell of the book beside it,
// without its replay, for whoever only asks whether the book lacks what the folder shows: its
// keys as its log declares them, every entry taken as verified.
Contraste contrastar_libro(const marlit_core::Registro& libro,
                           std::span<const marlit_core::tipos::Cabeza> leidas,
                           const Rastro& rastro);

// How far the heads a folder kept saw a book that is not there: those of the book's name among
// `cabezas` (the witness file's) and, their signatures checked, among the heads set aside.
std::optional<Alcance> alcance_guardado(std::span<const marlit_core::tipos::Cabeza> cabezas,
                                        const Rastro& rastro);

// Lets `testigo` observe the heads in order and adds to `bifurcaciones` each fork its
// observations expose, with the times of both heads: what every witness of a book's heads
// keeps, never drops.
void observar_cabezas(marlit_core::verify::Testigo& testigo,
                      std::span<const marlit_core::tipos::Cabeza> cabezas,
                      std::vector<Bifurcacion>& bifurcaciones);

// The first head of `libro`'s keys among `cabezas` no larger than the book that does not cover
// the book's own first entries, as a fork with the book; none when every such head does. A
// head covers them when its last entry's hash is the book's entry's at its size, which the
// book's chain ties to every entry before it.
std::optional<Bifurcacion> contra_el_libro(const marlit_core::Registro& libro,
                                           std::span<const marlit_core::tipos::Cabeza> cabezas);

// How far the heads of the book's name among `cabezas` reach, whatever their key: what a
// witness saw of a book that cannot be read.
std::optional<Alcance> alcance_de(std::span<const marlit_core::tipos::Cabeza> cabezas);

// Whether the book's first `cabeza.tamano` entries are those the head covers: its last entry is
// the book's at its size and their Merkle root is its root. A head of the book's keys that the
// book so holds is the book's own: a certificate under it proves an act of this book, and so
// does any later head the book holds, which covers the same entries.
bool del_libro(const marlit_core::Registro& libro, const marlit_core::tipos::Cabeza& cabeza);

}  // namespace ormelan_libro
