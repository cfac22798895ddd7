#include "dravel_shape/collection.h"

#include <base/texto.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace dravel_shape {
namespace {

std::atomic<std::uint64_t> next_font_data_id{1};

// OS/2 width classes as ratios of the normal width.
float width_from_class(unsigned width_class) {
  static constexpr float kRatios[] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f, 1.25f, 1.5f, 2.0f};
  if (width_class < 1 || width_class > 9) return 1.0f;
  return kRatios[width_class - 1];
}

}  // namespace

FontData::FontData(hb_blob_t* blob) : blob_(blob), id_(next_font_data_id.fetch_add(1)) {
  unsigned int length = 0;
  const char* data = hb_blob_get_data(blob_, &length);
  bytes_ = {reinterpret_cast<const std::uint8_t*>(data), length};
}

FontData::~FontData() { hb_blob_destroy(blob_); }

std::shared_ptr<const FontData> FontData::from_static(std::span<const std::uint8_t> bytes) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  return std::shared_ptr<const FontData>(new FontData(blob));
}

std::shared_ptr<const FontData> FontData::from_file(const char* path) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path);
  if (!blob) return nullptr;
  return std::shared_ptr<const FontData>(new FontData(blob));
}

struct FontCollection::Face {
  FamilyId family = 0;
  FontAttributes attributes;
  std::string path;  // installed faces are mapped from here on first use
  std::uint32_t index = 0;
  std::shared_ptr<const FontData> data;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  bool load_tried = false;
  bool registered = false;
  LastResort order = LastResort::BeforeSystemFonts;  // of a registered face

  ~Face() {
    if (hb_font) hb_font_destroy(hb_font);
    if (hb_face) hb_face_destroy(hb_face);
  }
};

FontCollection::FontCollection(SystemFonts system_fonts) : system_fonts_(system_fonts) {
  if (system_fonts_ == SystemFonts::Discover) {
    discover_system_fonts();
    discover_generic_aliases();
  }
}

FontCollection::~FontCollection() = default;

FamilyId FontCollection::family_for_name(std::string_view name) {
  std::string key = base::texto::minusculas_ascii(name);
  if (auto found = family_index_.find(key); found != family_index_.end()) return found->second;
  const auto id = static_cast<FamilyId>(families_.size());
  families_.push_back(Family{std::string(name), {}});
  family_index_.emplace(std::move(key), id);
  return id;
}

std::optional<FamilyId> FontCollection::family_by_name(std::string_view name) const {
  auto found = family_index_.find(base::texto::minusculas_ascii(name));
  if (found == family_index_.end()) return std::nullopt;
  return found->second;
}

void FontCollection::discover_system_fonts() {
  if (!FcInit()) return;
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return;
  // Every font fontconfig lists, filtered by format below: outline fonts and colour
  // bitmap fonts such as the emoji fonts (which are not outline fonts) are usable, bitmap
  // formats like PCF are not.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                          FC_WIDTH, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  if (set) {
    // Sort by file and index so that the collection does not depend on cache order.
    struct Entry {
      std::string family, path;
      int index;
      FontAttributes attributes;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* family = nullptr;
      FcChar8* file = nullptr;
      FcChar8* format = nullptr;
      int index = 0;
      if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch ||
          FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
        continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      // Named instances of variable fonts are reached through their variable face.
      if (index < 0 || (index >> 16) != 0) continue;
      if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
        const std::string_view kind(reinterpret_cast<const char*>(format));
        if (kind != "TrueType" && kind != "CFF") continue;
      }
      Entry entry{
          reinterpret_cast<const char*>(family), reinterpret_cast<const char*>(file), index, {}};
      double weight = FC_WEIGHT_REGULAR;
      if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) == FcResultMatch)
        entry.attributes.weight = static_cast<float>(FcWeightToOpenTypeDouble(weight));
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      entry.attributes.style = slant == FC_SLANT_ITALIC    ? FontStyle::Italic
                               : slant == FC_SLANT_OBLIQUE ? FontStyle::Oblique
                                                           : FontStyle::Normal;
      double width = 100.0;
      if (FcPatternGetDouble(font, FC_WIDTH, 0, &width) == FcResultMatch)
        entry.attributes.width = static_cast<float>(width / 100.0);
      entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.path != b.path ? a.path < b.path : a.index < b.index;
    });
    for (Entry& entry : entries) {
      auto face = std::make_unique<Face>();
      face->family = family_for_name(entry.family);
      face->attributes = entry.attributes;
      face->path = std::move(entry.path);
      face->index = static_cast<std::uint32_t>(entry.index);
      families_[face->family].faces.push_back(static_cast<FaceId>(faces_.size()));
      faces_.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
}

void FontCollection::discover_generic_aliases() {
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return;
  for (int g = 0; g < kGenericFamilyCount; ++g) {
    const auto generic = static_cast<GenericFamily>(g);
    const std::string name(generic_family_name(generic));
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    // The configuration puts a generic's preferred families before its own name and
    // the default sans-serif families after it ("emoji" becomes "Noto Color Emoji, …,
    // emoji, DejaVu Sans, …"); the three classic generics are replaced by their members.
    // Only the families before the generic's own name, or before any other generic name,
    // belong to it.
    FcChar8* value = nullptr;
    for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &value) == FcResultMatch; ++n) {
      const std::string_view family(reinterpret_cast<const char*>(value));
      if (parse_generic_family(family)) break;
      if (auto id = family_by_name(family)) {
        auto& list = generics_[g];
        if (std::find(list.begin(), list.end(), *id) == list.end()) list.push_back(*id);
      }
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
}

std::vector<FamilyId> FontCollection::register_fonts(std::span<const std::uint8_t> static_bytes,
                                                     LastResort order) {
  return register_fonts(FontData::from_static(static_bytes), order);
}

std::vector<FamilyId> FontCollection::register_fonts(std::shared_ptr<const FontData> data,
                                                     LastResort order) {
  std::vector<FamilyId> added;
  if (!data || data->bytes().empty()) return added;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return added;
  FT_Long face_count = 1;
  for (FT_Long index = 0; index < face_count; ++index) {
    FT_Face ft_face = nullptr;
    if (FT_New_Memory_Face(library, data->bytes().data(),
                           static_cast<FT_Long>(data->bytes().size()), index, &ft_face) != 0)
      break;
    face_count = ft_face->num_faces;
    if (ft_face->family_name && *ft_face->family_name &&
        (FT_IS_SCALABLE(ft_face) || FT_HAS_COLOR(ft_face))) {
      auto face = std::make_unique<Face>();
      face->family = family_for_name(ft_face->family_name);
      face->index = static_cast<std::uint32_t>(index);
      face->data = data;
      face->registered = true;
      face->order = order;
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft_face, FT_SFNT_OS2));
      if (os2 && os2->version != 0xFFFF) {
        face->attributes.weight = static_cast<float>(os2->usWeightClass);
        face->attributes.width = width_from_class(os2->usWidthClass);
        if (os2->fsSelection & (1u << 9))
          face->attributes.style = FontStyle::Oblique;
        else if (os2->fsSelection & 1u)
          face->attributes.style = FontStyle::Italic;
      } else {
        face->attributes.weight = (ft_face->style_flags & FT_STYLE_FLAG_BOLD) ? 700.0f : 400.0f;
        if (ft_face->style_flags & FT_STYLE_FLAG_ITALIC) face->attributes.style = FontStyle::Italic;
      }
      // Registered faces go before installed ones so that a font the program carries wins
      // over an installed copy of the same face.
      auto& faces = families_[face->family].faces;
      auto position = std::find_if(faces.begin(), faces.end(),
                                   [&](FaceId id) { return !faces_[id]->registered; });
      faces.insert(position, static_cast<FaceId>(faces_.size()));
      if (std::find(added.begin(), added.end(), face->family) == added.end())
        added.push_back(face->family);
      faces_.push_back(std::move(face));
      last_resort_cache_.clear();
      match_cache_.clear();
    }
    FT_Done_Face(ft_face);
  }
  FT_Done_FreeType(library);
  return added;
}

std::span<const FamilyId> FontCollection::generic_families(GenericFamily generic) const {
  return generics_[static_cast<int>(generic)];
}

void FontCollection::set_generic_families(GenericFamily generic, std::vector<FamilyId> families) {
  generics_[static_cast<int>(generic)] = std::move(families);
}

std::span<const FamilyId> FontCollection::fallback_families(Script script) const {
  auto found = script_fallbacks_.find(script.tag);
  if (found == script_fallbacks_.end()) return {};
  return found->second;
}

void FontCollection::set_fallback_families(Script script, std::vector<FamilyId> families) {
  script_fallbacks_[script.tag] = std::move(families);
}

void FontCollection::append_fallback_families(Script script, std::span<const FamilyId> families) {
  auto& list = script_fallbacks_[script.tag];
  list.insert(list.end(), families.begin(), families.end());
}

bool FontCollection::load(Face& face) {
  if (face.hb_font) return true;
  if (face.load_tried) return false;
  face.load_tried = true;
  if (!face.data) face.data = FontData::from_file(face.path.c_str());
  if (!face.data) return false;
  face.hb_face = hb_face_create(face.data->blob(), face.index);
  if (hb_face_get_glyph_count(face.hb_face) == 0) {
    hb_face_destroy(face.hb_face);
    face.hb_face = nullptr;
    return false;
  }
  // hb_font_create sets the scale to the face's units per em, so positions come out in
  // font units and are scaled by the layout itself.
  face.hb_font = hb_font_create(face.hb_face);
  const int upem = static_cast<int>(hb_face_get_upem(face.hb_face));
  hb_font_set_scale(face.hb_font, upem, upem);
  return true;
}

std::optional<FaceId> FontCollection::match(FamilyId family, const FontAttributes& wanted) {
  // Weights and widths are kept to a hundredth, which is finer than any font's steps.
  const std::uint64_t key =
      (static_cast<std::uint64_t>(family) << 40) ^
      (static_cast<std::uint64_t>(std::lround(std::clamp(wanted.weight, 0.0f, 1000.0f) * 100.0f))
       << 20) ^
      (static_cast<std::uint64_t>(std::lround(std::clamp(wanted.width, 0.0f, 10.0f) * 100.0f))
       << 2) ^
      static_cast<std::uint64_t>(wanted.style);
  if (auto found = match_cache_.find(key); found != match_cache_.end()) return found->second;
  auto face = match_uncached(family, wanted);
  match_cache_.emplace(key, face);
  return face;
}

std::optional<FaceId> FontCollection::match_uncached(FamilyId family,
                                                     const FontAttributes& wanted) {
  const auto& faces = families_[family].faces;
  std::vector<FaceId> candidates;
  for (FaceId id : faces)
    if (load(*faces_[id])) candidates.push_back(id);
  if (candidates.empty()) return std::nullopt;

  // Width: for a normal or narrower request, narrower widths from the closest down, then
  // wider from the closest up; for a wider request the other way round.
  auto width_rank = [&](float width) {
    const bool on_preferred_side =
        wanted.width <= 1.0f ? width <= wanted.width : width >= wanted.width;
    return std::pair(on_preferred_side ? 0 : 1, std::abs(width - wanted.width));
  };
  auto best_width = width_rank(faces_[candidates[0]]->attributes.width);
  for (FaceId id : candidates)
    best_width = std::min(best_width, width_rank(faces_[id]->attributes.width));
  std::erase_if(candidates,
                [&](FaceId id) { return width_rank(faces_[id]->attributes.width) != best_width; });

  // Style: italic prefers italic, then oblique, then normal; oblique prefers oblique, then
  // italic; normal prefers normal, then oblique, then italic.
  auto style_rank = [&](FontStyle style) {
    switch (wanted.style) {
      case FontStyle::Italic:
        return style == FontStyle::Italic ? 0 : style == FontStyle::Oblique ? 1 : 2;
      case FontStyle::Oblique:
        return style == FontStyle::Oblique ? 0 : style == FontStyle::Italic ? 1 : 2;
      case FontStyle::Normal:
        break;
    }
    return style == FontStyle::Normal ? 0 : style == FontStyle::Oblique ? 1 : 2;
  };
  int best_style = 3;
  for (FaceId id : candidates)
    best_style = std::min(best_style, style_rank(faces_[id]->attributes.style));
  std::erase_if(candidates,
                [&](FaceId id) { return style_rank(faces_[id]->attributes.style) != best_style; });

  // Weight, as CSS orders it: between 400 and 500 the weights up to 500 first, then lighter
  // ones, then heavier; below 400 lighter first; above 500 heavier first.
  const float w = wanted.weight;
  auto weight_rank = [&](float weight) {
    if (weight == w) return std::pair(0, 0.0f);
    if (w >= 400.0f && w <= 500.0f) {
      if (weight > w && weight <= 500.0f) return std::pair(1, weight - w);
      if (weight < w) return std::pair(2, w - weight);
      return std::pair(3, weight - w);
    }
    if (w < 400.0f) {
      if (weight < w) return std::pair(1, w - weight);
      return std::pair(2, weight - w);
    }
    if (weight > w) return std::pair(1, weight - w);
    return std::pair(2, w - weight);
  };
  FaceId best = candidates[0];
  for (FaceId id : candidates)
    if (weight_rank(faces_[id]->attributes.weight) < weight_rank(faces_[best]->attributes.weight))
      best = id;
  return best;
}

bool FontCollection::covers(FaceId face_id, char32_t character) {
  Face& face = *faces_[face_id];
  if (!load(face)) return false;
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(face.hb_font, character, &glyph) && glyph != 0;
}

bool FontCollection::covers_all(FaceId face, std::u32string_view characters) {
  return std::all_of(characters.begin(), characters.end(),
                     [&](char32_t character) { return covers(face, character); });
}

std::optional<FaceId> FontCollection::last_resort(std::u32string_view grapheme,
                                                  const FontAttributes& wanted) {
  if (grapheme.empty()) return std::nullopt;
  // The whole grapheme in one face, so that its marks sit on their base; else a face for
  // the base alone.
  for (std::u32string_view characters : {grapheme, grapheme.substr(0, 1)}) {
    std::optional<FamilyId> family;
    std::u32string key(characters);
    if (auto cached = last_resort_cache_.find(key); cached != last_resort_cache_.end()) {
      family = cached->second;
    } else {
      family = family_covering(characters);
      last_resort_cache_.emplace(std::move(key), family);
    }
    if (family) {
      // The best match for the attributes when it covers the characters, else any face of
      // the family that does.
      if (auto face = match(*family, wanted); face && covers_all(*face, characters)) return face;
      for (FaceId id : families_[*family].faces)
        if (covers_all(id, characters)) return id;
    }
    if (characters.size() == 1) break;
  }
  return std::nullopt;
}

std::optional<FamilyId> FontCollection::family_covering(std::u32string_view characters) {
  auto registered_covering = [&](LastResort order) -> std::optional<FamilyId> {
    for (std::size_t id = 0; id < faces_.size(); ++id)
      if (faces_[id]->registered && faces_[id]->order == order &&
          covers_all(static_cast<FaceId>(id), characters))
        return faces_[id]->family;
    return std::nullopt;
  };
  // Registered fonts first: they are already in memory and the same on every machine. Those
  // kept for last (a font with a little of every script) must not hide an installed font
  // made for the script.
  if (auto family = registered_covering(LastResort::BeforeSystemFonts)) return family;
  if (system_fonts_ == SystemFonts::Discover)
    if (auto family = system_family_covering(characters)) return family;
  return registered_covering(LastResort::AfterSystemFonts);
}

std::optional<FamilyId> FontCollection::system_family_covering(std::u32string_view characters) {
  std::optional<FamilyId> family;
  FcCharSet* charset = FcCharSetCreate();
  for (char32_t character : characters) FcCharSetAddChar(charset, character);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* found = FcFontMatch(nullptr, pattern, &result)) {
    FcCharSet* found_charset = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetCharSet(found, FC_CHARSET, 0, &found_charset) == FcResultMatch &&
        FcCharSetIsSubset(charset, found_charset) &&
        FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch)
      family = family_by_name(reinterpret_cast<const char*>(name));
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pattern);
  FcCharSetDestroy(charset);
  return family;
}

const FontAttributes& FontCollection::attributes(FaceId face) const {
  return faces_[face]->attributes;
}

FamilyId FontCollection::family_of(FaceId face) const { return faces_[face]->family; }

std::optional<Font> FontCollection::font(FaceId face_id) {
  Face& face = *faces_[face_id];
  if (!load(face)) return std::nullopt;
  return Font{face.data, face.index};
}

hb_font_t* FontCollection::shaping_font(FaceId face_id) {
  Face& face = *faces_[face_id];
  return load(face) ? face.hb_font : nullptr;
}

FontMetrics FontCollection::metrics(FaceId face_id, float size) {
  FontMetrics metrics;
  Face& face = *faces_[face_id];
  if (!load(face)) return metrics;
  const float upem = static_cast<float>(hb_face_get_upem(face.hb_face));
  const float scale = size / upem;
  auto get = [&](hb_ot_metrics_tag_t tag) {
    hb_position_t value = 0;
    hb_ot_metrics_get_position_with_fallback(face.hb_font, tag, &value);
    return static_cast<float>(value) * scale;
  };
  metrics.units_per_em = upem;
  metrics.ascent = get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
  metrics.descent = -get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
  metrics.leading = get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
  metrics.underline_offset = get(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
  metrics.underline_size = get(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
  metrics.strikethrough_offset = get(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
  metrics.strikethrough_size = get(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
  return metrics;
}

}  // namespace dravel_shape
