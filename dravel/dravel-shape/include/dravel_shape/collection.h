// The font collection: the families a layout can use and the rules for falling back.
//
// A collection holds the installed fonts that fontconfig reports (unless discovery is
// skipped) and the fonts registered from memory, grouped by family name; the member lists of
// the generic families; per-script fallback lists; and the per-character fallback that
// finds a face covering a character the requested families lack. Installed files are mapped
// on first use. A collection is used by one thread at a time; it is not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dravel_shape/family_list.h"
#include "dravel_shape/font.h"

typedef struct hb_font_t hb_font_t;

namespace dravel_shape {

using FamilyId = std::uint32_t;
using FaceId = std::uint32_t;

enum class SystemFonts : std::uint8_t {
  Discover,  // list the installed fonts and the generic aliases through fontconfig
  Skip,      // only fonts registered from memory; results do not depend on the machine
};

// An ISO 15924 script code such as "Latn", "Arab" or "Zyyy" (common), packed into a word.
struct Script {
  std::uint32_t tag = 0;

  static constexpr Script from_code(std::string_view code) {
    std::uint32_t tag = 0;
    for (std::size_t i = 0; i < 4; ++i)
      tag = (tag << 8) | static_cast<unsigned char>(i < code.size() ? code[i] : ' ');
    return Script{tag};
  }
  friend bool operator==(Script, Script) = default;
};
inline constexpr Script kScriptCommon = Script::from_code("Zyyy");
inline constexpr Script kScriptInherited = Script::from_code("Zinh");

// Where a registered font stands in the search for a face covering a character that no
// requested family covers.
enum class LastResort : std::uint8_t {
  BeforeSystemFonts,  // asked before the installed fonts, in registration order
  AfterSystemFonts,   // asked only when no installed font covers the character
};

class FontCollection {
 public:
  explicit FontCollection(SystemFonts system_fonts = SystemFonts::Discover);
  ~FontCollection();
  FontCollection(const FontCollection&) = delete;
  FontCollection& operator=(const FontCollection&) = delete;

  // Registers every face of a font file held in memory for the life of the process, without
  // copying it, and returns the families it adds to (in face order, without repeats). A file
  // that is not a font yields no family. Registered faces take precedence over installed
  // faces with the same attributes.
  std::vector<FamilyId> register_fonts(std::span<const std::uint8_t> static_bytes,
                                       LastResort order = LastResort::BeforeSystemFonts);
  std::vector<FamilyId> register_fonts(std::shared_ptr<const FontData> data,
                                       LastResort order = LastResort::BeforeSystemFonts);

  std::size_t family_count() const { return families_.size(); }
  std::string_view family_name(FamilyId family) const { return families_[family].name; }
  // The family with that name, compared without regard to ASCII case.
  std::optional<FamilyId> family_by_name(std::string_view name) const;

  // Members of a generic family, in order of preference; editable.
  std::span<const FamilyId> generic_families(GenericFamily generic) const;
  void set_generic_families(GenericFamily generic, std::vector<FamilyId> families);

  // Fallback families for a script, in order of preference; editable.
  std::span<const FamilyId> fallback_families(Script script) const;
  void set_fallback_families(Script script, std::vector<FamilyId> families);
  void append_fallback_families(Script script, std::span<const FamilyId> families);

  // CSS font matching inside a family: width first, then style, then weight. None when
  // the family has no usable face.
  std::optional<FaceId> match(FamilyId family, const FontAttributes& wanted);

  // True when the face maps the character to a glyph.
  bool covers(FaceId face, char32_t character);
  // True when the face maps every one of the characters to a glyph.
  bool covers_all(FaceId face, std::u32string_view characters);
  // A face covering the characters of one grapheme (its base first) among all faces: the
  // registered faces before the installed ones, the installed faces through fontconfig when
  // discovery is on, then the registered faces kept for after them. A face covering the
  // whole grapheme is preferred to one covering its base alone; none when nothing covers
  // the base. The family found is cached per grapheme.
  std::optional<FaceId> last_resort(std::u32string_view grapheme, const FontAttributes& wanted);

  // Face properties. A face whose file cannot be mapped reports no font and covers nothing.
  const FontAttributes& attributes(FaceId face) const;
  FamilyId family_of(FaceId face) const;
  std::optional<Font> font(FaceId face);
  // HarfBuzz's own font object for the face at its unit scale, never shared with other
  // libraries so no one else can change its size.
  hb_font_t* shaping_font(FaceId face);
  FontMetrics metrics(FaceId face, float size);

 private:
  struct Face;
  struct Family {
    std::string name;
    std::vector<FaceId> faces;
  };

  FamilyId family_for_name(std::string_view name);
  void discover_system_fonts();
  void discover_generic_aliases();
  bool load(Face& face);
  std::optional<FaceId> match_uncached(FamilyId family, const FontAttributes& wanted);
  std::optional<FamilyId> family_covering(std::u32string_view characters);
  std::optional<FamilyId> system_family_covering(std::u32string_view characters);

  SystemFonts system_fonts_;
  std::vector<Family> families_;
  std::vector<std::unique_ptr<Face>> faces_;
  std::unordered_map<std::string, FamilyId> family_index_;  // ASCII-lowercased names
  std::vector<FamilyId> generics_[kGenericFamilyCount];
  std::unordered_map<std::uint32_t, std::vector<FamilyId>> script_fallbacks_;
  std::unordered_map<std::u32string, std::optional<FamilyId>> last_resort_cache_;
  // Matches by family and attributes; cleared whenever faces are added.
  std::unordered_map<std::uint64_t, std::optional<FaceId>> match_cache_;
};

}  // namespace dravel_shape
