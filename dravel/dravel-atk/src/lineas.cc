#include "lineas.h"

#include <algorithm>

namespace dravel_atk {
namespace {

// Whether the character ends a line wherever it stands: a line or paragraph separator.
bool parte_la_linea(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' || c == U'\u2028' ||
         c == U'\u2029';
}

}  // namespace

TextoLeido::TextoLeido(const std::string& texto, const std::vector<Renglon>& renglones) {
  if (g_utf8_validate(texto.data(), static_cast<gssize>(texto.size()), nullptr)) {
    for (const gchar* p = texto.c_str(); *p != '\0'; p = g_utf8_next_char(p))
      texto_.push_back(static_cast<char32_t>(g_utf8_get_char(p)));
  }
  inicios_.push_back(0);
  cajas_.emplace_back();
  // Only lines that follow one another inside the text are taken: a line that starts where
  // the one before it does, or past the text, is not one of its lines.
  for (const Renglon& r : renglones) {
    if (r.inicio == 0 && inicios_.size() == 1) {
      cajas_[0] = r.caja;
    } else if (r.inicio > static_cast<std::uint32_t>(inicios_.back()) && r.inicio < texto_.size()) {
      inicios_.push_back(static_cast<int>(r.inicio));
      cajas_.emplace_back(r.caja);
    }
  }
}

size_t TextoLeido::linea(int offset) const {
  const auto siguiente = std::upper_bound(inicios_.begin(), inicios_.end(), offset);
  return static_cast<size_t>(siguiente - inicios_.begin()) - 1;
}

int TextoLeido::fin_de_linea(size_t i) const {
  int fin = fin_de(i);
  if (i + 1 == inicios_.size()) return fin;
  if (fin > inicios_[i] && parte_la_linea(texto_[static_cast<size_t>(fin - 1)])) {
    --fin;
    // A carriage return and a line feed are one break.
    if (texto_[static_cast<size_t>(fin)] == U'\n' && fin > inicios_[i] &&
        texto_[static_cast<size_t>(fin - 1)] == U'\r')
      --fin;
  }
  return fin;
}

Tramo TextoLeido::en(int offset, AtkTextGranularity unidad) const {
  const int n = caracteres();
  const int at = std::clamp(offset, 0, n);
  switch (unidad) {
    case ATK_TEXT_GRANULARITY_CHAR:
      return {at, std::min(n, at + 1)};
    case ATK_TEXT_GRANULARITY_WORD: {
      // A word runs between white space, and takes the white space after it.
      const auto blanco = [&](int i) { return g_unichar_isspace(texto_[static_cast<size_t>(i)]); };
      int a = at;
      while (a > 0 && !blanco(a - 1)) --a;
      int b = at;
      while (b < n && !blanco(b)) ++b;
      while (b < n && blanco(b)) ++b;
      return {a, b};
    }
    case ATK_TEXT_GRANULARITY_LINE: {
      const size_t i = linea(at);
      return {inicios_[i], fin_de(i)};
    }
    default:
      return {0, n};
  }
}

Tramo TextoLeido::en(int offset, AtkTextBoundary limite) const {
  switch (limite) {
    case ATK_TEXT_BOUNDARY_CHAR:
      return en(offset, ATK_TEXT_GRANULARITY_CHAR);
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END:
      return en(offset, ATK_TEXT_GRANULARITY_WORD);
    case ATK_TEXT_BOUNDARY_LINE_START:
      return en(offset, ATK_TEXT_GRANULARITY_LINE);
    case ATK_TEXT_BOUNDARY_LINE_END: {
      const int at = std::clamp(offset, 0, caracteres());
      size_t i = 0;
      while (i + 1 < inicios_.size() && at >= fin_de_linea(i)) ++i;
      return {i == 0 ? 0 : fin_de_linea(i - 1), fin_de_linea(i)};
    }
    default:
      return en(offset, ATK_TEXT_GRANULARITY_PARAGRAPH);
  }
}

std::optional<Bounds> TextoLeido::caja(Tramo tramo) const {
  const int n = caracteres();
  const int a = std::clamp(tramo.inicio, 0, n);
  const int b = std::clamp(tramo.fin, a, n);
  const size_t primera = linea(a);
  const size_t ultima = b > a ? linea(b - 1) : primera;
  std::optional<Bounds> out;
  for (size_t i = primera; i <= ultima; ++i) {
    if (!cajas_[i]) return std::nullopt;
    const Bounds& c = *cajas_[i];
    out = out ? Bounds{std::min(out->x0, c.x0), std::min(out->y0, c.y0), std::max(out->x1, c.x1),
                       std::max(out->y1, c.y1)}
              : c;
  }
  return out;
}

}  // namespace dravel_atk
