// A certificate's token found in a text as mail and chat deliver it: alone, broken across
// lines at any width and with any line ends, among the words of a message, or quoted in a
// reply ("> " before each line, once or more). Whitespace inside the token is ignored, as
// readers of encoded text ignore it. Time and memory grow linearly with the text: each place a
// token may begin is judged in a bounded number of steps, and nothing is kept per word.
// Internal to the library. The functions are pure and safe from any thread; a `Palabras` is a
// value owned by one thread.
#pragma once

#include <base/bytes.h>
#include <marlit_core/tipos.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace ormelan_comandos::token {

// The words of a text, one at a time, between its White_Space characters (Unicode's, as a
// token is trimmed). At the start of a line the marks of a quoted reply, ">" once or more with
// or without blanks between them, part words as blanks do: no token holds a ">".
class Palabras {
 public:
  explicit Palabras(std::string_view texto) : texto_(texto) {}

  // The next word; none once the text is read.
  std::optional<std::string_view> siguiente();

 private:
  std::string_view texto_;
  size_t i_ = 0;
  bool al_empezar_la_linea_ = true;
};

// What a text holds: the first certificate whose token stands whole in it, and another,
// different one whose token comes after that one's, if there is one.
struct Hallazgo {
  marlit_core::tipos::Constancia constancia;
  std::optional<marlit_core::tipos::Constancia> otra;
};

// The certificates whose tokens a text holds whole, among its words: a run of words that is a
// token as a whole (a token alone, trimmed), or a token that begins where a word begins and
// ends where one ends, whose proof has no more steps than a book of 2^64 entries needs. A
// token given twice is one certificate. None when the text holds no token that reads.
std::optional<Hallazgo> buscar(std::string_view texto);

// The length of the compact encoding of the certificate at the start of `bytes`, as the search
// measures it without building it; none where the compact reader reads no certificate.
std::optional<size_t> largo_de_constancia(base::ByteView bytes);

}  // namespace ormelan_comandos::token
