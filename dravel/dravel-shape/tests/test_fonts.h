// A font collection over the embedded fonts only, set up as the typesetter sets it up, so
// that tests do not depend on the machine's installed fonts; and the embedded fonts'
// character maps read with FreeType, independently of the HarfBuzz the library shapes with,
// so that tests state what a font covers without naming a font version's repertoire.
#pragma once

#include <dravel_shape/collection.h>
#include <dravel_shape/embedded_fonts.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravel_shape::testing {

inline std::unique_ptr<FontCollection> embedded_collection() {
  auto fonts = std::make_unique<FontCollection>(SystemFonts::Skip);
  auto inter = fonts->register_fonts(embedded_font(EmbeddedFont::InterRegular));
  auto dejavu = fonts->register_fonts(embedded_font(EmbeddedFont::DejaVuSans));
  fonts->register_fonts(embedded_font(EmbeddedFont::LiberationMonoRegular));
  fonts->register_fonts(embedded_font(EmbeddedFont::LiberationMonoBold));
  auto symbola =
      fonts->register_fonts(embedded_font(EmbeddedFont::Symbola), LastResort::AfterSystemFonts);
  fonts->set_generic_families(GenericFamily::SansSerif, inter);
  fonts->set_generic_families(GenericFamily::Emoji, symbola);
  fonts->append_fallback_families(kScriptCommon, dejavu);
  return fonts;
}

// The character map and advances of one embedded font, as FreeType reads them.
class Cmap {
 public:
  explicit Cmap(EmbeddedFont font) {
    const auto bytes = embedded_font(font);
    if (FT_Init_FreeType(&library_) == 0)
      FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face_);
  }
  ~Cmap() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Cmap(const Cmap&) = delete;
  Cmap& operator=(const Cmap&) = delete;

  // The nominal glyph of the character; 0 when the font does not map it.
  std::uint32_t glyph(char32_t character) const {
    return face_ ? FT_Get_Char_Index(face_, character) : 0;
  }
  bool covers(char32_t character) const { return glyph(character) != 0; }
  // Every mapped character, in code point order.
  std::vector<char32_t> characters() const {
    std::vector<char32_t> result;
    if (!face_) return result;
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face_, &glyph); glyph != 0;
         c = FT_Get_Next_Char(face_, c, &glyph))
      result.push_back(static_cast<char32_t>(c));
    return result;
  }
  // The glyph's horizontal advance in font units, and the font's units per em.
  long advance(std::uint32_t glyph) const {
    FT_Fixed advance = 0;
    if (!face_ || FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return static_cast<long>(advance);
  }
  unsigned units_per_em() const { return face_ ? face_->units_per_EM : 0; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The character map of an embedded font, read once per test process.
inline const Cmap& cmap(EmbeddedFont font) {
  static const auto maps = [] {
    std::map<EmbeddedFont, std::unique_ptr<Cmap>> all;
    for (EmbeddedFont f :
         {EmbeddedFont::InterRegular, EmbeddedFont::DejaVuSans, EmbeddedFont::LiberationMonoRegular,
          EmbeddedFont::LiberationMonoBold, EmbeddedFont::Symbola})
      all[f] = std::make_unique<Cmap>(f);
    return all;
  }();
  return *maps.at(font);
}

// The embedded font a glyph run of embedded_collection() is set in; none for any other.
inline std::optional<EmbeddedFont> embedded_font_of(const Font& font) {
  const auto* bytes = font.data ? font.data->bytes().data() : nullptr;
  for (EmbeddedFont f :
       {EmbeddedFont::InterRegular, EmbeddedFont::DejaVuSans, EmbeddedFont::LiberationMonoRegular,
        EmbeddedFont::LiberationMonoBold, EmbeddedFont::Symbola})
    if (bytes == embedded_font(f).data()) return f;
  return std::nullopt;
}

// The embedded font that embedded_collection() should choose for a character in a family
// list naming the `listed` fonts, read from the character maps: the first listed font that
// has it; else the font of the text before it when that has it; else DejaVu Sans (the
// common script's fallback) for a character of the common script; else the first of Inter,
// DejaVu Sans and Liberation Mono that has it; else Symbola, kept for last.
inline std::optional<EmbeddedFont> expected_font(char32_t c, std::span<const EmbeddedFont> listed,
                                                 std::optional<EmbeddedFont> before = {}) {
  auto has = [&](EmbeddedFont font) { return cmap(font).covers(c); };
  for (EmbeddedFont font : listed)
    if (has(font)) return font;
  if (before && has(*before)) return before;
  UErrorCode status = U_ZERO_ERROR;
  if (uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_COMMON &&
      has(EmbeddedFont::DejaVuSans))
    return EmbeddedFont::DejaVuSans;
  for (EmbeddedFont font : {EmbeddedFont::InterRegular, EmbeddedFont::DejaVuSans,
                            EmbeddedFont::LiberationMonoRegular, EmbeddedFont::Symbola})
    if (has(font)) return font;
  return std::nullopt;
}

// The UTF-8 form of a sequence of characters.
inline std::string utf8(std::u32string_view characters) {
  std::string text;
  for (char32_t c : characters) {
    char bytes[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    text.append(bytes, length);
  }
  return text;
}

// The first character the font maps that meets the condition.
inline std::optional<char32_t> first_character(const Cmap& font,
                                               const std::function<bool(char32_t)>& condition) {
  for (char32_t c : font.characters())
    if (condition(c)) return c;
  return std::nullopt;
}

}  // namespace dravel_shape::testing
