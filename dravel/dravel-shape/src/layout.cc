#include "dravel_shape/layout.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "dravel_shape/clusters.h"
#include "icu_iterators.h"
#include "settings.h"
#include "text_analysis.h"

namespace dravel_shape {

// ---------------------------------------------------------------------------------------
// Styles

void TextStyle::apply(const StyleProperty& property) {
  std::visit(
      [this](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, style::FontSize>)
          font_size = p.value;
        else if constexpr (std::is_same_v<P, style::LineHeight>)
          line_height = p.multiple;
        else if constexpr (std::is_same_v<P, style::FontWeight>)
          weight = p.value;
        else if constexpr (std::is_same_v<P, style::Style>)
          font_style = p.value;
        else if constexpr (std::is_same_v<P, style::FontWidth>)
          width = p.ratio;
        else if constexpr (std::is_same_v<P, style::Family>)
          family = p.list;
        else if constexpr (std::is_same_v<P, style::BrushColour>)
          brush = p.value;
        else if constexpr (std::is_same_v<P, style::Underline>)
          underline = p.on;
        else if constexpr (std::is_same_v<P, style::UnderlineOffset>)
          underline_offset = p.value;
        else if constexpr (std::is_same_v<P, style::UnderlineSize>)
          underline_size = p.value;
        else if constexpr (std::is_same_v<P, style::Strikethrough>)
          strikethrough = p.on;
        else if constexpr (std::is_same_v<P, style::StrikethroughOffset>)
          strikethrough_offset = p.value;
        else if constexpr (std::is_same_v<P, style::StrikethroughSize>)
          strikethrough_size = p.value;
        else if constexpr (std::is_same_v<P, style::LetterSpacing>)
          letter_spacing = p.value;
        else if constexpr (std::is_same_v<P, style::WordSpacing>)
          word_spacing = p.value;
        else if constexpr (std::is_same_v<P, style::Wrap>)
          overflow_wrap = p.value;
        else if constexpr (std::is_same_v<P, style::KeepTogether>)
          keep_together = p.on;
        else if constexpr (std::is_same_v<P, style::FontFeatures>)
          features = p.settings;
        else if constexpr (std::is_same_v<P, style::FontVariations>)
          variations = p.settings;
      },
      property);
}

namespace {

// Two styles that shape alike may share a shaping item even when their colour or
// decorations differ.
bool shapes_alike(const TextStyle& a, const TextStyle& b) {
  return a.font_size == b.font_size && a.weight == b.weight && a.font_style == b.font_style &&
         a.width == b.width && a.family == b.family && a.letter_spacing == b.letter_spacing &&
         a.word_spacing == b.word_spacing && a.features == b.features &&
         a.variations == b.variations;
}

bool is_line_separator(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

bool is_ignorable_for_coverage(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR);
}

constexpr char32_t kSoftHyphen = 0x00AD;

bool is_word_separator(char32_t c) {
  // The word-separator characters to which CSS word-spacing applies.
  return c == 0x20 || c == 0xA0 || c == 0x1361 || c == 0x10100 || c == 0x10101 || c == 0x1039F ||
         c == 0x1091F;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Layout data

struct Layout::Data {
  std::vector<Line> lines;
  std::vector<GlyphRun> runs;
  std::vector<Glyph> glyphs;
  std::vector<std::int16_t> coords;
  std::vector<TextStyle> styles;
  float width = 0.0f;
  float full_width = 0.0f;
  float height = 0.0f;
  float max_content_width = 0.0f;
  float min_content_width = 0.0f;
  std::size_t text_length = 0;
};

namespace {
const std::shared_ptr<const Layout::Data>& empty_layout_data() {
  static const auto data = [] {
    auto empty = std::make_shared<Layout::Data>();
    empty->styles.emplace_back();
    return std::shared_ptr<const Layout::Data>(std::move(empty));
  }();
  return data;
}
}  // namespace

Layout::Layout() : data_(empty_layout_data()) {}

std::span<const Line> Layout::lines() const { return data_->lines; }
std::span<const GlyphRun> Layout::runs() const { return data_->runs; }
std::span<const GlyphRun> Layout::runs(const Line& line) const {
  return std::span(data_->runs).subspan(line.run_start, line.run_count);
}
std::span<const Glyph> Layout::glyphs(const GlyphRun& run) const {
  return std::span(data_->glyphs).subspan(run.glyph_start, run.glyph_count);
}
std::span<const std::int16_t> Layout::normalized_coords(const GlyphRun& run) const {
  return std::span(data_->coords).subspan(run.coords_start, run.coords_count);
}
std::span<const TextStyle> Layout::styles() const { return data_->styles; }
float Layout::width() const { return data_->width; }
float Layout::full_width() const { return data_->full_width; }
float Layout::height() const { return data_->height; }
float Layout::max_content_width() const { return data_->max_content_width; }
float Layout::min_content_width() const { return data_->min_content_width; }
std::size_t Layout::text_length() const { return data_->text_length; }

// ---------------------------------------------------------------------------------------
// Context

struct LayoutContext::Scratch {
  hb_buffer_t* buffer = hb_buffer_create();
  TextAnalyser analyser;
  std::vector<CharInfo> chars;
  ~Scratch() { hb_buffer_destroy(buffer); }
};

LayoutContext::LayoutContext() : scratch_(std::make_unique<Scratch>()) {}
LayoutContext::~LayoutContext() = default;

RangedBuilder LayoutContext::ranged_builder(FontCollection& fonts, std::string_view text,
                                            float scale, Quantise quantise) {
  return RangedBuilder(*this, fonts, text, scale, quantise);
}

RangedBuilder::RangedBuilder(LayoutContext& context, FontCollection& fonts, std::string_view text,
                             float scale, Quantise quantise)
    : context_(context), fonts_(fonts), text_(text), scale_(scale), quantise_(quantise) {}

void RangedBuilder::push_default(StyleProperty property) { default_style_.apply(property); }

void RangedBuilder::push(StyleProperty property, std::size_t start, std::size_t end) {
  end = std::min(end, text_.size());
  if (start >= end) return;
  ranges_.push_back({std::move(property), start, end});
}

// ---------------------------------------------------------------------------------------
// Building

namespace {

// A shaping item: characters with one shaping style, bidi level, script and face.
struct Item {
  std::uint32_t char_start, char_end;
  std::size_t text_start, text_end;
  std::uint32_t shaping_class;
  std::uint8_t level;
  Script script;
  std::optional<FaceId> face;
  float font_size;
  float scale;  // pixels per font unit
  Synthesis synthesis;
  FontMetrics metrics;
  std::uint32_t coords_start = 0, coords_count = 0;
  std::uint32_t glyph_start = 0, glyph_count = 0;  // in HarfBuzz (visual) order
  // The hyphen drawn where a line breaks after a soft hyphen of the item; glyph 0 when the
  // face has none.
  std::uint32_t hyphen_glyph = 0;
  float hyphen_advance = 0.0f;
};

struct ShapedGlyph {
  std::uint32_t id;
  std::uint32_t cluster;
  float x_advance, x_offset, y_offset;
};

// A cluster of the text in logical order, the unit of line breaking.
struct TextCluster {
  std::size_t start, end;  // bytes
  std::uint32_t item;
  std::uint32_t glyph_start, glyph_count;  // into the shaped glyphs, HarfBuzz order
  std::uint32_t style;
  float advance;  // glyph advances plus spacing
  float extra;    // spacing added after the cluster's glyphs
  bool whitespace;
  bool line_separator;
  bool soft_hyphen;  // U+00AD: invisible, but drawn as a hyphen when a line breaks after it
  enum Break : std::uint8_t { None, Soft, Hard } break_before = None;
};

struct Builder {
  FontCollection& fonts;
  std::string_view text;
  float scale;
  Quantise quantise;
  hb_buffer_t* buffer;
  std::vector<CharInfo>& chars;

  std::vector<TextStyle> styles;
  std::vector<std::uint32_t> shaping_class_of_style;
  std::vector<std::uint32_t> class_representative;  // a style index per shaping class
  std::vector<std::vector<FamilyId>> class_families;
  std::vector<std::uint32_t> char_style;
  std::vector<std::optional<FaceId>> char_face;
  // A face chosen for a character, and whether one of the requested families gave it.
  struct Selection {
    std::optional<FaceId> face;
    bool listed = false;
  };
  std::unordered_map<std::uint64_t, Selection> face_cache;
  std::vector<Item> items;
  std::vector<ShapedGlyph> shaped;
  std::vector<std::int16_t> coords;
  std::vector<TextCluster> clusters;
  std::vector<hb_codepoint_t> codepoints;

  FontAttributes attributes_of(const TextStyle& style) const {
    return {style.weight, style.font_style, style.width};
  }

  void resolve_styles(const TextStyle& default_style,
                      const std::vector<RangedBuilder::Range>& ranges) {
    std::vector<std::size_t> bounds{0, text.size()};
    for (const auto& range : ranges) {
      bounds.push_back(range.start);
      bounds.push_back(range.end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // The style of each segment between consecutive bounds.
    std::vector<std::uint32_t> segment_style;
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
      TextStyle style = default_style;
      for (const auto& range : ranges)
        if (range.start <= bounds[s] && range.end >= bounds[s + 1]) style.apply(range.property);
      style.font_size *= scale;
      style.letter_spacing *= scale;
      style.word_spacing *= scale;
      for (auto* value : {&style.underline_offset, &style.underline_size,
                          &style.strikethrough_offset, &style.strikethrough_size})
        if (*value) **value *= scale;
      auto found = std::find(styles.begin(), styles.end(), style);
      if (found == styles.end()) {
        styles.push_back(std::move(style));
        found = styles.end() - 1;
      }
      segment_style.push_back(static_cast<std::uint32_t>(found - styles.begin()));
    }
    for (const TextStyle& style : styles) {
      std::uint32_t shaping_class = 0;
      for (; shaping_class < class_representative.size(); ++shaping_class)
        if (shapes_alike(styles[class_representative[shaping_class]], style)) break;
      if (shaping_class == class_representative.size()) {
        class_representative.push_back(static_cast<std::uint32_t>(&style - styles.data()));
        class_families.push_back(resolve_families(style.family));
      }
      shaping_class_of_style.push_back(shaping_class);
    }
    // Each character takes the style of the segment holding its first byte.
    char_style.resize(chars.size());
    std::size_t segment = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      while (bounds[segment + 1] <= chars[i].offset) ++segment;
      char_style[i] = segment_style[segment];
    }
  }

  std::vector<FamilyId> resolve_families(std::string_view list) {
    std::vector<FamilyId> families;
    for (const FamilyEntry& entry : parse_family_list(list)) {
      if (entry.generic) {
        for (FamilyId id : fonts.generic_families(*entry.generic)) families.push_back(id);
      } else if (auto id = fonts.family_by_name(entry.name)) {
        families.push_back(*id);
      }
    }
    // A list naming nothing the collection knows means the default family.
    if (families.empty()) {
      const auto sans = fonts.generic_families(GenericFamily::SansSerif);
      families.assign(sans.begin(), sans.end());
    }
    return families;
  }

  // The face for a grapheme [first, last): the first face in the family list that covers
  // every character; else the face of the text before it (`around`) when that covers them,
  // so that a fallback run is not split between fonts; else the script fallbacks, the
  // sans-serif family and finally any face that covers the grapheme, or its base.
  std::optional<FaceId> select_face(std::uint32_t shaping_class, std::size_t first,
                                    std::size_t last, std::optional<FaceId> around) {
    const CharInfo& base = chars[first];
    const char32_t c = base.character;
    // The characters a face must cover: the base and every mark that draws.
    std::u32string grapheme(1, c);
    for (std::size_t i = first + 1; i < last; ++i)
      if (!is_ignorable_for_coverage(chars[i].character)) grapheme.push_back(chars[i].character);
    const std::uint64_t key = (static_cast<std::uint64_t>(shaping_class) << 53) ^
                              (static_cast<std::uint64_t>(base.script.tag) << 21) ^
                              static_cast<std::uint64_t>(c);
    const bool single = grapheme.size() == 1 && shaping_class < (1u << 11);
    auto prefer_around = [&](const Selection& selection) -> std::optional<FaceId> {
      if (!selection.listed && around && around != selection.face &&
          fonts.covers_all(*around, grapheme))
        return around;
      return selection.face;
    };
    if (single)
      if (auto found = face_cache.find(key); found != face_cache.end())
        return prefer_around(found->second);

    const FontAttributes wanted = attributes_of(styles[class_representative[shaping_class]]);
    std::optional<FaceId> partial;
    auto try_family = [&](FamilyId family) -> std::optional<FaceId> {
      auto face = fonts.match(family, wanted);
      if (!face || !fonts.covers(*face, c)) return std::nullopt;
      if (!fonts.covers_all(*face, grapheme)) {
        if (!partial) partial = face;
        return std::nullopt;
      }
      return face;
    };
    Selection selection;
    for (FamilyId family : class_families[shaping_class])
      if ((selection.face = try_family(family))) break;
    selection.listed = selection.face.has_value();
    if (!selection.face) {
      Script scripts[3] = {base.script, base.own_script, kScriptCommon};
      for (std::size_t s = 0; s < 3 && !selection.face; ++s) {
        if ((s > 0 && scripts[s] == scripts[0]) || (s > 1 && scripts[s] == scripts[1])) continue;
        for (FamilyId family : fonts.fallback_families(scripts[s]))
          if ((selection.face = try_family(family))) break;
      }
    }
    if (!selection.face)
      for (FamilyId family : fonts.generic_families(GenericFamily::SansSerif))
        if ((selection.face = try_family(family))) break;
    if (!selection.face) {
      // A face with the whole grapheme wins over one of the listed families that lacks a
      // mark; one with only the base does not.
      auto found = fonts.last_resort(grapheme, wanted);
      if (found && !fonts.covers_all(*found, grapheme) && partial) found = partial;
      selection.face = found;
    }
    if (!selection.face) selection.face = partial;
    if (!selection.face) selection.face = first_face(shaping_class);
    if (single) face_cache.emplace(key, selection);
    return prefer_around(selection);
  }

  // The face that stands for a class when nothing covers a character: its .notdef glyph
  // shows that something is missing.
  std::optional<FaceId> first_face(std::uint32_t shaping_class) {
    const FontAttributes wanted = attributes_of(styles[class_representative[shaping_class]]);
    for (FamilyId family : class_families[shaping_class])
      if (auto face = fonts.match(family, wanted)) return face;
    for (FamilyId family : fonts.generic_families(GenericFamily::SansSerif))
      if (auto face = fonts.match(family, wanted)) return face;
    for (FamilyId family = 0; family < fonts.family_count(); ++family)
      if (auto face = fonts.match(family, wanted)) return face;
    return std::nullopt;
  }

  void select_faces() {
    char_face.assign(chars.size(), std::nullopt);
    UBreakIterator* graphemes = break_iterator(BreakKind::Character, text);
    std::size_t first = 0;
    std::optional<FaceId> previous;
    std::uint32_t previous_class = UINT32_MAX;
    auto assign = [&](std::size_t last) {
      const std::uint32_t shaping_class = shaping_class_of_style[char_style[first]];
      const char32_t c = chars[first].character;
      std::optional<FaceId> face;
      // Spaces and control characters stay in the face of the text before them, so that
      // they do not split a run and its shaping context.
      const bool keeps_previous =
          previous && previous_class == shaping_class &&
          (u_isUWhiteSpace(static_cast<UChar32>(c)) ||
           u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR) &&
          (fonts.covers(*previous, c) || u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR);
      face = keeps_previous
                 ? previous
                 : select_face(shaping_class, first, last,
                               previous_class == shaping_class ? previous : std::nullopt);
      for (std::size_t i = first; i < last; ++i) char_face[i] = face;
      previous = face;
      previous_class = shaping_class;
      first = last;
    };
    // Grapheme boundaries are byte offsets; walk the characters alongside.
    std::size_t next_char = 0;
    if (graphemes) {
      for (int32_t boundary = ubrk_following(graphemes, 0); boundary != UBRK_DONE;
           boundary = ubrk_next(graphemes)) {
        while (next_char < chars.size() &&
               chars[next_char].offset < static_cast<std::uint32_t>(boundary))
          ++next_char;
        // A style change inside a grapheme does not split it, but the face is chosen
        // again where the shaping style changes.
        std::size_t split = first + 1;
        while (split < next_char) {
          if (shaping_class_of_style[char_style[split]] !=
              shaping_class_of_style[char_style[first]])
            assign(split);
          ++split;
        }
        if (next_char > first) assign(next_char);
      }
    }
    if (first < chars.size()) assign(chars.size());
  }

  void itemise() {
    for (std::uint32_t i = 0; i < chars.size(); ++i) {
      const std::uint32_t shaping_class = shaping_class_of_style[char_style[i]];
      if (!items.empty()) {
        Item& last = items.back();
        if (last.shaping_class == shaping_class && last.level == chars[i].level &&
            last.script == chars[i].script && last.face == char_face[i]) {
          last.char_end = i + 1;
          last.text_end = chars[i].offset + chars[i].length;
          continue;
        }
      }
      Item item{};
      item.char_start = i;
      item.char_end = i + 1;
      item.text_start = chars[i].offset;
      item.text_end = chars[i].offset + chars[i].length;
      item.shaping_class = shaping_class;
      item.level = chars[i].level;
      item.script = chars[i].script;
      item.face = char_face[i];
      items.push_back(item);
    }
  }

  void shape_item(Item& item) {
    const TextStyle& style = styles[class_representative[item.shaping_class]];
    item.font_size = style.font_size;
    item.glyph_start = static_cast<std::uint32_t>(shaped.size());
    if (!item.face) return;
    hb_font_t* base_font = fonts.shaping_font(*item.face);
    if (!base_font) return;
    hb_face_t* face = hb_font_get_face(base_font);
    const float upem = static_cast<float>(hb_face_get_upem(face));
    item.scale = style.font_size / upem;
    item.metrics = fonts.metrics(*item.face, style.font_size);
    const FontAttributes& have = fonts.attributes(*item.face);
    item.synthesis.embolden = style.weight >= 600.0f && have.weight <= 500.0f;
    item.synthesis.skew_degrees =
        style.font_style != FontStyle::Normal && have.style == FontStyle::Normal ? 14.0f : 0.0f;

    // Variable faces follow the requested weight and width unless the settings name
    // those axes themselves.
    std::vector<hb_variation_t> variations = parse_variation_settings(style.variations);
    auto has_axis = [&](hb_tag_t tag) {
      hb_ot_var_axis_info_t info;
      return hb_ot_var_find_axis_info(face, tag, &info);
    };
    auto set_by_style = [&](hb_tag_t tag) {
      return std::any_of(variations.begin(), variations.end(),
                         [&](const hb_variation_t& v) { return v.tag == tag; });
    };
    if (hb_ot_var_has_data(face)) {
      if (has_axis(HB_TAG('w', 'g', 'h', 't')) && !set_by_style(HB_TAG('w', 'g', 'h', 't')))
        variations.push_back({HB_TAG('w', 'g', 'h', 't'), style.weight});
      if (has_axis(HB_TAG('w', 'd', 't', 'h')) && !set_by_style(HB_TAG('w', 'd', 't', 'h')))
        variations.push_back({HB_TAG('w', 'd', 't', 'h'), style.width * 100.0f});
    }
    hb_font_t* font = base_font;
    if (!variations.empty() && hb_ot_var_has_data(face)) {
      font = hb_font_create_sub_font(base_font);
      hb_font_set_variations(font, variations.data(), static_cast<unsigned>(variations.size()));
      unsigned int count = 0;
      const int* normalized = hb_font_get_var_coords_normalized(font, &count);
      item.coords_start = static_cast<std::uint32_t>(coords.size());
      item.coords_count = count;
      for (unsigned int i = 0; i < count; ++i)
        coords.push_back(static_cast<std::int16_t>(normalized[i]));
    }

    // HarfBuzz gets the characters as this layout decoded them, so that its clusters
    // (indices into them) always name character starts, even in invalid UTF-8.
    if (codepoints.empty()) {
      codepoints.reserve(chars.size());
      for (const CharInfo& info : chars)
        codepoints.push_back(static_cast<hb_codepoint_t>(info.character));
    }
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_codepoints(buffer, codepoints.data(), static_cast<int>(codepoints.size()),
                             item.char_start, static_cast<int>(item.char_end - item.char_start));
    hb_buffer_set_direction(buffer, (item.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_iso15924_tag(item.script.tag));
    hb_buffer_set_language(buffer, hb_language_get_default());
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    if (item.text_start == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (item.text_end == text.size()) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
    const std::vector<hb_feature_t> features = parse_feature_settings(style.features);
    hb_shape(font, buffer, features.data(), static_cast<unsigned>(features.size()));

    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned int i = 0; i < count; ++i)
      shaped.push_back({infos[i].codepoint, chars[infos[i].cluster].offset,
                        static_cast<float>(positions[i].x_advance) * item.scale,
                        static_cast<float>(positions[i].x_offset) * item.scale,
                        static_cast<float>(positions[i].y_offset) * item.scale});
    item.glyph_count = count;

    // A soft hyphen draws nothing unless a line breaks after it; then it shows the hyphen
    // U+2010, or the hyphen-minus where the face lacks it.
    const bool has_soft_hyphen =
        std::any_of(chars.begin() + item.char_start, chars.begin() + item.char_end,
                    [](const CharInfo& info) { return info.character == kSoftHyphen; });
    if (has_soft_hyphen)
      for (hb_codepoint_t hyphen : {0x2010u, 0x002Du}) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, hyphen, &glyph) && glyph != 0) {
          item.hyphen_glyph = glyph;
          item.hyphen_advance =
              static_cast<float>(hb_font_get_glyph_h_advance(font, glyph)) * item.scale;
          break;
        }
      }
    if (font != base_font) hb_font_destroy(font);
  }

  std::size_t char_index_at(std::size_t offset) const {
    auto found = std::lower_bound(chars.begin(), chars.end(), offset,
                                  [](const CharInfo& c, std::size_t o) { return c.offset < o; });
    return static_cast<std::size_t>(found - chars.begin());
  }

  // Groups each item's glyphs into clusters in logical order.
  void build_clusters() {
    for (std::uint32_t item_index = 0; item_index < items.size(); ++item_index) {
      const Item& item = items[item_index];
      const std::size_t first_cluster = clusters.size();
      if (item.glyph_count == 0) {
        // Nothing to draw (no face at all): one zero-width cluster per character.
        for (std::uint32_t i = item.char_start; i < item.char_end; ++i)
          clusters.push_back({chars[i].offset, chars[i].offset + chars[i].length, item_index,
                              item.glyph_start, 0, char_style[i], 0.0f, 0.0f, false, false, false});
      } else {
        for (std::uint32_t g = item.glyph_start; g < item.glyph_start + item.glyph_count;) {
          std::uint32_t end = g + 1;
          while (end < item.glyph_start + item.glyph_count &&
                 shaped[end].cluster == shaped[g].cluster)
            ++end;
          TextCluster cluster{};
          cluster.start = shaped[g].cluster;
          cluster.item = item_index;
          cluster.glyph_start = g;
          cluster.glyph_count = end - g;
          for (std::uint32_t k = g; k < end; ++k) cluster.advance += shaped[k].x_advance;
          clusters.push_back(cluster);
          g = end;
        }
        if (item.level & 1) std::reverse(clusters.begin() + first_cluster, clusters.end());
      }
      for (std::size_t k = first_cluster; k < clusters.size(); ++k) {
        TextCluster& cluster = clusters[k];
        cluster.end = k + 1 < clusters.size() ? clusters[k + 1].start : item.text_end;
        const std::size_t ci = char_index_at(cluster.start);
        const char32_t c = chars[ci].character;
        cluster.style = char_style[ci];
        cluster.line_separator = is_line_separator(c);
        cluster.soft_hyphen =
            c == kSoftHyphen && cluster.glyph_count == 1 && items[cluster.item].hyphen_glyph != 0;
        cluster.whitespace = cluster.line_separator || u_isUWhiteSpace(static_cast<UChar32>(c));
        const TextStyle& style = styles[cluster.style];
        if (cluster.line_separator) {
          cluster.advance = 0.0f;
          continue;
        }
        cluster.extra = style.letter_spacing + (is_word_separator(c) ? style.word_spacing : 0.0f);
        cluster.advance += cluster.extra;
      }
    }
  }

  void find_break_opportunities() {
    UBreakIterator* lines = break_iterator(BreakKind::Line, text);
    if (!lines) return;
    std::size_t k = 0;
    for (int32_t boundary = ubrk_following(lines, 0); boundary != UBRK_DONE;
         boundary = ubrk_next(lines)) {
      const auto offset = static_cast<std::size_t>(boundary);
      const bool hard = is_hard_line_break(lines);
      while (k < clusters.size() && clusters[k].start < offset) ++k;
      if (k >= clusters.size() || clusters[k].start != offset) continue;
      // A stretch kept together takes no soft break between two of its clusters.
      if (!hard && k > 0 && styles[clusters[k - 1].style].keep_together &&
          styles[clusters[k].style].keep_together)
        continue;
      clusters[k].break_before = hard ? TextCluster::Hard : TextCluster::Soft;
    }
  }
};

struct LineRange {
  std::size_t first, last;  // clusters
  bool hard;
};

// The advance a soft hyphen takes when a line breaks after it.
float hyphen_advance(const Builder& b, const TextCluster& cluster) {
  return cluster.soft_hyphen ? b.items[cluster.item].hyphen_advance : 0.0f;
}

std::vector<LineRange> break_lines(const Builder& b, std::optional<float> max_width) {
  const std::vector<TextCluster>& clusters = b.clusters;
  const std::vector<TextStyle>& styles = b.styles;
  std::vector<LineRange> lines;
  const std::size_t n = clusters.size();
  std::size_t first = 0;
  while (first < n) {
    float width = 0.0f;
    std::size_t opportunity = 0;
    std::size_t k = first;
    std::optional<LineRange> line;
    for (; k < n; ++k) {
      const TextCluster& cluster = clusters[k];
      if (k > first && cluster.break_before == TextCluster::Hard) {
        line = LineRange{first, k, true};
        break;
      }
      // A break after a soft hyphen adds the hyphen to the line, which must still fit
      // unless there is no earlier opportunity.
      if (k > first && cluster.break_before == TextCluster::Soft &&
          (!clusters[k - 1].soft_hyphen || opportunity <= first || !max_width ||
           width + hyphen_advance(b, clusters[k - 1]) <= *max_width))
        opportunity = k;
      const float next = width + cluster.advance;
      if (max_width && k > first && !cluster.whitespace && next > *max_width) {
        if (opportunity > first) {
          line = LineRange{first, opportunity, false};
          break;
        }
        if (styles[cluster.style].overflow_wrap == OverflowWrap::Anywhere) {
          line = LineRange{first, k, false};
          break;
        }
      }
      width = next;
    }
    // The text's last line ends in an explicit break when the text ends with one.
    if (!line) line = LineRange{first, n, clusters[n - 1].line_separator};
    lines.push_back(*line);
    first = line->last;
  }
  // Text ending in a line break has an empty last line.
  if (n > 0 && clusters[n - 1].line_separator) lines.push_back({n, n, true});
  return lines;
}

}  // namespace

namespace {

// Content widths: the longest stretch between explicit breaks, and the widest piece
// between break opportunities, trailing white space excluded from both.
void measure_content(const Builder& b, Layout::Data& data) {
  float paragraph = 0.0f, paragraph_content = 0.0f, piece = 0.0f, piece_content = 0.0f;
  for (std::size_t k = 0; k < b.clusters.size(); ++k) {
    const TextCluster& cluster = b.clusters[k];
    if (cluster.break_before == TextCluster::Hard) paragraph = paragraph_content = 0.0f;
    if (cluster.break_before != TextCluster::None ||
        b.styles[cluster.style].overflow_wrap == OverflowWrap::Anywhere)
      piece = piece_content = 0.0f;
    paragraph += cluster.advance;
    piece += cluster.advance;
    if (!cluster.whitespace) {
      paragraph_content = paragraph;
      piece_content = piece;
      // A piece that ends after a soft hyphen is drawn with the hyphen.
      if (k + 1 < b.clusters.size() && b.clusters[k + 1].break_before == TextCluster::Soft)
        piece_content += hyphen_advance(b, cluster);
    }
    data.max_content_width = std::max(data.max_content_width, paragraph_content);
    data.min_content_width = std::max(data.min_content_width, piece_content);
  }
}

// Where a line ends after a soft hyphen, the hyphen takes the place of its invisible glyph.
void draw_hyphens(Builder& b, const std::vector<LineRange>& ranges) {
  for (const LineRange& range : ranges) {
    if (range.hard || range.last == range.first || range.last >= b.clusters.size()) continue;
    TextCluster& cluster = b.clusters[range.last - 1];
    if (!cluster.soft_hyphen) continue;
    const Item& item = b.items[cluster.item];
    ShapedGlyph& glyph = b.shaped[cluster.glyph_start];
    glyph = {item.hyphen_glyph, glyph.cluster, item.hyphen_advance, 0.0f, 0.0f};
    cluster.advance += item.hyphen_advance;
  }
}

struct LinePlan {
  std::size_t content_end;  // end of the clusters before hanging white space
  std::size_t stretchable;  // interior white-space clusters, for justification
};

// Builds the lines with their vertical metrics and their runs in visual order; the runs
// hold their logical cluster range in the glyph fields until they are positioned.
std::vector<LinePlan> assemble_lines(Builder& b, const std::vector<LineRange>& ranges,
                                     Layout::Data& data) {
  const bool quantised = b.quantise == Quantise::On;
  std::vector<LinePlan> plans;

  // Metrics for a line without clusters: the first face of its style at its size.
  auto empty_line_metrics = [&](std::uint32_t style_index) {
    FontMetrics metrics;
    if (auto face = b.first_face(b.shaping_class_of_style[style_index]))
      metrics = b.fonts.metrics(*face, b.styles[style_index].font_size);
    return metrics;
  };

  struct Segment {
    std::size_t first, last;  // clusters, logical
    std::uint8_t level;
  };
  std::vector<Segment> segments;
  std::vector<UBiDiLevel> levels;
  std::vector<int32_t> visual;

  float top = 0.0f;
  for (std::size_t line_index = 0; line_index < ranges.size(); ++line_index) {
    const LineRange& range = ranges[line_index];
    Line line;
    line.hard_break = range.hard && range.last > range.first;
    line.text_start =
        range.first < b.clusters.size() ? b.clusters[range.first].start : b.text.size();
    line.text_end = range.last > range.first ? b.clusters[range.last - 1].end : line.text_start;
    std::uint8_t paragraph_level = 0;
    if (range.first < b.clusters.size())
      paragraph_level = b.chars[b.char_index_at(b.clusters[range.first].start)].paragraph_level;
    else if (!b.chars.empty())
      paragraph_level = b.chars.back().paragraph_level;
    line.rtl = paragraph_level & 1;

    // Trailing white space takes the paragraph's level, so it hangs at the line's end.
    std::size_t content_end = range.last;
    while (content_end > range.first && b.clusters[content_end - 1].whitespace) --content_end;
    segments.clear();
    std::optional<std::size_t> separator;  // a line break draws nothing and has no run
    for (std::size_t k = range.first; k < range.last; ++k) {
      const TextCluster& cluster = b.clusters[k];
      if (cluster.line_separator) {
        separator = k;
        continue;
      }
      const std::uint8_t level = k >= content_end ? paragraph_level : b.items[cluster.item].level;
      if (!segments.empty()) {
        Segment& last = segments.back();
        const TextCluster& previous = b.clusters[last.last - 1];
        if (last.level == level && previous.item == cluster.item &&
            previous.style == cluster.style) {
          last.last = k + 1;
          continue;
        }
      }
      segments.push_back({k, k + 1, level});
    }

    float full_width = 0.0f, width = 0.0f;
    std::size_t stretchable = 0;
    for (std::size_t k = range.first; k < range.last; ++k) {
      full_width += b.clusters[k].advance;
      if (k < content_end) {
        width += b.clusters[k].advance;
        if (b.clusters[k].whitespace) ++stretchable;
      }
    }
    line.width = width;
    line.full_width = full_width;

    // Vertical metrics: every run's line height centred on its font's ascent and descent.
    float ascent = 0.0f, descent = 0.0f;
    auto account = [&](const FontMetrics& metrics, const TextStyle& style) {
      const float line_height = style.line_height * style.font_size;
      const float half_leading = (line_height - (metrics.ascent + metrics.descent)) / 2.0f;
      ascent = std::max(ascent, metrics.ascent + half_leading);
      descent = std::max(descent, metrics.descent + half_leading);
    };
    if (segments.empty() && separator) {
      const TextCluster& cluster = b.clusters[*separator];
      account(b.items[cluster.item].metrics, b.styles[cluster.style]);
    } else if (segments.empty()) {
      // The empty line after a final line break takes the style of that break.
      const std::uint32_t style_index = range.first > 0 && range.first <= b.clusters.size()
                                            ? b.clusters[range.first - 1].style
                                            : 0;
      account(empty_line_metrics(style_index), b.styles[style_index]);
    }
    for (const Segment& segment : segments) {
      const TextCluster& cluster = b.clusters[segment.first];
      account(b.items[cluster.item].metrics, b.styles[cluster.style]);
    }
    if (quantised) {
      ascent = std::round(ascent);
      descent = std::round(descent);
    }
    line.top = top;
    line.ascent = ascent;
    line.descent = descent;
    line.baseline = top + ascent;
    line.height = ascent + descent;
    top += line.height;

    levels.clear();
    for (const Segment& segment : segments) levels.push_back(segment.level);
    visual.assign(segments.size(), 0);
    if (!segments.empty())
      ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), visual.data());

    line.run_start = static_cast<std::uint32_t>(data.runs.size());
    line.run_count = static_cast<std::uint32_t>(segments.size());
    // Runs are positioned once the alignment width is known; record them now.
    for (int32_t v = 0; v < static_cast<int32_t>(segments.size()); ++v) {
      const Segment& segment = segments[visual[v]];
      const TextCluster& first = b.clusters[segment.first];
      const Item& item = b.items[first.item];
      GlyphRun run;
      if (item.face)
        if (auto font = b.fonts.font(*item.face)) run.font = *font;
      run.font_size = item.font_size;
      run.synthesis = item.synthesis;
      run.metrics = item.metrics;
      run.style = first.style;
      run.bidi_level = segment.level;
      run.text_start = first.start;
      run.text_end = b.clusters[segment.last - 1].end;
      run.baseline = line.baseline;
      run.coords_start = item.coords_start;
      run.coords_count = item.coords_count;
      // Temporarily keep the logical cluster range in the glyph fields.
      run.glyph_start = static_cast<std::uint32_t>(segment.first);
      run.glyph_count = static_cast<std::uint32_t>(segment.last - segment.first);
      data.runs.push_back(run);
    }
    plans.push_back({content_end, stretchable});
    data.lines.push_back(line);
    data.width = std::max(data.width, line.width);
    data.full_width = std::max(data.full_width, line.full_width);
  }
  data.height = top;
  return plans;
}

// Aligns every line within the container and places the glyphs of its runs.
void position_lines(const Builder& b, const std::vector<LinePlan>& plans,
                    const BreakOptions& options, Layout::Data& data) {
  const float container = options.container_width
                              ? *options.container_width
                              : (options.max_width ? *options.max_width : data.width);
  for (std::size_t line_index = 0; line_index < data.lines.size(); ++line_index) {
    Line& line = data.lines[line_index];
    const std::size_t stretchable = plans[line_index].stretchable;
    const std::size_t content_end = plans[line_index].content_end;
    const float free = container - line.width;
    const bool last_line = line_index + 1 == data.lines.size();
    float content_left = 0.0f;
    float justify_extra = 0.0f;
    if (free > 0.0f) {
      switch (options.alignment) {
        case Alignment::Justify:
          if (!line.hard_break && !last_line && stretchable > 0) {
            justify_extra = free / static_cast<float>(stretchable);
            break;
          }
          [[fallthrough]];
        case Alignment::Start:
          content_left = line.rtl ? free : 0.0f;
          break;
        case Alignment::End:
          content_left = line.rtl ? 0.0f : free;
          break;
        case Alignment::Centre:
          content_left = free / 2.0f;
          break;
      }
    }
    if (justify_extra > 0.0f) {
      line.width = container;
      line.full_width += free;
    }
    const float hanging = line.full_width - line.width;
    line.offset = content_left;
    float pen = line.rtl ? content_left - hanging : content_left;

    for (std::uint32_t r = line.run_start; r < line.run_start + line.run_count; ++r) {
      GlyphRun& run = data.runs[r];
      const std::size_t first = run.glyph_start;
      const std::size_t last = first + run.glyph_count;
      run.offset = pen;
      run.glyph_start = static_cast<std::uint32_t>(data.glyphs.size());
      const bool rtl = run.bidi_level & 1;
      for (std::size_t step = 0; step < last - first; ++step) {
        const std::size_t k = rtl ? last - 1 - step : first + step;
        const TextCluster& cluster = b.clusters[k];
        float extra = cluster.extra;
        // Only interior white space stretches; trailing spaces hang.
        if (justify_extra > 0.0f && cluster.whitespace && k < content_end) extra += justify_extra;
        if (cluster.line_separator) continue;
        for (std::uint32_t g = 0; g < cluster.glyph_count; ++g) {
          const ShapedGlyph& shaped = b.shaped[cluster.glyph_start + g];
          Glyph glyph;
          glyph.id = shaped.id;
          glyph.x = pen + shaped.x_offset;
          glyph.y = run.baseline - shaped.y_offset;
          glyph.advance = shaped.x_advance;
          glyph.cluster = static_cast<std::uint32_t>(cluster.start);
          pen += shaped.x_advance;
          data.glyphs.push_back(glyph);
        }
        if (cluster.glyph_count > 0) data.glyphs.back().advance += extra;
        pen += extra;
      }
      run.glyph_count = static_cast<std::uint32_t>(data.glyphs.size()) - run.glyph_start;
      run.advance = pen - run.offset;
    }
  }
}

}  // namespace

Layout RangedBuilder::build(const BreakOptions& options) {
  if (text_.empty()) {
    auto data = std::make_shared<Layout::Data>();
    TextStyle style = default_style_;
    style.font_size *= scale_;
    data->styles.push_back(std::move(style));
    return Layout(std::move(data));
  }
  auto& scratch = *context_.scratch_;
  Builder b{fonts_, text_, scale_, quantise_, scratch.buffer, scratch.chars};
  scratch.analyser.analyse(text_, b.chars);
  b.resolve_styles(default_style_, ranges_);
  b.select_faces();
  b.itemise();
  for (Item& item : b.items) b.shape_item(item);
  b.build_clusters();
  b.find_break_opportunities();

  auto data = std::make_shared<Layout::Data>();
  data->text_length = text_.size();
  data->coords = std::move(b.coords);

  measure_content(b, *data);
  const std::vector<LineRange> ranges = break_lines(b, options.max_width);
  draw_hyphens(b, ranges);
  const std::vector<LinePlan> plans = assemble_lines(b, ranges, *data);
  position_lines(b, plans, options, *data);
  data->styles = std::move(b.styles);
  return Layout(std::move(data));
}

}  // namespace dravel_shape
