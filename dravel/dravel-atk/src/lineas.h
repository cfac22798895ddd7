// How a reader moves through a node's text through the text interface: by its characters, its
// words, its lines as the screen lays them out, and the whole of it. Offsets count characters
// (code points), as ATK's do. Pure C++ over values, with no ATK object and no bus, so that what
// each question answers is checked without a reader.
//
// Thread-safety: plain values.
#pragma once

#include <atk/atk.h>

#include <optional>
#include <string>
#include <vector>

#include "dravel_atk/arbol.h"

namespace dravel_atk {

// The characters [inicio, fin) of a text.
struct Tramo {
  int inicio = 0;
  int fin = 0;
  friend bool operator==(const Tramo&, const Tramo&) = default;
};

// A node's text as a reader reads it: its characters, and its lines. The lines are those the
// screen laid the text out in (each from its first character); without them, or where they do
// not fit the text, the text is one line in the node's box. A text that is not UTF-8 reads as
// empty.
class TextoLeido {
 public:
  TextoLeido(const std::string& texto, const std::vector<Renglon>& renglones);

  int caracteres() const { return static_cast<int>(texto_.size()); }
  // The stretch of `unidad` around `offset`, which is taken into the text: a character, a word
  // with the white space after it, the line as the screen shows it (with the space or the
  // line break it ends at), or the whole text for a sentence or a paragraph.
  Tramo en(int offset, AtkTextGranularity unidad) const;
  // The same by a boundary, as `get_text_at_offset` answers: a line from its start to the
  // next line's start, or from the previous line's end to its own end (a line ends before the
  // line break that closes it); a sentence is the whole text.
  Tramo en(int offset, AtkTextBoundary limite) const;
  // The box of the lines the stretch takes (of the line at its start when it is empty), in
  // window pixels; none when the text has no lines of its own: it is the node's.
  std::optional<Bounds> caja(Tramo tramo) const;

 private:
  // The line that holds the character at `offset` (the last one for the text's end).
  size_t linea(int offset) const;
  // The end of line i: where the next one starts, less the line break that closes it.
  int fin_de_linea(size_t i) const;
  int fin_de(size_t i) const { return i + 1 < inicios_.size() ? inicios_[i + 1] : caracteres(); }

  std::u32string texto_;
  std::vector<int> inicios_;                  // the first is 0
  std::vector<std::optional<Bounds>> cajas_;  // one per line
};

}  // namespace dravel_atk
