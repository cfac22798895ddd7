// What the text interface answers of a node's text, read without a bus: its characters, words,
// lines as the screen laid them out, and their boxes.
#include "lineas.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace dravel_atk {
namespace AYLLU_ARCHIVO_PRUEBA {

// "uno dos⏎tres cuatro" as a narrow box shows it: "uno " on the first line, "dos⏎" on the
// second, where the text breaks, then "tres " and "cuatro". Each line's box is 20 high.
const std::string kTexto = "uno dos\ntres cuatro";
Bounds en_fila(double fila) { return {10, 20 * fila, 60, 20 * fila + 20}; }
const std::vector<Renglon> kRenglones = {
    {0, en_fila(0)}, {4, en_fila(1)}, {8, en_fila(2)}, {13, en_fila(3)}};

using Consulta = std::variant<AtkTextGranularity, AtkTextBoundary>;

TEST(TextoLeido, EachQuestionAnswersTheStretchAroundTheOffset) {
  constexpr auto kLinea = ATK_TEXT_GRANULARITY_LINE;
  const struct {
    const char* caso;
    std::string texto;
    std::vector<Renglon> renglones;
    int offset;
    Consulta consulta;
    Tramo esperado;
  } casos[] = {
      {"a line the screen wrapped, with its space", kTexto, kRenglones, 3, kLinea, {0, 4}},
      {"a line that ends at a line break, with it", kTexto, kRenglones, 4, kLinea, {4, 8}},
      {"the last line, at the text's end", kTexto, kRenglones, 19, kLinea, {13, 19}},
      {"an offset before the text: the first line", kTexto, kRenglones, -5, kLinea, {0, 4}},
      {"an offset past the text: the last line", kTexto, kRenglones, 100, kLinea, {13, 19}},
      {"by its start, a line as by granularity",
       kTexto,
       kRenglones,
       9,
       ATK_TEXT_BOUNDARY_LINE_START,
       {8, 13}},
      {"by its end, a line the screen wrapped",
       kTexto,
       kRenglones,
       0,
       ATK_TEXT_BOUNDARY_LINE_END,
       {0, 4}},
      {"by its end, a line stops before its line break",
       kTexto,
       kRenglones,
       5,
       ATK_TEXT_BOUNDARY_LINE_END,
       {4, 7}},
      {"by its end, the next line starts with that break",
       kTexto,
       kRenglones,
       7,
       ATK_TEXT_BOUNDARY_LINE_END,
       {7, 13}},
      {"without lines of its own, the text is one line", kTexto, {}, 9, kLinea, {0, 19}},
      {"lines out of order or past the text are no lines",
       kTexto,
       {{0, en_fila(0)}, {8, en_fila(1)}, {4, en_fila(2)}, {30, en_fila(3)}},
       5,
       kLinea,
       {0, 8}},
      {"lines count characters, not bytes",
       "ñandú año",
       {{0, en_fila(0)}, {6, en_fila(1)}},
       7,
       kLinea,
       {6, 9}},
      {"a character", kTexto, kRenglones, 2, ATK_TEXT_GRANULARITY_CHAR, {2, 3}},
      {"at the text's end, no character", kTexto, kRenglones, 19, ATK_TEXT_BOUNDARY_CHAR, {19, 19}},
      {"a word, with the white space after it",
       kTexto,
       kRenglones,
       5,
       ATK_TEXT_GRANULARITY_WORD,
       {4, 8}},
      {"a sentence is the whole text",
       kTexto,
       kRenglones,
       5,
       ATK_TEXT_BOUNDARY_SENTENCE_START,
       {0, 19}},
      {"a paragraph is the whole text",
       kTexto,
       kRenglones,
       5,
       ATK_TEXT_GRANULARITY_PARAGRAPH,
       {0, 19}},
      {"a text that is not UTF-8 is empty",
       "uno \xff dos",
       {{0, en_fila(0)}, {4, en_fila(1)}},
       5,
       kLinea,
       {0, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const TextoLeido texto(c.texto, c.renglones);
    EXPECT_EQ(std::visit([&](auto consulta) { return texto.en(c.offset, consulta); }, c.consulta),
              c.esperado);
  }
}

TEST(TextoLeido, AStretchLiesInTheBoxesOfItsLines) {
  const TextoLeido texto(kTexto, kRenglones);
  EXPECT_EQ(texto.caja({0, 1}), en_fila(0));
  EXPECT_EQ(texto.caja({2, 6}), (Bounds{10, 0, 60, 40}));
  EXPECT_EQ(texto.caja({19, 19}), en_fila(3));
  // Without lines of its own, or without a box for its first line, a text is the node's.
  EXPECT_EQ(TextoLeido(kTexto, {}).caja({0, 1}), std::nullopt);
  EXPECT_EQ(TextoLeido(kTexto, {{4, en_fila(1)}}).caja({0, 6}), std::nullopt);
  EXPECT_EQ(TextoLeido(kTexto, {{4, en_fila(1)}}).caja({5, 6}), en_fila(1));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_atk
